#include "files/KeltoHelperFiles.h"

#include <cstdint>

#include "core/KeltoHelperExceptions.h"
#include "files/KeltoHelperVault.h"
#include "platform/ByteWords.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"
#include "platform/TextEncoding.h"
#include "platform/TextInputStream.h"

namespace {

// Only this much of the text is searched for its line end.
constexpr size_t kLineEndProbeLength = 256;

std::string_view lineEndOf(std::string_view text) {
    const std::string_view probe = text.substr(0, kLineEndProbeLength);
    if (probe.find("\r\n") != std::string_view::npos) return "\r\n";
    if (probe.find('\r') != std::string_view::npos) return "\r";
    return "\n";
}

// Where the byte first occurs from `from` on, or npos. What comes here is mostly short (the lines
// of CR LF texts, a text's last bytes): its first words are searched in place, eight bytes at a
// time, and only a longer run is left to the library's search, whose start costs more.
size_t findByte(std::string_view text, char byte, size_t from) {
    constexpr int wordsInPlace = 4;
    size_t at = from;
    for (int words = 0; words < wordsInPlace && text.size() - at >= sizeof(uint64_t); ++words, at += sizeof(uint64_t)) {
        const uint64_t equal = ByteWords::EqualMarks(ByteWords::Load(text.data() + at), static_cast<unsigned char>(byte));
        if (equal != 0) {
            return at + static_cast<size_t>(ByteWords::FirstMarked(equal));
        }
    }
    return text.find(byte, at);
}

// How often the byte occurs, counted in runs short enough for a byte-sized count, which the
// compiler turns into wide compares (a count as wide as the result is several times slower).
size_t occurrences(std::string_view text, char byte) {
    constexpr size_t run = std::numeric_limits<uint8_t>::max();
    size_t count = 0;
    for (size_t at = 0; at < text.size(); at += run) {
        const std::string_view part = text.substr(at, run);
        uint8_t inPart = 0;
        for (const char c : part) inPart = static_cast<uint8_t>(inPart + (c == byte ? 1 : 0));
        count += inPart;
    }
    return count;
}

size_t lineCount(std::string_view text, std::string_view separator) {
    if (separator.size() == 1) {
        return 1 + occurrences(text, separator.front());
    }
    size_t count = 1;
    for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, at + separator.size())) {
        ++count;
    }
    return count;
}

}  // namespace

namespace KeltoHelper {

void ReadLinesFromTextFile(const std::shared_ptr<FolderItem>& file, std::vector<std::string>& lines, int count,
                           size_t maxLines) {
    lines = {};
    if (!file) throw NilObjectException("file is nil");
    const auto stream = file->OpenAsTextFile();
    if (!stream) RaiseExc("open failed", "", file);
    stream->Encoding = TextEncoding::UTF8();

    if (count > 0) {
        for (int read = 0; read < count; ++read) {
            lines.push_back(stream->ReadLine());
            if (stream->EndOfFile()) break;
        }
        if (!lines.empty() && lines.front().starts_with(UTF8BOM())) lines.front().erase(0, UTF8BOM().size());
    } else if (count == 0) {
        if (SplitTextLines(stream->ReadAll(), lines, maxLines) > maxLines) {
            stream->Close();
            RaiseExc("too many lines", "", file);
        }
    }

    if (stream->LastErrorCode() != 0) {
        stream->Close();
        RaiseExc("read failed", "", file);
    }
    stream->Close();
}

TextLines::TextLines(std::string_view text) : mText(text) {
    if (mText.starts_with(UTF8BOM())) mText.remove_prefix(UTF8BOM().size());
    mLineEnd = lineEndOf(mText);
    mLineEndByte = ByteWords::SoughtByte(static_cast<unsigned char>(mLineEnd.front()));
    if (mLineEnd.size() == 1 && mText.size() >= kSearchedInPlace) {
        mSearchedInPlaceBefore = mText.size() - kSearchedInPlace + 1;
    }
    mInPlaceBefore = mSearchedInPlaceBefore;
}

size_t TextLines::lengthFrom(size_t start, size_t searched) const {
    size_t from = start + searched;
    if (mLineEnd.size() == 1) {
        // A long line goes on as Next searches, 32 bytes in a step: most end within a few.
        for (int step = 0; step < kStepsInPlace && from < mSearchedInPlaceBefore; ++step, from += kSearchedInPlace) {
            const uint32_t ends = LineEndsInPlace(mText.data() + from);
            if (ends != 0) {
                return from + static_cast<size_t>(std::countr_zero(ends)) - start;
            }
        }
    }
    size_t end = findByte(mText, mLineEnd.front(), from);
    if (mLineEnd.size() == 2) {
        while (end != std::string_view::npos && mText.substr(end, 2) != mLineEnd) {
            end = findByte(mText, mLineEnd.front(), end + 1);
        }
    }
    return (end == std::string_view::npos ? mText.size() : end) - start;
}

size_t TextLines::Count() const { return lineCount(mText, mLineEnd); }

size_t TextLines::NumberOfLineAt(const char* lineStart) const {
    return lineCount(mText.substr(0, static_cast<size_t>(lineStart - mText.data())), mLineEnd);
}

size_t SplitTextLines(std::string_view text, std::vector<std::string>& lines, size_t maxLines) {
    lines = {};
    TextLines split(text);
    const size_t count = split.Count();
    if (count <= maxLines) {
        lines.reserve(count);
        for (std::string_view line; split.Next(line);) lines.emplace_back(line);
    }
    return count;
}

std::vector<std::string> FirstTextLines(std::string_view start, size_t count) {
    if (start.starts_with(UTF8BOM())) start.remove_prefix(UTF8BOM().size());
    std::vector<std::string> lines;
    while (lines.size() < count) {
        const size_t end = start.find_first_of("\r\n");
        lines.emplace_back(start.substr(0, end));
        if (end == std::string_view::npos || end + 1 == start.size() ||
            (start[end] == '\r' && end + 2 == start.size() && start[end + 1] == '\n')) {
            break;  // no line after the last line end
        }
        start.remove_prefix(end + (start.compare(end, 2, "\r\n") == 0 ? 2 : 1));
    }
    return lines;
}

void DeleteFile(const std::shared_ptr<FolderItem>& file, bool moveToTrash) {
    if (!file) throw NilObjectException("file is nil");
    if (!file->Exists()) return;
    // Failures are not reported here: the callers decide by the file's existence afterwards.
    if (moveToTrash) {
        file->MoveToTrash();
    } else {
        file->Delete();
    }
}

}  // namespace KeltoHelper
