#include "model/KeltoItemChanger.h"

#include "platform/RuntimeException.h"

namespace {

// The cast of the object parameter to the class an action needs; nil casts to nil.
template <typename Wanted>
Wanted parameterAs(const KeltoItemChanger::Parameter& parameter) {
    if (std::holds_alternative<std::monostate>(parameter)) {
        return nullptr;
    }
    if (const auto* value = std::get_if<Wanted>(&parameter)) {
        return *value;
    }
    throw TypeMismatchException("KeltoItemChanger: the record's parameter is of another class");
}

}  // namespace

std::shared_ptr<KeltoItem> KeltoItemChanger::ChildParameter() const {
    return parameterAs<std::shared_ptr<KeltoItem>>(mPar1);
}

std::shared_ptr<KeltoDataRef> KeltoItemChanger::DataParameter() const {
    return parameterAs<std::shared_ptr<KeltoDataRef>>(mPar1);
}
