#pragma once
// Raised when the constants of a project cannot be collected for a translation file (a constant
// whose container has no name, an incomplete constant instance).

#include "platform/RuntimeException.h"

class WendleExporterException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};
