#pragma once
// Text encodings named by the codes that projects store (in 'Enco' items, say).

#include <cstdint>

class TextEncoding;

namespace KeltoHelper {

// The encoding a stored code names: nullptr for 0 ("none given", although Mac Roman's own code
// is 0). Otherwise bits 30 and 31 are cleared and the registry is asked for base (bits 0-15),
// variant (16-25) and format (26-29); its answer, nullptr for an encoding it does not know, comes
// back unchanged. Raises nothing.
const TextEncoding* Encoding(int32_t code);

}  // namespace KeltoHelper
