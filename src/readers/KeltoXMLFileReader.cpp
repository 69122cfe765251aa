/*
 * Recognises an XML project file by its first characters, loads it whole into one memory block and
 * runs each parse over that block. Parse checks its arguments, sets up the element state that the
 * handlers share, lets parseElements send the events and sends ProcessFinished only after that has
 * ended normally. A successful Open must come first; after it Parse can be repeated, but not
 * nested on the same reader. External items are left to a parser that is looked up for their file.
 */
#include "readers/KeltoXMLFileReader.h"

#include <algorithm>
#include <exception>

#include "core/KeltoHelperText.h"
#include "events/KeltoProcessing.h"
#include "platform/BinaryStream.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "platform/TextEncoding.h"
#include "readers/KeltoSupport.h"
#include "readers/KeltoXMLParser.h"

namespace {

// Recognition looks at this many characters of the file's start.
constexpr size_t RecognitionCharacters = 512;
// Enough bytes for that many characters in UTF-8.
constexpr size_t RecognitionBytes = RecognitionCharacters * 4;

// The first `count` UTF-8 characters of the bytes (all of them when they hold fewer).
std::string_view firstCharacters(std::string_view bytes, size_t count) {
    size_t characters = 0;
    for (size_t index = 0; index < bytes.size(); ++index) {
        const bool continuation = (static_cast<unsigned char>(bytes[index]) & 0xC0) == 0x80;
        // Bytes of the form 10xxxxxx continue a character and are not counted. The count is
        // compared before it rises: for two characters of "aéb", the cut comes at "b" and three
        // bytes are returned.
        if (!continuation && characters++ == count) {
            return bytes.substr(0, index);
        }
    }
    return bytes;
}

// The markers are ASCII, so ASCII case folding is enough, and it never trips over a cut-off
// character at the end of the recognised text.
bool containsIgnoringCase(std::string_view text, std::string_view marker) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const auto same = [&](char a, char b) { return lower(a) == lower(b); };
    return std::search(text.begin(), text.end(), marker.begin(), marker.end(), same) != text.end();
}

}  // namespace

// --- opening ---

bool KeltoXMLFileReader::Open(const std::shared_ptr<FolderItem>& file) {
    return withinMemory([&] { return openSub(file, true); });
}

bool KeltoXMLFileReader::CanOpen(const std::shared_ptr<FolderItem>& file) {
    try {
        return withinMemory([&] { return openSub(file, false); });
    } catch (const EndException&) {
        throw;
    } catch (const RuntimeException&) {
        return false;
    }
}

bool KeltoXMLFileReader::openSub(const std::shared_ptr<FolderItem>& file, bool loading) {
    if (!file) {
        raiseExc("no file specified");
    }
    if (file->Directory()) {
        return false;
    }
    const auto stream = file->OpenAsBinaryFile();
    if (!stream) {
        raiseExc("open failed", file);
    }
    try {
        const uint64_t length = stream->Length();
        // The smaller value is chosen in 64 bits before the cast, so a huge length cannot be cut
        // down wrongly; a file shorter than 2048 bytes is read whole.
        const std::string start = stream->Read(static_cast<size_t>(std::min<uint64_t>(length, RecognitionBytes)));
        const std::string_view recognised = firstCharacters(start, RecognitionCharacters);
        if (!containsIgnoringCase(recognised, "<RBProject")) {
            return false;
        }
        // A probe sets this as well, while the loaded data and prjFile stay those of the last
        // Open.
        mIsMainPrjFile = containsIgnoringCase(recognised, "<block type=\"Project\"");
        if (!loading) {
            return true;
        }
    } catch (const IOException&) {
        raiseExc("read failed", file);
    }
    // If loading throws, nothing is assigned here, and the data and prjFile of an earlier Open
    // remain.
    prjData = loadFileData(file, *stream, {"out of memory", "read failed"});
    stream->Close();
    prjFile = file;
    return true;
}

// --- parsing ---

std::shared_ptr<KeltoProcessing> KeltoXMLFileReader::Parse(
    const std::shared_ptr<KeltoProcessing>& target, const std::shared_ptr<KeltoParseResults>& results, int32_t mode,
    const std::shared_ptr<KeltoItemsTreeParseOptions>& options,
    const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment) {
    Assert(options == nullptr, "'options' can only be used with KeltoItemsTree.Parse");
    Assert(results != nullptr, "'results' argument must not be 'nil'");
    // Checked before anything is set up, so that the running parse keeps its results and processor.
    Assert(processor == nullptr, "there's still a process active on this parser instance");
    if (!target) {
        throw NilObjectException("KeltoXMLFileReader.Parse: no processor");
    }
    const ParseScope scope(*this, results, environment);
    Assert(mode == ParseMainFileOnly, "Use 'KeltoExternalsIncluder' to handle externals!");
    Assert(prjData != nullptr, "nothing to parse: the reader has not opened a file");

    // Its destructor also runs when an exception ends the parse. Without it `processor` would stay
    // set, and the check above would refuse every later Parse of this reader.
    struct Running {
        KeltoXMLFileReader& reader;
        ~Running() {
            reader.processor = nullptr;
            reader.mReceiver = nullptr;
            reader.mValue = {};  // its buffers' room, which the largest value of the file set
        }
    } running{*this};
    processor = target;
    // A plain pointer, valid because `processor` keeps the object alive; both are cleared
    // together.
    mReceiver = processor.get();
    // Done at the start and not at the end, so that whatever a failed parse left on the stacks is
    // gone. The group ID counter is not touched.
    resetElementState();
    withinMemory([&] {
        try {
            parseElements();
        } catch (const XMLSyntaxError& error) {
            raiseExc("invalid XML: " + error.Message() + " (line " + std::to_string(error.Line()) + ", column " +
                     std::to_string(error.Column()) + ")");
        }
        Assert(mItems.empty(), "mItemValue stack not empty");
        processor->ProcessFinished();
    });
    return target;
}

void KeltoXMLFileReader::resetElementState() {
    mUTF8 = TextEncoding::UTF8();
    mMadeValues.Restart();
    // Starts as an empty view at offset 0 that shares the loaded block.
    mFileValue = KeltoDataRef(prjData, 0, 0);
    mElements.clear();
    mBlock.reset();
    mItems.clear();
    // Makes 512 slots (1 << 9) on the first parse. On later ones the size already fits, so the
    // remembered names are kept.
    mPredictions.resize(size_t{1} << PredictionSlotBits);
    // Keeps the first name of this parse from being predicted after the last event of the one
    // before.
    mLastEvent = NamePrediction::NoEvent;
}

void KeltoXMLFileReader::fail(const std::string& message) const {
    // Outside a parse there is no parser to ask for a position, so the message then stands alone.
    raiseExc(theParser ? message + " (" + theParser->Position() + ")" : message);
}

// --- external items: this reader only names the parser for them ---

std::shared_ptr<KeltoParsing> KeltoXMLFileReader::CloneForExternalsParsing(const std::shared_ptr<FolderItem>& file) {
    if (!file) {
        return nullptr;
    }
    // The format is chosen for the file given, so an external item need not be XML like the
    // project that refers to it.
    return KeltoSupport::NewFileParser(file);
}

bool KeltoXMLFileReader::LocateExternalItem(const std::string&, const std::string&, const std::vector<KeltoPathEntry>&,
                                            std::shared_ptr<FolderItem>&) {
    return false;
}
