/*
 * Checks the text search over item trees: which items match, in what order they come back, and
 * what ends a search early. Find is run over whole trees, while two tests hand single items to
 * ItemSearcher::Visit. A walk can be ended by an exception: after a failed assertion or another
 * runtime exception Find still returns the hits so far, whereas other exceptions and EndException
 * reach the caller. Answers to assertion prompts are queued before the call that asserts. The last
 * test covers the small value holders Triple and VarContainer.
 */
#include "model/KeltoHelperItemSearch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/Triple.h"
#include "core/VarContainer.h"
#include "model/KeltoItemsTree.h"
#include "platform/SystemLog.h"
#include "support/AssertionPromptScope.h"
#include "support/FixtureTrees.h"

namespace {

using namespace FixtureTrees;
using KeltoSupport::SearchMode;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr uint32_t kName = RBTag::Code("Name");

class ItemSearcherTest : public ::testing::Test {
protected:
    // Declared before the project, so the scripted prompt is in place while the project is built
    // and until after it is destroyed.
    AssertionPromptScope asserts;
    SampleProject p = MakeSampleProject();
};

TEST_F(ItemSearcherTest, FindOverTheSampleProject) {
    struct Case {
        const char* text;
        bool textOnly;
        SearchMode mode;
        bool findOne;
        KeltoItemList expected;
    };
    // Letter case counts for whole texts, so "hello" misses "Hello", but not for a part of a text,
    // where it has three hits. Raw bytes are matched exactly even in part: "Abc" finds the
    // window's bytes and "abc" does not, and with textOnly set they are passed over altogether.
    // With findOne the three hits for "hello" shrink to the first, the constant's value.
    const Case cases[] = {
        {"Hello", true, SearchMode::WholeText, false, {p.methodName}},
        {"hello", true, SearchMode::WholeText, false, {}},
        {"hello", true, SearchMode::ContainsText, false, {p.constantValue, p.moduleSource, p.methodName}},
        {"hello", false, SearchMode::ContainsText, true, {p.constantValue}},
        {"o", true, SearchMode::ContainsText, false,
         {p.windowName, p.constantValue, p.moduleName, p.moduleSource, p.methodName}},
        {"42", true, SearchMode::WholeText, false, {p.constantFlag}},
        {"Abc", false, SearchMode::WholeText, false, {p.windowBytes}},
        {"Abc", true, SearchMode::WholeText, false, {}},
        {"abc", false, SearchMode::ContainsText, false, {}},
        {"pMod", false, SearchMode::ContainsText, false, {p.module}},
        {"Window1", false, SearchMode::WholeText, true, {p.windowName}},
        {"nothing", false, SearchMode::ContainsText, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.textOnly ? " text only" : "") +
                     (c.mode == SearchMode::WholeText ? " whole" : " contains") + (c.findOne ? " find one" : ""));
        EXPECT_EQ(p.tree->Find(c.text, c.textOnly, c.mode, c.findOne), c.expected);
    }
}

TEST_F(ItemSearcherTest, VisitComparesDisplayTextsAndRawBytes) {
    const auto name = AddString(p.window, kName, "Name");
    const auto myName = AddString(p.window, kName, "MyName");
    const auto bytes = AddString(p.window, RBTag::Code("Bdat"), "xNAMEx");
    const auto group = AddGroup(p.window, RBTag::Code("Grup"), 9);

    // The whole-text searcher stays empty because "name" differs from "Name" in case. The other
    // one finds "Name" and "MyName" regardless of case, and "xNAMEx" because those bytes hold the
    // text exactly.
    KeltoHelper::ItemSearcher whole("name", false, SearchMode::WholeText, false);
    KeltoHelper::ItemSearcher contains("NAME", false, SearchMode::ContainsText, false);
    for (const auto& item : {name, myName, bytes, group}) {
        // Visit returns true for a hit as well as for a miss, so matches have to be read from
        // Result.
        EXPECT_TRUE(whole.Visit(item, {}));
        EXPECT_TRUE(contains.Visit(item, {}));
    }
    EXPECT_THAT(whole.Result(), IsEmpty());
    EXPECT_THAT(contains.Result(), ElementsAre(name, myName, bytes));
    EXPECT_THROW(whole.Visit(nullptr, {}), NilObjectException);
}

TEST_F(ItemSearcherTest, FindOneEndsTheWalkWithTheAbortException) {
    KeltoHelper::ItemSearcher searcher("Hello", true, SearchMode::ContainsText, true);
    // The window's name does not contain the text, so this visit returns normally even though the
    // searcher is to stop at one hit.
    EXPECT_TRUE(searcher.Visit(p.windowName, {}));
    EXPECT_THROW(searcher.Visit(p.constantValue, {}), KeltoHelper::SearchAbortException);
    // The hit is stored before the exception leaves Visit; otherwise the one item searched for
    // would be lost.
    EXPECT_THAT(searcher.Result(), ElementsAre(p.constantValue));
}

TEST_F(ItemSearcherTest, UnknownModeAssertsAndMatchesNothing) {
    RecordingLogSink log;
    ScopedLogOverride logOverride(log);
    const auto unknown = static_cast<SearchMode>(7);

    asserts.prompt->Answer(PromptAnswer::Alternate);  // Ignore All: asked once for the whole walk
    EXPECT_THAT(p.tree->Find("Hello", true, unknown, false), IsEmpty());
    EXPECT_THAT(asserts.Messages(), ElementsAre("Assertion failed: unknown search mode"));

    // The Ignore All given above would otherwise still hold, and the second search would not ask
    // again.
    Exceptions::ResetState();
    asserts.prompt->Answer(PromptAnswer::Action);  // Fail ends the walk; Find keeps what it found
    EXPECT_THAT(p.tree->Find("Hello", true, unknown, false), IsEmpty());
    EXPECT_THAT(log.Messages(0), ElementsAre(HasSubstr("unknown search mode")));
}

// A value whose reading calls the tree's error listener, which raises.
class FindWithRaisingListenerTest : public ItemSearcherTest {
protected:
    // Exception is the type the listener throws and must be constructible from a text. Each call
    // adds one more bad item and replaces the listener.
    template <class Exception>
    void raiseOnBadText() {
        // The length 6 takes in the NUL behind the five letters, and that NUL makes the reading
        // report the text. The item also contains "Hello", so it would be a hit if its reading
        // came to an end.
        AddString(p.window, kName, std::string("Hello\0", 6));  // after the constant, before the module
        p.tree->SetErrorsListener(std::make_shared<KeltoItemsTree::ItemErrorListener>(
            [](KeltoItemsTree::ErrorKind, const KeltoItem&, const std::string&) { throw Exception("listener"); }));
    }
};

TEST_F(FindWithRaisingListenerTest, RuntimeExceptionEndsTheWalkWithWhatWasFound) {
    RecordingLogSink log;
    ScopedLogOverride logOverride(log);
    raiseOnBadText<IOException>();
    // The module's source and the method's name would match too, but they come after the bad text.
    // One hit in the result shows that the walk ended there.
    EXPECT_THAT(p.tree->Find("Hello", true, SearchMode::ContainsText, false), ElementsAre(p.constantValue));
    EXPECT_THAT(log.Messages(0), ElementsAre(HasSubstr("IO (listener)")));
}

TEST_F(FindWithRaisingListenerTest, OtherExceptionsAndTheProgramsEndPassThrough) {
    raiseOnBadText<std::logic_error>();
    EXPECT_THROW(p.tree->Find("Hello", true, SearchMode::ContainsText, false), std::logic_error);
    // The first bad text is still in the window, so this walk ends at the same place, now with the
    // exception of the new listener.
    raiseOnBadText<EndException>();
    EXPECT_THROW(p.tree->Find("Hello", true, SearchMode::ContainsText, false), EndException);
}

TEST(TripleTest, ValueGivesTheFieldsByIndex) {
    AssertionPromptScope asserts;
    // Three different types, so a field returned for the wrong index fails in the any_cast even
    // before its value is compared.
    const Triple triple(std::any(int32_t{1}), std::any(std::string("two")), std::any(3.0));
    EXPECT_EQ(std::any_cast<int32_t>(triple.Value(0)), 1);
    EXPECT_EQ(std::any_cast<std::string>(triple.Value(1)), "two");
    EXPECT_EQ(std::any_cast<double>(triple.Value(2)), 3.0);

    // Index 3 is out of range. Once the assertion is ignored the call goes on and gives the third
    // field, while the answer Fail below turns index -1 into an exception.
    asserts.prompt->Answer(PromptAnswer::Cancel);
    EXPECT_EQ(std::any_cast<double>(triple.Value(3)), 3.0) << "after Ignore: the third";
    asserts.prompt->Answer(PromptAnswer::Action);
    EXPECT_THROW(triple.Value(-1), RuntimeException);
    EXPECT_THAT(asserts.Messages(), ElementsAre("Assertion failed: idx must be 0, 1 or 2",
                                                "Assertion failed: idx must be 0, 1 or 2"));

    EXPECT_FALSE(Triple().first.has_value());
    EXPECT_FALSE(KeltoHelper::VarContainer().v.has_value());
}

}  // namespace
