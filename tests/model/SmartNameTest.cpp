/*
 * Checks the display name that SmartName() works out from an item's tag and children. Each test
 * builds a small tree in memory, adds the children that matter and compares the returned string. A
 * table of tags carries the naming rules, with a callback per row to fill the item. Separate tests
 * cover encrypted blocks, the root item and absent children that raise an exception instead of
 * giving an empty name.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/KeltoException.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemsTree.h"
#include "platform/RuntimeException.h"
#include "support/FixtureTrees.h"

namespace {

using namespace FixtureTrees;

// Tags differ by case: 'Name' and 'name' are two separate children, and several rows depend on
// which one is present.
constexpr uint32_t kObjName = RBTag::Code("Name");
constexpr uint32_t kItemName = RBTag::Code("name");
constexpr uint32_t kPDef = RBTag::Code("PDef");

using Fill = std::function<void(const std::shared_ptr<KeltoItem>&)>;

// Calls Create directly because AddString makes the visible children that the other rows rely on.
void addHidden(const std::shared_ptr<KeltoItem>& parent, uint32_t tag, std::string_view text) {
    KeltoItem::Create(parent, KeltoItem::TypeStrn, tag, true, false, Bytes(text), -1, -1);
}

// A property is a 'PDef' group with its name and value as two string children. A control's name is
// looked up in this shape.
void addProperty(const std::shared_ptr<KeltoItem>& parent, std::string_view name, std::string_view value) {
    const auto group = AddGroup(parent, kPDef, 0);
    AddString(group, kItemName, name);
    AddString(group, RBTag::Code("PVal"), value);
}

// The lambda runs later and captures only the string_views, not the characters. Pass literals, or
// text that lives until the callback has run.
Fill method(std::string_view name, std::string_view parms, std::string_view result) {
    return [=](const auto& item) {
        AddString(item, kItemName, name);
        AddString(item, RBTag::Code("parm"), parms);
        AddString(item, RBTag::Code("rslt"), result);
    };
}

Fill declaration(std::string_view decl) {
    return [=](const auto& item) { AddString(item, RBTag::Code("decl"), decl); };
}

struct NameCase {
    const char* label;
    uint32_t tag;
    Fill fill;
    std::string expected;
};

// A new fixture is built for each test, so a test starts with a tree whose single block is still
// empty.
class SmartNameTest : public ::testing::Test {
protected:
    std::shared_ptr<KeltoItem> itemWith(uint32_t tag, const Fill& fill) {
        const auto item = AddGroup(module, tag, 5);
        fill(item);
        return item;
    }

    // Must stay declared before module, which is initialised from this tree's root.
    std::shared_ptr<KeltoItemsTree> tree = NewTree();
    std::shared_ptr<KeltoItem> module = AddBlock(tree->RootItem(), RBTag::Code("pMod"), 1);
};

TEST_F(SmartNameTest, RulesByTag) {
    const auto nothing = [](const auto&) {};
    // Gives the item a visible child that holds no name, so a result such as "Set" can only come
    // from the tag.
    const auto sourceGroup = [](const auto& item) { AddGroup(item, RBTag::Code("sorc"), 0); };
    const std::vector<NameCase> cases = {
        {"control by its Name property", RBTag::Code("Ctrl"),
         [](const auto& item) {
             AddString(item, kObjName, "not this");
             addProperty(item, "Left", "20");
             // Found behind the 'Left' property, so the search goes on past properties with other
             // names.
             addProperty(item, "name", "PushButton1");
         },
         "PushButton1"},
        {"control never by a Name child", RBTag::Code("AXCl"),
         [](const auto& item) { AddString(item, kObjName, "not this"); }, ""},
        {"method", RBTag::Code("Meth"), method(" Foo ", "x As Integer", "String"), "Foo(x As Integer) as String"},
        {"method with blank result", RBTag::Code("XMth"), method("Foo", "x As Integer", "  "), "Foo(x As Integer)"},
        {"delegate", RBTag::Code("Dmth"), method("Callback", "", ""), "Callback()"},
        {"hook instance by its first source line", RBTag::Code("HIns"),
         [](const auto& item) {
             // Only the first line counts: the keyword is dropped and "As Boolean" is turned into
             // "as Boolean".
             const auto source = AddGroup(item, RBTag::Code("sorc"), 0);
             AddString(source, RBTag::Code("srcl"), "Function Open(x As Integer) As Boolean");
             AddString(source, RBTag::Code("srcl"), "End Function");
         },
         "Open(x As Integer) as Boolean"},
        {"Name before name", RBTag::Code("pObj"),
         [](const auto& item) {
             // Stored ahead of 'Name' to show that the tag decides and not the stored order.
             AddString(item, kItemName, "second");
             AddString(item, kObjName, "first");
         },
         "first"},
        {"name alone", RBTag::Code("Cnst"), [](const auto& item) { AddString(item, kItemName, "kTitle"); }, "kTitle"},
        {"property by its name child", RBTag::Code("Prop"),
         [](const auto& item) {
             // Would give "Count" if the declaration were read before the 'name' child.
             AddString(item, RBTag::Code("decl"), "Count As Integer");
             AddString(item, kItemName, "Total");
         },
         "Total"},
        {"property by its declaration", RBTag::Code("Prop"), declaration("Count As Integer"), "Count"},
        {"array property", RBTag::Code("Prop"), declaration("Items(10) As String"), "Items"},
        {"declaration of one word", RBTag::Code("Prop"), declaration("Count"), "Count"},
        {"declaration with a leading blank, then the hidden Name", RBTag::Code("Prop"),
         [](const auto& item) {
             AddString(item, RBTag::Code("decl"), " Count As Integer");
             addHidden(item, kObjName, "Hidden");
         },
         "Hidden"},
        {"property without declaration", RBTag::Code("Prop"), sourceGroup, ""},
        {"binding by its type", RBTag::Code("Bind"),
         [](const auto& item) { AddString(item, RBTag::Code("type"), "Integer"); }, "Integer"},
        {"set accessor", RBTag::Code("CPrs"), sourceGroup, "Set"},
        {"get accessor", RBTag::Code("CPrg"), sourceGroup, "Get"},
        {"other tag", RBTag::Code("Note"), sourceGroup, ""},
        {"no visible child, hidden Name", RBTag::Code("Meth"),
         [](const auto& item) { addHidden(item, kObjName, "Secret"); }, "Secret"},
        {"no child at all", RBTag::Code("Meth"), nothing, ""},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        EXPECT_EQ(itemWith(testCase.tag, testCase.fill)->SmartName(), testCase.expected);
    }
}

TEST_F(SmartNameTest, EncryptedBlocks) {
    const auto encrypted = AddBlock(tree->RootItem(), RBTag::Code("pObj"), 2);
    AddValue(encrypted, KeltoItem::TypeNcry, RBTag::Code("Ncry"), "\x01\x02");
    // Stops here if the 'Ncry' value doesn't make the block encrypted, as the names below would
    // then prove nothing.
    ASSERT_TRUE(encrypted->IsEncryptedBlock());
    EXPECT_EQ(encrypted->SmartName(), "<encrypted>");

    // A hidden child without a name is enough to replace the placeholder with an empty string.
    addHidden(encrypted, RBTag::Code("Note"), "kept with the block");
    EXPECT_EQ(encrypted->SmartName(), "");
    addHidden(encrypted, kObjName, "Window1");
    EXPECT_EQ(encrypted->SmartName(), "Window1");
}

TEST_F(SmartNameTest, RootIsNamedAfterItsFirstBlock) {
    AddString(module, kObjName, "Module1");
    const auto second = AddBlock(tree->RootItem(), RBTag::Code("pObj"), 2);
    AddString(second, kObjName, "Window1");
    EXPECT_EQ(tree->RootItem()->SmartName(), "Module1");

    // A root without blocks gives an empty name and no exception.
    EXPECT_EQ(NewTree()->RootItem()->SmartName(), "");
    const auto unnamedFirst = NewTree();
    AddBlock(unnamedFirst->RootItem(), RBTag::Code("pObj"), 1);
    EXPECT_EQ(unnamedFirst->RootItem()->SmartName(), "");
}

TEST_F(SmartNameTest, MissingPartsOfMethodsAndControlsRaise) {
    const auto noResult = itemWith(RBTag::Code("Hook"), [](const auto& item) {
        AddString(item, kItemName, "Open");
        // Present but empty is fine, as the "Callback()" row shows. Here it is the absent 'rslt'
        // that raises.
        AddString(item, RBTag::Code("parm"), "");
    });
    EXPECT_THROW(noResult->SmartName(), NilObjectException);

    // The 'name' child doesn't help a hook instance, which needs a 'sorc' group with a line in it.
    const auto noSource = itemWith(RBTag::Code("HIns"), [](const auto& item) { AddString(item, kItemName, "x"); });
    EXPECT_THROW(noSource->SmartName(), NilObjectException);
    const auto noLine = itemWith(RBTag::Code("HIns"), [](const auto& item) { AddGroup(item, RBTag::Code("sorc"), 0); });
    EXPECT_THROW(noLine->SmartName(), NilObjectException);

    const auto badControl = itemWith(RBTag::Code("Ctrl"), [](const auto& item) {
        // This group has a name but no 'PVal'. It raises even though the next group could supply
        // the control's name.
        AddString(AddGroup(item, kPDef, 0), kItemName, "Left");
        addProperty(item, "Name", "PushButton1");
    });
    EXPECT_THROW(badControl->SmartName(), KeltoException);
}

}  // namespace
