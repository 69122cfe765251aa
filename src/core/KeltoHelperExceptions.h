#pragma once
// Raising the library's exception from module code and from classes without a base class of
// their own. (Readers and processors use the raiseExc/Assert of their base classes, which supply
// the class name.)

#include <memory>
#include <string>
#include <string_view>

#include "core/KeltoException.h"

class FolderItem;

namespace KeltoHelper {

// Raises KeltoException(msg, where, file); never returns.
[[noreturn]] void RaiseExc(const std::string& msg, const std::string& where,
                           const std::shared_ptr<FolderItem>& file = nullptr);

// Nothing when condition holds; otherwise exactly RaiseExc(msg, where, file). The texts are made
// only when the condition fails.
inline void Assert(bool condition, std::string_view msg, std::string_view where,
                   const std::shared_ptr<FolderItem>& file = nullptr) {
    if (!condition) {
        RaiseExc(std::string(msg), std::string(where), file);
    }
}

}  // namespace KeltoHelper
