#pragma once
// The last line of defence against the system's own faults.
//
// Assert checks an internal invariant; a broken one is logged with the call stack and put to the
// user (fail, ignore once, ignore at this place for the rest of the run). HandleUnhandledException
// takes every exception that reaches the event loop, logs it, shows it and lets the user quit or
// go on. Errors in the input do not come here: the library reports those with KeltoException.
//
// The questions go through the installed AssertionPrompt (HeadlessPrompt until the application
// installs its own); quitting goes through the installed quit hook. All state is per process and
// used from the one UI thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/AssertionPrompt.h"
#include "platform/RuntimeException.h"
#include "platform/SourceLocation.h"

namespace Exceptions {

// Nothing when condition holds. Otherwise logs "Assertion failed: ..." with the stack and, unless
// the user chose "Ignore &All" for this message from this calling routine before, asks the user:
// "&Fail" raises a RuntimeException carrying exactly `message`, marked as a failed assertion, whose
// stack starts at the caller; "&Ignore" and "Ignore &All" return, and the caller goes on as if the
// condition held. The calling routine is `caller`'s function (left to its default): the stack names
// it only where the optimiser kept its frame and the executable exports its symbol.
void Assert(bool condition, std::string_view message, platform::SourceLocation caller = platform::SourceLocation::current());

// Logs and shows an exception that reached the event loop; the user may quit (the quit hook is
// called with exit code 0) or go on. Answers True, meaning "handled", on every path; only an
// EndException raised while showing the dialog leaves it, and an exception that is no
// RuntimeException passes through.
bool HandleUnhandledException(const RuntimeException& error);

// A short description: the class name without its "Exception" ending, then " (message)" when the
// message is not empty. "<null>" for no exception; "Unknown exc type" when the name is just
// "Exception".
std::string Description(const RuntimeException* error);

// The current call stack, innermost first, starting at the caller of StackTrace; trimmed for
// reading when trim is true.
std::vector<std::string> StackTrace(bool trim);

// Drops noise frames (runs of runtime frames, repeats, the program's entry frame) and rewrites
// symbol-form frames readably: "KeltoItem.Tag%u4%o<KeltoItem>" becomes "KeltoItem.Tag (KeltoItem)".
void TrimStackTrace(std::vector<std::string>& frames);

// Installs the prompt that asks the user; nullptr reinstalls the headless one. The prompt is held
// until it is replaced.
void SetPrompt(std::shared_ptr<AssertionPrompt> prompt);

// Asks the framework to quit with the exit code; it may raise EndException.
using QuitHook = std::function<void(int exitCode)>;
// Installs the quit hook; an empty hook reinstalls the default, which only records the request
// (see RequestedQuit).
void SetQuitHook(QuitHook hook);
// The exit code of the last quit that the default hook recorded, if any.
std::optional<int> RequestedQuit();

// Forgets the ignored assertions, the quit state and the recorded quit request, as at program
// start. Installed prompt and hook stay.
void ResetState();

}  // namespace Exceptions
