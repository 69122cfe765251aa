/*
 * Tests how tree items are marked as encrypted, how a password is stored on a block, and how an
 * external block switches between its two tags. The fixture builds a fresh tree and collects the
 * change records it sends, so the tests can tell recorded changes from silent ones. Failed
 * assertions go to a scripted prompt: Cancel lets the code run on, Action makes it throw. Several
 * tests keep an older data reference to prove whether the bytes were replaced or shared.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/KeltoDataRef.h"
#include "events/KeltoBlockHeader.h"
#include "model/KeltoItem.h"
#include "model/KeltoItemChanger.h"
#include "model/KeltoItemsTree.h"
#include "platform/RuntimeException.h"
#include "support/AssertionPromptScope.h"
#include "support/FixtureTrees.h"

namespace {

using namespace FixtureTrees;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr uint32_t kPassword = RBTag::Code("pasw");
constexpr uint32_t kPExt = RBTag::Code("pExt");
constexpr uint32_t kPEEx = RBTag::Code("pEEx");
// Byte offset in the block header of the 32-bit encryption flag.
constexpr size_t kEncryptionField = 20;

// Reads the tag from the raw header bytes, so that a test can compare it with Tag(): the tag is
// held in both places and the two must agree.
std::string headerTagBytes(const KeltoItem& item) {
    return item.DataRef()->AsBinaryString().substr(KeltoBlockHeader::TagOffset, 4);
}

class EncryptedBlockTest : public ::testing::Test {
protected:
    EncryptedBlockTest() {
        // The listener captures this and appends to heard, which is already built when the
        // constructor body runs. The fixture helpers add items without a record, so heard starts
        // out empty for the change under test.
        tree->SetChangeListener(std::make_shared<KeltoItemsTree::ItemChangeListener>(
            [this](const std::shared_ptr<KeltoItemChanger>& change) { heard.push_back(change); }));
    }

    AssertionPromptScope asserts;
    std::shared_ptr<KeltoItemsTree> tree = NewTree();
    std::shared_ptr<KeltoItem> root = tree->RootItem();
    std::vector<std::shared_ptr<KeltoItemChanger>> heard;
};

TEST_F(EncryptedBlockTest, PayloadMarksItselfAndItsBlock) {
    const auto block = AddBlock(root, RBTag::Code("pObj"), 1);
    const auto payload = AddValue(block, KeltoItem::TypeNcry, RBTag::Code("Ncry"), "\x01\x02\x03");
    EXPECT_TRUE(payload->IsEncryptedBlock());
    EXPECT_TRUE(block->IsEncryptedBlock());
    // The mark reaches from the payload to its direct parent and no further; otherwise one
    // encrypted block would mark the whole tree.
    EXPECT_FALSE(root->IsEncryptedBlock());
}

TEST_F(EncryptedBlockTest, NoPasswordIsCorrectAndNothingIsDecrypted) {
    const auto block = AddBlock(root, RBTag::Code("pObj"), 1);
    const auto payload = AddValue(block, KeltoItem::TypeNcry, RBTag::Code("Ncry"), "\x01\x02\x03");
    for (const char* password : {"", "secret"}) {
        SCOPED_TRACE(password);
        EXPECT_FALSE(payload->IsCorrectPassword(password));
        EXPECT_FALSE(payload->DecryptBlock(password));
    }
    // A refused call must leave the payload as it was: same parent, same bytes, same position, and
    // no assertion.
    EXPECT_EQ(payload->Parent(), block);
    EXPECT_EQ(payload->DataRef()->AsBinaryString(), "\x01\x02\x03");
    EXPECT_EQ(block->ChildByIndex(0), payload);
    EXPECT_THAT(asserts.Messages(), IsEmpty());

    // The block itself stands under a root without the mark.
    asserts.prompt->Answer(PromptAnswer::Cancel);
    EXPECT_FALSE(block->DecryptBlock("secret"));
    EXPECT_THAT(asserts.Messages(), ElementsAre("Assertion failed: wrong encryption state"));
    // A placeholder has no parent whose state could be consulted, which ends in an exception
    // instead of an assertion.
    EXPECT_THROW(KeltoItem::CreatePlaceholder()->DecryptBlock("secret"), NilObjectException);
}

TEST_F(EncryptedBlockTest, MakeEncryptedBlockKeepsThePasswordHidden) {
    const auto block = AddBlock(root, RBTag::Code("pObj"), 1);
    const auto name = AddString(block, RBTag::Code("Name"), "Window1");
    const auto visiblePassword = AddString(block, kPassword, "old");
    const auto header = block->DataRef();

    // The byte E4 followed by "s" is not valid UTF-8, so any conversion of the password on its way
    // into the item would show up in the comparison below.
    block->MakeEncryptedBlock("p\xE4ss");
    EXPECT_TRUE(block->IsEncryptedBlock());
    EXPECT_TRUE(SameView(block->DataRef(), header)) << "the header itself, not a copy";
    // The block counts as encrypted while this field is still 0, so code that needs the state must
    // ask IsEncryptedBlock and not read the header.
    EXPECT_EQ(block->DataRef()->UInt32Value(kEncryptionField), 0u) << "the header's flag stays";
    EXPECT_THAT(block->Children(false), ElementsAre(name));
    EXPECT_EQ(block->ChildByTag(kPassword, false), nullptr);

    // A record names the action that undoes the change: removing the visible password gives
    // ReAddChild, and adding the hidden one gives RemoveAddedChild. The new item is reachable
    // through its record, since the visible children no longer show a password.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0]->mAction, KeltoItemChanger::ReAddChild);
    EXPECT_EQ(heard[0]->ChildParameter(), visiblePassword);
    EXPECT_EQ(heard[1]->mAction, KeltoItemChanger::RemoveAddedChild);
    const auto password = heard[1]->ChildParameter();
    EXPECT_EQ(password->Parent(), block);
    EXPECT_EQ(password->Type(), KeltoItem::TypeStrn);
    EXPECT_EQ(password->ID(), -1);
    EXPECT_EQ(password->DataRef()->AsBinaryString(), "p\xE4ss") << "the bytes as given, unconverted";
    EXPECT_EQ(password->DebugDataStr(), "****");
}

TEST_F(EncryptedBlockTest, ASecondPasswordReplacesTheFirst) {
    const auto twice = AddBlock(root, RBTag::Code("pObj"), 1);
    const auto once = AddBlock(root, RBTag::Code("pObj"), 1);
    twice->MakeEncryptedBlock("first");
    twice->MakeEncryptedBlock("second");
    once->MakeEncryptedBlock("second");
    std::shared_ptr<KeltoItem> diffItem, diffOther;
    // Had the first password stayed beside the second, the two blocks would differ in their hidden
    // children.
    EXPECT_TRUE(twice->Equals(once, diffItem, diffOther, true, false)) << "one hidden password item each";
}

TEST_F(EncryptedBlockTest, ExternalEncryptionSwitchesTagAndHeaderWithoutRecord) {
    const auto external = AddBlock(root, kPExt, 2);
    const auto sharedHeader = external->DataRef();
    const int32_t serial = root->SerialNumber();

    // Changes the tag in the item and in the header together. The header is rewritten in bytes of
    // its own, because other holders may still refer to the old ones.
    external->SetExternalEncryption(true);
    EXPECT_EQ(external->Tag(), kPEEx);
    EXPECT_EQ(headerTagBytes(*external), "pEEx");
    EXPECT_EQ(sharedHeader->UInt32Value(KeltoBlockHeader::TagOffset), kPExt) << "bytes others hold stay";
    external->SetExternalEncryption(false);
    EXPECT_EQ(external->Tag(), kPExt);
    EXPECT_EQ(headerTagBytes(*external), "pExt");
    // The switch is no recorded change: the root keeps its serial number and no listener is
    // called, so there is no record from which to undo it.
    EXPECT_EQ(root->SerialNumber(), serial);
    EXPECT_THAT(heard, IsEmpty());
    EXPECT_THAT(asserts.Messages(), IsEmpty());
}

TEST_F(EncryptedBlockTest, ExternalEncryptionAssertionsGoOnAfterIgnore) {
    const auto other = AddBlock(root, RBTag::Code("pObj"), 2);
    // Answers are queued ahead of the call that asserts. After Cancel the switch is carried out in
    // spite of the message, even for a block tagged "pObj".
    asserts.prompt->Answer(PromptAnswer::Cancel);
    other->SetExternalEncryption(true);
    EXPECT_EQ(other->Tag(), kPEEx);
    EXPECT_EQ(headerTagBytes(*other), "pEEx");

    // The last argument sets the header's encryption flag, which leads to the second assertion
    // although the tag itself is acceptable.
    const auto encrypted = AddBlock(root, kPExt, 3, 1);
    asserts.prompt->Answer(PromptAnswer::Cancel);
    encrypted->SetExternalEncryption(true);
    EXPECT_EQ(encrypted->Tag(), kPEEx);
    EXPECT_THAT(asserts.Messages(), ElementsAre("Assertion failed: internal error (not 'pEEx' nor 'pExt')",
                                                "Assertion failed: internal error (pEEx/pExt is encrypted)"));

    asserts.prompt->Answer(PromptAnswer::Action);
    EXPECT_THROW(AddGroup(root, RBTag::Code("Cnst"), 4)->SetExternalEncryption(true), RuntimeException);
}

TEST_F(EncryptedBlockTest, ExternalEncryptionWithoutHeaderChangesNothing) {
    const auto withoutHeader = AddGroup(root, kPExt, 2);
    // The header has to be dealt with before the tag. If the tag changed first, the exception
    // would leave an item whose tag and header disagree.
    EXPECT_THROW(withoutHeader->SetExternalEncryption(true), NilObjectException);
    EXPECT_EQ(withoutHeader->Tag(), kPExt);

    // Four bytes end before the tag field does, so writing the tag fails on the bounds and both
    // tag and bytes stay as they were.
    const auto shortHeader = AddValue(root, KeltoItem::TypeBlok, kPExt, "Blok");
    EXPECT_THROW(shortHeader->SetExternalEncryption(true), OutOfBoundsException);
    EXPECT_EQ(shortHeader->Tag(), kPExt);
    EXPECT_EQ(shortHeader->DataRef()->AsBinaryString(), "Blok");
}

}  // namespace
