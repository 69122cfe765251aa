#pragma once
// Qt's Gui and Widgets libraries are built without exception support: an exception that unwinds
// through their frames skips their clean-up (events and state left half-done). So every entry from
// Qt into this program's code (a slot, an event handler) runs its body through RunGuarded, which
// hands an exception to the application's unhandled-error report before it can reach a Qt frame.
// App::notify catches whatever still gets past (code that forgot its guard).

#include <functional>
#include <utility>

// Runs `body`; an exception that leaves it is reported (App::HandleCurrentException) and the
// body's remaining steps are abandoned. True when the body ran to its end.
bool RunGuarded(const std::function<void()>& body);

// A slot for QObject::connect that runs `body` guarded. Signal arguments are not passed on.
template <typename Body>
auto Guarded(Body body) {
    return [body = std::move(body)]() { RunGuarded(body); };
}
