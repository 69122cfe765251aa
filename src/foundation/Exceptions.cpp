#include "foundation/Exceptions.h"

#include <utility>

#include "foundation/TextDict.h"
#include "platform/Clock.h"
#include "platform/SystemLog.h"
#include "platform/Text.h"

namespace Exceptions {
namespace {

// How long after the user chose "&Quit" further exceptions count as part of the program ending.
constexpr double kQuitWindowTicks = 60;

const char* const kBullet = "\xE2\x80\xA2 ";  // U+2022 and a blank

struct ModuleState {
    std::shared_ptr<AssertionPrompt> prompt = std::make_shared<HeadlessPrompt>();
    QuitHook quitHook;
    std::optional<int> recordedQuit;
    // Created on the first "Ignore &All"; keys are message + calling routine, compared ignoring case.
    std::unique_ptr<TextDict<bool>> ignoredAsserts;
    bool quitting = false;
    double quitTime = 0;  // tick count at the user's last "&Quit"
};

ModuleState& state() {
    static ModuleState instance;
    return instance;
}

std::string joined(const std::vector<std::string>& frames, std::string_view separator) {
    std::string text;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (i > 0) {
            text += separator;
        }
        text += frames[i];
    }
    return text;
}

std::string bulletList(const std::vector<std::string>& frames) {
    return kBullet + joined(frames, Strings::EndOfLine() + kBullet);
}

void logError(const std::string& text) { SystemLog::Log(SystemLog::LogLevelError, text); }

double currentTicks() { return static_cast<double>(Clock::Ticks()); }

void quit(int exitCode) {
    ModuleState& s = state();
    if (s.quitHook) {
        s.quitHook(exitCode);
    } else {
        s.recordedQuit = exitCode;
    }
}

void replaceFirst(std::string& text, std::string_view what, std::string_view with) {
    if (const auto at = text.find(what); at != std::string::npos) {
        text.replace(at, what.size(), with);
    }
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

// "Class.Method%result%arguments" -> "Class.Method (Arg1,Arg2)" plus any non-object codes.
std::string readableFrame(std::string frame) {
    if (const auto first = frame.find('%'); first != std::string::npos) {
        // A frame with a single "%" is no routine's symbol; it keeps its text.
        if (const auto second = frame.find('%', first + 1); second != std::string::npos) {
            frame.erase(first, second - first + 1);
        }
    }
    replaceFirst(frame, "o<", " (");
    replaceAll(frame, ">o<", ",");
    replaceAll(frame, ">", ")");
    return frame;
}

std::vector<std::string> trimmed(std::vector<std::string> frames) {
    TrimStackTrace(frames);
    return frames;
}

}  // namespace

// Not inlined: its own return address marks where the caller's frames begin (see StackTrace).
[[gnu::noinline]] void Assert(bool condition, std::string_view message, platform::SourceLocation caller) {
    if (condition) {
        return;
    }
    const std::vector<std::string> stack = platform::CaptureStackFramesFrom(__builtin_return_address(0));
    const std::vector<std::string> frames = trimmed(stack);
    logError("Assertion failed: " + std::string(message) + ". Stack trace: " + joined(frames, "; "));

    ModuleState& s = state();
    // The calling routine is taken from the call, not from the stack: a tail call leaves the
    // caller's frame off the stack, and a routine with internal linkage has no name there.
    const std::string key = std::string(message) + caller.function_name();
    if (s.ignoredAsserts && s.ignoredAsserts->HasKey(key)) {
        return;
    }

    PromptRequest request;
    request.message = "Assertion failed: " + std::string(message);
    request.explanation = "Stack trace:" + Strings::EndOfLine() + Strings::EndOfLine() + bulletList(frames);
    request.action = {"&Fail", true, false};
    request.cancel = {"&Ignore", true, false};  // Escape must not ignore a broken invariant
    request.alternate = {"Ignore &All", true, false};

    const std::shared_ptr<AssertionPrompt> prompt = s.prompt;  // kept alive while it asks
    switch (prompt->Ask(request)) {
        case PromptAnswer::Action:
            throw RuntimeException::FailedAssertion(std::string(message), stack);
        case PromptAnswer::Alternate:
            if (!s.ignoredAsserts) {
                s.ignoredAsserts = std::make_unique<TextDict<bool>>();
            }
            s.ignoredAsserts->SetValue(key, true);
            return;
        case PromptAnswer::Cancel:
            return;
    }
}

bool HandleUnhandledException(const RuntimeException& error) {
    ModuleState& s = state();
    if (s.quitting) {
        if (currentTicks() <= s.quitTime + kQuitWindowTicks) {
            logError("exc while quit -> ignored");
            return true;
        }
        s.quitting = false;  // the quit did not take place
        logError("exc after quit -> reset");
    }

    std::vector<std::string> frames = error.Stack();
    const bool failedAssertion = error.IsFailedAssertion();  // its stack starts at the assertion's caller
    const std::string title = failedAssertion ? "Internal Error (failed assertion)" : "Internal Error (exception)";
    const std::string text = failedAssertion ? error.Message() : Description(&error);
    logError(title + ". " + text + ". " + joined(frames, "; "));
    TrimStackTrace(frames);

    try {
        PromptRequest request;
        request.message = title;
        request.explanation = text + Strings::EndOfLine() + Strings::EndOfLine() +
                              "You may give this info to the developer of this program:" + Strings::EndOfLine() +
                              bulletList(frames);
        request.action = {"&Quit", true, false};
        request.cancel = {"&Ignore", true, true};
        request.alternate = {};  // hidden

        const std::shared_ptr<AssertionPrompt> prompt = s.prompt;
        if (prompt->Ask(request) == PromptAnswer::Action) {
            s.quitting = true;
            s.quitTime = currentTicks();
            quit(0);
        }
    } catch (const EndException&) {
        throw;  // the program is ending
    } catch (const RuntimeException& again) {
        logError("Exc again!. " + joined(again.Stack(), "; "));
    }
    return true;
}

std::string Description(const RuntimeException* error) {
    if (!error) {
        return "<null>";
    }
    std::string name = error->ClassName();
    constexpr std::string_view kSuffix = "Exception";
    if (name.size() >= kSuffix.size() &&
        Strings::EqualsIgnoringCase(std::string_view(name).substr(name.size() - kSuffix.size()), kSuffix)) {
        name.erase(name.size() - kSuffix.size());
    }
    if (name.empty()) {
        name = "Unknown exc type";
    }
    if (!error->Message().empty()) {
        name += " (" + error->Message() + ")";
    }
    return name;
}

// Not inlined: the capture starts at the routine its return address lies in, so none of this
// module's frames is listed, whatever the optimiser made of them.
[[gnu::noinline]] std::vector<std::string> StackTrace(bool trim) {
    std::vector<std::string> frames = platform::CaptureStackFramesFrom(__builtin_return_address(0));
    return trim ? trimmed(std::move(frames)) : frames;
}

void TrimStackTrace(std::vector<std::string>& frames) {
    std::string previous;  // the rewritten text of the entry kept last
    for (size_t index = 0; index < frames.size();) {
        const std::string& frame = frames[index];
        const bool runtimeRun = frame.starts_with('_') && previous.starts_with('_');
        if (runtimeRun || Strings::EqualsIgnoringCase(frame, previous)) {
            frames.erase(frames.begin() + static_cast<std::ptrdiff_t>(index));
            continue;
        }
        frames[index] = readableFrame(frame);
        previous = frames[index];
        ++index;
    }
    if (!frames.empty() && frames.back().starts_with('%')) {
        frames.pop_back();  // the program's entry frame
    }
}

void SetPrompt(std::shared_ptr<AssertionPrompt> prompt) {
    state().prompt = prompt ? std::move(prompt) : std::make_shared<HeadlessPrompt>();
}

void SetQuitHook(QuitHook hook) { state().quitHook = std::move(hook); }

std::optional<int> RequestedQuit() { return state().recordedQuit; }

void ResetState() {
    ModuleState& s = state();
    s.ignoredAsserts.reset();
    s.recordedQuit.reset();
    s.quitting = false;
    s.quitTime = 0;
}

}  // namespace Exceptions
