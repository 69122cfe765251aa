// Encrypted blocks of KeltoItem. The system holds no cipher: encrypted payloads pass through
// unread, no password is ever correct and nothing is decrypted.

#include <algorithm>

#include "core/KeltoDataRef.h"
#include "events/KeltoBlockHeader.h"
#include "foundation/Exceptions.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemStorage.h"
#include "platform/RuntimeException.h"

bool KeltoItem::IsCorrectPassword(const std::string&) const { return false; }

void KeltoItem::MakeEncryptedBlock(const std::string& password) {
    setFlag(Encrypted, true);
    RemoveChildrenByTag(RBTag::pasw);
    // One password per block: an earlier one would be a second, stale secret kept beside it.
    if (KeltoItemExtras* kept = findExtras()) {
        for (size_t index = kept->hidden.size(); index-- > 0;) {
            KeltoItem* child = kept->hidden[index];
            if (child->mTag == RBTag::pasw) {
                storage().Erase(kept->hidden, index);
                child->DetachFromParent();
            }
        }
    }
    Create(Handle(), TypeStrn, RBTag::pasw, true, true, std::make_shared<KeltoDataRef>(password, nullptr), -1, -1);
}

void KeltoItem::SetExternalEncryption(bool encrypted) {
    Exceptions::Assert(mTag == RBTag::pExt || mTag == RBTag::pEEx, "internal error (not 'pEEx' nor 'pExt')");
    Exceptions::Assert(!IsEncryptedBlock(), "internal error (pEEx/pExt is encrypted)");
    const uint32_t tag = encrypted ? RBTag::pEEx : RBTag::pExt;
    // The header first: it fails before anything changes when there is none.
    rewriteHeaderField(KeltoBlockHeader::TagOffset, tag);
    mTag = tag;
}

bool KeltoItem::DecryptBlock(const std::string& password) {
    const auto parent = Parent();
    if (!parent) {
        throw NilObjectException("KeltoItem.DecryptBlock: the block has no parent");
    }
    Exceptions::Assert(parent->IsEncryptedBlock() && IsEncryptedBlock(), "wrong encryption state");
    return IsCorrectPassword(password);
}
