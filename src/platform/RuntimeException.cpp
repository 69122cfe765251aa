#include "platform/RuntimeException.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <typeinfo>

namespace {

std::string demangle(const char* mangled) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                 std::free);
    return status == 0 && plain ? std::string(plain.get()) : std::string(mangled);
}

// "Outer::Inner::Method" -> "Outer.Inner.Method"; "(anonymous namespace)::" carries no name.
std::string dottedName(std::string_view name) {
    constexpr std::string_view anonymous = "(anonymous namespace)::";
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        if (name.substr(i).starts_with(anonymous)) {
            i += anonymous.size() - 1;
        } else if (name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            out += '.';
            ++i;
        } else {
            out += name[i];
        }
    }
    return out;
}

// The qualified routine name of a demangled symbol, without template arguments, parameter list,
// qualifiers and a template's return type: "void Foo::Bar<int>(int) const" -> "Foo::Bar".
std::string routineName(std::string_view demangled) {
    std::string name;
    int depth = 0;  // of template arguments
    bool inAbiTag = false;  // "[abi:cxx11]"
    for (size_t i = 0; i < demangled.size(); ++i) {
        const char c = demangled[i];
        if (inAbiTag) {
            inAbiTag = c != ']';
        } else if (depth == 0 && demangled.substr(i).starts_with("(anonymous namespace)")) {
            name += "(anonymous namespace)";
            i += std::string_view("(anonymous namespace)").size() - 1;
        } else if (depth == 0 && demangled.substr(i).starts_with("[abi:")) {
            inAbiTag = true;
        } else if (depth == 0 && c == '(') {
            break;  // the parameter list
        } else if (c == '<' && !(name.ends_with("operator") || name.ends_with("operator<"))) {
            ++depth;
        } else if (c == '>' && depth > 0) {
            --depth;
        } else if (depth == 0 && c == ' ') {
            name.clear();  // what came before was a return type
        } else if (depth == 0) {
            name += c;
        }
    }
    return name;
}

// "path/binary(_ZN9KeltoItem3TagEv+0x1c) [0x...]" -> "KeltoItem.Tag"; a frame without a symbol
// becomes "_" + the binary's file name and offset, the form of a runtime frame.
std::string frameText(std::string_view line) {
    const auto open = line.find('(');
    const auto plus = line.find_first_of("+)", open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || plus == std::string_view::npos || plus == open + 1) {
        const auto slash = line.rfind('/', open);
        const auto nameStart = slash == std::string_view::npos ? 0 : slash + 1;
        const auto close = line.find(')', open == std::string_view::npos ? 0 : open);
        const auto nameEnd = close == std::string_view::npos ? line.size() : close + 1;
        return "_" + std::string(line.substr(nameStart, nameEnd - nameStart));
    }
    const std::string mangled(line.substr(open + 1, plus - open - 1));
    const std::string name = dottedName(routineName(demangle(mangled.c_str())));
    if (name == "main") {
        return "% main";
    }
    return name.empty() ? "_" + mangled : name;
}

// "KeltoException.KeltoException" (or an inherited constructor, "NilObjectException.RuntimeException"):
// a constructor of an exception class. The frames of a raised exception leave them out so that
// they start where it was raised.
bool isExceptionConstructor(std::string_view frame) {
    const auto dot = frame.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    const std::string_view owner = frame.substr(0, dot);
    const auto ownerDot = owner.rfind('.');
    const std::string_view ownerClass = ownerDot == std::string_view::npos ? owner : owner.substr(ownerDot + 1);
    return frame.substr(dot + 1).ends_with("Exception") && ownerClass.ends_with("Exception");
}

}  // namespace

RuntimeException::RuntimeException(std::string message)
    : mMessage(std::move(message)), mStack(platform::CaptureStackFrames(1)) {
    size_t constructors = 0;
    while (constructors < mStack.size() && isExceptionConstructor(mStack[constructors])) {
        ++constructors;
    }
    mStack.erase(mStack.begin(), mStack.begin() + static_cast<std::ptrdiff_t>(constructors));
}

RuntimeException::RuntimeException(std::string message, std::vector<std::string> stack, bool failedAssertion)
    : mMessage(std::move(message)), mStack(std::move(stack)), mFailedAssertion(failedAssertion) {}

RuntimeException RuntimeException::FailedAssertion(std::string message, std::vector<std::string> stack) {
    return RuntimeException(std::move(message), std::move(stack), true);
}

void RuntimeException::SetMessage(std::string message) { mMessage = std::move(message); }

std::string RuntimeException::ClassName() const { return dottedName(demangle(typeid(*this).name())); }

namespace platform {
namespace {

constexpr int kMaxFrames = 128;

// The frame texts of addresses[first] to addresses[count - 1].
std::vector<std::string> frameTexts(void* const* addresses, int first, int count) {
    std::vector<std::string> frames;
    if (first >= count) {
        return frames;
    }
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(addresses + first, count - first), std::free);
    if (!symbols) {
        return frames;
    }
    for (int i = 0; i < count - first; ++i) {
        frames.push_back(frameText(symbols.get()[i]));
    }
    return frames;
}

// The index of the frame named `self` among the first three (an interposed backtrace, the
// sanitizers', puts frames of its own in front); 0 when none is.
int ownFrame(void* const* addresses, int count, std::string_view self) {
    const std::vector<std::string> first = frameTexts(addresses, 0, std::min(count, 3));
    const auto found = std::find(first.begin(), first.end(), self);
    return found == first.end() ? 0 : static_cast<int>(found - first.begin());
}

}  // namespace

std::vector<std::string> CaptureStackFrames(int skip) {
    void* addresses[kMaxFrames];
    const int count = backtrace(addresses, kMaxFrames);
    const int self = ownFrame(addresses, count, "platform.CaptureStackFrames");
    return frameTexts(addresses, self + 1 + std::max(skip, 0), count);
}

std::vector<std::string> CaptureStackFramesFrom(const void* returnAddress) {
    void* addresses[kMaxFrames];
    const int count = backtrace(addresses, kMaxFrames);
    // backtrace reports each outer frame by its return address, so the routine that the address
    // returns into is the frame that holds exactly that address.
    const auto found = std::find(addresses, addresses + count, returnAddress);
    const int first = found != addresses + count
                          ? static_cast<int>(found - addresses)
                          : ownFrame(addresses, count, "platform.CaptureStackFramesFrom") + 1;
    return frameTexts(addresses, first, count);
}

}  // namespace platform
