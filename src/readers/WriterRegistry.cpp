#include "readers/WriterRegistry.h"

#include <map>

namespace WriterRegistry {

namespace {

// Made on first use, so a registration from any point of the program finds it.
std::map<int32_t, WriterFactory>& factories() {
    static std::map<int32_t, WriterFactory> table;
    return table;
}

}  // namespace

void Register(int32_t format, WriterFactory factory) {
    if (factory) {
        factories()[format] = factory;
    } else {
        factories().erase(format);
    }
}

WriterFactory Find(int32_t format) {
    const auto found = factories().find(format);
    return found == factories().end() ? nullptr : found->second;
}

}  // namespace WriterRegistry
