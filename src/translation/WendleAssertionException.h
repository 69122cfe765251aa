#pragma once
// Raised for a bad record while a translation file is read or written. It carries no message of
// its own: the translation group has already put the message into its last error message.

#include "platform/RuntimeException.h"

class WendleAssertionException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};
