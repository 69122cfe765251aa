/*
 * Builds small item trees by hand. Every item is made by KeltoItem::Create, and the Add functions
 * differ in the type, data and ID they pass to it. Payloads start as plain characters that Bytes
 * puts in a memory block with a view over the full length, and BlockHeader sends its encoded
 * fields down the same path. MakeSampleProject chains these helpers into one fixed project and
 * returns the items for direct access.
 */
#include "support/FixtureTrees.h"

#include <string>
#include <utility>

#include "platform/MemoryBlock.h"

namespace FixtureTrees {

std::shared_ptr<KeltoItemsTree> NewTree(const TextEncoding* encoding, std::shared_ptr<FolderItem> file) {
    auto root = KeltoItem::Create(nullptr, KeltoItem::TypeZeRE, RBTag::ZeRE, false, false, nullptr, -1, -1);
    return KeltoItemsTree::Create(std::move(root), std::move(file), 1, encoding);
}

std::shared_ptr<KeltoDataRef> Bytes(std::string_view bytes) {
    auto block = MemoryBlock::FromBytes(bytes);
    return std::make_shared<KeltoDataRef>(block, 0, bytes.size());
}

std::shared_ptr<KeltoDataRef> BlockHeader(uint32_t tag, int32_t id, uint32_t encryption) {
    std::string header;
    // Eight big-endian fields of four bytes make up the 32 bytes, and encryption as the sixth
    // lands at 5 * 4 = 20. The cast keeps the bits of a negative ID, so -1 is written as FFFFFFFF.
    for (const uint32_t field : {RBTag::Code("Blok"), tag, static_cast<uint32_t>(id), 0u, 0u, encryption, 0u, 0u}) {
        BigEndian::AppendUInt32(header, field);
    }
    return Bytes(header);
}

bool SameView(const KeltoDataRef* a, const KeltoDataRef* b) {
    if (!a || !b) {
        return a == b;
    }
    // Two empty views match whatever they point at. Otherwise ptr and ofs must agree as well as
    // the length, so equal bytes held in another block do not count.
    return a->len() == b->len() && (a->len() == 0 || (a->ptr() == b->ptr() && a->ofs() == b->ofs()));
}

std::shared_ptr<KeltoItem> AddBlock(const std::shared_ptr<KeltoItem>& parent, uint32_t tag, int32_t id,
                                    uint32_t encryption) {
    // The item type stays TypeBlok whatever encryption holds; the value goes only into the header
    // bytes.
    return KeltoItem::Create(parent, KeltoItem::TypeBlok, tag, false, false, BlockHeader(tag, id, encryption), id,
                             -1);
}

std::shared_ptr<KeltoItem> AddGroup(const std::shared_ptr<KeltoItem>& parent, uint32_t tag, int32_t id) {
    return KeltoItem::Create(parent, KeltoItem::TypeGrup, tag, false, false, nullptr, id, -1);
}

std::shared_ptr<KeltoItem> AddValue(const std::shared_ptr<KeltoItem>& parent, int32_t type, uint32_t tag,
                                    std::string_view bytes) {
    return KeltoItem::Create(parent, type, tag, false, false, Bytes(bytes), -1, -1);
}

std::shared_ptr<KeltoItem> AddString(const std::shared_ptr<KeltoItem>& parent, uint32_t tag, std::string_view bytes) {
    return AddValue(parent, KeltoItem::TypeStrn, tag, bytes);
}

std::shared_ptr<KeltoItem> AddInt(const std::shared_ptr<KeltoItem>& parent, uint32_t tag, int32_t value) {
    return KeltoItem::Create(parent, KeltoItem::TypeInt, tag, false, false, std::make_shared<KeltoDataRef>(value),
                             -1, -1);
}

SampleProject MakeSampleProject(const TextEncoding* encoding) {
    SampleProject p;
    p.tree = NewTree(encoding);
    const auto& root = p.tree->RootItem();
    // Siblings keep the order in which they are added, so these calls must stay in visiting order,
    // with a parent made before its children.
    p.window = AddBlock(root, RBTag::Code("pObj"), 1);
    p.windowName = AddString(p.window, RBTag::Code("Name"), "Window1");
    p.constant = AddGroup(p.window, RBTag::Code("Cnst"), 2);
    p.constantName = AddString(p.constant, RBTag::Code("name"), "kGreeting");
    p.constantValue = AddString(p.constant, RBTag::Code("defn"), "Hello World");
    p.constantFlag = AddInt(p.constant, RBTag::Code("flag"), 42);
    p.windowBytes = AddString(p.window, RBTag::Code("Bdat"), "Abc");
    p.module = AddBlock(root, RBTag::Code("pMod"), 3);
    p.moduleName = AddString(p.module, RBTag::Code("Name"), "Module1");
    p.moduleSource = AddString(p.module, RBTag::Code("srcl"), "Sub Hello()");
    p.method = AddGroup(p.module, RBTag::Code("Meth"), 4);
    p.methodName = AddString(p.method, RBTag::Code("name"), "Hello");
    return p;
}

}  // namespace FixtureTrees
