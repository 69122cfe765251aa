#pragma once
// A processor that passes every event of a stream on to another processor unchanged and notes the
// project's encoding marks on the way (KeltoEncodingMarks), finishing them when the stream ends.
// The events of groups, and of blocks that can no longer change the encoding, it leaves to the
// processor behind it (GroupReceiver, BlockReceiver).
// Placed between a reader and the processors of a load, it decides the default encoding in the
// one parse of the project's own file: the streams of external files, which the externals includer
// behind it sends on to their own processors, are not looked at, as the rules want.

#include <memory>

#include "events/KeltoProcessing.h"

class KeltoEncodingMarks;

class KeltoEncodingMarksTap : public KeltoProcessing {
public:
    // NilObjectException for a missing processor or marks.
    KeltoEncodingMarksTap(std::shared_ptr<KeltoProcessing> processor, std::shared_ptr<KeltoEncodingMarks> marks);

    void ProcessItem(int32_t itemType, uint32_t tag, const KeltoDataRef* data, const TextEncoding* encoding) override;
    bool BlockEnter(uint32_t tag, int32_t blockID, const KeltoDataRef* header, const KeltoDataRef* payload,
                    bool& isEncrypted, bool& skipBlock) override;
    void GroupEnter(uint32_t tag, int32_t groupID) override;
    void GroupLeave(uint32_t tag, int32_t groupID) override;
    // A group holds no marks: its contents go past the tap; so do those of a block whose values
    // can no longer change the encoding.
    KeltoProcessing& GroupReceiver() override { return mProcessor->GroupReceiver(); }
    KeltoProcessing& BlockReceiver() override;
    void ProcessHeader(const KeltoDataRef* header, const std::shared_ptr<KeltoParseResults>& results,
                       const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment,
                       const std::shared_ptr<FolderItem>& file, int32_t format) override;
    void BlockLeave(uint32_t tag, int32_t blockID, const std::string& name,
                    const std::shared_ptr<FolderItem>& file) override;
    // Finishes the marks first, so that the processor sees the final encoding.
    void ProcessFinished() override;
    std::shared_ptr<KeltoProcessing> CloneForExternalsProcessing(const std::string& name,
                                                                 const std::shared_ptr<FolderItem>& file,
                                                                 const std::shared_ptr<KeltoItemsTree>& tree) override;
    void ExternalsProcessingFinished() override;

private:
    std::shared_ptr<KeltoProcessing> mProcessor;
    std::shared_ptr<KeltoEncodingMarks> mMarks;
};
