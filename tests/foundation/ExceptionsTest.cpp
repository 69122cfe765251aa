/*
 * Checks how failed assertions and unhandled exceptions are logged, shown to the user and turned
 * into an exception, a continued run or a quit. A failed Assert logs its message with a stack
 * trace, then asks the prompt unless that message was silenced for that calling routine.
 * HandleUnhandledException logs and asks in a similar way, and may call the quit hook. Prompt,
 * hook, silenced messages and quit time are state shared by the whole process, so the fixture
 * resets them around each test. Answers must be scripted before the call that asks for them.
 */
#include "foundation/Exceptions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/SystemLog.h"
#include "support/ScriptedPrompt.h"

// Class names as the type information gives them, for Description.
class Exception : public RuntimeException {
    using RuntimeException::RuntimeException;
};
// The ending is in lower case here, to show that Description removes it whatever its case.
class Parseexception : public RuntimeException {
    using RuntimeException::RuntimeException;
};
// Has no "Exception" ending, so Description must leave the name whole.
class Oops : public RuntimeException {
    using RuntimeException::RuntimeException;
};
namespace Outer {
// Lies in a namespace, which Description has to show with a dot: "Outer.Nested".
class NestedException : public RuntimeException {
    using RuntimeException::RuntimeException;
};
}  // namespace Outer

// Two distinct calling routines with external linkage, so that their frames carry their names.
// Each does something after the call, so that the optimiser cannot make it a tail call, which
// would leave the routine's frame off the stack.
namespace exceptions_test {
// Incrementing this is the work done after each call. No test checks its value.
int gReturns = 0;
// Must not be inlined, or the trace would show the test's frame in place of this one.
[[gnu::noinline]] void AssertFromFirstCaller(const std::string& message) {
    Exceptions::Assert(false, message);
    ++gReturns;
}
[[gnu::noinline]] void AssertFromSecondCaller(const std::string& message) {
    Exceptions::Assert(false, message);
    ++gReturns;
}
[[gnu::noinline]] std::vector<std::string> TraceFromHere() {
    // Held in a local so that the increment comes between the call and the return.
    std::vector<std::string> frames = Exceptions::StackTrace(false);
    ++gReturns;
    return frames;
}
}  // namespace exceptions_test

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Frames = std::vector<std::string>;

class ExceptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears what an earlier test in the same process left behind, such as silenced messages
        // or a recent quit.
        Exceptions::ResetState();
        Exceptions::SetPrompt(prompt);
    }
    void TearDown() override {
        Exceptions::SetPrompt(nullptr);
        // A hook set by a test may refer to that test's local variables, so it must not outlive
        // the test.
        Exceptions::SetQuitHook({});
        Exceptions::ResetState();
    }

    std::vector<std::string> errorLog() const { return log.Messages(SystemLog::LogLevelError); }

    // An exception as the event loop receives it after a failed assertion.
    RuntimeException failedAssertion(const std::string& message) {
        // The answer has to be waiting before the assertion fails, because Assert asks during the
        // call.
        prompt->Answer(PromptAnswer::Action);
        try {
            exceptions_test::AssertFromFirstCaller(message);
        } catch (const RuntimeException& e) {
            return e;
        }
        // ADD_FAILURE and not FAIL, since FAIL returns without a value and cannot be used in a
        // function that returns one.
        ADD_FAILURE() << "&Fail raised nothing";
        return RuntimeException();
    }

    // The order of these members matters. Each override refers to the object declared before it,
    // and destruction runs backwards, so the override ends while its log or clock still exists.
    RecordingLogSink log;
    ScopedLogOverride logOverride{log};
    ManualClockSource clock;
    ScopedClockOverride clockOverride{clock};
    std::shared_ptr<ScriptedPrompt> prompt = std::make_shared<ScriptedPrompt>();
};

// A frame is rewritten only if it holds two % signs: the text between them is dropped and the
// o<...> markers become a list in parentheses, so "KeltoItem.Tag%u4%o<KeltoItem>" gives
// "KeltoItem.Tag (KeltoItem)". Of neighbouring frames that start with "_", only the first stays.
// Of frames that start with "%", only one at the end of the list is removed.
TEST(TrimStackTrace, DropsNoiseAndRewritesSymbolFrames) {
    struct Case {
        const char* what;
        Frames frames;
        Frames expected;
    };
    const Case cases[] = {
        {"runtime run keeps its first member, raw repeats stay, entry frame goes",
         {"_MakeDefaultView", "_Startup", "App.Event_Open%%o<App>", "App.Event_Open%%o<App>", "_Main", "% main"},
         {"_MakeDefaultView", "App.Event_Open (App)", "App.Event_Open (App)", "_Main"}},
        {"object markers", {"KeltoItem.Tag%u4%o<KeltoItem>", "App.Event_OpenDocument%%o<App>o<FolderItem>"},
         {"KeltoItem.Tag (KeltoItem)", "App.Event_OpenDocument (App,FolderItem)"}},
        {"other type codes stay after the last parenthesis", {"KeltoItem.SetID%%o<KeltoItem>i4"}, {"KeltoItem.SetID (KeltoItem)i4"}},
        {"equal plain neighbours collapse, ignoring case", {"Foo.Bar", "foo.BAR", "Foo.Baz"}, {"Foo.Bar", "Foo.Baz"}},
        {"a runtime frame after a method frame stays", {"_a", "X.Y", "_b", "_c"}, {"_a", "X.Y", "_b"}},
        {"an empty first entry is dropped", {"", "X.Y"}, {"X.Y"}},
        {"only the entry frame", {"% main"}, {}},
        {"only one entry frame is removed", {"X.Y", "% start", "% main"}, {"X.Y", "% start"}},
        {"a single % keeps its text", {"Odd.Frame%i4", "%start"}, {"Odd.Frame%i4"}},
        {"empty list", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // TrimStackTrace edits the list in place, so it works on a copy of the constant case.
        Frames frames = c.frames;
        Exceptions::TrimStackTrace(frames);
        EXPECT_EQ(frames, c.expected);
    }
}

// The name comes from the object's actual class, though each is passed as a RuntimeException
// pointer. The message follows in parentheses only if there is one. For the class called just
// Exception, nothing is left once the ending is gone, hence "Unknown exc type".
TEST(Description, NamesTheClassWithoutItsEnding) {
    const OutOfBoundsException outOfBounds("index 7");
    const NilObjectException nilObject;
    const Exception plain("ignored name");
    const Parseexception lowerCase;
    const Oops oops("m");
    const Outer::NestedException nested;
    struct Case {
        const RuntimeException* error;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "<null>"},
        {&outOfBounds, "OutOfBounds (index 7)"},
        {&nilObject, "NilObject"},
        {&plain, "Unknown exc type (ignored name)"},
        {&lowerCase, "Parse"},
        {&oops, "Oops (m)"},
        {&nested, "Outer.Nested"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Exceptions::Description(c.error), c.expected);
    }
}

TEST_F(ExceptionsTest, StackTraceStartsAtTheCaller) {
    const Frames frames = exceptions_test::TraceFromHere();
    ASSERT_FALSE(frames.empty());
    // The frames of StackTrace itself are left out, so the list begins with the routine that
    // called it.
    EXPECT_EQ(frames.front(), "exceptions_test.TraceFromHere");
}

TEST_F(ExceptionsTest, HoldingAssertionDoesNothing) {
    Exceptions::Assert(true, "fine");
    EXPECT_TRUE(log.Entries.empty());
    EXPECT_TRUE(prompt->Requests().empty());
}

// The exception carries the bare message, and the words "Assertion failed: " are added only for
// the prompt and the log. The prompt lists one frame per line after a bullet, while the log joins
// the frames with "; ".
TEST_F(ExceptionsTest, FailRaisesTheMessageAlone) {
    prompt->Answer(PromptAnswer::Action);
    try {
        exceptions_test::AssertFromFirstCaller("index out of range");
        FAIL() << "nothing raised";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.ClassName(), "RuntimeException");
        EXPECT_EQ(e.Message(), "index out of range");
        // This mark lets HandleUnhandledException tell a failed assertion from other exceptions
        // later on.
        EXPECT_TRUE(e.IsFailedAssertion());
        ASSERT_FALSE(e.Stack().empty());
        EXPECT_EQ(e.Stack().front(), "exceptions_test.AssertFromFirstCaller") << "Assert's own frames are left out";
    }
    ASSERT_EQ(prompt->Requests().size(), 1u);
    const PromptRequest& request = prompt->Requests().front();
    EXPECT_EQ(request.message, "Assertion failed: index out of range");
    EXPECT_THAT(request.explanation, StartsWith("Stack trace:\n\n\xE2\x80\xA2 exceptions_test.AssertFromFirstCaller\n\xE2\x80\xA2 "));
    EXPECT_EQ(request.action.caption, "&Fail");
    EXPECT_EQ(request.cancel.caption, "&Ignore");
    EXPECT_TRUE(request.cancel.visible);
    // The cancel key does not trigger Ignore here, whereas it does trigger the cancel button in
    // the dialog for unhandled exceptions.
    EXPECT_FALSE(request.cancel.cancelKey);
    EXPECT_EQ(request.alternate.caption, "Ignore &All");
    EXPECT_TRUE(request.alternate.visible);

    ASSERT_EQ(errorLog().size(), 1u);
    EXPECT_THAT(errorLog().front(),
                StartsWith("Assertion failed: index out of range. Stack trace: exceptions_test.AssertFromFirstCaller; "));
}

// What is silenced is the pair of calling routine and message. The first answer therefore covers
// the two repeats from the same caller, and changing either half of the pair brings the question
// back.
TEST_F(ExceptionsTest, IgnoreAllSilencesOneMessageAtOneCaller) {
    prompt->Answer(PromptAnswer::Alternate);
    exceptions_test::AssertFromFirstCaller("duplicate name");
    ASSERT_EQ(prompt->Requests().size(), 1u);

    exceptions_test::AssertFromFirstCaller("duplicate name");
    exceptions_test::AssertFromFirstCaller("DUPLICATE Name");
    EXPECT_EQ(prompt->Requests().size(), 1u) << "ignored at this caller, whatever the case";
    EXPECT_EQ(errorLog().size(), 3u) << "ignored failures are still logged";

    prompt->Answer(PromptAnswer::Cancel);
    exceptions_test::AssertFromSecondCaller("duplicate name");
    EXPECT_EQ(prompt->Requests().size(), 2u) << "another caller still asks";

    prompt->Answer(PromptAnswer::Cancel);
    exceptions_test::AssertFromFirstCaller("another message");
    EXPECT_EQ(prompt->Requests().size(), 3u) << "another message still asks";
}

// A routine with internal linkage (no symbol in the stack) asserting at two places, each a tail
// call in an optimised build (no frame of its own): still one calling routine.
void assertAtOneOfTwoPlaces(bool first, const std::string& message) {
    if (first) {
        Exceptions::Assert(false, message);
    } else {
        // False for the non-empty messages used here, so this branch fails just like the other.
        Exceptions::Assert(message.empty(), message);
    }
}

// Three failures at two places lead to one question, so the silenced pair must name the routine
// and not the exact place of the call. The log still gets all three.
TEST_F(ExceptionsTest, IgnoreAllCoversEveryPlaceOfTheCallingRoutine) {
    prompt->Answer(PromptAnswer::Alternate);
    assertAtOneOfTwoPlaces(true, "wrong state");
    assertAtOneOfTwoPlaces(false, "wrong state");
    assertAtOneOfTwoPlaces(true, "wrong state");
    EXPECT_EQ(prompt->Requests().size(), 1u);
    EXPECT_EQ(errorLog().size(), 3u);
}

TEST_F(ExceptionsTest, IgnoreOnceAsksAgain) {
    // One answer for each expected question, since Cancel lets the run go on but is not
    // remembered.
    prompt->Answer(PromptAnswer::Cancel);
    prompt->Answer(PromptAnswer::Cancel);
    exceptions_test::AssertFromFirstCaller("once");
    exceptions_test::AssertFromFirstCaller("once");
    EXPECT_EQ(prompt->Requests().size(), 2u);
}

TEST_F(ExceptionsTest, HeadlessPromptFails) {
    // With nobody to ask, a failed assertion raises as if Fail had been chosen.
    Exceptions::SetPrompt(nullptr);
    EXPECT_THROW(exceptions_test::AssertFromFirstCaller("headless"), RuntimeException);
}

TEST_F(ExceptionsTest, FailedAssertionReachingTheEventLoopShowsItsMessage) {
    // This already uses up one question, so the handler's own question is the second one.
    const RuntimeException error = failedAssertion("wrong length");
    prompt->Answer(PromptAnswer::Cancel);
    EXPECT_TRUE(Exceptions::HandleUnhandledException(error));

    ASSERT_EQ(prompt->Requests().size(), 2u);
    const PromptRequest& request = prompt->Requests().back();
    EXPECT_EQ(request.message, "Internal Error (failed assertion)");
    EXPECT_THAT(request.explanation,
                StartsWith("wrong length\n\nYou may give this info to the developer of this program:\n"
                           "\xE2\x80\xA2 exceptions_test.AssertFromFirstCaller\n"));
    // The trace shown is the one stored when the assertion failed, which starts at the asserting
    // routine.
    EXPECT_THAT(request.explanation, ::testing::Not(HasSubstr("Exceptions.Assert")));
    EXPECT_EQ(request.action.caption, "&Quit");
    EXPECT_TRUE(request.cancel.visible);
    EXPECT_TRUE(request.cancel.cancelKey);
    EXPECT_FALSE(request.alternate.visible);
    EXPECT_THAT(errorLog().back(),
                StartsWith("Internal Error (failed assertion). wrong length. exceptions_test.AssertFromFirstCaller; "));
    EXPECT_FALSE(Exceptions::RequestedQuit());
}

TEST_F(ExceptionsTest, OtherExceptionsAreDescribed) {
    // Only exceptions raised by a failed assertion carry the mark. Others get a different title,
    // and their class is named before the message.
    EXPECT_FALSE(OutOfBoundsException("index 3").IsFailedAssertion());
    prompt->Answer(PromptAnswer::Cancel);
    EXPECT_TRUE(Exceptions::HandleUnhandledException(OutOfBoundsException("index 3")));
    ASSERT_EQ(prompt->Requests().size(), 1u);
    EXPECT_EQ(prompt->Requests().front().message, "Internal Error (exception)");
    EXPECT_THAT(prompt->Requests().front().explanation, StartsWith("OutOfBounds (index 3)\n\n"));
    EXPECT_THAT(errorLog().back(), StartsWith("Internal Error (exception). OutOfBounds (index 3). "));
}

// After Quit is chosen at tick 1000, exceptions up to and including tick 1060 are logged but not
// shown. At tick 1061 the quit counts as over, and the handler asks again.
TEST_F(ExceptionsTest, QuitWindowIgnoresExceptionsForSixtyTicks) {
    struct Case {
        int64_t ticksLater;
        bool ignored;
    };
    for (const Case c : {Case{0, true}, Case{60, true}, Case{61, false}}) {
        SCOPED_TRACE(c.ticksLater);
        // Each round starts afresh. Otherwise the quit of the round before could swallow this
        // round's first exception, and older log entries would shift the index checked below.
        Exceptions::ResetState();
        log.Entries.clear();
        std::vector<int> quits;
        // Captures this round's list by reference. The next round replaces the hook, and TearDown
        // removes the last one.
        Exceptions::SetQuitHook([&](int exitCode) { quits.push_back(exitCode); });
        clock.SetTicks(1000);
        prompt->Answer(PromptAnswer::Action);
        EXPECT_TRUE(Exceptions::HandleUnhandledException(NilObjectException()));
        EXPECT_EQ(quits, std::vector<int>{0});

        clock.SetTicks(1000 + c.ticksLater);
        // The requests add up over the rounds, so the check compares with the number before the
        // second exception.
        const size_t asked = prompt->Requests().size();
        if (!c.ignored) {
            // Answered only in the round that asks, so no unused answer is left over.
            prompt->Answer(PromptAnswer::Cancel);
        }
        EXPECT_TRUE(Exceptions::HandleUnhandledException(NilObjectException()));
        EXPECT_EQ(prompt->Requests().size(), asked + (c.ignored ? 0 : 1));
        // Entry 0 belongs to the first exception, so entry 1 is the first thing logged for the
        // second.
        EXPECT_EQ(errorLog().at(1), c.ignored ? "exc while quit -> ignored" : "exc after quit -> reset");
        // The second exception never quits: it is either ignored or answered with Cancel.
        EXPECT_EQ(quits.size(), 1u);
    }
}

TEST_F(ExceptionsTest, DefaultQuitHookRecordsTheRequest) {
    prompt->Answer(PromptAnswer::Action);
    Exceptions::HandleUnhandledException(RuntimeException("x"));
    // With no hook set, choosing Quit only notes exit code 0, so the test can carry on and read
    // it.
    EXPECT_EQ(Exceptions::RequestedQuit(), 0);
}

// A prompt whose dialog itself fails.
class ThrowingPrompt : public AssertionPrompt {
public:
    explicit ThrowingPrompt(std::function<void()> raise) : mRaise(std::move(raise)) {}
    PromptAnswer Ask(const PromptRequest&) override {
        mRaise();
        // The callable is meant to throw, so this line only satisfies the return type.
        return PromptAnswer::Cancel;
    }

private:
    std::function<void()> mRaise;
};

// An error raised while the dialog is being shown must not escape into the event loop. The handler
// logs it and still returns true.
TEST_F(ExceptionsTest, FailureInsideTheDialogIsLoggedAndSwallowed) {
    Exceptions::SetPrompt(std::make_shared<ThrowingPrompt>([] { throw IOException("dialog broke"); }));
    EXPECT_TRUE(Exceptions::HandleUnhandledException(RuntimeException("first")));
    EXPECT_THAT(errorLog().back(), StartsWith("Exc again!. "));
}

// Unlike the IOException above, these two must leave the handler: EndException because it ends the
// program, and std::runtime_error because it does not belong to the framework's own exceptions.
TEST_F(ExceptionsTest, EndOfProgramAndForeignExceptionsPassThrough) {
    Exceptions::SetPrompt(std::make_shared<ThrowingPrompt>([] { throw EndException(); }));
    EXPECT_THROW(Exceptions::HandleUnhandledException(RuntimeException("a")), EndException);

    Exceptions::SetPrompt(std::make_shared<ThrowingPrompt>([] { throw std::runtime_error("not ours"); }));
    EXPECT_THROW(Exceptions::HandleUnhandledException(RuntimeException("b")), std::runtime_error);

    // The framework's quit may end the program from inside the handler.
    Exceptions::SetPrompt(prompt);
    // Here the dialog works and the exception comes from the quit hook, which runs after the
    // answer. It has to get out of the handler as well.
    Exceptions::SetQuitHook([](int) { throw EndException(); });
    prompt->Answer(PromptAnswer::Action);
    EXPECT_THROW(Exceptions::HandleUnhandledException(RuntimeException("c")), EndException);
}

}  // namespace
