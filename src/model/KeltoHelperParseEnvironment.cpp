#include "model/KeltoHelperParseEnvironment.h"

#include "model/KeltoItemsTree.h"
#include "platform/RuntimeException.h"

namespace KeltoHelper {

namespace {
const TextEncoding* defaultEncodingOf(const std::shared_ptr<KeltoItemsTree>& tree) {
    if (!tree) {
        throw NilObjectException("KeltoHelper.ParseEnvironment: no tree given");
    }
    return tree->DefaultProjectEncoding();
}
}  // namespace

ParseEnvironment::ParseEnvironment(const std::shared_ptr<KeltoItemsTree>& tree)
    : mDefaultEncoding(defaultEncodingOf(tree)) {}

}  // namespace KeltoHelper
