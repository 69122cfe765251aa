/*
 * Keeps one load's file bytes by native path, its running parse total, and a per-thread pointer to
 * the current load.
 */
#include "parsing/KeltoLoadedFiles.h"

#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"

namespace {

thread_local KeltoLoadedFiles* gCurrent = nullptr;

}  // namespace

KeltoLoadedFiles::KeltoLoadedFiles(uint64_t totalLimit) : mTotalLimit(totalLimit) {}

KeltoLoadedFiles::Scope::Scope(KeltoLoadedFiles& files) : mPrevious(gCurrent) { gCurrent = &files; }

// Scopes may nest, but must end in reverse order.
KeltoLoadedFiles::Scope::~Scope() { gCurrent = mPrevious; }

KeltoLoadedFiles* KeltoLoadedFiles::Current() { return gCurrent; }

bool KeltoLoadedFiles::CountParse(uint64_t length) {
    // Subtracting avoids overflow in a sum, and mParsed never exceeds the limit. With limit 100
    // and 70 parsed, 30 passes and 31 fails.
    if (length > mTotalLimit - mParsed) {
        return false;
    }
    mParsed += length;
    return true;
}

std::shared_ptr<MemoryBlock> KeltoLoadedFiles::Find(const FolderItem& file) const {
    const auto found = mBytesByPath.find(file.NativePath().string());
    return found == mBytesByPath.end() ? nullptr : found->second;
}

void KeltoLoadedFiles::Keep(const FolderItem& file, std::shared_ptr<MemoryBlock> bytes) {
    mBytesByPath[file.NativePath().string()] = std::move(bytes);
}
