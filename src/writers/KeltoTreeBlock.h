#pragma once
// A block of an item tree, read as a writer reads a block recorded from events
// (KeltoBlockRecord): the same questions, answered from the tree's own items, so that a block a
// tree's replay offers (KeltoProcessing::ProcessBlockItems) is written by the same rules without
// being copied first. An item is its own index; its bytes are viewed where the tree keeps them.
// Valid while the tree lives and does not change.

#include <cstdint>
#include <string_view>

#include "core/RBTag.h"
#include "model/KeltoItem.h"
#include "writers/KeltoBlockRecord.h"

class TextEncoding;

class KeltoTreeBlock {
public:
    using Index = const KeltoItem*;
    static constexpr Index None = nullptr;
    // Stands above the block, as KeltoBlockRecord::Root does: never an item, never read.
    static const Index Root;

    // `header`: the block's header as the writer keeps it, valid as long as this; with
    // `headerEncrypted` the items that do not name the block are hidden (KeltoItem::
    // HiddenInEncryptedBlock); `receivedTexts`: the encoding the textual values with bytes came
    // with, when the writer keeps it (nullptr: none).
    KeltoTreeBlock(const KeltoItem& block, int32_t id, std::string_view header, bool headerEncrypted,
                   const TextEncoding* receivedTexts)
        : mBlock(&block), mID(id), mHeader(header), mHeaderEncrypted(headerEncrypted), mReceivedTexts(receivedTexts) {}

    int32_t BlockID() const noexcept { return mID; }
    Index BlockNode() const noexcept { return mBlock; }
    uint32_t Tag(Index item) const noexcept { return item->Tag(); }
    int32_t Type(Index item) const noexcept { return item->Type(); }
    bool HasValue(Index item) const noexcept { return item->HasDataBytes(); }
    bool Hidden(Index item) const noexcept {
        return mHeaderEncrypted && item != mBlock && KeltoItem::HiddenInEncryptedBlock(item->Type(), item->Tag());
    }
    const TextEncoding* Received(Index item) const noexcept {
        return mReceivedTexts &&
                       KeltoBlockRecord::KeepsReceivedEncoding(item->Type(), item->Tag(), item->HasDataBytes())
                   ? mReceivedTexts
                   : nullptr;
    }
    // The item's bytes (the block's: its header; empty for an item without).
    [[gnu::always_inline]] std::string_view Value(Index item) const {
        return item == mBlock ? mHeader : mBytesOf(*item);
    }
    uint32_t TagOf(Index item) const { return item == Root ? RBTag::ZeRE : item->Tag(); }
    // Root for the block, None for Root.
    Index ParentOf(Index item) const;

    // The visible children of a container, in their order.
    class Members {
    public:
        class iterator {
        public:
            Index operator*() const noexcept { return *mAt; }
            iterator& operator++() noexcept {
                mAt = mBlock->nextVisible(mAt + 1, mEnd);
                return *this;
            }
            bool operator==(const iterator& other) const noexcept { return mAt == other.mAt; }

        private:
            friend class Members;
            iterator(const KeltoTreeBlock* block, KeltoChildList::const_iterator at, KeltoChildList::const_iterator end)
                : mBlock(block), mAt(at), mEnd(end) {}
            const KeltoTreeBlock* mBlock;
            KeltoChildList::const_iterator mAt;
            KeltoChildList::const_iterator mEnd;
        };
        iterator begin() const { return {mBlock, mBlock->nextVisible(mList.begin(), mList.end()), mList.end()}; }
        iterator end() const { return {mBlock, mList.end(), mList.end()}; }
        bool empty() const { return begin() == end(); }

    private:
        friend class KeltoTreeBlock;
        Members(const KeltoTreeBlock* block, const KeltoChildList& list) : mBlock(block), mList(list) {}
        const KeltoTreeBlock* mBlock;
        const KeltoChildList& mList;
    };
    Members MembersOf(Index container) const { return {this, container->Children(false)}; }
    bool HasHiddenChild(Index container) const;

private:
    KeltoChildList::const_iterator nextVisible(KeltoChildList::const_iterator at,
                                               KeltoChildList::const_iterator end) const noexcept {
        if (mHeaderEncrypted) {
            while (at != end && Hidden(*at)) {
                ++at;
            }
        }
        return at;
    }

    const KeltoItem* mBlock;
    int32_t mID;
    std::string_view mHeader;
    bool mHeaderEncrypted;
    const TextEncoding* mReceivedTexts;
    mutable KeltoItem::BytesReader mBytesOf;
};
