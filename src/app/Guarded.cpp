/*
 * Turns an exception escaping the body into a report and false.
 */
#include "app/Guarded.h"

#include "app/App.h"

bool RunGuarded(const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (...) {
        App::HandleCurrentException();
        return false;
    }
}
