#pragma once
// The place of a call, taken by a defaulted argument `SourceLocation caller =
// SourceLocation::current()`: std::source_location where the standard library has it. clang 14 on
// libstdc++ 12 (the fuzz build's compiler) lacks it; there a stand-in gives the calling function's
// bare name through the compiler's builtin, which a default argument evaluates at the call site.

#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace platform {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
class SourceLocation {
public:
    static constexpr SourceLocation current(const char* function = __builtin_FUNCTION()) noexcept {
        SourceLocation location;
        location.mFunction = function;
        return location;
    }
    constexpr const char* function_name() const noexcept { return mFunction; }

private:
    const char* mFunction = "";
};
#endif

}  // namespace platform
