#pragma once
// A translation file (".rbl") in memory: its top-level records, its language code and the message
// of its last error. Saving and loading answer a Boolean and keep one last error message, replaced
// and never accumulated.
//
// The byte format: the magic "rblocale", then records back to back, each a 4-byte key, a signed
// 32-bit big-endian length of the body, and the body: nested records for the key "enty", else a
// typed value ("long", "strn" or "bind", a value length, the value bytes).
//
// A copy shares the records, and the entries still waiting to become records, with the group it
// was copied from; loading gives a group records of its own.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "translation/WendleFileRecordGroup.h"
#include "translation/WendleTranslationEntry.h"

class FolderItem;

class WendleTranslationGroup {
public:
    WendleTranslationGroup() : WendleTranslationGroup(std::string()) {}
    explicit WendleTranslationGroup(std::string language);
    virtual ~WendleTranslationGroup() = default;

    // Reads `file` into the group, replacing its records and language. False when the file cannot
    // be opened, is longer than KeltoReadLimits::translationFileBytes ("Error during file read
    // (name F): file too large (N bytes; the limit is 256 MiB)", nothing read), is no translation
    // file, holds a bad record, lacks version 0 or cannot be held in memory ("out of memory");
    // LastErrorMessage then says which, and RawRecords holds the top-level records read before the
    // failure (none when the failure came before the first record). Bad content never raises; a
    // null file raises NilObjectException and a failing disk the stream's IOException.
    bool LoadFromRBL(const std::shared_ptr<FolderItem>& file);
    // The same for the file's bytes in memory; `fileName` names the file in messages.
    bool LoadFromBytes(std::string_view bytes, std::string_view fileName);

    const std::string& LastErrorMessage() const noexcept { return mLastErrorMsg; }
    void ClearError() noexcept { mLastErrorMsg.clear(); }
    // The group's own top-level records (records added through it are saved); nullptr after a load
    // that failed before its first record. The first call after AppendEntries changes the group
    // (and the copies that share its records): the entries become their records here.
    const std::shared_ptr<WendleFileRecordGroup>& RawRecords() const;
    // Appends one "enty" record per entry ("plat", "idnt", "oval", "tval") after the group's
    // records. The records are made only when RawRecords is next asked for: a group that is only
    // saved writes the entries as they stand (so the caller does not change them afterwards), and
    // a record appended meanwhile through a list kept from before stands before them. Raises
    // NilObjectException for a group without record list.
    void AppendEntries(std::shared_ptr<const WendleTranslationEntries> entries);
    const std::string& Language() const noexcept { return mLanguage; }

    // Writes the records to `file` and gives it the Mac file type "RbLc". The new file replaces the
    // old one only once it is complete; on any failure the old file stays as it was. False with
    // "Error during file create (code: N)" when the file cannot be created, and with "Error during
    // file write (<the system's reason>)" when writing or putting it in place fails; with "Error
    // during file write (name F): file too large (...)" for records longer than LoadFromRBL reads
    // (KeltoReadLimits::translationFileBytes), before anything replaces the old file. Raises
    // WendleAssertionException for a key that is not 4 bytes ("illegal key length") or a record too
    // long for its length field, UnsupportedFormatException for a record without writable value,
    // NilObjectException for a null file or a group without record list. A successful save leaves
    // an earlier error message in place.
    bool SaveToRBL(const std::shared_ptr<FolderItem>& file);
    // The bytes SaveToRBL writes, with the same exceptions.
    std::string SaveToBytes();

private:
    struct ReadCursor;
    // The records, then one "enty" per waiting entry: shared by copies, so that the entries
    // become records once for all of them.
    struct Contents {
        std::shared_ptr<WendleFileRecordGroup> records;
        std::shared_ptr<const WendleTranslationEntries> waitingEntries;

        // Appends the records of the waiting entries; an entry whose records cannot be made leaves the
        // group as it was.
        void FileEntries();
    };

    void setError(std::string message);
    void setFileError(std::string_view operation, int errorCode);
    void setDataError(std::string_view message, std::string_view fileName);
    // Nothing when `condition` holds; otherwise fails as below. (Not named assert: <cassert> owns it.)
    // Inline: the writer and the reader ask it several times per record.
    void assertCondition(bool condition, std::string_view message, uint64_t position = 0,
                         std::optional<std::string_view> fileName = std::nullopt) {
        if (!condition) fail(message, position, fileName);
    }
    // Sets the message, in the read form "Error during file read (name F, position: Q): M" when a
    // file name is given, and raises WendleAssertionException.
    [[noreturn]] void fail(std::string_view message, uint64_t position = 0,
                           std::optional<std::string_view> fileName = std::nullopt);

    bool readGroup(ReadCursor& cursor, uint64_t size, std::shared_ptr<WendleFileRecordGroup>& group);
    bool readRecord(ReadCursor& cursor, std::shared_ptr<WendleFileRecord>& record);
    bool writeGroup(std::string& out, const WendleFileRecordGroup& group);
    bool writeRecord(std::string& out, const WendleFileRecord& record);
    void writeEntries(std::string& out, std::span<const WendleTranslationEntry> entries);
    // A record's key (or a value's type code) and the length field around what `writeBody` appends.
    template <class WriteBody>
    void writeKeyed(std::string& out, std::string_view key, const WriteBody& writeBody);
    void writeInteger(std::string& out, int32_t value);
    void writeText(std::string& out, const Text& text);
    void writeText(std::string& out, std::string_view utf8);

    std::string mLastErrorMsg;
    std::shared_ptr<Contents> mContents;
    std::string mLanguage;
};
