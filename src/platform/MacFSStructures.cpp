/*
 * Moves fixed-layout Mac structures between C++ fields and raw bytes, and converts the names in
 * them to and from UTF-8. One walk over the integer fields, forEachInteger, serves for measuring,
 * swapping, reading and writing, so the order in which a structure's Fields visits its members is
 * its layout. Reading and writing check the whole range first, then advance an offset by each
 * field's size, leaving no padding. The string forms go through a temporary block whose
 * LittleEndian sets the byte order.
 */
#include "platform/MacFSStructures.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <type_traits>

#include "platform/MemoryBlock.h"
#include "platform/RuntimeException.h"
#include "platform/TextEncoding.h"

namespace MacFS {
namespace {

template <class T>
struct IsArray : std::false_type {};
template <class T, size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};

// Applies `onInteger` to every integer field of a structure, in order, through nested structures
// and arrays.
template <class OnInteger>
struct EachInteger {
    OnInteger& onInteger;

    // Plain drops const because Write walks const structures, and IsArray would not recognise a
    // const array. What is neither integer nor array must have a static Fields that calls the
    // visitor back for its members; an array of four bytes gives four calls.
    template <class Field>
    constexpr void operator()(Field& field) {
        using Plain = std::remove_const_t<Field>;
        if constexpr (std::is_integral_v<Plain>) {
            onInteger(field);
        } else if constexpr (IsArray<Plain>::value) {
            for (auto& element : field) (*this)(element);
        } else {
            Plain::Fields(field, *this);
        }
    }
};

template <class Structure, class OnInteger>
constexpr void forEachInteger(Structure& structure, OnInteger&& onInteger) {
    EachInteger<std::remove_reference_t<OnInteger>> visit{onInteger};
    visit(structure);
}

// Adds up the fields rather than taking sizeof, which would include padding: a two-byte field
// followed by a four-byte one counts 6, where sizeof usually gives 8.
template <class Structure>
constexpr size_t byteSize() {
    Structure structure{};
    size_t size = 0;
    forEachInteger(structure, [&size](const auto& field) { size += sizeof(field); });
    return size;
}

// Read and Write check for Size bytes and then rely on the walk to cover exactly that many. A
// field forgotten or given the wrong width stops the build here; two fields of equal width in the
// wrong order do not.
static_assert(byteSize<UTCDateTime>() == UTCDateTime::kSize);
static_assert(byteSize<BSDInfo>() == BSDInfo::kSize);
static_assert(byteSize<FInfo>() == FInfo::kSize);
static_assert(byteSize<FXInfo>() == FXInfo::kSize);
static_assert(byteSize<FSCatalogInfo>() == FSCatalogInfo::kSize);
static_assert(byteSize<LSItemInfoRecord>() == LSItemInfoRecord::kSize);
static_assert(byteSize<HFSUniStr255>() == HFSUniStr255::kSize);
static_assert(byteSize<FSSpec>() == FSSpec::kSize);
static_assert(byteSize<FSSearchParams>() == FSSearchParams::kSize);
static_assert(byteSize<FSCatalogBulkParam>() == FSCatalogBulkParam::kSize);

template <class Integer>
Integer swapped(Integer value) {
    using Unsigned = std::make_unsigned_t<Integer>;
    // Works on the unsigned type so that shifting right brings in zeros. For 0x1234 the first
    // round gives 0x34 and the second 0x3412.
    auto bits = static_cast<Unsigned>(value);
    Unsigned result = 0;
    for (size_t i = 0; i < sizeof(Integer); ++i) {
        result = static_cast<Unsigned>(result << 8 | (bits & 0xFFu));
        bits = static_cast<Unsigned>(bits >> 8);
    }
    return static_cast<Integer>(result);
}

template <class Integer>
void writeInteger(MemoryBlock& block, size_t offset, Integer value) {
    using Unsigned = std::make_unsigned_t<Integer>;
    const auto bits = static_cast<Unsigned>(value);
    if constexpr (sizeof(Integer) == 1) block.SetByte(offset, bits);
    if constexpr (sizeof(Integer) == 2) block.SetUInt16Value(offset, bits);
    if constexpr (sizeof(Integer) == 4) block.SetUInt32Value(offset, bits);
    if constexpr (sizeof(Integer) == 8) block.SetUInt64Value(offset, bits);
}

template <class Integer>
Integer readInteger(const MemoryBlock& block, size_t offset) {
    if constexpr (sizeof(Integer) == 1) return static_cast<Integer>(block.Byte(offset));
    if constexpr (sizeof(Integer) == 2) return static_cast<Integer>(block.UInt16Value(offset));
    if constexpr (sizeof(Integer) == 4) return static_cast<Integer>(block.UInt32Value(offset));
    if constexpr (sizeof(Integer) == 8) return static_cast<Integer>(block.UInt64Value(offset));
}

}  // namespace

// Swaps each integer by itself, so fields keep their places, single bytes stay as they are and a
// second call undoes the first.
template <class Derived, size_t Size>
void MacStructure<Derived, Size>::EndianSwap() {
    forEachInteger(static_cast<Derived&>(*this), [](auto& field) { field = swapped(field); });
}

template <class Derived, size_t Size>
Derived MacStructure<Derived, Size>::Read(const MemoryBlock& block, size_t offset) {
    if (!MemoryBlock::RangeInside(block.Size(), offset, Size))
        throw OutOfBoundsException("a " + std::to_string(Size) + "-byte structure at offset " + std::to_string(offset) +
                                   " lies outside a block of " + std::to_string(block.Size()) + " bytes");
    Derived structure;
    forEachInteger(structure, [&block, &offset](auto& field) {
        field = readInteger<std::remove_reference_t<decltype(field)>>(block, offset);
        offset += sizeof(field);
    });
    return structure;
}

template <class Derived, size_t Size>
void MacStructure<Derived, Size>::Write(MemoryBlock& block, size_t offset) const {
    // Checked before the first field is written, so a range that does not fit leaves the block
    // unchanged.
    if (!MemoryBlock::RangeInside(block.Size(), offset, Size))
        throw OutOfBoundsException("a " + std::to_string(Size) + "-byte structure at offset " + std::to_string(offset) +
                                   " lies outside a block of " + std::to_string(block.Size()) + " bytes");
    forEachInteger(static_cast<const Derived&>(*this), [&block, &offset](const auto& field) {
        writeInteger(block, offset, field);
        offset += sizeof(field);
    });
}

template <class Derived, size_t Size>
std::string MacStructure<Derived, Size>::StringValue(bool littleEndian) const {
    MemoryBlock bytes(Size);
    bytes.LittleEndian = littleEndian;
    Write(bytes, 0);
    return std::string(bytes.Bytes());
}

template <class Derived, size_t Size>
void MacStructure<Derived, Size>::SetStringValue(bool littleEndian, std::string_view bytes) {
    // Bytes beyond Size are dropped. Too few make Read raise, and as the assignment comes after
    // it, the structure keeps its old values.
    MemoryBlock block(bytes.substr(0, std::min(bytes.size(), Size)));
    block.LittleEndian = littleEndian;
    static_cast<Derived&>(*this) = Read(block, 0);
}

// The member templates are defined in this source file, so other sources can link only to the
// structures instantiated here; a new structure needs its own line.
template struct MacStructure<UTCDateTime, UTCDateTime::kSize>;
template struct MacStructure<BSDInfo, BSDInfo::kSize>;
template struct MacStructure<FInfo, FInfo::kSize>;
template struct MacStructure<FXInfo, FXInfo::kSize>;
template struct MacStructure<FSCatalogInfo, FSCatalogInfo::kSize>;
template struct MacStructure<LSItemInfoRecord, LSItemInfoRecord::kSize>;
template struct MacStructure<HFSUniStr255, HFSUniStr255::kSize>;
template struct MacStructure<FSSpec, FSSpec::kSize>;
template struct MacStructure<FSSearchParams, FSSearchParams::kSize>;
template struct MacStructure<FSCatalogBulkParam, FSCatalogBulkParam::kSize>;

std::u16string UTF16Units(std::string_view utf8) {
    std::u16string units(utf8.size(), u'\0');  // never more units than bytes
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()), &length,
                         utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    // A full buffer without room for a closing NUL is only a warning to ICU and passes U_SUCCESS;
    // a real failure gives an empty text.
    units.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
    return units;
}

std::string UTF8FromUnits(std::u16string_view units) {
    std::string text(units.size() * 3, '\0');  // at most three bytes per unit
    int32_t size = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(text.data(), static_cast<int32_t>(text.size()), &size,
                       reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()), 0xFFFD,
                       nullptr, &status);
    text.resize(U_SUCCESS(status) ? static_cast<size_t>(size) : 0);
    return text;
}

HFSUniStr255 HFSUniStr255::FromUTF8(std::string_view text) {
    const std::u16string units = UTF16Units(text);
    size_t kept = units.size();
    // A cut between the halves of a surrogate pair would leave a lone lead unit at the end, so the
    // name then becomes one unit shorter.
    if (kept > kMaxUnits) kept = U16_IS_LEAD(units[kMaxUnits - 1]) ? kMaxUnits - 1 : kMaxUnits;
    HFSUniStr255 name;
    name.length = static_cast<uint16_t>(kept);
    std::copy_n(units.begin(), kept, name.unicode.begin());
    return name;
}

std::string HFSUniStr255::ToUTF8() const {
    // length may have been read from a block and exceed the array; without the limit the copy
    // would run past its end.
    const size_t units = std::min<size_t>(length, kMaxUnits);
    return UTF8FromUnits(std::u16string(unicode.begin(), unicode.begin() + static_cast<std::ptrdiff_t>(units)));
}

std::string FSSpec::Name() const {
    // The first byte holds the length and the text follows it: 3, "a", "b", "c" gives "abc". A
    // larger length than the field can hold is cut down.
    const size_t length = std::min<size_t>(name[0], kMaxNameBytes);
    return TextEncoding::MacRoman()->ToUTF8(std::string(name.begin() + 1, name.begin() + 1 + length));
}

void FSSpec::SetName(std::string_view utf8) {
    std::string bytes = TextEncoding::MacRoman()->FromUTF8(utf8);
    // MacRoman uses one byte per character, so cutting at any byte splits none.
    bytes.resize(std::min(bytes.size(), kMaxNameBytes));
    // Without this, the tail of a longer earlier name would stay behind the new one.
    name.fill(0);
    name[0] = static_cast<uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), name.begin() + 1);
}

}  // namespace MacFS
