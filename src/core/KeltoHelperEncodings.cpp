/*
 * Splits a stored encoding code into the three numbers by which the registry finds an encoding.
 */
#include "core/KeltoHelperEncodings.h"

#include "platform/TextEncoding.h"

namespace KeltoHelper {

const TextEncoding* Encoding(int32_t code) {
    if (code == 0) {
        return nullptr;
    }
    // 0x08000100, for example, gives base 0x100, variant 0 and format 2.
    const uint32_t cleared = static_cast<uint32_t>(code) & 0x3FFFFFFFu;
    return TextEncoding::Get(cleared & 0xFFFFu, (cleared >> 16) & 0x3FFu, (cleared >> 26) & 0x3Fu);
}

}  // namespace KeltoHelper
