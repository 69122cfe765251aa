/*
 * Turns a stream of parse events into text lines and, beside them, a list of broken order rules.
 * Each handler records its line, then checks the event against the state left by earlier ones
 * (header seen, open block, open groups, finished, last clone) and updates that state. A broken
 * rule is noted without stopping the stream, so a test still sees the lines that follow.
 * BlockEnter looks up its answer by tag and derives from it what may come until BlockLeave. Clones
 * write into the same log but keep stream state of their own.
 */
#include "support/RecordingProcessor.h"

#include <algorithm>

#include "core/KeltoDataRef.h"
#include "core/KeltoHelperText.h"
#include "core/RBTag.h"
#include "platform/FolderItem.h"
#include "platform/TextEncoding.h"

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string fileText(const std::shared_ptr<FolderItem>& file) { return file ? quoted(file->Name()) : "nil"; }

std::string encodingText(const TextEncoding* encoding) { return encoding ? encoding->InternetName() : "nil"; }

std::string hexText(const KeltoDataRef* data) { return data ? "$" + data->AsHexString() : "nil"; }

}  // namespace

RecordingProcessor::RecordingProcessor(Options options)
    : RecordingProcessor(options, std::make_shared<Log>(), "", false, {}) {}

// The log is shared, so a clone's lines fall between those of its maker in order of arrival. The
// answers are copied, so an AnswerBlock call on the maker does not reach clones made before it.
RecordingProcessor::RecordingProcessor(Options options, std::shared_ptr<Log> log, std::string indent, bool isClone,
                                       std::map<uint32_t, BlockAnswer> answers)
    : mOptions(options), mLog(std::move(log)), mIndent(std::move(indent)), mIsClone(isClone), mAnswers(std::move(answers)) {}

std::string RecordingProcessor::TagText(uint32_t tag) {
    const std::string chars = RBTag::ToStr(tag);
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned, they fail the second. One such byte turns the entire tag into hex.
    const bool printable = std::all_of(chars.begin(), chars.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    return printable ? "'" + chars + "'" : "$" + KeltoHelper::Hex8(tag);
}

std::vector<std::string> RecordingProcessor::Violations() const {
    // Works on a copy, so the two end checks describe the moment of the call and do not pile up in
    // the log when a test asks twice.
    std::vector<std::string> violations = mLog->violations;
    if (cloneStreamOpen()) {
        violations.push_back(mIndent + "end: a clone's stream has not ended");
    }
    if (!mFinished) {
        violations.push_back(mIndent + "end: no ProcessFinished yet");
    }
    return violations;
}

void RecordingProcessor::record(const std::string& line) { mLog->lines.push_back(mIndent + line); }

void RecordingProcessor::violation(const std::string& event, const std::string& rule) {
    mLog->violations.push_back(mIndent + event + ": " + rule);
}

// Looking at the last clone is enough: asking for another while one is still open is itself
// reported through expectInStream.
bool RecordingProcessor::cloneStreamOpen() const { return !mClones.empty() && !mClones.back()->mExternalsFinished; }

// The checks are independent, so one event can break several rules at once. A handler must call
// this before it changes the state tested here.
void RecordingProcessor::expectInStream(const std::string& event) {
    if (!mHeaderSeen) {
        violation(event, "before ProcessHeader");
    }
    if (mFinished) {
        violation(event, "after ProcessFinished");
    }
    if (cloneStreamOpen()) {
        violation(event, "before the clone's stream ended with ExternalsProcessingFinished");
    }
}

std::string RecordingProcessor::valueText(int32_t itemType, const KeltoDataRef* data) const {
    if (!data) {
        return "nil";
    }
    // Without an encoding the bytes come back as they are (or in a likely Japanese encoding).
    const std::string text = AsText(0, itemType, data, nullptr);
    // Only a printable 'Strn' value gets quotes; one with unprintable bytes is listed just as
    // AsText returns it.
    const bool isText = static_cast<uint32_t>(itemType) == RBTag::Code("Strn") && data->IsPrintable();
    return isText ? quoted(text) : text;
}

void RecordingProcessor::ProcessHeader(const KeltoDataRef* header, const std::shared_ptr<KeltoParseResults>& results,
                                       const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment,
                                       const std::shared_ptr<FolderItem>& file, int32_t format) {
    std::string line = "ProcessHeader format=" + std::to_string(format) + " file=" + fileText(file);
    if (mOptions.headers) {
        line += " header=" + hexText(header);
    }
    record(line);
    // Checked here and not through expectInStream, which would report the first header as coming
    // before itself. A second header is reported but still replaces the results and the
    // environment.
    if (mHeaderSeen) {
        violation("ProcessHeader", "more than once");
    }
    if (mFinished) {
        violation("ProcessHeader", "after ProcessFinished");
    }
    mHeaderSeen = true;
    mResults = results;
    mEnvironment = environment;
}

bool RecordingProcessor::BlockEnter(uint32_t tag, int32_t blockID, const KeltoDataRef* header,
                                    const KeltoDataRef* payload, bool& isEncrypted, bool& skipBlock) {
    // Recorded before the answer is applied, so encrypted= shows the flag as the caller sent it.
    std::string line = "BlockEnter " + TagText(tag) + " id=" + std::to_string(blockID) +
                       " encrypted=" + (isEncrypted ? "1" : "0");
    if (mOptions.headers) {
        line += " header=" + hexText(header);
    }
    line += " payload=" + (payload ? std::to_string(payload->len()) : std::string("nil"));
    record(line);
    expectInStream("BlockEnter");
    if (mBlock != BlockContent::None) {
        violation("BlockEnter", "inside block " + TagText(mBlockTag) + " (blocks never nest)");
    }
    if (skipBlock) {
        violation("BlockEnter", "skipBlock came in set");
    }

    const auto found = mAnswers.find(tag);
    // A tag without an entry gets the defaults. Both flags are settled before the state below,
    // which depends on the cleared isEncrypted, and skipBlock is overwritten even if it came in
    // set.
    const BlockAnswer answer = found == mAnswers.end() ? BlockAnswer{} : found->second;
    if (answer.clearEncrypted) {
        isEncrypted = false;
    }
    skipBlock = answer.skip;

    mBlockTag = tag;
    mBlockID = blockID;
    mWholeItems = 0;
    // A block not entered comes whole in the form of its storage: 'Ncry' when still encrypted.
    mWholeItemType = isEncrypted ? RBTag::Code("Ncry") : RBTag::Code("Blok");
    // With treeReplay off, an encrypted block with the default answer returns True and yet is
    // expected whole, as 'Ncry'; with clearEncrypted it counts as entered. When enter is false,
    // skip false allows one whole item and skip true allows none. In a tree replay the enter
    // answer alone decides, whatever the encryption.
    if (mOptions.treeReplay) {
        mBlock = answer.enter ? BlockContent::Entered : BlockContent::Nothing;
    } else if (answer.enter && !isEncrypted) {
        mBlock = BlockContent::Entered;
    } else if (!skipBlock || answer.enter) {
        // Even when skipped, a text reader sends the payload of an encrypted block it was asked to enter.
        mBlock = BlockContent::WholeItem;
    } else {
        mBlock = BlockContent::Nothing;
    }
    return answer.enter;
}

void RecordingProcessor::GroupEnter(uint32_t tag, int32_t groupID) {
    record("GroupEnter " + TagText(tag) + " id=" + std::to_string(groupID));
    expectInStream("GroupEnter");
    if (mBlock != BlockContent::Entered) {
        violation("GroupEnter", "outside an entered block");
    }
    // Pushed even after a violation, so that the matching GroupLeave finds its partner.
    mGroups.push_back({tag, groupID});
}

void RecordingProcessor::GroupLeave(uint32_t tag, int32_t groupID) {
    record("GroupLeave " + TagText(tag) + " id=" + std::to_string(groupID));
    expectInStream("GroupLeave");
    if (mGroups.empty()) {
        violation("GroupLeave", "no group is open");
        // Calling back() on an empty vector is undefined, so the comparison and the pop below must
        // not be reached.
        return;
    }
    if (mGroups.back().tag != tag || mGroups.back().id != groupID) {
        violation("GroupLeave", "does not match the open group " + TagText(mGroups.back().tag) +
                                    " id=" + std::to_string(mGroups.back().id));
    }
    // A mismatched leave closes the innermost group too, which keeps the depth in step with the
    // number of leaves.
    mGroups.pop_back();
}

void RecordingProcessor::ProcessItem(int32_t itemType, uint32_t tag, const KeltoDataRef* data,
                                     const TextEncoding* encoding) {
    std::string line = "ProcessItem " + TagText(static_cast<uint32_t>(itemType)) + " " + TagText(tag) + " " +
                       valueText(itemType, data);
    if (mOptions.encodings) {
        line += " enc=" + encodingText(encoding);
    }
    record(line);
    expectInStream("ProcessItem");
    const auto type = static_cast<uint32_t>(itemType);
    switch (mBlock) {
        case BlockContent::None:
            violation("ProcessItem", "outside a block");
            break;
        case BlockContent::Entered:
            break;
        case BlockContent::Nothing:
            violation("ProcessItem", "in a block that was neither entered nor sent whole");
            break;
        case BlockContent::WholeItem:
            // Counts from the zero set in BlockEnter, so the second item of a block is the first
            // to be reported.
            if (++mWholeItems > 1) {
                violation("ProcessItem", "more than one item for a block that was not entered");
            }
            if (type != mWholeItemType) {
                violation("ProcessItem", "a block that was not entered comes whole as " + TagText(mWholeItemType));
            }
            break;
    }
}

void RecordingProcessor::BlockLeave(uint32_t tag, int32_t blockID, const std::string& name,
                                    const std::shared_ptr<FolderItem>& file) {
    record("BlockLeave " + TagText(tag) + " id=" + std::to_string(blockID) + " name=" + quoted(name) +
           " file=" + fileText(file));
    expectInStream("BlockLeave");
    if (mBlock == BlockContent::None) {
        violation("BlockLeave", "no block is open");
    } else if (mBlockTag != tag || mBlockID != blockID) {
        violation("BlockLeave", "does not match the open block " + TagText(mBlockTag) + " id=" + std::to_string(mBlockID));
    }
    if (!mGroups.empty()) {
        violation("BlockLeave", "group " + TagText(mGroups.back().tag) + " is still open");
        // Dropped so that the next block does not inherit these groups and report the same missing
        // leave again.
        mGroups.clear();
    }
    mBlock = BlockContent::None;
}

void RecordingProcessor::ProcessFinished() {
    record("ProcessFinished");
    expectInStream("ProcessFinished");
    if (mBlock != BlockContent::None) {
        violation("ProcessFinished", "block " + TagText(mBlockTag) + " is still open");
    }
    // Set after expectInStream has run, or this event would report itself as coming after the
    // finish. A second ProcessFinished does get reported that way.
    mFinished = true;
}

std::shared_ptr<KeltoProcessing> RecordingProcessor::CloneForExternalsProcessing(
    const std::string& name, const std::shared_ptr<FolderItem>& file, const std::shared_ptr<KeltoItemsTree>& tree) {
    record("CloneForExternalsProcessing name=" + quoted(name) + " file=" + fileText(file) +
           " tree=" + (tree ? "given" : "nil"));
    // Must run before the new clone joins mClones, since its unfinished stream would make this
    // very call a violation.
    expectInStream("CloneForExternalsProcessing");
    if (!mGroups.empty()) {
        violation("CloneForExternalsProcessing", "inside a group");
    }
    // make_shared cannot reach the private constructor, hence the plain new. The clone starts with
    // fresh stream state, so it expects a ProcessHeader and a ProcessFinished of its own.
    auto clone = std::shared_ptr<RecordingProcessor>(new RecordingProcessor(mOptions, mLog, mIndent + "  ", true, mAnswers));
    mClones.push_back(clone);
    return clone;
}

// Does without expectInStream, because this event belongs after ProcessFinished. The flag set at
// the end is what lets the maker's next event pass the cloneStreamOpen check.
void RecordingProcessor::ExternalsProcessingFinished() {
    record("ExternalsProcessingFinished");
    if (!mIsClone) {
        violation("ExternalsProcessingFinished", "sent to a processor that is no clone");
    }
    if (!mFinished) {
        violation("ExternalsProcessingFinished", "before the clone's ProcessFinished");
    }
    if (mExternalsFinished) {
        violation("ExternalsProcessingFinished", "more than once");
    }
    mExternalsFinished = true;
}
