#pragma once
// Menu commands by item name ("FileClose", "HelpAbout" ...). The application object and the
// windows register handlers for the items they serve. A chosen item goes to the handler of the
// window in front; when that window has none, or its handler answers false, to the application's.
// An item that nobody serves does nothing.

#include <QObject>
#include <functional>
#include <string>
#include <string_view>

namespace MenuHandlers {

// Answers true when it has served the command, so that it goes no further.
using Handler = std::function<bool()>;

// Registers `handler` for the item `name` on `owner` (a window, or the application object),
// replacing one registered before. The handler goes when its owner is destroyed.
void Add(QObject* owner, std::string_view name, Handler handler);

// True when `owner` has a handler for `name`.
bool Has(const QObject* owner, std::string_view name);

// Runs the command `name` as described above; true when a handler served it. Exceptions of the
// handler pass to the caller (on the event loop: to the application's unhandled-error report).
bool Dispatch(std::string_view name);

}  // namespace MenuHandlers
