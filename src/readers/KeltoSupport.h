#pragma once
// The library's entry: load a project file into an items tree with its external items, progress
// window and message boxes; probe a project's default text encoding; pick the reader for a file
// and the writer for an output format. SearchMode (the mode of item searches) is declared in
// model/KeltoSupportSearchMode.h and comes with this header.

#include <any>
#include <cstdint>
#include <memory>

#include "model/KeltoSupportSearchMode.h"

class FolderItem;
class KeltoDataRef;
class KeltoExportOptions;
class KeltoItemsTree;
class KeltoParsing;
class KeltoProcessing;
class TextEncoding;

namespace KeltoSupport {

// A new reader that recognises the file (CanOpen answered True; it still has to be opened), the
// readers tried in the order of ReaderRegistry; nullptr for a missing file or one that no reader
// recognises. NilObjectException for a nullptr file.
std::shared_ptr<KeltoParsing> NewFileParser(const std::shared_ptr<FolderItem>& file);

// A new writer for the output format that the options choose for the file (OutputNaming::
// OutputFormat, whose KeltoException passes), made by the factory registered for that format
// (WriterRegistry.h); nullptr for a format without a registered writer. The writer shares the
// options object. NilObjectException for nullptr options.
std::shared_ptr<KeltoProcessing> NewFileWriter(const std::shared_ptr<FolderItem>& file, int32_t format,
                                               const std::shared_ptr<KeltoExportOptions>& options);

// Loads the project file into a tree through the installed UserInterface (UserInterface.h).
// With includeExternals (and not reduceForExternalsOnly) external items are located (stored
// paths, then the file's folder and two levels of subfolders, then the user's open dialog) and
// parsed into trees of their own. reduceForExternalsOnly builds the reduced tree (no groups).
// With showUI the progress window is shown during the parse and the outcome goes to message boxes:
// "There were warnings:" (tree handed back), "There were errors:", "The process failed: " +
// message for a KeltoException (Stop and "Cancelled" included), "The process failed because of
// an unexpected exception" for any other RuntimeException. Encrypted blocks of the main file put
// "Warning: Prj file contains encrypted items that were not handled" first among the warnings.
// A list box shows each message once, with " (N times)" after one that stands more than once,
// and at most 50 such lines, then "... and N more"; the results' lists keep every message.
// The project is parsed once: its default encoding (the tree's DefaultProjectEncoding, and its
// external trees') is decided on the way by the rules of DetermineDefaultEncoding applied to the
// project's own file (KeltoEncodingMarks); what is read before the marks have decided is settled
// when the parse ends, except the names and stored paths by which external items are located,
// which are read in the encoding the marks seen up to the item's reference give.
// True, with `tree` set, when the parse ended without errors; False otherwise, `tree` untouched.
// A file that a reader recognised but could not open (KeltoFileReader::OpenFailure) fails like a
// parse, "The process failed: " + its reason, before any progress window is shown. One load
// parses at most KeltoReadLimits::projectFileBytes in all (its file, and every external item's
// file each time it is named, whose bytes are read once; KeltoLoadedFiles); a reader's allocation
// failure is its KeltoException "out of memory". Every outcome shows one message box at most.
// False at once, silently, for a file that is missing or that no reader recognises, and for a
// load started while another load runs (from inside its progress sink, say). EndException and
// exceptions that are no RuntimeException pass through.
bool LoadPrjItemsTree(const std::shared_ptr<FolderItem>& file, std::shared_ptr<KeltoItemsTree>& tree,
                      bool includeExternals, bool reduceForExternalsOnly, bool showUI);

// The default text encoding of the opened parser's project: UTF-8 when its 'Proj' block holds a
// 'PSIV' item; else Mac Roman when it holds a 'Targ' item; else UTF-8 when a 'pObj' block holds
// a 'Comp' item; else Mac Roman. nullptr when a probe raises a RuntimeException (EndException
// passes). Runs up to three parses of the parser, without progress sink; LoadPrjItemsTree applies
// the same rules within its one parse instead.
const TextEncoding* DetermineDefaultEncoding(KeltoParsing& parser);

// The encoding probe's callback (KeltoSearchItem::FoundItem): stores the pair (item type, a view
// of its own on the value, as std::shared_ptr<KeltoDataRef>) in the KeltoHelper::VarContainer that `container` holds as
// a std::shared_ptr, replacing what it held. TypeMismatchException when `container` holds anything else,
// NilObjectException for an empty pointer.
void foundItem(int32_t itemType, uint32_t tag, const KeltoDataRef* value, const TextEncoding* encoding,
               const std::any& container);

}  // namespace KeltoSupport
