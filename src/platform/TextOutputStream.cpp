/*
 * Sends text to a shared binary stream, converting it first when an encoding other than UTF-8 is
 * set.
 */
#include "platform/TextOutputStream.h"

#include "platform/BinaryStream.h"
#include "platform/RuntimeException.h"
#include "platform/TextEncoding.h"

TextOutputStream::TextOutputStream(std::shared_ptr<BinaryStream> stream) : mStream(std::move(stream)) {
    if (!mStream) throw NilObjectException("text output stream without a file");
}

TextOutputStream::~TextOutputStream() = default;

void TextOutputStream::Write(std::string_view text) {
    if (!Encoding || Encoding == TextEncoding::UTF8())
        mStream->Write(text);
    else
        mStream->Write(Encoding->FromUTF8(text));
}

// The delimiter passes through Write too, so it gets the same conversion as the text.
void TextOutputStream::WriteLine(std::string_view text) {
    Write(text);
    Write(Delimiter);
}

void TextOutputStream::Flush() { mStream->Flush(); }

void TextOutputStream::Close() { mStream->Close(); }
