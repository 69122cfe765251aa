/*
 * Builds a tuple of constant name, default text and localized text from either a translation
 * file's entry or record set columns. Both ways delegate to the first constructor, which takes the
 * language from the group.
 */
#include "translation/WendleTranslationTuple.h"

#include "platform/RecordSet.h"
#include "platform/RuntimeException.h"
#include "translation/WendleFileRecordGroup.h"
#include "translation/WendleTranslationGroup.h"

namespace {

// Raises when the record set yields nothing for the column, so an empty result is a text it really
// returned.
std::string fieldText(const RecordSet& rows, std::string_view column) {
    auto text = rows.FieldText(column);
    if (!text) {
        throw NilObjectException("WendleTranslationTuple: the record set has no column \"" + std::string(column) + "\"");
    }
    return std::move(*text);
}

}  // namespace

WendleTranslationTuple::WendleTranslationTuple(const WendleTranslationGroup& group, std::string constName,
                                               std::string defaultText, std::string localizedText)
    : mConstName(std::move(constName)),
      mDefaultText(std::move(defaultText)),
      mLocalizedText(std::move(localizedText)),
      mLanguage(group.Language()) {}

WendleTranslationTuple::WendleTranslationTuple(const WendleTranslationGroup& group, const WendleFileRecordGroup& entry)
    : WendleTranslationTuple(group, entry.Value("idnt").AsText(), entry.Value("oval").AsText(),
                             entry.Value("tval").AsText()) {
    // No "plat" counts as 0; a "plat" that is no number does not.
    if (entry.Value("plat").AsInteger() != 0) {
        // The delegated constructor has finished by now, so mConstName is already set and can name
        // the entry.
        throw RuntimeException("Has non-zero platform: " + mConstName);
    }
}

// Null translations give an empty localized text; a record set without "Text" raises instead.
WendleTranslationTuple::WendleTranslationTuple(const WendleTranslationGroup& group, const RecordSet& texts,
                                               const RecordSet* translations)
    : WendleTranslationTuple(group, fieldText(texts, "ConstName"), fieldText(texts, "DefaultText"),
                             translations != nullptr ? fieldText(*translations, "Text") : std::string()) {}

// Sets the dirty flag even when the new text equals the old one, as nothing is compared.
void WendleTranslationTuple::SetLocalizedText(std::string text) {
    mLocalizedText = std::move(text);
    mDirty = true;
}
