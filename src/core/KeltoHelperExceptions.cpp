/*
 * Keeps the throw itself out of line, apart from the inline Assert.
 */
#include "core/KeltoHelperExceptions.h"

namespace KeltoHelper {

void RaiseExc(const std::string& msg, const std::string& where, const std::shared_ptr<FolderItem>& file) {
    throw KeltoException(msg, where, file);
}

}  // namespace KeltoHelper
