// Opening text project files, the header lines, the original project file and the parse's frame.
// The data lines are read in KeltoTextDataLines.cpp.

#include "readers/KeltoTextFileReader.h"

#include <algorithm>
#include <limits>

#include "core/KeltoDataRef.h"
#include "core/KeltoException.h"
#include "core/KeltoHelperText.h"
#include "core/RBTag.h"
#include "events/KeltoProcessing.h"
#include "files/KeltoHelperFiles.h"
#include "foundation/RelativePath.h"
#include "parsing/KeltoReadLimits.h"
#include "platform/BinaryStream.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "platform/RuntimeException.h"
#include "platform/TextDecoding.h"
#include "readers/BinaryProjectFormat.h"
#include "readers/KeltoSupport.h"
#include "readers/KeltoTextFormat.h"

namespace Format = KeltoTextFormat;

namespace {

// A probe looks at no more lines than this, and at no more of the file than its start.
constexpr int ProbeLineCount = 15;
constexpr size_t ProbeReadLength = size_t{64} << 10;
// The data lines of a main project file begin with the file header and the project block.
constexpr std::string_view ProjectBlockStart = "Proj/B";
constexpr std::string_view RelocationFolderName = "Relocated External Items";

std::string_view fieldAt(std::string_view text, char separator, size_t index) {
    for (; index > 0; --index) {
        const size_t at = text.find(separator);
        if (at == std::string_view::npos) return {};
        text.remove_prefix(at + 1);
    }
    return text.substr(0, text.find(separator));
}

// The lines of a text that its header reading looks at: the first, the header lines after it, the
// line that ends them and the one after that.
std::vector<std::string> headerLines(std::string_view text) {
    std::vector<std::string> lines;
    KeltoHelper::TextLines all(text);
    size_t past = 0;  // lines still to take after the header
    for (std::string_view line; past < 2 && all.Next(line);) {
        lines.emplace_back(line);
        if (lines.size() > 1 && !line.starts_with(KeltoTextFormat::HeaderLineStart)) {
            ++past;
        }
    }
    return lines;
}

// A name that is one entry of a folder; "." and ".." would name folders instead of a file.
bool isEntryName(std::string_view name) { return name != "." && name != ".."; }

}  // namespace

KeltoTextFileReader::KeltoTextFileReader() : firstLineIdentifier(Format::ProjectIdentifier) {}

KeltoTextFileReader::KeltoTextFileReader(std::shared_ptr<FolderItem> origProjectFolder)
    : firstLineIdentifier(Format::VaultItemIdentifier),
      theExtOrigDir(std::move(origProjectFolder)),
      simulateHeader(true),
      readingFromVault(true) {}

// --- opening ---

bool KeltoTextFileReader::Open(const std::shared_ptr<FolderItem>& file) {
    return withinMemory([&] { return openSub(file, false); });
}

bool KeltoTextFileReader::CanOpen(const std::shared_ptr<FolderItem>& file) {
    try {
        return withinMemory([&] { return openSub(file, true); });
    } catch (const EndException&) {
        throw;
    } catch (const RuntimeException&) {
        return false;
    }
}

bool KeltoTextFileReader::openSub(const std::shared_ptr<FolderItem>& file, bool probe) {
    prjFile = nullptr;
    if (!file) {
        raiseExc("no input file specified");
    }
    if (!file->Exists() || file->Directory() || file->Alias()) {
        return false;
    }
    std::vector<std::string> lines;
    std::shared_ptr<MemoryBlock> bytes;
    if (probe) {
        readLines(file, lines, ProbeLineCount);
    } else {
        bytes = readText(file);
        lines = headerLines(bytes->Bytes());
    }
    int32_t version = 0;
    if (!checkFirstHdrLine(lines, firstLineIdentifier, version)) {
        return false;
    }

    theFileName.clear();
    theExtRelPath.clear();
    origFileFormat = 0;
    // The header lines run up to the first line that is not one; running out of lines counts as
    // an empty line. That line is looked at for the keys too.
    size_t stop = 1;
    for (;; ++stop) {
        const std::string_view line = stop < lines.size() ? std::string_view(lines[stop]) : std::string_view();
        std::string_view rest;
        if (Format::RestAfterMarker(line, Format::OrigFileNameKey, rest)) {
            theFileName = rest;
        } else if (Format::RestAfterMarker(line, Format::OrigRelPathKey, rest)) {
            theExtRelPath = rest;
        } else if (Format::RestAfterMarker(line, Format::OrigFormatKey, rest)) {
            origFileFormat = Strings::LeadingInt32(rest);
        }
        if (line.empty() || line.front() != Format::HeaderLineStart) {
            break;
        }
    }
    if (theFileName.empty()) {
        raiseExc("FileName entry is missing", file);
    }
    mIsMainPrjFile = stop + 1 < lines.size() &&
                     Format::StartsWithMarker(lines[stop], RBTag::ToStr(RBTag::ZeRE) + "/P") &&
                     Format::StartsWithMarker(lines[stop + 1], ProjectBlockStart);
    if (!probe) {
        setInput(std::move(bytes), file, firstLineIdentifier);
    }
    return true;
}

void KeltoTextFileReader::readLines(const std::shared_ptr<FolderItem>& file, std::vector<std::string>& lines,
                                    int count) const {
    lines = {};
    if (count > 0) {
        const auto stream = file->OpenAsBinaryFile();
        if (!stream) {
            raiseExc("open failed", file);
        }
        // A probe looks at the start only, however long the file and its first line.
        try {
            lines = KeltoHelper::FirstTextLines(stream->Read(ProbeReadLength), static_cast<size_t>(count));
        } catch (const IOException&) {
            raiseExc("read failed", file);
        }
        return;
    }
    KeltoHelper::SplitTextLines(readText(file)->Bytes(), lines);
}

std::shared_ptr<MemoryBlock> KeltoTextFileReader::readText(const std::shared_ptr<FolderItem>& file) const {
    const auto stream = file->OpenAsBinaryFile();
    if (!stream) {
        raiseExc("open failed", file);
    }
    auto data = loadFileData(file, *stream, {"out of memory", "read failed"});
    stream->Close();
    // A text holds at most one line more than it has bytes: only one long enough is counted.
    const uint64_t limit = KeltoReadLimits::Current().projectFileLines;
    if (data->Size() >= limit) {
        const size_t found = KeltoHelper::TextLines(data->Bytes()).Count();
        if (found > limit) {
            raiseExc(KeltoReadLimits::TooManyLines(found, limit), file);
        }
    }
    return data;
}

bool KeltoTextFileReader::checkFirstHdrLine(std::vector<std::string>& lines, std::string_view identifier,
                                            int32_t& version) {
    if (lines.empty()) {
        return false;
    }
    std::string_view first = lines.front();
    first = first.substr(0, first.find(Format::FirstLineCommentStart));
    if (Format::FindMarker(first, std::string(Format::FirstLineMarker) + std::string(identifier)) ==
        std::string_view::npos) {
        return false;
    }
    const std::string_view field = Format::Trim(fieldAt(first, Format::FieldSeparator, Format::VersionField));
    version = field.empty() ? 0 : Strings::LeadingInt32(field.substr(0, field.find('.')));
    if (version < Format::FirstVersionWithoutBlank) {
        for (size_t index = 1; index < lines.size() && lines[index].starts_with(Format::HeaderLineStart); ++index) {
            std::string& line = lines[index];
            for (const std::string_view key : {Format::OrigFileNameKey, Format::OrigRelPathKey}) {
                const size_t at = Format::FindMarker(line, std::string(key) + " ");
                if (at != std::string::npos) {
                    line.erase(at + key.size(), 1);
                    break;
                }
            }
        }
    }
    return true;
}

void KeltoTextFileReader::setInput(std::shared_ptr<MemoryBlock> bytes, std::shared_ptr<FolderItem> file,
                                   const std::string& identifier) {
    std::vector<std::string> lines = headerLines(bytes->Bytes());
    int32_t version = 0;
    if (!checkFirstHdrLine(lines, identifier, version)) {
        raiseExc("invalid file header", file);
    }
    firstLineIdentifier = identifier;
    prjFile = std::move(file);
    mFileBytes = std::move(bytes);
}

// --- parsing ---

std::shared_ptr<KeltoProcessing> KeltoTextFileReader::Parse(
    const std::shared_ptr<KeltoProcessing>& processor, const std::shared_ptr<KeltoParseResults>& results, int32_t mode,
    const std::shared_ptr<KeltoItemsTreeParseOptions>& options,
    const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment) {
    checkParseArguments(processor, results, mode, options);
    const ParseScope scope(*this, results, environment);
    headerSent = false;
    try {
        withinMemory([&] {
            prepareParse();
            sendProgress(0);
            sendStream(processor);
            sendProgress(-1);
        });
    } catch (...) {
        // The sink hears of the end however the parse ends; the failure under way stays the one
        // reported, also when the sink answers this report with Stop.
        try {
            sendProgress(-1);
        } catch (const EndException&) {
            throw;
        } catch (const RuntimeException&) {
        }
        throw;
    }
    return processor;
}

void KeltoTextFileReader::prepareParse() {
    // Every stream of a vault item file begins with the simulated header, also a second one.
    simulateHeader = readingFromVault;
    determineOrigFileRef();
}

void KeltoTextFileReader::sendStream(const std::shared_ptr<KeltoProcessing>& processor) {
    parseFile(processor);
    if (!headerSent) {
        raiseAtLine("ZeRE header is missing");
    }
    processor->ProcessFinished();
}

void KeltoTextFileReader::sendSimulatedHeader(KeltoProcessing& processor) {
    const KeltoDataRef header(BinaryProjectFormat::SimulatedFileHeader(), nullptr);
    processor.ProcessHeader(&header, parseResults, parseEnv, theOrigFile, InputFormat());
    headerSent = true;
}

void KeltoTextFileReader::sendProgress(int32_t value) { reportProgress(value, 0, theExtObjName); }

void KeltoTextFileReader::determineOrigFileRef() {
    theOrigFile = nullptr;
    if (!prjFile) {
        raiseExc("no input file specified");
    }
    std::shared_ptr<FolderItem> folder;
    if (!theExtOrigDir) {
        folder = prjFile->Parent();
    } else {
        folder = theExtRelPath.empty() ? theExtOrigDir
                                       : RelativePath::ResolveRelativePath(theExtOrigDir, theExtRelPath, false);
        if (!folder || !folder->Exists()) {
            if (RelativePath::IsRelPathLocal(theExtOrigDir, theExtRelPath)) {
                folder = RelativePath::ResolveRelativePath(theExtOrigDir, theExtRelPath, true);
                if (!folder) {
                    raiseExc("Relative path \"" + RelativePath::DisplayPath(theExtRelPath) + "\" for " + theFileName +
                             " can not be resolved");
                }
            } else {
                folder = theExtOrigDir->Child(RelocationFolderName);
                reportWarning("Relative path \"" + RelativePath::DisplayPath(theExtRelPath) + "\" for " +
                              theFileName + " does not exist - relocated to \"" + std::string(RelocationFolderName) +
                              "\"");
            }
            if (folder && !folder->Exists()) {
                folder->CreateAsFolder();
            }
        }
    }
    if (folder && isEntryName(theFileName)) {
        theOrigFile = folder->Child(theFileName);
    }
    if (!theOrigFile) {
        raiseExc("FileName entry \"" + theFileName + "\" names no file");
    }
}

// --- the rest of KeltoParsing ---

std::shared_ptr<KeltoParsing> KeltoTextFileReader::CloneForExternalsParsing(const std::shared_ptr<FolderItem>& file) {
    return file ? KeltoSupport::NewFileParser(file) : nullptr;
}

bool KeltoTextFileReader::LocateExternalItem(const std::string&, const std::string&,
                                             const std::vector<KeltoPathEntry>&, std::shared_ptr<FolderItem>&) {
    return false;
}

int32_t KeltoTextFileReader::InputFormat() const { return readingFromVault ? origFileFormat : FormatText; }
