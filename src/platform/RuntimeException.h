#pragma once
// The exception family of the platform layer. Every exception the system raises on purpose
// derives from RuntimeException; it carries a message, the stack frames captured where it was
// constructed (innermost first) and the full name of its class ("KeltoHelper.SearchAbortException").

#include <exception>
#include <string>
#include <vector>

class RuntimeException : public std::exception {
public:
    explicit RuntimeException(std::string message = {});
    ~RuntimeException() override = default;

    // A failed assertion: `message` is the assertion's message, `stack` the frames of the routine
    // that asserted and its callers (the asserting machinery's own frames are not in it).
    static RuntimeException FailedAssertion(std::string message, std::vector<std::string> stack);

    const std::string& Message() const noexcept { return mMessage; }
    void SetMessage(std::string message);

    // Frame texts of the stack at construction, innermost first, in "Class.Method" form (namespaces
    // joined by ".", without parameters or template arguments), starting at the routine that
    // raised it: the constructors of exception classes are left out. The program's entry reads
    // "% main". A routine the executable does not export (internal linkage, a library without
    // symbols) reads "_" + binary name and offset. Executables link with kelto_export_symbols.
    const std::vector<std::string>& Stack() const noexcept { return mStack; }

    // Full class name from the type information, with enclosing namespaces joined by ".".
    std::string ClassName() const;

    // True for the exception of a failed assertion (see FailedAssertion).
    bool IsFailedAssertion() const noexcept { return mFailedAssertion; }

    const char* what() const noexcept override { return mMessage.c_str(); }

private:
    RuntimeException(std::string message, std::vector<std::string> stack, bool failedAssertion);

    std::string mMessage;
    std::vector<std::string> mStack;
    bool mFailedAssertion = false;
};

// An operation applied to a missing object.
class NilObjectException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

// An access outside a buffer, list or range.
class OutOfBoundsException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

// A text or value of a kind the operation does not accept (a path of another kind, say).
class UnsupportedFormatException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

// An I/O failure of a stream or file operation.
class IOException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
    IOException(std::string message, int errorNumber) : RuntimeException(std::move(message)), mErrorNumber(errorNumber) {}

    // The system's error code (errno) of the failed operation; 0 when none is known.
    int ErrorNumber() const noexcept { return mErrorNumber; }

private:
    int mErrorNumber = 0;
};

// A value of the wrong type where a particular type is required.
class TypeMismatchException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

// The program is ending: passes through every handler that catches RuntimeException on purpose
// only to re-raise it.
class EndException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

namespace platform {
// Captures the current call stack as frame texts, innermost first: the first is the caller of
// this function, unless `skip` frames more are left out. Frames read as RuntimeException::Stack
// describes; at most 128 frames, so the outermost ones of a very deep stack are missing.
std::vector<std::string> CaptureStackFrames(int skip = 0);
// The same, starting at the routine that `returnAddress` lies in. A routine that passes its own
// __builtin_return_address(0) gets its caller's frame first, whatever the optimiser inlined into it
// or moved out of it (a cold part has no name of its own); the routine must not be inlined itself.
// When the address is on no frame of the stack, all frames after this function.
std::vector<std::string> CaptureStackFramesFrom(const void* returnAddress);
}  // namespace platform
