#include "platform/RuntimeException.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace KeltoHelper {
class SearchAbortException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};
}  // namespace KeltoHelper

// A class with an exception of its own, raised by an exported method, to see the frame names.
class FrameProbe {
public:
    class InnerException : public RuntimeException {
    public:
        explicit InnerException(std::string message) : RuntimeException(std::move(message)) {}
    };
    [[gnu::noinline]] static void Raise();
    [[gnu::noinline]] static std::vector<std::string> Capture(int skip);
    // Captures from its own return address, so that its caller comes first.
    [[gnu::noinline]] static std::vector<std::string> CaptureFromCaller();
    // The next two do something after the capture, so that it is no tail call and they keep a frame.
    [[gnu::noinline]] static std::vector<std::string> CallerOfCapture();
    // Captures from an address that lies in no frame.
    [[gnu::noinline]] static std::vector<std::string> CaptureFromNowhere();

    static inline int returns = 0;
};

void FrameProbe::Raise() { throw InnerException("probe"); }

std::vector<std::string> FrameProbe::Capture(int skip) { return platform::CaptureStackFrames(skip); }

std::vector<std::string> FrameProbe::CaptureFromCaller() {
    return platform::CaptureStackFramesFrom(__builtin_return_address(0));
}

std::vector<std::string> FrameProbe::CallerOfCapture() {
    std::vector<std::string> frames = CaptureFromCaller();
    ++returns;
    return frames;
}

std::vector<std::string> FrameProbe::CaptureFromNowhere() {
    std::vector<std::string> frames = platform::CaptureStackFramesFrom(nullptr);
    ++returns;
    return frames;
}

namespace {

TEST(RuntimeException, ClassNameIsTheDottedFullName) {
    EXPECT_EQ(RuntimeException().ClassName(), "RuntimeException");
    EXPECT_EQ(NilObjectException().ClassName(), "NilObjectException");
    EXPECT_EQ(KeltoHelper::SearchAbortException().ClassName(), "KeltoHelper.SearchAbortException");
    EXPECT_EQ(FrameProbe::InnerException("x").ClassName(), "FrameProbe.InnerException");
    const RuntimeException& base = OutOfBoundsException("x");
    EXPECT_EQ(base.ClassName(), "OutOfBoundsException") << "the dynamic type counts";
}

TEST(RuntimeException, MessageAndWhat) {
    IOException error("disk gone");
    EXPECT_EQ(error.Message(), "disk gone");
    EXPECT_STREQ(error.what(), "disk gone");
    error.SetMessage("changed");
    EXPECT_EQ(error.Message(), "changed");
}

TEST(RuntimeException, StackStartsWhereItWasRaisedAndEndsInMain) {
    try {
        FrameProbe::Raise();
        FAIL() << "no exception";
    } catch (const RuntimeException& error) {
        const auto& frames = error.Stack();
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.front(), "FrameProbe.Raise") << "exception constructors are left out";
        EXPECT_NE(std::find(frames.begin(), frames.end(), "% main"), frames.end());
        for (const auto& frame : frames) {
            EXPECT_FALSE(frame.empty());
            EXPECT_EQ(frame.find("::"), std::string::npos) << frame;
            EXPECT_EQ(frame.find('('), frame.starts_with("_") ? frame.find('(') : std::string::npos) << frame;
        }
    }
}

TEST(RuntimeException, CaptureStackFramesStartsAtItsCaller) {
    const auto frames = FrameProbe::Capture(0);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front(), "FrameProbe.Capture");
    // Skipping one frame leaves the test body (an unnamed frame: its call sites differ) and the rest.
    const auto skipped = FrameProbe::Capture(1);
    ASSERT_EQ(skipped.size() + 1, frames.size());
    EXPECT_EQ(std::vector(frames.begin() + 2, frames.end()), std::vector(skipped.begin() + 1, skipped.end()));
}

TEST(RuntimeException, CaptureFromAReturnAddressStartsInTheRoutineItLiesIn) {
    const auto fromCaller = FrameProbe::CallerOfCapture();
    ASSERT_FALSE(fromCaller.empty());
    EXPECT_EQ(fromCaller.front(), "FrameProbe.CallerOfCapture");
    const auto fromNowhere = FrameProbe::CaptureFromNowhere();
    ASSERT_FALSE(fromNowhere.empty());
    EXPECT_EQ(fromNowhere.front(), "FrameProbe.CaptureFromNowhere") << "an address on no frame: all of the stack";
}

}  // namespace
