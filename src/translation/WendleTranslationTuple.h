#pragma once
// One translated item of one language, whatever its source: an entry of a translation file or the
// rows of a translations database. Merging compares tuples of the two sources; a tuple is one
// shared object (std::make_shared) and lists and conflict dictionaries find it by identity, so it
// cannot be copied. Identifier, default text and language never change; the localized text may,
// and setting it marks the tuple dirty for good.

#include <memory>
#include <string>
#include <vector>

class RecordSet;
class WendleFileRecordGroup;
class WendleTranslationGroup;

class WendleTranslationTuple {
public:
    // The tuple of one entry of `group`: `entry` is the record group of one of its "enty" records,
    // whose "idnt", "oval" and "tval" give the texts (a missing one the empty text). Raises
    // RuntimeException "Has non-zero platform: " + identifier when "plat" is present and not 0
    // (a "plat" that is no number included): a tuple only stands for an entry of every platform.
    WendleTranslationTuple(const WendleTranslationGroup& group, const WendleFileRecordGroup& entry);
    // The tuple of the current rows of two record sets: identifier and default text from the
    // columns "ConstName" and "DefaultText" of `texts`, the localized text from the column "Text"
    // of `translations`, or empty without it. Neither record set is moved. NilObjectException when
    // a record set lacks the column read from it.
    WendleTranslationTuple(const WendleTranslationGroup& group, const RecordSet& texts, const RecordSet* translations);

    WendleTranslationTuple(const WendleTranslationTuple&) = delete;
    WendleTranslationTuple& operator=(const WendleTranslationTuple&) = delete;
    virtual ~WendleTranslationTuple() = default;

    const std::string& ConstName() const noexcept { return mConstName; }
    const std::string& DefaultText() const noexcept { return mDefaultText; }
    const std::string& LocalizedText() const noexcept { return mLocalizedText; }
    // Stores the text and marks the tuple dirty, also when the text is the one it held.
    void SetLocalizedText(std::string text);
    bool IsDirty() const noexcept { return mDirty; }
    // The language code of the group the tuple was made for.
    const std::string& Language() const noexcept { return mLanguage; }

private:
    WendleTranslationTuple(const WendleTranslationGroup& group, std::string constName, std::string defaultText,
                           std::string localizedText);

    std::string mConstName;
    std::string mDefaultText;
    std::string mLocalizedText;
    bool mDirty = false;
    std::string mLanguage;
};

// A caller's list of tuples, searched by identity.
using WendleTupleList = std::vector<std::shared_ptr<WendleTranslationTuple>>;
