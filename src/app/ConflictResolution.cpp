/*
 * Asks the user to settle disagreements between the tuples of a Wendle file and those of the
 * database, then applies the answer to the tuple list. ResolveWarnings asks about default texts
 * first and translations second, each in one window that lists all conflicts of that kind, and
 * returns false at the first Cancel. Choosing the file's side leaves the list as it is; choosing
 * the database's side takes the conflicting file tuples out of it.
 */
#include "app/ConflictResolution.h"

#include <QStringList>
#include <algorithm>

#include "app/WendleWarningsWindow.h"
#include "platform/Text.h"

namespace {

std::string lines(std::initializer_list<const char*> parts) {
    std::string text;
    for (const char* part : parts) {
        if (!text.empty()) text += Strings::EndOfLine();
        text += part;
    }
    return text;
}

QString qText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

bool ConflictResolution::ResolveWarnings(WendleTupleList& tuples, const WendleConflictDictionary& defaultTextConflicts,
                                         const WendleConflictDictionary& translationConflicts) {
    if (defaultTextConflicts.Count() > 0 &&
        !showWarning(lines({"The following items have mismatched Default Texts.", "This should never happen.",
                            "Choose which side shall be used for all items, or Cancel"}),
                     true, defaultTextConflicts, tuples)) {
        return false;
    }
    // This question works on the list that the first one may already have shortened. With no
    // conflicts of either kind no window opens and the result is true.
    if (translationConflicts.Count() > 0) {
        return showWarning(lines({"The following items have conflicting translations.",
                                  "Choose which side shall be used for all items, or Cancel"}),
                           false, translationConflicts, tuples);
    }
    return true;
}

bool ConflictResolution::showWarning(const std::string& introText, bool defaultTexts,
                                     const WendleConflictDictionary& conflicts, WendleTupleList& tuples) {
    WendleWarningsWindow window(mParent);
    window.SetIntroText(qText(introText));
    // Columns count from 0. In a default text conflict the two sides fill columns 1 and 2; in a
    // translation conflict the file's default text takes column 1 and moves the sides to 2 and 3.
    int firstSide = 1;
    if (defaultTexts) {
        window.SetColumns({"ConstName", "Wendle-File", "Database"});
    } else {
        window.SetColumns({"ConstName", "Default", "Wendle-File", "Database"});
        firstSide = 2;
    }
    window.SetCheckBoxColumn(firstSide);
    window.SetCheckBoxColumn(firstSide + 1);

    const auto sideText = [defaultTexts](const WendleTranslationTuple& tuple) {
        return qText(defaultTexts ? tuple.DefaultText() : tuple.LocalizedText());
    };
    for (const auto& [fileTuple, databaseTuple] : conflicts.Conflicts()) {
        const int row = window.AddRow(qText(fileTuple->ConstName()));
        window.SetCell(row, firstSide, sideText(*fileTuple));
        window.SetCell(row, firstSide + 1, sideText(*databaseTuple));
        if (!defaultTexts) {
            window.SetCell(row, 1, qText(fileTuple->DefaultText()));
        }
    }

    window.exec();
    if (window.Cancelled()) {
        mCancelled = true;
        return false;
    }
    if (!window.ChosenLeft()) {
        // The database's side: the listed tuples leave the list. One already removed (a tuple
        // listed in both kinds of conflict) is skipped.
        for (const auto& conflict : conflicts.Conflicts()) {
            // The loop runs over the conflicts, not over tuples, so erasing here does not disturb
            // it.
            const auto found = std::find(tuples.begin(), tuples.end(), conflict.fileTuple);
            if (found != tuples.end()) tuples.erase(found);
        }
    }
    return true;
}
