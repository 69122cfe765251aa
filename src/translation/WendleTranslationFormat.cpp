// The byte layout of translation files: encoding a record tree and decoding it from the file's
// bytes. Reading treats the bytes as hostile: every length is checked against what the file still
// holds before anything is read or allocated, offsets are 64-bit, and nesting is bounded.

#include <array>
#include <limits>
#include <new>
#include <span>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/RuntimeException.h"
#include "platform/TextEncoding.h"
#include "translation/WendleAssertionException.h"
#include "translation/WendleTranslationGroup.h"

namespace {

constexpr std::string_view kMagic = "rblocale";
constexpr std::string_view kNestedKey = "enty";
constexpr std::string_view kTypeLong = "long";
constexpr std::string_view kTypeText = "strn";
constexpr std::string_view kTypeBytes = "bind";
constexpr size_t kCodeSize = 4;  // keys and type codes
// Deeper nesting than any file of ours has; it keeps recursion (reading and destruction) bounded.
constexpr int kMaxNesting = 32;

// Magic, keys and type codes are ASCII: compared ignoring the case of ASCII letters only.
bool equalsASCIIIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// One field of an entry's nested records: its key and the entry's member that holds its value.
template <class Value>
struct EntryField {
    std::string_view key;
    Value WendleTranslationEntry::*member;
};

// The fields of an entry's nested records, in their order: the one list from which an entry's
// records are made, written and measured.
constexpr std::tuple kEntryFields{
    EntryField<int32_t>{"plat", &WendleTranslationEntry::platform},
    EntryField<std::string>{"idnt", &WendleTranslationEntry::identifier},
    EntryField<std::string>{"oval", &WendleTranslationEntry::defaultText},
    EntryField<std::string>{"tval", &WendleTranslationEntry::translatedText},
};
constexpr size_t kEntryFieldCount = std::tuple_size_v<decltype(kEntryFields)>;
// A field whose value is a text ("strn"); the others are integers ("long").
template <class Value>
constexpr bool kIsTextField = std::is_same_v<std::remove_cvref_t<Value>, std::string>;

// visit(key, value) for each field of the entry, in order.
template <class Visit>
void forEachField(const WendleTranslationEntry& entry, const Visit& visit) {
    std::apply([&](const auto&... field) { (visit(field.key, entry.*field.member), ...); }, kEntryFields);
}

// The field records of one entry, made in one allocation. Each record is handed out as a handle
// that shares the block's ownership, so a record kept by a caller stays alive as before.
struct EntryFields {
    explicit EntryFields(const WendleTranslationEntry& entry)
        : records(std::apply(
              [&](const auto&... field) {
                  return std::array<WendleFileRecord, kEntryFieldCount>{
                      WendleFileRecord(std::string(field.key), entry.*field.member)...};
              },
              kEntryFields)) {}

    std::array<WendleFileRecord, kEntryFieldCount> records;
};

void appendInt32(std::string& out, int32_t value) { BigEndian::AppendUInt32(out, static_cast<uint32_t>(value)); }

void patchInt32(std::string& out, size_t offset, int32_t value) {
    BigEndian::WriteUInt32(out, offset, static_cast<uint32_t>(value));
}

}  // namespace

// The file's bytes and the reader's place in them.
struct WendleTranslationGroup::ReadCursor {
    std::string_view bytes;
    std::string_view fileName;
    uint64_t position = 0;
    int depth = 0;  // "enty" records entered

    uint64_t Remaining() const { return position < bytes.size() ? bytes.size() - position : 0; }
    // The next `count` bytes; the caller has checked that they are there.
    std::string_view Take(uint64_t count) {
        std::string_view taken = bytes.substr(static_cast<size_t>(position), static_cast<size_t>(count));
        position += count;
        return taken;
    }
    int32_t TakeInt32() { return static_cast<int32_t>(BigEndian::ReadUInt32(Take(4), 0)); }
};

// ---------------------------------------------------------------------------------------------
// Entries

void WendleTranslationGroup::AppendEntries(std::shared_ptr<const WendleTranslationEntries> entries) {
    if (!mContents->records) throw NilObjectException("WendleTranslationGroup.AppendEntries: the group has no record list");
    if (!entries || entries->empty()) return;
    mContents->FileEntries();  // entries appended before come first
    mContents->waitingEntries = std::move(entries);
}

const std::shared_ptr<WendleFileRecordGroup>& WendleTranslationGroup::RawRecords() const {
    mContents->FileEntries();
    return mContents->records;
}

void WendleTranslationGroup::Contents::FileEntries() {
    if (!waitingEntries) return;
    // Every record is made before the first is added: an entry that cannot be made leaves the group as it was.
    std::vector<std::shared_ptr<WendleFileRecord>> made;
    made.reserve(waitingEntries->size());
    for (const WendleTranslationEntry& entry : *waitingEntries) {
        const auto block = std::make_shared<EntryFields>(entry);
        auto fields = std::make_shared<WendleFileRecordGroup>();
        fields->Reserve(std::size(block->records));
        for (WendleFileRecord& field : block->records) fields->Add({block, &field});
        made.push_back(std::make_shared<WendleFileRecord>(std::string(kNestedKey), std::move(fields)));
    }
    records->Reserve(records->AllItems().size() + made.size());
    for (auto& record : made) records->Add(std::move(record));
    waitingEntries.reset();
}

// ---------------------------------------------------------------------------------------------
// Writing

std::string WendleTranslationGroup::SaveToBytes() {
    const Contents& contents = *mContents;
    if (!contents.records) throw NilObjectException("WendleTranslationGroup.SaveToRBL: the group has no record list");
    std::string out(kMagic);
    writeGroup(out, *contents.records);
    if (const auto& entries = contents.waitingEntries) {
        // Room for the entries, so the bytes are not moved as they grow: each takes what an entry
        // with empty texts takes, and its texts (exactly, while they are well-formed UTF-8).
        const WendleTranslationEntry withoutTexts;
        std::string fixedPart;
        writeEntries(fixedPart, {&withoutTexts, 1});
        size_t bytes = out.size();
        for (const WendleTranslationEntry& entry : *entries) {
            bytes += fixedPart.size();
            forEachField(entry, [&](std::string_view, const auto& value) {
                if constexpr (kIsTextField<decltype(value)>) bytes += value.size();
            });
        }
        out.reserve(bytes);
        writeEntries(out, *entries);
    }
    return out;
}

bool WendleTranslationGroup::writeGroup(std::string& out, const WendleFileRecordGroup& group) {
    for (const auto& record : group.AllItems()) {
        // A caller may append to the group's own list; an empty slot is a record without value.
        if (!record) throw NilObjectException("WendleTranslationGroup.writeGroup: no record");
        writeRecord(out, *record);
    }
    return true;
}

// Inlined into every caller: the writer calls it several times per entry.
template <class WriteBody>
[[gnu::always_inline]] inline void WendleTranslationGroup::writeKeyed(std::string& out, std::string_view key, const WriteBody& writeBody) {
    assertCondition(key.size() == kCodeSize, "illegal key length");
    out += key;
    // The length field, patched once what it counts is written. Lengths are signed 32-bit: a
    // longer body cannot be described, so it is refused, not truncated.
    const size_t field = out.size();
    appendInt32(out, 0);
    writeBody();
    const size_t length = out.size() - field - 4;
    assertCondition(length <= static_cast<size_t>(std::numeric_limits<int32_t>::max()), "record too long");
    patchInt32(out, field, static_cast<int32_t>(length));
}

void WendleTranslationGroup::writeInteger(std::string& out, int32_t value) {
    out += kTypeLong;
    appendInt32(out, 4);
    appendInt32(out, value);
}

void WendleTranslationGroup::writeText(std::string& out, const Text& text) {
    writeKeyed(out, kTypeText, [&] { text.AppendUTF8(out); });
}

void WendleTranslationGroup::writeText(std::string& out, std::string_view utf8) {
    writeKeyed(out, kTypeText, [&] { TextEncoding::UTF8()->AppendUTF8(out, utf8); });
}

bool WendleTranslationGroup::writeRecord(std::string& out, const WendleFileRecord& record) {
    writeKeyed(out, record.Key, [&] {
        const WendleRecordValue& value = record.Value;
        if (const auto* group = value.IfGroup()) {
            writeGroup(out, **group);
        } else if (const int32_t* number = value.IfInteger()) {
            writeInteger(out, *number);
        } else if (const Text* text = value.IfText()) {
            writeText(out, *text);
        } else if (const auto* block = value.IfByteBlock()) {
            writeKeyed(out, kTypeBytes, [&] { out += (*block)->Bytes(); });
        } else {
            throw UnsupportedFormatException("WendleTranslationGroup.writeRecord: the record '" + record.Key +
                                             "' has no value that can be written");
        }
    });
    return true;
}

// The bytes of the records FileEntries makes, without making them.
void WendleTranslationGroup::writeEntries(std::string& out, std::span<const WendleTranslationEntry> entries) {
    for (const WendleTranslationEntry& entry : entries) {
        writeKeyed(out, kNestedKey, [&] {
            forEachField(entry, [&](std::string_view key, const auto& value) {
                if constexpr (kIsTextField<decltype(value)>) {
                    writeKeyed(out, key, [&] { writeText(out, std::string_view(value)); });
                } else {
                    writeKeyed(out, key, [&] { writeInteger(out, value); });
                }
            });
        });
    }
}

// ---------------------------------------------------------------------------------------------
// Reading

bool WendleTranslationGroup::LoadFromBytes(std::string_view bytes, std::string_view fileName) {
    ClearError();
    mContents = std::make_shared<Contents>();
    mLanguage.clear();

    if (bytes.size() < kMagic.size() || !equalsASCIIIgnoringCase(bytes.substr(0, kMagic.size()), kMagic)) {
        setDataError("not an rbl file", fileName);
        return false;
    }
    ReadCursor cursor{bytes, fileName, kMagic.size()};
    try {
        if (!readGroup(cursor, cursor.Remaining(), mContents->records)) return false;
    } catch (const std::bad_alloc&) {
        setDataError("out of memory", fileName);
        return false;
    }

    const WendleRecordValue version = mContents->records->Value("vers");
    if (version.IsEmpty() || version.AsInteger() != 0) {
        setDataError("missing or unsupported version", fileName);
        return false;
    }
    mLanguage = mContents->records->Value("lang").AsText();
    return true;
}

bool WendleTranslationGroup::readGroup(ReadCursor& cursor, uint64_t size,
                                       std::shared_ptr<WendleFileRecordGroup>& group) {
    group = std::make_shared<WendleFileRecordGroup>();
    const uint64_t end = cursor.position + size;
    while (cursor.position < end) {
        std::shared_ptr<WendleFileRecord> record;
        if (!readRecord(cursor, record)) return false;
        group->Add(std::move(record));
    }
    return true;
}

bool WendleTranslationGroup::readRecord(ReadCursor& cursor, std::shared_ptr<WendleFileRecord>& record) {
    const uint64_t start = cursor.position;
    try {
        auto failRecord = [&](std::string_view message) { fail(message, start, cursor.fileName); };
        // The file ending inside the record is a body that does not end where its length says.
        auto require = [&](uint64_t count) {
            if (cursor.Remaining() < count) failRecord("inconsistent data length");
        };

        require(8);
        const std::string key(cursor.Take(kCodeSize));
        const int32_t length = cursor.TakeInt32();
        const uint64_t bodyStart = cursor.position;
        const int64_t bodyEnd = static_cast<int64_t>(bodyStart) + length;
        record = std::make_shared<WendleFileRecord>(key);
        if (length >= 0) require(static_cast<uint64_t>(length));

        if (equalsASCIIIgnoringCase(key, kNestedKey)) {
            if (cursor.depth >= kMaxNesting) failRecord("records nested too deeply");
            std::shared_ptr<WendleFileRecordGroup> group;
            ++cursor.depth;
            // A negative length holds no nested records; the body check below refuses it at this
            // record, instead of the group running on over the rest of the file.
            const bool read = readGroup(cursor, length > 0 ? static_cast<uint64_t>(length) : 0, group);
            --cursor.depth;
            if (!read) return false;
            record->Value = std::move(group);
        } else {
            require(8);
            const std::string type(cursor.Take(kCodeSize));
            const int32_t valueLength = cursor.TakeInt32();
            if (equalsASCIIIgnoringCase(type, kTypeLong)) {
                if (valueLength != 4) failRecord("unknown 'long' type");
                require(4);
                record->Value = cursor.TakeInt32();
            } else if (equalsASCIIIgnoringCase(type, kTypeText)) {
                const int64_t surplus = static_cast<int64_t>(length) - 8 - valueLength;
                if (valueLength < 0 || surplus < 0) failRecord("invalid data length");
                // Within the file: a non-negative length was checked against it above.
                record->Value = Text{std::string(cursor.Take(static_cast<uint64_t>(valueLength))), TextEncoding::UTF8()};
                cursor.Take(static_cast<uint64_t>(surplus));
            } else if (equalsASCIIIgnoringCase(type, kTypeBytes)) {
                if (valueLength < 0) failRecord("invalid data length");
                if (static_cast<int64_t>(valueLength) + 8 != length) failRecord("inconsistent data length");
                record->Value = MemoryBlock::FromBytes(cursor.Take(static_cast<uint64_t>(valueLength)));
            } else {
                failRecord("unknown type: " + type);
            }
        }

        if (static_cast<int64_t>(cursor.position) != bodyEnd) failRecord("inconsistent data length");
        return true;
    } catch (const WendleAssertionException&) {
        return false;
    }
}
