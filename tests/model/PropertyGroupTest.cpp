/*
 * Exercises properties stored as PDef groups, each with a name child and a PVal child. GetProperty
 * reads one group, SetProperty rewrites one, and the ChildProperty calls search a holder's
 * children by name. ChildPropertyAsText checks and decodes the groups it passes as GetProperty
 * does, while ChildProperty and ChildPropertyValue tolerate other children and compare names in
 * the holder's encoding. The fixture's tree is Latin-1 and the texts are compared in UTF-8, so
 * conversions show.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/KeltoDataRef.h"
#include "core/KeltoException.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemChanger.h"
#include "model/KeltoItemsTree.h"
#include "platform/MemoryBlock.h"
#include "platform/TextEncoding.h"
#include "support/FixtureTrees.h"

namespace {

using namespace FixtureTrees;
using ::testing::ElementsAre;

constexpr uint32_t kPDef = RBTag::Code("PDef");
constexpr uint32_t kName = RBTag::Code("name");
constexpr uint32_t kPVal = RBTag::Code("PVal");
constexpr uint32_t kEnco = RBTag::Code("Enco");

std::string encodingCode(const TextEncoding* encoding) {
    std::string bytes;
    // An Enco item holds the encoding's code as four bytes, highest first.
    BigEndian::AppendUInt32(bytes, encoding->Code());
    return bytes;
}

// The full message of the KeltoException that action raises, "" when it raises none.
std::string keltoMessage(const std::function<void()>& action) {
    // Other exception types pass through and fail the test. The empty result differs from the
    // expected messages, so a call that does not raise is noticed too.
    try {
        action();
    } catch (const KeltoException& error) {
        return error.Message();
    }
    return "";
}

class PropertyGroupTest : public ::testing::Test {
protected:
    // The name goes in first and the value second, which is why tests find the value at index 1.
    // The argument's type picks the overload and so the type of the PVal item.
    std::shared_ptr<KeltoItem> addProperty(const std::string& name, int32_t value) {
        const auto group = AddGroup(control, kPDef, 0);
        AddString(group, kName, name);
        AddInt(group, kPVal, value);
        return group;
    }
    std::shared_ptr<KeltoItem> addProperty(const std::string& name, const std::string& value) {
        const auto group = AddGroup(control, kPDef, 0);
        AddString(group, kName, name);
        AddString(group, kPVal, value);
        return group;
    }

    // The second and third initialisers each use the member above, so the order must stay.
    std::shared_ptr<KeltoItemsTree> tree = NewTree(TextEncoding::ISOLatin1());
    std::shared_ptr<KeltoItem> window = AddBlock(tree->RootItem(), RBTag::Code("pObj"), 1);
    std::shared_ptr<KeltoItem> control = AddGroup(window, RBTag::Code("Ctrl"), 2);
};

TEST_F(PropertyGroupTest, ReadsAPropertyByNameIgnoringCase) {
    AddString(control, RBTag::Code("Name"), "not a property");
    const auto left = addProperty("Left", 20);
    const auto caption = addProperty("Caption", "\xC4rger");  // Latin-1 "Ärger"
    addProperty("LEFT", 99);

    std::string name, value;
    left->GetProperty(name, value);
    EXPECT_EQ(name, "Left");
    EXPECT_EQ(value, "20");
    caption->GetProperty(name, value);
    EXPECT_EQ(value, "\xC3\x84rger");

    EXPECT_EQ(control->ChildPropertyAsText("left"), "20") << "the first of two groups of one name";
    EXPECT_EQ(control->ChildPropertyAsText("caption"), "\xC3\x84rger");
    EXPECT_EQ(control->ChildProperty("lEFT"), left);
    EXPECT_EQ(control->ChildPropertyValue("Left"), left->ChildByIndex(1));

    EXPECT_EQ(control->ChildPropertyAsText("Top"), "");
    EXPECT_EQ(control->ChildPropertyAsText("Left", static_cast<const KeltoItemList*>(nullptr)), "");
    EXPECT_EQ(control->ChildProperty("Top"), nullptr);
    EXPECT_EQ(control->ChildPropertyValue("Top"), nullptr);
    EXPECT_EQ(window->ChildPropertyAsText("Left", &control->Children(false)), "20") << "any list will do";
}

TEST_F(PropertyGroupTest, OwnEncodingItemCountsOnlyWhereTheGroupIsChecked) {
    const auto group = AddGroup(control, kPDef, 0);
    AddString(group, kName, "Caf\xC3\xA9");  // UTF-8, against the tree's Latin-1
    AddString(group, kPVal, "\xC3\xA9t\xC3\xA9");
    // This item overrides the tree's Latin-1 for its own group, so the bytes C3 A9 are read as one
    // é.
    AddValue(group, KeltoItem::TypeInt, kEnco, encodingCode(TextEncoding::UTF8()));

    std::string name, value;
    group->GetProperty(name, value);
    EXPECT_EQ(name, "Caf\xC3\xA9");
    EXPECT_EQ(value, "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(control->ChildPropertyAsText("caf\xC3\xA9"), "\xC3\xA9t\xC3\xA9");

    // The lookups by group decode the name in the holder's encoding.
    EXPECT_EQ(control->ChildProperty("Caf\xC3\xA9"), nullptr);
    // Read as Latin-1, C3 A9 are two characters, which in UTF-8 become C3 83 and C2 A9. The group
    // is therefore found under this name and not under the intended one.
    EXPECT_EQ(control->ChildProperty("Caf\xC3\x83\xC2\xA9"), group);
    EXPECT_EQ(control->ChildPropertyValue("Caf\xC3\x83\xC2\xA9"), group->ChildByIndex(1));
}

TEST_F(PropertyGroupTest, MalformedGroupsRaiseTheirMessages) {
    struct Case {
        const char* label;
        std::function<void(const std::shared_ptr<KeltoItem>&)> fill;
        std::string message;  // GetProperty's, without the class name
    };
    const std::vector<Case> cases = {
        {"extra child",
         [](const auto& group) {
             AddString(group, kName, "Left");
             AddString(group, RBTag::Code("Note"), "x");
             AddInt(group, kPVal, 1);
         },
         "unknown tag 'Note' in PDef"},
        {"no value", [](const auto& group) { AddString(group, kName, "Left"); }, "PDef has missing name or value"},
        {"no name", [](const auto& group) { AddInt(group, kPVal, 1); }, "PDef has missing name or value"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        // Each case gets its own holder, because a malformed group left from an earlier case would
        // stop the search first.
        const auto holder = AddGroup(window, RBTag::Code("Ctrl"), 3);
        const auto bad = AddGroup(holder, kPDef, 0);
        testCase.fill(bad);
        const auto good = AddGroup(holder, kPDef, 0);
        AddString(good, kName, "Wanted");
        AddInt(good, kPVal, 7);

        std::string name, value;
        EXPECT_EQ(keltoMessage([&] { bad->GetProperty(name, value); }),
                  testCase.message + " (in class: KeltoItem.GetProperty)");
        EXPECT_EQ(keltoMessage([&] { holder->ChildPropertyAsText("Wanted"); }),
                  testCase.message + " (in class: KeltoItem.ChildPropertyAsText)")
            << "a malformed group before the wanted one stops the search";
    }

    const auto holder = AddGroup(window, RBTag::Code("Ctrl"), 4);
    // Note comes first here, so the value stands at index 2 and not 1.
    const auto noted = AddGroup(holder, kPDef, 0);
    AddString(noted, RBTag::Code("Note"), "x");
    AddString(noted, kName, "Noted");
    AddInt(noted, kPVal, 5);
    EXPECT_EQ(holder->ChildProperty("Noted"), noted) << "the group lookups ignore other children";
    EXPECT_EQ(holder->ChildPropertyValue("Noted"), noted->ChildByIndex(2));

    std::string name, value;
    EXPECT_EQ(keltoMessage([&] { noted->ChildByIndex(0)->GetProperty(name, value); }),
              "PDef required (in class: KeltoItem.GetProperty)");
}

TEST_F(PropertyGroupTest, UnsupportedValueTypeRaisesAfterTheName) {
    const auto group = AddGroup(control, kPDef, 0);
    AddString(group, kName, "Bounds");
    AddValue(group, KeltoItem::TypeRect, kPVal, std::string(16, '\0'));
    std::string name, value = "unchanged";
    // The name is written before the value's type is checked, so after this exception one output
    // is new and the other still old. Callers cannot take the pair as valid.
    EXPECT_EQ(keltoMessage([&] { group->GetProperty(name, value); }),
              "unsupported PVal type: Rect (in class: KeltoItem.GetProperty)");
    EXPECT_EQ(name, "Bounds");
    EXPECT_EQ(value, "unchanged");
    EXPECT_EQ(keltoMessage([&] { control->ChildPropertyAsText("bounds"); }),
              "unsupported PVal type: Rect (in class: KeltoItem.ChildPropertyAsText)");
}

TEST_F(PropertyGroupTest, ValueLookupOfAGroupWithoutValueGivesNil) {
    const auto group = AddGroup(control, kPDef, 0);
    AddString(group, kName, "Empty");
    // Null here means a missing value, the same answer as for a missing property, whereas
    // GetProperty raises for such a group.
    EXPECT_EQ(control->ChildPropertyValue("Empty"), nullptr);
}

TEST_F(PropertyGroupTest, SetPropertyReplacesTheChildrenAsRecordedChanges) {
    std::vector<std::shared_ptr<KeltoItemChanger>> heard;
    // The fixture helpers and the hidden item add without change records, so although the listener
    // is set first, heard collects only what SetProperty does.
    tree->SetChangeListener(std::make_shared<KeltoItemsTree::ItemChangeListener>(
        [&heard](const std::shared_ptr<KeltoItemChanger>& change) { heard.push_back(change); }));
    const auto group = AddGroup(control, kPDef, 0);
    const auto oldName = AddString(group, kName, "Old");
    AddString(group, kPVal, "x");
    const auto oldEncoding = AddValue(group, KeltoItem::TypeInt, kEnco, encodingCode(TextEncoding::UTF8()));
    const auto hidden = KeltoItem::Create(group, KeltoItem::TypeStrn, RBTag::Code("Note"), true, false,
                                          Bytes("kept"), -1, -1);

    group->SetProperty("Width", 300);
    EXPECT_THAT(TagsOf(group->Children(false)), ElementsAre("name", "PVal"));
    const auto newValue = group->ChildByIndex(1);
    EXPECT_EQ(newValue->Type(), KeltoItem::TypeInt);
    // 300 is 0x0000012C, stored with the highest byte first. The length 4 keeps the leading zero
    // bytes in the expected string.
    EXPECT_EQ(newValue->DataRef()->AsBinaryString(), std::string("\x00\x00\x01\x2C", 4));
    std::string name, value;
    group->GetProperty(name, value);
    EXPECT_EQ(name, "Width");
    EXPECT_EQ(value, "300");
    // SetProperty clears away only the visible children. The Enco item goes with them, so text
    // written later is in the tree's encoding.
    EXPECT_EQ(hidden->Parent(), group);

    // Three removals, from the last child to the first, then two additions make five. An action
    // names the step that undoes the change: ReAddChild for a removal, RemoveAddedChild for an
    // addition.
    ASSERT_EQ(heard.size(), 5u);
    EXPECT_EQ(heard[0]->mAction, KeltoItemChanger::ReAddChild);
    EXPECT_EQ(heard[0]->ChildParameter(), oldEncoding);
    EXPECT_EQ(heard[2]->ChildParameter(), oldName);
    EXPECT_EQ(heard[3]->mAction, KeltoItemChanger::RemoveAddedChild);
    EXPECT_EQ(heard[3]->ChildParameter(), group->ChildByIndex(0));
    EXPECT_EQ(heard[4]->ChildParameter(), newValue);

    // The same group turns from an integer property into a text one. The literal is split because
    // b and e are hex digits and would be taken into the escape.
    group->SetProperty("Caption", "\xC3\x9C" "ber");
    EXPECT_EQ(group->ChildByIndex(0)->DataRef()->AsBinaryString(), "Caption");
    EXPECT_EQ(group->ChildByIndex(1)->DataRef()->AsBinaryString(), "\xDC" "ber") << "stored in the tree's encoding";
    EXPECT_EQ(group->ChildByIndex(1)->Type(), KeltoItem::TypeStrn);
    EXPECT_EQ(control->ChildPropertyAsText("caption"), "\xC3\x9C" "ber");
}

TEST_F(PropertyGroupTest, SetPropertyOutsideAGroupChangesNothing) {
    const auto child = AddString(control, kName, "x");
    // Both overloads must refuse before touching the children: an unchanged serial number and the
    // same first child show that nothing was replaced.
    const int32_t before = control->SerialNumber();
    EXPECT_EQ(keltoMessage([&] { control->SetProperty("Width", 1); }),
              "PDef required (in class: KeltoItem.SetProperty)");
    EXPECT_EQ(keltoMessage([&] { control->SetProperty("Width", "1"); }),
              "PDef required (in class: KeltoItem.SetProperty)");
    EXPECT_EQ(control->SerialNumber(), before);
    EXPECT_EQ(control->ChildByIndex(0), child);
}

}  // namespace
