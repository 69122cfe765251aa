// Encrypted blocks of KeltoItem. The system holds no cipher: encrypted payloads pass through
// unread, no password is ever correct and nothing is decrypted.

#include <algorithm>

#include "foundation/Exceptions.h"
#include "model/KeltoBlockHeader.h"
#include "model/KeltoDataRef.h"
#include "model/KeltoItem.h"
#include "platform/RuntimeException.h"

namespace {

constexpr uint32_t kPassword = RBTag::Code("pasw");
constexpr uint32_t kPlainExternal = RBTag::Code("pExt");
constexpr uint32_t kEncryptedExternal = RBTag::Code("pEEx");

}  // namespace

bool KeltoItem::IsCorrectPassword(const std::string&) const { return false; }

void KeltoItem::MakeEncryptedBlock(const std::string& password) {
    mEncrypted = true;
    RemoveChildrenByTag(kPassword);
    // One password per block: an earlier one would be a second, stale secret kept beside it.
    std::erase_if(mHiddenChildren, [](const std::shared_ptr<KeltoItem>& child) {
        if (child->mTag != kPassword) {
            return false;
        }
        child->DetachFromParent();
        return true;
    });
    Create(shared_from_this(), TypeStrn, kPassword, true, true, std::make_shared<KeltoDataRef>(password, nullptr),
           -1, -1);
}

void KeltoItem::SetExternalEncryption(bool encrypted) {
    Exceptions::Assert(mTag == kPlainExternal || mTag == kEncryptedExternal, "internal error (not 'pEEx' nor 'pExt')");
    Exceptions::Assert(!mEncrypted, "internal error (pEEx/pExt is encrypted)");
    const uint32_t tag = encrypted ? kEncryptedExternal : kPlainExternal;
    // The header first: it fails before anything changes when there is none.
    rewriteHeaderField(KeltoBlockHeader::TagOffset, tag);
    mTag = tag;
}

bool KeltoItem::DecryptBlock(const std::string& password) {
    const auto parent = Parent();
    if (!parent) {
        throw NilObjectException("KeltoItem.DecryptBlock: the block has no parent");
    }
    Exceptions::Assert(parent->mEncrypted && mEncrypted, "wrong encryption state");
    return IsCorrectPassword(password);
}
