/*
 * Exercises a view on a range of bytes: a block pointer, an offset and a length. Views made on an
 * existing block share it, so the tests change or shrink the block and watch the view follow,
 * while copies get a block of their own and moves hand the block over. Other tests build values
 * from integers, booleans and texts, then read them back as bytes, hex, numbers or text. Range
 * errors surface as platform exceptions, and broken rules of the class itself as KeltoException
 * with a fixed message.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/KeltoDataRef.h"
#include "core/KeltoException.h"

namespace {

using namespace std::string_literals;

// Sets only the byte-order flag after filling the block; the bytes keep their order. The default
// is big endian, which nonempty views require.
std::shared_ptr<MemoryBlock> block(const std::string& bytes, bool littleEndian = false) {
    auto b = MemoryBlock::FromBytes(bytes);
    b->LittleEndian = littleEndian;
    return b;
}

// Fails when nothing is thrown as well as when the message differs. Exceptions of other types are
// not caught here, so they fail the calling test.
void expectKeltoMessage(const std::function<void()>& action, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const KeltoException& e) {
        EXPECT_EQ(e.Message(), message);
    }
}

TEST(KeltoDataRefTest, EmptyViewsAreAcceptedAnywhere) {
    for (const auto& b : {std::shared_ptr<MemoryBlock>(), block("abc", true), block("abc")}) {
        // Offset 3 is just past the last byte of "abc", which is valid for a length of zero. The
        // little-endian block passes too, since there are no bytes to read in the wrong order.
        const KeltoDataRef empty(b, b ? 3 : 0, 0);
        EXPECT_EQ(empty.AsBinaryString(), "");
        EXPECT_EQ(empty.AsHexString(), "");
        EXPECT_EQ(empty.AsText(nullptr), "");
        EXPECT_TRUE(empty.IsPrintable());
    }
}

TEST(KeltoDataRefTest, BlockRangeViewsAreChecked) {
    expectKeltoMessage([] { KeltoDataRef(block("abc", true), 0, 1); }, "mb must be big endian (in class: KeltoDataRef)");
    EXPECT_THROW(KeltoDataRef(nullptr, 0, 1), NilObjectException);
    EXPECT_THROW(KeltoDataRef(block("abcd"), 2, 3), OutOfBoundsException);
    // A length of zero doesn't excuse the offset: 5 lies beyond the end of a four-byte block,
    // whereas 4 would be the end itself.
    EXPECT_THROW(KeltoDataRef(block("abcd"), 5, 0), OutOfBoundsException);
    // SIZE_MAX + 2 wraps round to 1, so a check that merely compared offset plus length with the
    // block size of 4 would accept this.
    EXPECT_THROW(KeltoDataRef(block("abcd"), SIZE_MAX, 2), OutOfBoundsException);
    EXPECT_EQ(KeltoDataRef(block("abcd"), 1, 3).AsBinaryString(), "bcd");
}

TEST(KeltoDataRefTest, ReadsPastTheViewStayInsideTheBlock) {
    const auto header = block("\0\0\0\x01\0\0\0\x02\0\0\0\x03"s);
    // Covers only the second of three 32-bit numbers, bytes 4 to 7.
    const KeltoDataRef view(header, 4, 4);
    EXPECT_EQ(view.UInt32Value(0), 2u);
    EXPECT_EQ(view.UInt32Value(4), 3u);  // past the view's length, inside the block
    EXPECT_EQ(view.Long(4), 3u);
    // View offset 4 + 5 is byte 9, and four bytes from there would end at 13 in a block of 12.
    EXPECT_THROW(view.UInt32Value(5), OutOfBoundsException);
    EXPECT_THROW(view.UInt32Value(SIZE_MAX), OutOfBoundsException);
    EXPECT_THROW(KeltoDataRef().UInt32Value(0), NilObjectException);
}

TEST(KeltoDataRefTest, ViewFollowsItsBlockAndCopyKeepsItsBytes) {
    const auto b = block("abcd");
    const KeltoDataRef view(b, 0, 4);
    const KeltoDataRef copy(view);
    b->SetByte(0, 'x');
    EXPECT_EQ(view.AsBinaryString(), "xbcd");
    EXPECT_EQ(copy.AsBinaryString(), "abcd");
    EXPECT_NE(copy.ptr(), b);
    b->Resize(2);  // the view now reaches past its block
    // The range was valid at construction, so it has to be checked again on reading: four bytes
    // are asked of a block that now holds two.
    EXPECT_THROW(view.AsBinaryString(), OutOfBoundsException);
    EXPECT_THROW(view.IsPrintable(), OutOfBoundsException);
}

TEST(KeltoDataRefTest, MoveHandsTheBlockOverAndLeavesAnEmptyView) {
    const auto b = block("abcd");
    KeltoDataRef source(b, 1, 3);
    const KeltoDataRef moved(std::move(source));
    // Starts with a block of its own, so that the assignment has something to replace.
    KeltoDataRef assigned(int32_t{7});
    assigned = KeltoDataRef(b, 0, 2);
    KeltoDataRef assignedFrom(b, 2, 2);
    KeltoDataRef target;
    target = std::move(assignedFrom);

    EXPECT_EQ(moved.ptr(), b) << "no copy";
    EXPECT_EQ(moved.AsBinaryString(), "bcd");
    EXPECT_EQ(assigned.AsBinaryString(), "ab");
    EXPECT_EQ(target.AsBinaryString(), "cd");
    // Offset and length must be cleared along with the pointer; the old values 1 and 3 without a
    // block would make every read of the emptied view fail.
    for (const KeltoDataRef* movedFrom : {&source, &assignedFrom}) {
        EXPECT_EQ(movedFrom->ptr(), nullptr);
        EXPECT_EQ(movedFrom->ofs(), 0u);
        EXPECT_EQ(movedFrom->len(), 0u);
        EXPECT_EQ(movedFrom->AsBinaryString(), "");
        EXPECT_EQ(movedFrom->AsHexString(), "");
        EXPECT_TRUE(movedFrom->IsPrintable());
    }
}

TEST(KeltoDataRefTest, HexStringLimit) {
    const KeltoDataRef value("\x00\x0A\xFF"s, nullptr);
    const struct {
        int64_t limit;
        const char* hex;
    } cases[] = {{0, "000AFF"}, {2, "000A..."}, {3, "000AFF"}, {10, "000AFF"}, {-1, "000AFF"}};
    // The limit counts bytes, not hex digits: 2 of the 3 bytes give "000A" and the dots. A limit
    // equal to the length adds no dots, and zero or a negative limit means no limit.
    for (const auto& c : cases) {
        EXPECT_EQ(value.AsHexString(c.limit), c.hex) << c.limit;
    }
}

TEST(KeltoDataRefTest, IntegerAndBooleanValues) {
    const KeltoDataRef minusTwo(int32_t{-2});
    EXPECT_EQ(minusTwo.AsBinaryString(), "\xFF\xFF\xFF\xFE");
    EXPECT_EQ(minusTwo.AsInt(), -2);
    EXPECT_EQ(minusTwo.UInt32Value(0), 0xFFFFFFFEu);
    EXPECT_EQ(minusTwo.Long(0), 0xFFFFFFFEu);
    EXPECT_EQ(minusTwo.AsIntString(), "-2");
    EXPECT_FALSE(minusTwo.ptr()->LittleEndian);

    EXPECT_EQ(KeltoDataRef(true).AsBinaryString(), "\0\0\0\x01"s);
    EXPECT_EQ(KeltoDataRef(true).AsInt(), 1);
    EXPECT_EQ(KeltoDataRef(false).AsBinaryString(), "\0\0\0\0"s);
    EXPECT_EQ(KeltoDataRef(false).AsInt(), 0);

    // The length must be exactly four. Longer values are not cut, and an empty one raises instead
    // of giving 0.
    for (const std::string& bytes : {"ab"s, "abcdefgh"s, ""s}) {
        expectKeltoMessage([&] { KeltoDataRef(bytes, nullptr).AsInt(); },
                           "Internal error: AsInt() with len<>4 (in class: KeltoDataRef)");
    }
}

TEST(KeltoDataRefTest, Printability) {
    // Tab and bytes from 0x7F up count as printable; CR, LF and NUL below do not.
    for (const std::string& printable : {"a\tb"s, "\x7F\x80\xFF"s, ""s}) {
        EXPECT_TRUE(KeltoDataRef(printable, nullptr).IsPrintable());
    }
    for (const std::string& control : {"a\rb"s, "a\nb"s, "a\0b"s}) {
        EXPECT_FALSE(KeltoDataRef(control, nullptr).IsPrintable());
    }
}

TEST(KeltoDataRefTest, TextValues) {
    const KeltoDataRef empty(""s, TextEncoding::UTF8());
    // An empty text allocates no block, even with an encoding given, and its copy has none either.
    EXPECT_EQ(empty.ptr(), nullptr);
    EXPECT_EQ(empty.len(), 0u);
    EXPECT_EQ(KeltoDataRef(empty).ptr(), nullptr);

    EXPECT_EQ(KeltoDataRef("Hello"s, nullptr).AsText(TextEncoding::MacRoman()), "Hello");
    // The UTF-8 text is stored in the encoding asked for and read back from it.
    const KeltoDataRef roman("caf\xC3\xA9", TextEncoding::MacRoman());
    // The two UTF-8 bytes of é become the single Mac Roman byte 8E, so five bytes are stored as
    // four.
    EXPECT_EQ(roman.AsBinaryString(), "caf\x8E");
    EXPECT_EQ(roman.AsText(TextEncoding::MacRoman()), "caf\xC3\xA9");
    // A text with a declared encoding is converted from it.
    const KeltoDataRef fromLatin1(Text{"caf\xE9", TextEncoding::ISOLatin1()}, TextEncoding::UTF8());
    EXPECT_EQ(fromLatin1.AsBinaryString(), "caf\xC3\xA9");
}

TEST(KeltoDataRefTest, TextWithoutEncodingGuessesOnlyJapanese) {
    // Mac Roman bytes are no Japanese text: they come back as they are.
    EXPECT_EQ(KeltoDataRef("caf\x8E"s, nullptr).AsText(nullptr), "caf\x8E");
    EXPECT_EQ(KeltoDataRef("plain"s, nullptr).AsText(nullptr), "plain");
    // A Shift-JIS text long enough to be recognised.
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0\xE3\x81"
                                 "\xA7\xE3\x81\x99\xE3\x80\x82\xE3\x81\x93\xE3\x82\x8C\xE3\x81\xAF\xE3\x83\x86\xE3"
                                 "\x82\xB9\xE3\x83\x88\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82";
    const KeltoDataRef sjis(japanese, TextEncoding::ShiftJIS());
    // Establishes that the guess recognises these bytes; otherwise the next expectation would fail
    // for a reason unrelated to the view.
    ASSERT_EQ(Strings::GuessJapaneseEncoding(sjis.AsBinaryString()), TextEncoding::ShiftJIS());
    EXPECT_EQ(sjis.AsText(nullptr), japanese);
}

}  // namespace
