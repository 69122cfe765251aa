#pragma once
// One stored location of an external item's file: the path kind as a tag ('alis', 'svin',
// 'path' or 'ppth') and the stored value (bytes for 'alis' and 'svin', text for the others).

#include <cstdint>
#include <string>
#include <utility>

using KeltoPathEntry = std::pair<uint32_t, std::string>;
