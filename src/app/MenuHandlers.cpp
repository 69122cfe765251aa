/*
 * Keeps one process-wide table that maps each owner object to its named handlers, and runs the
 * handler a command name selects. Add fills the table and ties an owner's entry to that owner's
 * life. Dispatch tries the active window's entry first and the application object's second, both
 * through tryOwner, where a missing handler and one that answers false count the same.
 */
#include "app/MenuHandlers.h"

#include <QApplication>
#include <QWidget>
#include <map>

#include "platform/RuntimeException.h"

namespace MenuHandlers {
namespace {

using HandlerTable = std::map<std::string, Handler, std::less<>>;

std::map<const QObject*, HandlerTable>& owners() {
    static std::map<const QObject*, HandlerTable> table;
    return table;
}

// Runs the owner's handler for `name`, if any; the handler is copied first, since it may close
// its own window or register handlers while it runs.
bool tryOwner(const QObject* owner, std::string_view name) {
    const auto found = owners().find(owner);
    if (found == owners().end()) {
        return false;
    }
    const auto handler = found->second.find(name);
    if (handler == found->second.end()) {
        return false;
    }
    const Handler run = handler->second;
    return run();
}

}  // namespace

void Add(QObject* owner, std::string_view name, Handler handler) {
    if (owner == nullptr || !handler) {
        throw NilObjectException("MenuHandlers::Add needs an owner and a handler");
    }
    auto [entry, isNew] = owners().try_emplace(owner);
    if (isNew) {
        // Connected once per owner, with its first handler. The pointer serves only as a key here,
        // since the object is already being destroyed. Without the erase, a later object at the
        // same address would inherit these handlers.
        QObject::connect(owner, &QObject::destroyed, [owner] { owners().erase(owner); });
    }
    entry->second.insert_or_assign(std::string(name), std::move(handler));
}

bool Has(const QObject* owner, std::string_view name) {
    const auto found = owners().find(owner);
    return found != owners().end() && found->second.contains(name);
}

bool Dispatch(std::string_view name) {
    if (const QWidget* front = QApplication::activeWindow(); front != nullptr && tryOwner(front, name)) {
        return true;
    }
    // Before an application object exists this passes a null owner, which finds nothing because
    // Add refuses null.
    return tryOwner(QCoreApplication::instance(), name);
}

}  // namespace MenuHandlers
