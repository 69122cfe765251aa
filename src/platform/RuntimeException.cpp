#include "platform/RuntimeException.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

std::string demangle(const char* mangled) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                 std::free);
    return status == 0 && plain ? std::string(plain.get()) : std::string(mangled);
}

std::string dottedName(std::string name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            out += '.';
            ++i;
        } else {
            out += name[i];
        }
    }
    return out;
}

// "binary(_ZN9KeltoItem3TagEv+0x1c) [0x...]" -> "KeltoItem.Tag"
std::string frameText(const char* symbol) {
    std::string line(symbol);
    const auto open = line.find('(');
    const auto plus = line.find_first_of("+)", open == std::string::npos ? 0 : open);
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1) {
        return "_" + line;  // no symbol name: a runtime frame
    }
    std::string name = demangle(line.substr(open + 1, plus - open - 1).c_str());
    if (const auto paren = name.find('('); paren != std::string::npos) {
        name.erase(paren);
    }
    // Drop a return type or qualifiers in front of the qualified name ("void Foo::Bar").
    if (const auto blank = name.rfind(' '); blank != std::string::npos) {
        name.erase(0, blank + 1);
    }
    if (name == "main") {
        return "% main";
    }
    return dottedName(name);
}

}  // namespace

RuntimeException::RuntimeException(std::string message)
    : mMessage(std::move(message)), mStack(platform::CaptureStackFrames(1)) {}

void RuntimeException::SetMessage(std::string message) { mMessage = std::move(message); }

std::string RuntimeException::ClassName() const { return dottedName(demangle(typeid(*this).name())); }

namespace platform {

std::vector<std::string> CaptureStackFrames(int skip) {
    constexpr int kMaxFrames = 64;
    void* addresses[kMaxFrames];
    const int count = backtrace(addresses, kMaxFrames);
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(addresses, count), std::free);
    std::vector<std::string> frames;
    if (!symbols) {
        return frames;
    }
    // Frame 0 is this function itself.
    for (int i = 1 + skip; i < count; ++i) {
        frames.push_back(frameText(symbols.get()[i]));
    }
    return frames;
}

}  // namespace platform
