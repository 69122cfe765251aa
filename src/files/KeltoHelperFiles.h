#pragma once
// Reading text files line by line, and removing a file before an output takes its place.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ByteWords.h"

class FolderItem;

namespace KeltoHelper {

// Replaces `lines` with the lines of the UTF-8 text file, line ends removed and a leading UTF-8
// byte-order mark dropped. count > 0: at most that many lines from the start (only the start is
// read; an empty file gives one empty line); count 0: all lines, as SplitTextLines makes them;
// count < 0: no line.
// Raises KeltoException "open failed" (lines empty) or "read failed" (lines as far as read), with
// the file and no class name; NilObjectException when file is nullptr. With count 0, a text of more
// than maxLines lines raises "too many lines" (lines empty) before any line is made, so a hostile
// file of line ends alone cannot cost many times its size.
void ReadLinesFromTextFile(const std::shared_ptr<FolderItem>& file, std::vector<std::string>& lines, int count,
                           size_t maxLines = std::numeric_limits<size_t>::max());

// The lines of a whole text, as views on it: a leading UTF-8 byte-order mark is dropped, and the
// text is split at the line end found in its first 256 bytes (CR LF, else CR, else LF), so a text
// ending in a line end gives a last empty line and an empty text one empty line.
class TextLines {
public:
    explicit TextLines(std::string_view text);

    // The next line; False after the last one. Inline, as a reader asks for every line: most lines
    // are shorter than 32 bytes, whose one-byte line end is found in one step; longer lines, the
    // end of the text and CR LF ends are left to lengthFrom.
    bool Next(std::string_view& line) {
        if (mPosition < mSearchedInPlaceBefore) {
            const char* const start = NextStart();
            const size_t length = InPlaceLength(start, LineEndsInPlace(start));
            line = std::string_view(start, length);
            PassInPlace(length);
            return true;
        }
        if (mPosition > mText.size()) {
            return false;
        }
        const size_t length = lengthFrom(mPosition, 0);
        line = std::string_view(mText.data() + mPosition, length);
        mPosition += length + mLineEnd.size();
        return true;
    }
    // Back to the first line.
    void Rewind() noexcept { mPosition = 0; }
    // How many lines the text holds (counted, not made).
    size_t Count() const;
    // The number of the line that starts at `lineStart`, counted from the first (1): lines are
    // not counted as they are read, only where a message names one.
    size_t NumberOfLineAt(const char* lineStart) const;

    // The steps of Next for a caller that looks at a line's first bytes while its end is sought.
    // Whether the line end is one byte and kSearchedInPlace bytes of the text stand from the next
    // line's start on, which may all be read (else only Next finds that line); the start.
    static constexpr size_t kSearchedInPlace = 32;
    bool NextInPlace() const { return mPosition < mInPlaceBefore; }
    // A caller that has lines of its own to give before the next one (a reader's expanded group)
    // holds the steps: NextInPlace says no from HoldInPlace to ReleaseInPlace, so the caller's
    // loop asks one question a line. Next is not held.
    void HoldInPlace() { mInPlaceBefore = 0; }
    void ReleaseInPlace() { mInPlaceBefore = mSearchedInPlaceBefore; }
    const char* NextStart() const { return mText.data() + mPosition; }
    // Bit i set where byte i of those bytes is the line end.
    uint32_t LineEndsInPlace(const char* start) const { return ByteWords::EqualBits32(start, mLineEndByte); }
    // The length of the line there, from those bits.
    size_t InPlaceLength(const char* start, uint32_t lineEnds) const {
        return lineEnds != 0 ? static_cast<unsigned>(std::countr_zero(lineEnds))
                             : lengthFrom(static_cast<size_t>(start - mText.data()), kSearchedInPlace);
    }
    // Past the line of that length and its line end.
    void PassInPlace(size_t length) { mPosition += length + 1; }

private:
    // Steps of kSearchedInPlace bytes that lengthFrom takes before the library's search, whose
    // start costs more but which goes faster over a line of many bytes.
    static constexpr int kStepsInPlace = 4;

    // The length of the line starting at `start`, whose first `searched` bytes hold no line end.
    size_t lengthFrom(size_t start, size_t searched) const;

    std::string_view mText;
    std::string_view mLineEnd;
    // mLineEnd.front(), kept for Next as the compare wants it: one load from the object per line,
    // where mLineEnd.front() must reload the view's pointer after every line stored through the
    // caller's reference, and its copies be made again after every call the caller makes.
    ByteWords::SoughtByte mLineEndByte;
    // Lines starting before this position are searched in place: the line end is one byte, and
    // kSearchedInPlace bytes of the text are left from there on.
    size_t mSearchedInPlaceBefore = 0;
    size_t mInPlaceBefore = 0;  // mSearchedInPlaceBefore, or 0 while held
    size_t mPosition = 0;
};

// Splits a whole text into `lines` as TextLines does. Answers the number of lines; when that is
// more than maxLines, `lines` is left empty and no line is made.
size_t SplitTextLines(std::string_view text, std::vector<std::string>& lines,
                      size_t maxLines = std::numeric_limits<size_t>::max());

// The first `count` lines of the start of a text, each ending at CR, LF or CR LF (the last one
// may be cut off with the text); a leading UTF-8 byte-order mark is dropped. An empty text gives
// one empty line.
std::vector<std::string> FirstTextLines(std::string_view start, size_t count);

// Removes the file: into the trash (restorable from the desktop) or for good. A file that does
// not exist, or that cannot be removed, is left where it is; nothing is reported, so callers that
// need it gone test its existence afterwards. NilObjectException when file is nullptr.
void DeleteFile(const std::shared_ptr<FolderItem>& file, bool moveToTrash);

}  // namespace KeltoHelper
