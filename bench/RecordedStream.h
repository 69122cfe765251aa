#pragma once
// A parse-event stream kept in memory: it records every event it receives as a processor and
// sends them again, in order and with the same data views, to any processor. A stream records
// one parse: recording a second one appends to it. Clones are not recorded.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/KeltoDataRef.h"
#include "events/KeltoProcessing.h"

class RecordedStream : public KeltoProcessing {
public:
    // Sends the recorded events; ProcessHeader gets `results` and `environment` in place of the
    // recorded ones.
    void SendTo(KeltoProcessing& processor, const std::shared_ptr<KeltoParseResults>& results,
                const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment) const;

    size_t EventCount() const noexcept { return mEvents.size(); }
    // The bytes of all values recorded with ProcessItem.
    uint64_t ValueBytes() const noexcept { return mValueBytes; }

    void ProcessItem(int32_t itemType, uint32_t tag, const KeltoDataRef* data, const TextEncoding* encoding) override;
    bool BlockEnter(uint32_t tag, int32_t blockID, const KeltoDataRef* header, const KeltoDataRef* payload,
                    bool& isEncrypted, bool& skipBlock) override;
    void GroupEnter(uint32_t tag, int32_t groupID) override;
    void GroupLeave(uint32_t tag, int32_t groupID) override;
    void ProcessHeader(const KeltoDataRef* header, const std::shared_ptr<KeltoParseResults>& results,
                       const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment,
                       const std::shared_ptr<FolderItem>& file, int32_t format) override;
    void BlockLeave(uint32_t tag, int32_t blockID, const std::string& name,
                    const std::shared_ptr<FolderItem>& file) override;
    void ProcessFinished() override;
    // Refuses: a recorded stream holds one file's events (raises std::logic_error).
    std::shared_ptr<KeltoProcessing> CloneForExternalsProcessing(const std::string& name,
                                                                 const std::shared_ptr<FolderItem>& file,
                                                                 const std::shared_ptr<KeltoItemsTree>& tree) override;
    void ExternalsProcessingFinished() override {}

private:
    enum class Kind : uint8_t { Header, BlockEnter, BlockLeave, GroupEnter, GroupLeave, Item, Finished };
    struct Event {
        Kind kind;
        int32_t number;  // item type, or block or group ID, or format code
        uint32_t tag;
        std::optional<KeltoDataRef> data;  // a view of the value, or of the block or project header
        const TextEncoding* encoding;
        bool encrypted;                    // BlockEnter's incoming flag
        std::string name;                  // BlockLeave's name
        std::shared_ptr<FolderItem> file;  // ProcessHeader's and BlockLeave's file
    };

    std::vector<Event> mEvents;
    uint64_t mValueBytes = 0;
};
