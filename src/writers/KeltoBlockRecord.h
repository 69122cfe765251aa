#pragma once
// The items of one block as a parse-event stream delivers them, held from the block's start to
// its end so that a writer can look ahead inside the block (an 'Enco' item after the texts it
// names, a control's class after its settings) without a tree of the whole project: one array of
// small nodes in stream order and one buffer of their bytes, both reused from block to block.
//
// The block itself is node 0, its header its value. Every node's subtree is the run of nodes from
// it up to its end, so children are found by stepping from subtree to subtree. A hidden node (an
// item of an encrypted block that names nothing) is no visible child of its container; the
// visible children are what the writers write.
//
// A block that a tree's replay offers is read the same way from the tree itself
// (KeltoTreeBlock): both answer the questions below, so one set of writing rules serves both.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TextEncoding;

class KeltoBlockRecord {
public:
    using Index = uint32_t;
    static constexpr Index None = UINT32_MAX;
    // Stands above the block: the project's root, tag RBTag::ZeRE.
    static constexpr Index Root = UINT32_MAX - 1;

    // Starts a new block, forgetting the last one.
    void Start(uint32_t tag, int32_t id, std::string_view header);
    // A value of the innermost open container, its bytes copied.
    // `bytes` nullopt: a value that came without bytes. `received`: the encoding the value came
    // with, when the writer keeps it.
    void AddValue(int32_t type, uint32_t tag, std::optional<std::string_view> bytes, const TextEncoding* received,
                  bool hidden) {
        const auto index = static_cast<Index>(mNodes.size());
        const size_t offset = mBytes.size();
        if (bytes) {
            mBytes.append(*bytes);
        }
        mNodes.push_back({tag, type, mOpen.back(), index + 1, offset, bytes ? bytes->size() : 0, received,
                          bytes.has_value(), hidden});
    }
    void OpenGroup(uint32_t tag, bool hidden);
    // Ends the innermost open group; False (nothing changed) when none is open or it has another tag.
    bool CloseGroup(uint32_t tag);
    // Ends the block; False (nothing changed) while a group is open.
    bool Finish();

    int32_t BlockID() const noexcept { return mBlockID; }

    // --- reading the block (once it has ended) ---
    Index BlockNode() const noexcept { return 0; }
    uint32_t Tag(Index index) const { return mNodes[index].tag; }
    // Item type: 'Blok' for the block, 'Grup' for a group, else a value's.
    int32_t Type(Index index) const { return mNodes[index].type; }
    // False for a value that came without bytes (nullptr), and for groups.
    bool HasValue(Index index) const { return mNodes[index].hasValue; }
    bool Hidden(Index index) const { return mNodes[index].hidden; }
    // The encoding a value came with, when the writer kept it (nullptr: the 'Enco' rules').
    const TextEncoding* Received(Index index) const { return mNodes[index].received; }
    // Whether a value is one whose encoding is kept where a stream's texts keep theirs: a text
    // value with bytes, of a textual tag (RBTag::IsTextual).
    static bool KeepsReceivedEncoding(int32_t type, uint32_t tag, bool hasValue);
    // The node's value bytes (empty for a group); valid until the next Start.
    std::string_view Value(Index index) const {
        const Node& node = mNodes[index];
        return {mBytes.data() + node.valueOffset, node.valueLength};
    }
    // The tag of a node or of Root.
    uint32_t TagOf(Index index) const;
    // Root for the block, None for Root.
    Index ParentOf(Index index) const;

    // The visible children of a container, in their order.
    class Members {
    public:
        class iterator {
        public:
            Index operator*() const noexcept { return mAt; }
            iterator& operator++() {
                mAt = mRecord->nextVisible(mRecord->mNodes[mAt].end, mEnd);
                return *this;
            }
            bool operator==(const iterator& other) const noexcept { return mAt == other.mAt; }

        private:
            friend class Members;
            iterator(const KeltoBlockRecord* record, Index at, Index end) : mRecord(record), mAt(at), mEnd(end) {}
            const KeltoBlockRecord* mRecord;
            Index mAt;
            Index mEnd;
        };
        iterator begin() const { return {mRecord, mRecord->nextVisible(mContainer + 1, end().mEnd), end().mEnd}; }
        iterator end() const { return {mRecord, None, mRecord->mNodes[mContainer].end}; }
        bool empty() const { return begin() == end(); }

    private:
        friend class KeltoBlockRecord;
        Members(const KeltoBlockRecord* record, Index container) : mRecord(record), mContainer(container) {}
        const KeltoBlockRecord* mRecord;
        Index mContainer;
    };
    Members MembersOf(Index container) const { return {this, container}; }
    bool HasHiddenChild(Index container) const;

private:
    struct Node {
        uint32_t tag;
        int32_t type;
        Index parent;  // Root for the block
        Index end;     // one past the last node of the subtree (known once a group has ended; a
                       // value's subtree is itself)
        size_t valueOffset;
        size_t valueLength;
        const TextEncoding* received;
        bool hasValue;
        bool hidden;
    };

    // The first visible node from `from` on, stepping over subtrees, before `end`; None at the end.
    Index nextVisible(Index from, Index end) const {
        while (from < end && mNodes[from].hidden) {
            from = mNodes[from].end;
        }
        return from < end ? from : None;
    }

    std::vector<Node> mNodes;
    std::string mBytes;
    std::vector<Index> mOpen;  // the block, then the open groups
    int32_t mBlockID = 0;
};
