#pragma once
// A text stream writing a file. Texts are UTF-8 inside the system; they are written unchanged
// unless an encoding is set, in which case they are converted to it. Lines end in Delimiter.
// Failures raise IOException (from the binary stream underneath).

#include <memory>
#include <string>
#include <string_view>

class BinaryStream;
class TextEncoding;

class TextOutputStream {
public:
    explicit TextOutputStream(std::shared_ptr<BinaryStream> stream);
    ~TextOutputStream();
    TextOutputStream(const TextOutputStream&) = delete;
    TextOutputStream& operator=(const TextOutputStream&) = delete;

    const TextEncoding* Encoding = nullptr;
    std::string Delimiter = "\n";

    void Write(std::string_view text);
    void WriteLine(std::string_view text);
    void Flush();
    void Close();
    BinaryStream& Stream() const noexcept { return *mStream; }

private:
    std::shared_ptr<BinaryStream> mStream;
};
