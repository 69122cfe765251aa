/*
 * Tests reading text into lines, numbering those lines and deleting files, using a temporary
 * folder for the disk work. Reading a whole file settles on one line end from the first bytes and
 * splits at that alone, while reading the first few lines accepts whichever line end comes next.
 * Failures to open and files with too many lines arrive as a KeltoException naming the file, and a
 * null file as NilObjectException. In both KeltoException cases the output list must be empty
 * afterwards.
 */
#include "files/KeltoHelperFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/KeltoException.h"
#include "platform/FolderItem.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryFolder.h"

using namespace KeltoHelper;
namespace fs = std::filesystem;

namespace {

class KeltoHelperFilesTest : public ::testing::Test {
protected:
    std::shared_ptr<FolderItem> file(const std::string& name, const std::string& bytes) const {
        return FolderItem::FromPath(mTemp.Write(name, bytes));
    }

    std::vector<std::string> read(const std::string& bytes, int count) const {
        // The stale entry would show up in the result if the list were appended to instead of
        // replaced.
        std::vector<std::string> lines{"stale"};
        ReadLinesFromTextFile(file("t.txt", bytes), lines, count);
        return lines;
    }

    TemporaryFolder mTemp;
    // Refers into mTemp, which therefore has to be declared first.
    const fs::path& mRoot = mTemp.Path();
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(KeltoHelperFilesTest, ReadsAllLinesAtTheLineEndOfTheFirstBytes) {
    const std::string longLine(300, 'x');
    // CR LF wins over a lone CR, and CR over LF, wherever they stand in the bytes looked at; the
    // other line ends then stay inside the lines. A CR behind 300 other bytes comes too late to be
    // noticed. A line end at the very end gives one more, empty line.
    const struct {
        const char* what;
        // The byte-order mark is a literal of its own, since the letter a directly after \xBF
        // would be read as another hex digit.
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b", ""}},
        {"LF", "a\nb", {"a", "b"}},
        {"CR", "a\rb\r", {"a", "b", ""}},
        {"mixed, CR LF first", "a\r\nb\nc\r\nd", {"a", "b\nc", "d"}},
        {"mixed, LF first, CR LF later", "a\nb\r\nc", {"a\nb", "c"}},
        {"mixed LF and CR", "a\nb\rc", {"a\nb", "c"}},
        {"CR only after 256 bytes", longLine + "\ry", {longLine + "\ry"}},
        {"byte-order mark", "\xEF\xBB\xBF" "a\nb", {"a", "b"}},
        {"empty", "", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read(c.bytes, 0), c.lines);
    }
}

// Lines of every length up to well past the first words searched, of bytes next to the line
// end's value and of high bytes (a lone CR inside the lines of a CR LF text).
TEST_F(KeltoHelperFilesTest, FindsTheLineEndAtAnyPlaceOfALine) {
    for (const std::string end : {"\n", "\r\n", "\r"}) {
        Lines lines;
        std::string text;
        // Starting with length 0 puts a line end at the very beginning of the text, where the
        // choice of line end is made.
        for (size_t length = 0; length <= 200; ++length) {
            std::string line;
            for (size_t at = 0; at < length; ++at) {
                // The step of 7 shares no factor with 9 or 11, so a long line runs through all the
                // characters in use. The lone CR is at index 9 and is reached for CR LF alone; in
                // the other texts it would act as a line end. At length 2 the indexes are 2 and 9,
                // so that line ends in a CR directly before its CR LF.
                line += "\x09\x0B\x0C\x0E\x80\x8A\x8D\xFF\x01\rx"[(at * 7 + length) % (end == "\r\n" ? 11 : 9)];
            }
            lines.push_back(line);
            text += line + end;
        }
        // The text ends with a line end, so an empty line follows.
        lines.emplace_back();
        SCOPED_TRACE(testing::PrintToString(end));
        std::vector<std::string> split;
        EXPECT_EQ(SplitTextLines(text, split), lines.size());
        EXPECT_EQ(split, lines);
    }
}

// Lines are numbered only where a message names one, by counting the line ends before them: the
// number of every line is its place among the lines Next gives, whatever the line end, a lone CR
// inside the lines of a CR LF text and a byte-order mark.
TEST_F(KeltoHelperFilesTest, NumbersEveryLineAsItWasSplit) {
    for (const std::string end : {"\n", "\r\n", "\r"}) {
        for (const std::string start : {"", "\xEF\xBB\xBF"}) {
            std::string text = start;
            for (size_t line = 0; line < 200; ++line) {
                // Lengths run from 0 to 44. In the CR LF text every third line ends in an extra
                // CR, which must not be counted as a line.
                text += std::string(line * 7 % 45, 'x') + (end == "\r\n" && line % 3 == 0 ? "\r" : "") + end;
            }
            SCOPED_TRACE(testing::PrintToString(end + start));
            TextLines lines(text);
            size_t number = 0;
            for (std::string_view line; lines.Next(line);) {
                // The number is looked up from the address where the line begins in the text, so
                // the view from Next is passed on as it is.
                ASSERT_EQ(lines.NumberOfLineAt(line.data()), ++number);
            }
            // 200 written lines and the empty one after the last line end.
            EXPECT_EQ(number, 201u);
        }
    }
}

TEST_F(KeltoHelperFilesTest, ReadsTheFirstLinesWhateverTheirLineEnds) {
    EXPECT_EQ(read("a\r\nb\r\n", 1), (Lines{"a"}));
    // Asking for more lines than there are does not add the empty last line that reading the whole
    // file gives. An empty file still counts as one empty line, and a negative count reads
    // nothing.
    EXPECT_EQ(read("a\r\nb\r\n", 5), (Lines{"a", "b"}));
    EXPECT_EQ(read("a\rb\nc\r\nd", 4), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(read("\xEF\xBB\xBF" "head\nrest", 1), (Lines{"head"}));
    EXPECT_EQ(read("", 3), (Lines{""}));
    EXPECT_EQ(read("a\nb", -1), Lines{});
}

TEST_F(KeltoHelperFilesTest, AFileThatCannotBeOpenedRaisesOpenFailed) {
    std::vector<std::string> lines{"stale"};
    try {
        ReadLinesFromTextFile(FolderItem::FromPath(mRoot / "missing.txt"), lines, 0);
        FAIL() << "no exception";
    } catch (const KeltoException& e) {
        EXPECT_EQ(e.Msg(), "open failed");
        EXPECT_EQ(e.Where(), "");
        ASSERT_TRUE(e.File());
        EXPECT_EQ(e.File()->Name(), "missing.txt");
    }
    // The list is emptied although not a single byte could be read.
    EXPECT_TRUE(lines.empty());
    EXPECT_THROW(ReadLinesFromTextFile(nullptr, lines, 0), NilObjectException);
}

TEST_F(KeltoHelperFilesTest, MoreLinesThanAllowedRaiseTooManyLines) {
    std::vector<std::string> lines{"stale"};
    ReadLinesFromTextFile(file("three.txt", "a\r\nb\r\nc"), lines, 0, 3);
    EXPECT_EQ(lines, (Lines{"a", "b", "c"}));
    try {
        // The limit of 3 is met exactly by the file above. Here the final line end starts a
        // fourth, empty line, and that is enough to raise.
        ReadLinesFromTextFile(file("four.txt", "a\r\nb\r\nc\r\n"), lines, 0, 3);
        FAIL() << "no exception";
    } catch (const KeltoException& e) {
        EXPECT_EQ(e.Msg(), "too many lines");
        ASSERT_TRUE(e.File());
        EXPECT_EQ(e.File()->Name(), "four.txt");
    }
    EXPECT_TRUE(lines.empty());
}

TEST_F(KeltoHelperFilesTest, DeleteFileRemovesForGoodOrIntoTheTrash) {
    const fs::path dataHome = mRoot / "data";
    fs::create_directories(dataHome);
    // Points the trash into the temporary folder, so it has to be set before the first DeleteFile;
    // otherwise the test would use the trash of whoever runs it.
    const ScopedEnvironment environment("XDG_DATA_HOME", dataHome.string());

    const auto trashed = file("old.rbp", "old");
    DeleteFile(trashed, true);
    EXPECT_FALSE(fs::exists(mRoot / "old.rbp"));
    EXPECT_TRUE(fs::exists(dataHome / "Trash" / "files" / "old.rbp"));
    // The trash keeps a .trashinfo record beside the moved file.
    EXPECT_TRUE(fs::exists(dataHome / "Trash" / "info" / "old.rbp.trashinfo"));

    const auto removed = file("gone.rbp", "gone");
    DeleteFile(removed, false);
    EXPECT_FALSE(fs::exists(mRoot / "gone.rbp"));
    EXPECT_FALSE(fs::exists(dataHome / "Trash" / "files" / "gone.rbp"));

    // A file that does not exist is no error in either mode, unlike a null file.
    EXPECT_NO_THROW(DeleteFile(FolderItem::FromPath(mRoot / "never-there"), true));
    EXPECT_NO_THROW(DeleteFile(FolderItem::FromPath(mRoot / "never-there"), false));
    EXPECT_THROW(DeleteFile(nullptr, false), NilObjectException);
}
