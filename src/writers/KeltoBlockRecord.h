#pragma once
// The items of one block as a parse-event stream delivers them, held from the block's start to
// its end so that a writer can look ahead inside the block (an 'Enco' item after the texts it
// names, a control's class after its settings) without a tree of the whole project: one array of
// small nodes in stream order and one buffer of their bytes, both reused from block to block.
// Bytes that stay where they are while the block is written (a tree's) are viewed, not copied.
//
// The block itself is node 0, its header its value. Every node's subtree is the run of nodes from
// it up to its end, so children are found by stepping from subtree to subtree. A hidden node (an
// item of an encrypted block that names nothing) is no visible child of its container; the
// visible children are what the writers write.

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

    struct Node {
        uint32_t tag;
        int32_t type;      // item type: 'Blok' for the block, 'Grup' for a group, else a value's
        Index parent;      // Root for the block
        Index end;         // one past the last node of the subtree (known once a group has ended; a
                           // value's subtree is itself)
        const char* viewed;  // the bytes where they are, or nullptr: at valueOffset in the bytes buffer
        size_t valueOffset;
        size_t valueLength;
        const TextEncoding* received;  // the encoding a value came with, when the writer keeps it
        bool hasValue;     // false for a value that came without bytes (nullptr), and for groups
        bool hidden;
    };

    // Starts a new block, forgetting the last one.
    void Start(uint32_t tag, int32_t id, std::string_view header);
    // Forgets the block's members, keeping the block.
    void ForgetMembers();
    // A value of the innermost open container, its bytes copied.
    // `bytes` nullopt: a value that came without bytes.
    void AddValue(int32_t type, uint32_t tag, std::optional<std::string_view> bytes, const TextEncoding* received,
                  bool hidden) {
        add(type, tag, bytes, received, hidden, false);
    }
    // The same, its bytes viewed where they are: they must stay there until the next Start.
    void AddViewedValue(int32_t type, uint32_t tag, std::optional<std::string_view> bytes,
                        const TextEncoding* received, bool hidden) {
        add(type, tag, bytes, received, hidden, true);
    }
    void OpenGroup(uint32_t tag, bool hidden);
    // Ends the innermost open group; False (nothing changed) when none is open or it has another tag.
    bool CloseGroup(uint32_t tag);
    // Ends the block; False (nothing changed) while a group is open.
    bool Finish();

    bool InGroup() const noexcept { return mOpen.size() > 1; }
    int32_t BlockID() const noexcept { return mBlockID; }
    size_t Size() const noexcept { return mNodes.size(); }
    const Node& operator[](Index index) const { return mNodes[index]; }
    // The node's value bytes; valid until the next Start.
    std::string_view Value(Index index) const {
        const Node& node = mNodes[index];
        return {node.viewed ? node.viewed : mBytes.data() + node.valueOffset, node.valueLength};
    }
    // The tag of a node or of Root.
    uint32_t TagOf(Index index) const;
    Index ParentOf(Index index) const;

    // The first visible child of a container, and the visible sibling after a child; None at
    // the end.
    Index FirstChild(Index container) const { return nextVisible(container + 1, mNodes[container].end); }
    Index NextSibling(Index child) const { return nextVisible(mNodes[child].end, mNodes[mNodes[child].parent].end); }
    // The first visible child with the tag, or None.
    Index ChildByTag(Index container, uint32_t tag) const {
        Index child = FirstChild(container);
        while (child != None && mNodes[child].tag != tag) {
            child = NextSibling(child);
        }
        return child;
    }
    // Whether the container has a visible child of the type.
    bool HasChildOfType(Index container, int32_t type) const;
    bool HasHiddenChild(Index container) const;

private:
    void add(int32_t type, uint32_t tag, std::optional<std::string_view> bytes, const TextEncoding* received,
             bool hidden, bool viewed) {
        const auto index = static_cast<Index>(mNodes.size());
        const size_t offset = mBytes.size();
        // An empty view may point nowhere: it stands as no bytes at the buffer's end.
        const char* const at = viewed && bytes && !bytes->empty() ? bytes->data() : nullptr;
        if (bytes && !viewed) {
            mBytes.append(*bytes);
        }
        mNodes.push_back({tag, type, mOpen.back(), index + 1, at, offset, bytes ? bytes->size() : 0, received,
                          bytes.has_value(), hidden});
    }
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
