/*
 * Reads a folder's items in batches through a File Manager iterator, either as a plain listing or
 * as a search with criteria. Both calls make a fresh CatalogBulkInfo, let the File Manager fill
 * its buffers, and hand it out with its count only if the result code stands for a batch. The
 * search passes its arguments in a parameter block that holds small integer handles instead of
 * pointers, and SearchCallBuffers turns those back into memory during the call. One iterator
 * handle, opened by the constructor and closed by the destructor, serves both calls.
 */
#include "foundation/MacFSIterator.h"

#include "foundation/MacFSCatalogBulkInfo.h"
#include "foundation/MacFSRef.h"
#include "foundation/MacFSSearchParams.h"
#include "platform/BufferOwner.h"
#include "platform/FileManager.h"
#include "platform/MacFSStructures.h"
#include "platform/RuntimeException.h"
#include "platform/SystemLog.h"

namespace MacFS {
namespace {

// The owner of the buffers that a catalog search's parameter block names: the bulk information's
// buffers by their selection bits, and the search parameters.
class SearchCallBuffers final : public BufferOwner {
public:
    // The selection bits take 1, 2, 4 and 8, so 0x10 cannot collide with a result buffer's handle.
    static constexpr uint32_t kSearchParamsHandle = 0x10;

    // Keeps plain references: both objects must outlive this one.
    SearchCallBuffers(const CatalogBulkInfo& info, SearchParams& params) : mInfo(info), mParams(params) {}

    MemoryBlock* Buffer(uint32_t handle) const override {
        switch (handle) {
            case CatalogBulkInfo::kSelectInfos: return mInfo.mInfos.get();
            case CatalogBulkInfo::kSelectRefs: return mInfo.mRefs.get();
            case CatalogBulkInfo::kSelectSpecs: return mInfo.mSpecs.get();
            case CatalogBulkInfo::kSelectNames: return mInfo.mNames.get();
            case kSearchParamsHandle: return &mParams;
            default: return nullptr;
        }
    }
    FSRefBlock* RefBuffer(uint32_t handle) const override {
        return handle == CatalogBulkInfo::kSelectRefs ? mInfo.mRefs.get() : nullptr;
    }
    // The search block holds handles of its own whose numbers overlap the selection bits: 2 means
    // the references here, but searchInfo1 inside SearchParams. Handles found in that block
    // therefore have to be looked up in mParams.
    const BufferOwner* OwnerOf(uint32_t handle) const override {
        return handle == kSearchParamsHandle ? &mParams : nullptr;
    }

    // The handle of a buffer, 0 when the bulk information has none.
    uint32_t HandleOf(uint32_t selectionBit) const { return Buffer(selectionBit) ? selectionBit : 0; }

private:
    const CatalogBulkInfo& mInfo;
    SearchParams& mParams;
};

// The final batch may arrive together with errFSNoMoreItems, so that code must not discard the
// result.
bool deliveredBatch(int32_t err) { return err == noErr || err == errFSNoMoreItems; }

}  // namespace

Iterator::Iterator(const Ref& container, int32_t flags) {
    // When this throws, the destructor does not run, so no close is attempted for an iterator that
    // never opened.
    if (FileManager::OpenIterator(container, flags, mHandle) != noErr) throw NilObjectException();
}

Iterator::~Iterator() {
    FileManager::CloseIterator(mHandle);
    mHandle = 0;
}

std::shared_ptr<CatalogBulkInfo> Iterator::CatalogSearch(int32_t maxItems, std::shared_ptr<SearchParams> params,
                                                         int32_t bufferSelection, int32_t whichInfo,
                                                         bool& containerChanged, bool& ended) {
    if (!params) params = std::make_shared<SearchParams>();
    auto info = std::make_shared<CatalogBulkInfo>(maxItems, bufferSelection);
    const SearchCallBuffers buffers(*info, *params);

    FSCatalogBulkParam fields;
    fields.iterator = mHandle;
    fields.maximumItems = static_cast<uint32_t>(maxItems);
    fields.whichInfo = static_cast<uint32_t>(whichInfo);
    fields.searchParams = SearchCallBuffers::kSearchParamsHandle;
    // An unselected buffer gets handle 0. With bufferSelection 10 (2 + 8), refs becomes 2, names
    // 8, and the other two 0.
    fields.catalogInfo = buffers.HandleOf(CatalogBulkInfo::kSelectInfos);
    fields.refs = buffers.HandleOf(CatalogBulkInfo::kSelectRefs);
    fields.specs = buffers.HandleOf(CatalogBulkInfo::kSelectSpecs);
    fields.names = buffers.HandleOf(CatalogBulkInfo::kSelectNames);
    MemoryBlock block(FSCatalogBulkParam::kSize);
    // Must precede Write, which puts multi-byte fields into the block.
    block.LittleEndian = kHostIsLittleEndian;
    fields.Write(block, 0);

    const int32_t err = FileManager::CatalogSearch(block, buffers);
    // The call reports through the block, so the fields are read again before the flag and the
    // count are used.
    fields = FSCatalogBulkParam::Read(block, 0);
    containerChanged = fields.containerChanged != 0;
    // True for the normal end and for a failure alike; the caller tells them apart by the nullptr.
    ended = err != noErr;
    if (!deliveredBatch(err)) {
        SystemLog::DebugLog("CatalogSearch error: " + std::to_string(err));
        return nullptr;
    }
    info->SetCount(static_cast<int32_t>(fields.actualItems));
    return info;
}

std::shared_ptr<CatalogBulkInfo> Iterator::GetCatalogInfo(int32_t maxItems, int32_t bufferSelection,
                                                          int32_t whichInfo, bool& containerChanged, bool& ended) {
    auto info = std::make_shared<CatalogBulkInfo>(maxItems, bufferSelection);
    uint32_t count = 0;
    const int32_t err = FileManager::GetCatalogInfoBulk(mHandle, static_cast<uint32_t>(maxItems), count,
                                                        containerChanged, static_cast<uint32_t>(whichInfo),
                                                        info->mInfos.get(), info->mRefs.get(), info->mSpecs.get(),
                                                        info->mNames.get());
    ended = err != noErr;
    if (!deliveredBatch(err)) return nullptr;
    info->SetCount(static_cast<int32_t>(count));
    return info;
}

}  // namespace MacFS
