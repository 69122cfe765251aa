#pragma once
// Small item trees for tests, built the way the tree builder builds them: a 'ZeRE' root inside a
// KeltoItemsTree, blocks with a 32-byte header, groups without data, values with ID -1, every
// item appended visible and without change record.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/KeltoDataRef.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemsTree.h"
#include "platform/TextEncoding.h"

namespace FixtureTrees {

// A tree with a root without data and no file, in the binary format.
std::shared_ptr<KeltoItemsTree> NewTree(const TextEncoding* encoding = TextEncoding::UTF8(),
                                        std::shared_ptr<FolderItem> file = nullptr);

// A data view on a block of its own holding bytes.
std::shared_ptr<KeltoDataRef> Bytes(std::string_view bytes);
// A block header: 'Blok', tag, ID, then zeros but the encryption field at offset 20.
std::shared_ptr<KeltoDataRef> BlockHeader(uint32_t tag, int32_t id, uint32_t encryption = 0);

// Whether two views show the same bytes of the same block (a view of them, not a copy); two
// views of nothing count as the same. Each may be a view, an optional one or a shared one.
bool SameView(const KeltoDataRef* a, const KeltoDataRef* b);
inline const KeltoDataRef* ViewOf(const KeltoDataRef* view) { return view; }
inline const KeltoDataRef* ViewOf(const std::optional<KeltoDataRef>& view) { return view ? &*view : nullptr; }
inline const KeltoDataRef* ViewOf(const std::shared_ptr<KeltoDataRef>& view) { return view.get(); }
template <class A, class B>
bool SameView(const A& a, const B& b) {
    return SameView(ViewOf(a), ViewOf(b));
}

// The texts (PrintableValue without encoding check) of the items of any list.
template <class List>
std::vector<std::string> TextsOf(const List& items) {
    std::vector<std::string> texts;
    for (const auto& item : items) {
        texts.push_back(item->PrintableValue(nullptr, true));
    }
    return texts;
}
// Their tags' four characters.
template <class List>
std::vector<std::string> TagsOf(const List& items) {
    std::vector<std::string> tags;
    for (const auto& item : items) {
        tags.push_back(item->DebugTagStr());
    }
    return tags;
}

std::shared_ptr<KeltoItem> AddBlock(const std::shared_ptr<KeltoItem>& parent, uint32_t tag, int32_t id,
                                    uint32_t encryption = 0);
std::shared_ptr<KeltoItem> AddGroup(const std::shared_ptr<KeltoItem>& parent, uint32_t tag, int32_t id);
std::shared_ptr<KeltoItem> AddString(const std::shared_ptr<KeltoItem>& parent, uint32_t tag, std::string_view bytes);
std::shared_ptr<KeltoItem> AddInt(const std::shared_ptr<KeltoItem>& parent, uint32_t tag, int32_t value);
std::shared_ptr<KeltoItem> AddValue(const std::shared_ptr<KeltoItem>& parent, int32_t type, uint32_t tag,
                                    std::string_view bytes);

// A small project of two blocks, in visiting order:
//   window  'pObj' block, ID 1
//     windowName     'Name' "Window1"
//     constant       'Cnst' group, ID 2
//       constantName   'name' "kGreeting"
//       constantValue  'defn' "Hello World"
//       constantFlag   'flag' Int 42
//     windowBytes    'Bdat' "Abc" (a tag that is not textual)
//   module  'pMod' block, ID 3
//     moduleName     'Name' "Module1"
//     moduleSource   'srcl' "Sub Hello()"
//     method         'Meth' group, ID 4
//       methodName     'name' "Hello"
struct SampleProject {
    std::shared_ptr<KeltoItemsTree> tree;
    std::shared_ptr<KeltoItem> window, windowName, constant, constantName, constantValue, constantFlag, windowBytes;
    std::shared_ptr<KeltoItem> module, moduleName, moduleSource, method, methodName;
};
SampleProject MakeSampleProject(const TextEncoding* encoding = TextEncoding::UTF8());

}  // namespace FixtureTrees
