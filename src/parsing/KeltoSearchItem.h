#pragma once
// A processor that finds the value items at a path of tags: a block tag, then the tags of nested
// groups, then an item tag, written with dots ("Proj.PSIV"). Every item found goes at once to a
// callback, with a value of the caller's choice. It enters only blocks of the path's first tag
// and asks the parser to send nothing at all of any other block, so a search costs little more
// than reading the file.
//
// Matching, for a path of n tags: a value item at group depth d (0 for a block's own items) is
// reported when d <= n - 2, the block and the groups open at depths 1 .. d carry the path's tags
// for their depths, and the item's tag is tag d + 1. So with three or more tags an item whose tag
// is the next level's tag is reported at every level along the path. The search never stops a
// parse: every match is reported, in file order.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "events/KeltoProcessing.h"
#include "parsing/KeltoProcessingHelper.h"

class KeltoSearchItem : public KeltoProcessing, public KeltoProcessingHelper {
public:
    // (item type, item tag, the item's bytes (a view valid for the call), the encoding that came with the
    // item, the caller's value)
    using FoundItem = std::function<void(int32_t, uint32_t, const KeltoDataRef*, const TextEncoding*, const std::any&)>;

    // Splits the path at every "."; each part must be exactly four bytes, else KeltoException
    // "str4 values must be 4 chars long (in class: KeltoHelper)". An empty callback raises
    // NilObjectException at the first find.
    KeltoSearchItem(const std::string& path, FoundItem callback, std::any privData);
    // The path as tags, block tag first. An empty path raises KeltoException
    // "search path must not be empty (in class: KeltoSearchItem)".
    KeltoSearchItem(std::vector<uint32_t> targetTags, FoundItem callback, std::any privData);

    void ProcessItem(int32_t itemType, uint32_t tag, const KeltoDataRef* data, const TextEncoding* encoding) override;
    // Enters exactly the blocks of the first path tag; always sets skipBlock, so nothing comes of
    // a block that is not entered (also of an encrypted block of the first tag).
    bool BlockEnter(uint32_t tag, int32_t blockID, const KeltoDataRef* header, const KeltoDataRef* payload,
                    bool& isEncrypted, bool& skipBlock) override;
    void GroupEnter(uint32_t tag, int32_t groupID) override;
    void GroupLeave(uint32_t tag, int32_t groupID) override;
    // Resets the depth; keeps neither the results nor the environment and never reports into them.
    void ProcessHeader(const KeltoDataRef* header, const std::shared_ptr<KeltoParseResults>& results,
                       const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment,
                       const std::shared_ptr<FolderItem>& file, int32_t format) override;
    void BlockLeave(uint32_t tag, int32_t blockID, const std::string& name,
                    const std::shared_ptr<FolderItem>& file) override;
    void ProcessFinished() override;
    // A new search with the same path, callback and value, for the items of an external file.
    std::shared_ptr<KeltoProcessing> CloneForExternalsProcessing(const std::string& name,
                                                                 const std::shared_ptr<FolderItem>& file,
                                                                 const std::shared_ptr<KeltoItemsTree>& tree) override;
    void ExternalsProcessingFinished() override;

protected:
    std::string ClassName() const override { return "KeltoSearchItem"; }

private:
    std::vector<uint32_t> mTargetTags;
    int32_t mCurrDepth = 0;  // groups open inside the current block
    // Entry d: the block and the groups open at depths 1 .. d carry the path's tags.
    std::vector<bool> mCurrTargetMatches;
    FoundItem mCallback;
    std::any mPrivData;
};
