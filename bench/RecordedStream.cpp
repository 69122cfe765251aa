/*
 * Turns each parse event it receives into one record in a list and plays the list back to another
 * processor. The receiving methods fill the same record type, leaving empty what an event does not
 * use. SendTo walks the list in recording order and makes the matching call for each record.
 * Encodings are kept as plain pointers, so the encoding objects must still exist at playback.
 */
#include "RecordedStream.h"

#include <stdexcept>

#include "core/KeltoDataRef.h"

namespace {

// The views received live only for the call: the recording keeps views of its own.
std::optional<KeltoDataRef> kept(const KeltoDataRef* data) {
    return data ? std::optional<KeltoDataRef>(data->SharedView()) : std::nullopt;
}

// Undoes kept: an event recorded without data is sent with a null pointer again, while data that
// is present but empty keeps a pointer. It points into the record, so it lasts no longer than
// that.
const KeltoDataRef* sent(const std::optional<KeltoDataRef>& data) { return data ? &*data : nullptr; }

}  // namespace

void RecordedStream::ProcessItem(int32_t itemType, uint32_t tag, const KeltoDataRef* data,
                                 const TextEncoding* encoding) {
    mEvents.push_back({Kind::Item, itemType, tag, kept(data), encoding, false, {}, nullptr});
    // A missing value adds nothing: values of 4 and 10 bytes and a null one make 14.
    mValueBytes += data ? data->len() : 0;
}

bool RecordedStream::BlockEnter(uint32_t tag, int32_t blockID, const KeltoDataRef* header, const KeltoDataRef*,
                                bool& isEncrypted, bool&) {
    // The flag is recorded as it came in and is not changed for the caller. The unnamed arguments
    // are not kept; SendTo gives null and false for them.
    mEvents.push_back({Kind::BlockEnter, blockID, tag, kept(header), nullptr, isEncrypted, {}, nullptr});
    return true;
}

void RecordedStream::GroupEnter(uint32_t tag, int32_t groupID) {
    mEvents.push_back({Kind::GroupEnter, groupID, tag, std::nullopt, nullptr, false, {}, nullptr});
}

void RecordedStream::GroupLeave(uint32_t tag, int32_t groupID) {
    mEvents.push_back({Kind::GroupLeave, groupID, tag, std::nullopt, nullptr, false, {}, nullptr});
}

void RecordedStream::ProcessHeader(const KeltoDataRef* header, const std::shared_ptr<KeltoParseResults>&,
                                   const std::shared_ptr<const KeltoHelper::ParseEnvironment>&,
                                   const std::shared_ptr<FolderItem>& file, int32_t format) {
    mEvents.push_back({Kind::Header, format, 0, kept(header), nullptr, false, {}, file});
}

void RecordedStream::BlockLeave(uint32_t tag, int32_t blockID, const std::string& name,
                                const std::shared_ptr<FolderItem>& file) {
    mEvents.push_back({Kind::BlockLeave, blockID, tag, std::nullopt, nullptr, false, name, file});
}

void RecordedStream::ProcessFinished() {
    mEvents.push_back({Kind::Finished, 0, 0, std::nullopt, nullptr, false, {}, nullptr});
}

std::shared_ptr<KeltoProcessing> RecordedStream::CloneForExternalsProcessing(const std::string&,
                                                                             const std::shared_ptr<FolderItem>&,
                                                                             const std::shared_ptr<KeltoItemsTree>&) {
    throw std::logic_error("RecordedStream: external streams are not recorded");
}

void RecordedStream::SendTo(KeltoProcessing& processor, const std::shared_ptr<KeltoParseResults>& results,
                            const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment) const {
    // The processor must not be this recording, since its methods would add to the list while the
    // loop walks it. No record is changed, so the stream can be sent repeatedly.
    for (const Event& event : mEvents) {
        switch (event.kind) {
            case Kind::Header:
                processor.ProcessHeader(sent(event.data), results, environment, event.file, event.number);
                break;
            case Kind::BlockEnter: {
                // The processor takes both flags by reference, so it gets local copies. What it
                // leaves in them and its return value are ignored: the events inside the block are
                // sent in any case.
                bool isEncrypted = event.encrypted;
                bool skipBlock = false;
                processor.BlockEnter(event.tag, event.number, sent(event.data), nullptr, isEncrypted, skipBlock);
                break;
            }
            case Kind::BlockLeave:
                processor.BlockLeave(event.tag, event.number, event.name, event.file);
                break;
            case Kind::GroupEnter:
                processor.GroupEnter(event.tag, event.number);
                break;
            case Kind::GroupLeave:
                processor.GroupLeave(event.tag, event.number);
                break;
            case Kind::Item:
                processor.ProcessItem(event.number, event.tag, sent(event.data), event.encoding);
                break;
            case Kind::Finished:
                processor.ProcessFinished();
                break;
        }
    }
}
