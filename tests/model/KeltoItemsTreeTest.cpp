/*
 * Exercises a tree of items that can hold other trees, its externals, by name. The fixture makes
 * four unconnected trees; fileExternals puts ext1 and ext2 in main and inner in ext1, and tests on
 * how state or listeners spread call it before they act. Dirty state and text errors travel up
 * from an external to main, while ClearDirtyState and a newly installed listener travel down.
 * Where a library assertion is expected, its answer is queued beforehand: Cancel lets the call go
 * on, Action makes it raise.
 */
#include "model/KeltoItemsTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/KeltoException.h"
#include "model/KeltoHelperParseEnvironment.h"
#include "platform/FolderItem.h"
#include "support/AssertionPromptScope.h"
#include "support/FixtureTrees.h"

namespace {

using namespace FixtureTrees;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr uint32_t kName = RBTag::Code("Name");

// A change made the way the library records one: an item created with a change record.
void changeBelow(const std::shared_ptr<KeltoItem>& parent) {
    // The two flags make the item visible and recorded. Tests that need a hidden item without a
    // record pass them as true, false.
    KeltoItem::Create(parent, KeltoItem::TypeStrn, kName, false, true, Bytes("new"), -1, -1);
}

// The listeners do nothing because the tests compare them by identity alone, and each call gives a
// new object, so two results are not equal.
KeltoItemsTree::ChangeListenerRef changeListener() {
    return std::make_shared<KeltoItemsTree::ItemChangeListener>([](const std::shared_ptr<KeltoItemChanger>&) {});
}
KeltoItemsTree::ErrorListenerRef errorListener() {
    return std::make_shared<KeltoItemsTree::ItemErrorListener>(
        [](KeltoItemsTree::ErrorKind, const KeltoItem&, const std::string&) {});
}

class KeltoItemsTreeTest : public ::testing::Test {
protected:
    // main holds externals "Ext1" and "Ext2"; Ext1 holds "Inner".
    void fileExternals() {
        // Items a test added beforehand are cleared here as well, so structure goes in before this
        // call and a later IsDirty answers only for what changed afterwards.
        ext1->ClearDirtyState();
        ext2->ClearDirtyState();
        inner->ClearDirtyState();
        ext1->AddExternalItem("Inner", inner);
        main->AddExternalItem("Ext1", ext1);
        main->AddExternalItem("Ext2", ext2);
        main->ClearDirtyState();
    }

    // Declared before the trees, so it is constructed first and destroyed last and covers
    // assertions raised during their whole life.
    AssertionPromptScope asserts;
    std::shared_ptr<KeltoItemsTree> main = NewTree();
    std::shared_ptr<KeltoItemsTree> ext1 = NewTree();
    std::shared_ptr<KeltoItemsTree> ext2 = NewTree();
    std::shared_ptr<KeltoItemsTree> inner = NewTree();
};

// A null root is accepted at creation. The plain accessors and VisitItems cope with it, while the
// two dirty state calls need a root and raise.
TEST_F(KeltoItemsTreeTest, TreeWithoutRootKeepsWhatItWasGiven) {
    const auto file = FolderItem::FromPath("/tmp/Project.rbp");
    const auto tree = KeltoItemsTree::Create(nullptr, file, 3, TextEncoding::MacRoman());
    EXPECT_EQ(tree->RootItem(), nullptr);
    EXPECT_EQ(tree->OrigFileRef(), file);
    EXPECT_EQ(tree->OrigFileFormat(), 3);
    EXPECT_EQ(tree->DefaultProjectEncoding(), TextEncoding::MacRoman());
    EXPECT_THAT(tree->Externals(), IsEmpty());
    EXPECT_THAT(tree->FileRefs(), ElementsAre(file));
    EXPECT_FALSE(tree->IsIncomplete());

    int visits = 0;
    tree->VisitItems([&](const auto&, const auto&) { return ++visits > 0; }, {});
    EXPECT_EQ(visits, 0);
    EXPECT_THROW(tree->IsDirty(), NilObjectException);
    EXPECT_THROW(tree->ClearDirtyState(), NilObjectException);
}

TEST_F(KeltoItemsTreeTest, ExternalsAreFiledByNameIgnoringCaseInFilingOrder) {
    const auto fileB = FolderItem::FromPath("/tmp/B.rbo");
    const auto b = NewTree(nullptr, fileB);
    main->AddExternalItem("B", b);
    main->AddExternalItem("A", ext1);
    main->AddExternalItem("C", ext2);
    EXPECT_THAT(main->Externals(), ElementsAre(b, ext1, ext2));
    // The tree's own file comes first, then one entry for each external. Trees without a file keep
    // their place as null, so three externals give four entries.
    EXPECT_THAT(main->FileRefs(), ElementsAre(nullptr, fileB, nullptr, nullptr));
    EXPECT_EQ(main->ExternalByName("a"), ext1);
    EXPECT_EQ(main->ExternalByName("D"), nullptr);

    try {
        // The name differs from B only in case. The exception must come before anything is stored,
        // since the checks below expect B to lead to its first tree and the count to stay at 3.
        main->AddExternalItem("b", inner);
        ADD_FAILURE() << "a duplicate name was filed";
    } catch (const KeltoException& e) {
        EXPECT_EQ(e.Message(), "duplicate externals (in class: AddExternalItem)");
    }
    EXPECT_EQ(main->ExternalByName("B"), b);
    EXPECT_EQ(main->Externals().size(), 3u);
    EXPECT_THROW(main->AddExternalItem("None", nullptr), NilObjectException);
}

TEST_F(KeltoItemsTreeTest, ExternalsNeverFormACycle) {
    ext1->AddExternalItem("Inner", inner);
    main->AddExternalItem("Ext1", ext1);
    // One answer for each of the two refusals. Filing main in inner would close the loop main,
    // ext1, inner, main; filing main in itself is the shortest loop. After Cancel the call returns
    // without filing, which the two lists below confirm.
    asserts.prompt->Answer(PromptAnswer::Cancel);
    asserts.prompt->Answer(PromptAnswer::Cancel);
    inner->AddExternalItem("Main", main);
    main->AddExternalItem("Self", main);
    EXPECT_THAT(asserts.Messages(), ElementsAre("Assertion failed: externals must not hold the tree they are filed in",
                                                "Assertion failed: externals must not hold the tree they are filed in"));
    EXPECT_THAT(inner->Externals(), IsEmpty());
    EXPECT_THAT(main->Externals(), ElementsAre(ext1));
}

TEST_F(KeltoItemsTreeTest, ChangeDeepInAnExternalMakesTheMainTreeDirty) {
    const auto block = AddBlock(inner->RootItem(), RBTag::Code("pObj"), 1);
    const auto group = AddGroup(block, RBTag::Code("Grup"), 2);
    fileExternals();
    EXPECT_FALSE(main->IsDirty());

    changeBelow(group);
    EXPECT_TRUE(inner->IsDirty());
    EXPECT_TRUE(ext1->IsDirty());
    EXPECT_TRUE(main->IsDirty());
    EXPECT_FALSE(ext2->IsDirty());

    // One call on main must reach inner too, or main would be found dirty again through it.
    main->ClearDirtyState();
    EXPECT_FALSE(main->IsDirty());
    EXPECT_FALSE(inner->IsDirty());

    changeBelow(main->RootItem());
    EXPECT_TRUE(main->IsDirty());
}

TEST_F(KeltoItemsTreeTest, IsDirtyOnAnIncompleteTreeAsserts) {
    // Clearing first makes false the expected answer once Cancel lets the call go on.
    main->ClearDirtyState();
    main->MarkIncomplete();
    EXPECT_TRUE(main->IsIncomplete());
    asserts.prompt->Answer(PromptAnswer::Cancel);
    EXPECT_FALSE(main->IsDirty());
    asserts.prompt->Answer(PromptAnswer::Action);
    EXPECT_THROW(main->IsDirty(), RuntimeException);
    EXPECT_THAT(asserts.Messages(), ElementsAre("Assertion failed: IsDirty got called on incomplete tree",
                                                "Assertion failed: IsDirty got called on incomplete tree"));
}

// Both listeners follow the same rules; each case names its installer and its assertion.
template <class Ref>
void checkListenerPropagation(KeltoItemsTree& main, KeltoItemsTree& ext1, KeltoItemsTree& ext2,
                              KeltoItemsTree& inner, AssertionPromptScope& asserts, Ref (*make)(),
                              Ref (KeltoItemsTree::*install)(Ref), const std::string& message) {
    const Ref a = make(), b = make(), c = make();
    EXPECT_EQ((main.*install)(a), nullptr);
    EXPECT_EQ((main.*install)(b), a);
    EXPECT_THAT(asserts.Messages(), IsEmpty());

    // ext2 was not touched directly, so getting b back proves that main's install reached it. With
    // c in ext2 and b in main the trees now disagree, and this is what makes the next install on
    // main assert.
    EXPECT_EQ((ext2.*install)(c), b);
    asserts.prompt->Answer(PromptAnswer::Cancel);
    const Ref d = make();
    // After Cancel the install still goes through: it returns main's own former listener b and
    // replaces c in ext2 as well.
    EXPECT_EQ((main.*install)(d), b);
    EXPECT_THAT(asserts.Messages(), ElementsAre("Assertion failed: " + message));
    // Installing d where d already is changes nothing, so the returned value serves to read each
    // tree's listener through the same member pointer.
    for (KeltoItemsTree* tree : {&main, &ext1, &ext2, &inner}) {
        EXPECT_EQ((tree->*install)(d), d) << "installed everywhere, externals of externals too";
    }
}

TEST_F(KeltoItemsTreeTest, ChangeListenerIsSharedWithEveryExternalTree) {
    fileExternals();
    checkListenerPropagation<KeltoItemsTree::ChangeListenerRef>(*main, *ext1, *ext2, *inner, asserts, changeListener,
                                                                &KeltoItemsTree::SetChangeListener,
                                                                "externals can only have one change listener at a time");
    EXPECT_EQ(inner->ChangeListener(), main->ChangeListener());
}

TEST_F(KeltoItemsTreeTest, ErrorListenerIsSharedWithEveryExternalTree) {
    fileExternals();
    checkListenerPropagation<KeltoItemsTree::ErrorListenerRef>(*main, *ext1, *ext2, *inner, asserts, errorListener,
                                                               &KeltoItemsTree::SetErrorsListener,
                                                               "externals can only have one error listener at a time");
}

TEST_F(KeltoItemsTreeTest, BadTextInAnExternalReachesTheMainTreesListener) {
    fileExternals();
    // The length 3 is needed because the literal alone would end at the zero byte. The item is
    // added to inner, two trees below the one that gets the listener.
    const auto value = AddString(inner->RootItem(), kName, std::string("a\0b", 3));
    std::vector<const KeltoItem*> reported;
    main->SetErrorsListener(std::make_shared<KeltoItemsTree::ItemErrorListener>(
        [&](KeltoItemsTree::ErrorKind, const KeltoItem& item, const std::string&) { reported.push_back(&item); }));
    value->PrintableValue(nullptr, false);
    EXPECT_THAT(reported, ElementsAre(value.get()));
}

TEST_F(KeltoItemsTreeTest, ReportChangeCallsTheListenerOncePerRecordInOrder) {
    std::vector<const KeltoItemChanger*> received;
    main->ReportChange(nullptr);  // no listener: nothing happens
    main->SetChangeListener(std::make_shared<KeltoItemsTree::ItemChangeListener>(
        [&](const std::shared_ptr<KeltoItemChanger>& change) { received.push_back(change.get()); }));

    // Stand-ins for three records: only their identity is looked at.
    const auto owner = std::make_shared<std::array<int, 3>>();
    KeltoChangeRecords records;
    // The aliasing constructor lets each record share ownership of the array while pointing at its
    // own slot, which gives three distinct addresses. No KeltoItemChanger lives there, so the
    // listener may store these pointers but must not read through them.
    for (int& slot : *owner) {
        records.emplace_back(owner, reinterpret_cast<KeltoItemChanger*>(&slot));
    }
    main->ReportChange(nullptr);
    const KeltoChangeRecords none;
    main->ReportChange(&none);
    EXPECT_THAT(received, IsEmpty());
    main->ReportChange(&records);
    EXPECT_THAT(received, ElementsAre(records[0].get(), records[1].get(), records[2].get()));
}

TEST_F(KeltoItemsTreeTest, VisitItemsWalksVisibleItemsDepthFirst) {
    const SampleProject p = MakeSampleProject();
    KeltoItem::Create(p.window, KeltoItem::TypeStrn, kName, true, false, Bytes("hidden"), -1, -1);
    std::vector<std::shared_ptr<KeltoItem>> visited;
    const std::any context = std::string("context");
    p.tree->VisitItems(
        [&](const std::shared_ptr<KeltoItem>& item, const std::any& data) {
            EXPECT_EQ(std::any_cast<std::string>(data), "context");
            visited.push_back(item);
            return item != p.constant;  // skips the group's items, not its siblings
        },
        context);
    EXPECT_THAT(visited, ElementsAre(p.window, p.windowName, p.constant, p.windowBytes, p.module, p.moduleName,
                                     p.moduleSource, p.method, p.methodName));
}

TEST_F(KeltoItemsTreeTest, VisitorChangingTheListsChangesTheWalk) {
    const SampleProject p = MakeSampleProject();
    std::vector<std::string> visited;
    // The walk reads the child list as it goes and not from a copy: text is appended to window
    // while its first child is visited, and still appears after Bdat, before the walk moves on to
    // pMod. Returning true throughout also brings in name, defn and flag, the contents of the Cnst
    // group.
    p.tree->VisitItems(
        [&](const std::shared_ptr<KeltoItem>& item, const std::any&) {
            visited.push_back(item->DebugTagStr());
            if (item == p.windowName) {
                AddString(p.window, RBTag::Code("text"), "added");
            }
            return true;
        },
        {});
    EXPECT_THAT(visited, ElementsAre("pObj", "Name", "Cnst", "name", "defn", "flag", "Bdat", "text", "pMod", "Name",
                                     "srcl", "Meth", "name"));
}

TEST_F(KeltoItemsTreeTest, DestroyingTheTreeReleasesItsItems) {
    // Holding an item does not keep its tree alive. The weak pointer observes the tree without
    // owning it, and the inner block ends the life of p, the last owner.
    std::shared_ptr<KeltoItem> held;
    std::weak_ptr<KeltoItemsTree> gone;
    {
        const SampleProject p = MakeSampleProject();
        held = p.constantName;
        gone = p.tree;
    }
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(held->ItemsTree(), nullptr);
    EXPECT_EQ(held->Parent(), nullptr);
}

TEST_F(KeltoItemsTreeTest, EditorItemTagsAreOneFixedSet) {
    const auto& tags = KeltoItemsTree::EditorItemTags();
    EXPECT_EQ(tags.size(), 11u);
    EXPECT_TRUE(tags.contains(RBTag::Code("lstH")));
    EXPECT_TRUE(tags.contains(RBTag::Code("ndsc")));
    EXPECT_FALSE(tags.contains(kName));
    EXPECT_EQ(&tags, &KeltoItemsTree::EditorItemTags());
}

TEST_F(KeltoItemsTreeTest, ParseEnvironmentFromATreeTakesItsDefaultEncoding) {
    const auto tree = NewTree(TextEncoding::MacRoman());
    const KeltoHelper::ParseEnvironment environment(tree);
    EXPECT_EQ(environment.CurrentEncoding(), TextEncoding::MacRoman());
    EXPECT_EQ(environment.DefaultEncoding(), TextEncoding::MacRoman());
    // A tree without an encoding is accepted and gives null, but a null tree raises.
    EXPECT_EQ(KeltoHelper::ParseEnvironment(NewTree(nullptr)).CurrentEncoding(), nullptr);
    EXPECT_THROW(KeltoHelper::ParseEnvironment(std::shared_ptr<KeltoItemsTree>()), NilObjectException);
}

}  // namespace
