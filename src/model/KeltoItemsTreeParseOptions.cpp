/*
 * Turns a preset number into ten flags by testing it against nested groups of presets.
 */
#include "model/KeltoItemsTreeParseOptions.h"

#include "core/KeltoHelperExceptions.h"

KeltoItemsTreeParseOptions::KeltoItemsTreeParseOptions(int32_t preset) {
    KeltoHelper::Assert(preset >= -1 && preset <= 3, "invalid option", "KeltoItemsTreeParseOptions");
    const bool all = preset == -1;
    const bool ordering = preset == 1 || preset == 2;  // the presets that also order and reduce
    // Contains ordering, so presets 1 and 2 pass both tests; preset 3 passes only this one and
    // gets four flags, and preset 0 passes none.
    const bool tidying = ordering || preset == 3;
    orderedGroups = all || ordering;
    removeDuplicateSupers = all || tidying;
    orderedBlocks = all;
    reduceExternalPaths = all || ordering;
    removeOldEditingInfos = all || preset == 2;
    removeDefaultViewBehaviors = all || tidying;
    removeAllEditingInfos = all || preset == 2;
    removeDuplicateNames = all || tidying;
    removeTrailingEmptyLines = all || tidying;
    modernizeConstructorNames = all;
}
