/*
 * Sits in front of another processor, telling the shared marks about an event before forwarding
 * it, so that the processor behind can already read the encoding that this event leads to. Header,
 * clone and externals calls go straight through. Once the marks have the block's tag,
 * BlockReceiver decides whether the block's contents still need to come through here.
 */
#include "events/KeltoEncodingMarksTap.h"

#include <utility>

#include "events/KeltoEncodingMarks.h"
#include "platform/RuntimeException.h"

KeltoEncodingMarksTap::KeltoEncodingMarksTap(std::shared_ptr<KeltoProcessing> processor,
                                             std::shared_ptr<KeltoEncodingMarks> marks)
    : mProcessor(std::move(processor)), mMarks(std::move(marks)) {
    // Tests the members, since the parameters have already been moved from.
    if (!mProcessor || !mMarks) {
        throw NilObjectException("KeltoEncodingMarksTap needs a processor and marks");
    }
}

void KeltoEncodingMarksTap::ProcessItem(int32_t itemType, uint32_t tag, const KeltoDataRef* data,
                                        const TextEncoding* encoding) {
    mMarks->Item(tag);
    mProcessor->ProcessItem(itemType, tag, data, encoding);
}

bool KeltoEncodingMarksTap::BlockEnter(uint32_t tag, int32_t blockID, const KeltoDataRef* header,
                                       const KeltoDataRef* payload, bool& isEncrypted, bool& skipBlock) {
    mMarks->BlockEnter(tag);
    return mProcessor->BlockEnter(tag, blockID, header, payload, isEncrypted, skipBlock);
}

KeltoProcessing& KeltoEncodingMarksTap::BlockReceiver() {
    // Relies on BlockEnter having noted the tag. After a 'Targ', for example, a 'pObj' block goes
    // directly to the receiver behind, because a 'Comp' in it could no longer change the answer.
    return mMarks->OpenBlockMayDecide() ? *this : mProcessor->BlockReceiver();
}

void KeltoEncodingMarksTap::GroupEnter(uint32_t tag, int32_t groupID) {
    // A parser may still send a group's contents here instead of to GroupReceiver; the depth then
    // keeps those values from counting as marks.
    mMarks->GroupEnter();
    mProcessor->GroupEnter(tag, groupID);
}

void KeltoEncodingMarksTap::GroupLeave(uint32_t tag, int32_t groupID) {
    mMarks->GroupLeave();
    mProcessor->GroupLeave(tag, groupID);
}

void KeltoEncodingMarksTap::ProcessHeader(const KeltoDataRef* header, const std::shared_ptr<KeltoParseResults>& results,
                                          const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment,
                                          const std::shared_ptr<FolderItem>& file, int32_t format) {
    mProcessor->ProcessHeader(header, results, environment, file, format);
}

void KeltoEncodingMarksTap::BlockLeave(uint32_t tag, int32_t blockID, const std::string& name,
                                       const std::shared_ptr<FolderItem>& file) {
    mMarks->BlockLeave();
    mProcessor->BlockLeave(tag, blockID, name, file);
}

void KeltoEncodingMarksTap::ProcessFinished() {
    mMarks->Finish();
    mProcessor->ProcessFinished();
}

std::shared_ptr<KeltoProcessing> KeltoEncodingMarksTap::CloneForExternalsProcessing(
    const std::string& name, const std::shared_ptr<FolderItem>& file, const std::shared_ptr<KeltoItemsTree>& tree) {
    return mProcessor->CloneForExternalsProcessing(name, file, tree);
}

void KeltoEncodingMarksTap::ExternalsProcessingFinished() { mProcessor->ExternalsProcessingFinished(); }
