#pragma once
// Puts the conflicts of a translation merge to the user. The caller has matched the tuples of a
// translation file with those of a translations database and filed the pairs that disagree: the
// default-text conflicts and the translation conflicts. Each kind that has conflicts is shown in a
// conflict list (WendleWarningsWindow), where the user takes one side for all of them: the
// database's side removes the listed translation-file tuples from the caller's list, the
// translation file's side keeps them.
//
// The main window delegates its ResolveWarnings here; the flag it hands over is its mCancelled.

#include <string>

#include "translation/WendleConflictDictionary.h"
#include "translation/WendleTranslationTuple.h"

class QWidget;

class ConflictResolution {
public:
    // `cancelled` becomes true when the user cancels a list (nothing here clears it); the lists
    // are shown over `parent`.
    explicit ConflictResolution(bool& cancelled, QWidget* parent = nullptr) : mCancelled(cancelled), mParent(parent) {}

    // The default-text conflicts first, then the translation conflicts, each in a list of its own
    // when there are any. True when every list shown was confirmed with OK (or none was needed);
    // false when the user cancelled one: the lists after it are not shown and the tuples stay as
    // the earlier lists left them.
    bool ResolveWarnings(WendleTupleList& tuples, const WendleConflictDictionary& defaultTextConflicts,
                         const WendleConflictDictionary& translationConflicts);

private:
    // Shows one conflict list and applies its choice; false when the user cancelled.
    bool showWarning(const std::string& introText, bool defaultTexts, const WendleConflictDictionary& conflicts,
                     WendleTupleList& tuples);

    bool& mCancelled;
    QWidget* mParent;
};
