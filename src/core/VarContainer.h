#pragma once
// A box for one value of any type, through which a callback hands back what it found to the
// code that set it up.

#include <any>

namespace KeltoHelper {

struct VarContainer {
    std::any v;  // empty until the owner stores something; read and written directly
};

}  // namespace KeltoHelper
