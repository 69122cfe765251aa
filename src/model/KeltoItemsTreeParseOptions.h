#pragma once
// How the replay of an items tree normalises the project it sends: the order of blocks and group
// members, and which items it leaves out or changes. Only the items tree accepts options; every
// reader refuses them. All options are off in a default object; callers may set any combination.

#include <cstdint>

class KeltoItemsTreeParseOptions {
public:
    // Preset 0: nothing set.
    // Preset 1: orderedGroups, removeDuplicateSupers, reduceExternalPaths,
    //           removeDefaultViewBehaviors, removeDuplicateNames, removeTrailingEmptyLines.
    // Preset 2: preset 1 and removeOldEditingInfos, removeAllEditingInfos.
    // Preset 3: removeDuplicateSupers, removeDefaultViewBehaviors, removeDuplicateNames,
    //           removeTrailingEmptyLines.
    // Preset -1: all ten.
    // Any other preset raises KeltoException "invalid option (in class: KeltoItemsTreeParseOptions)".
    explicit KeltoItemsTreeParseOptions(int32_t preset);
    KeltoItemsTreeParseOptions() : KeltoItemsTreeParseOptions(0) {}

    bool orderedGroups = false;               // members of sortable groups in order-value order
    bool removeDuplicateSupers = false;       // in 'Ctrl' groups, drop earlier "Super" groups equal to the last
    bool orderedBlocks = false;               // the root's blocks in order-value order
    bool reduceExternalPaths = false;         // one relative 'ppth' for the stored paths of external references
    bool removeOldEditingInfos = false;       // drop editor-state items, except inside 'pUIs'
    bool removeDefaultViewBehaviors = false;  // kept for the presets; the replay does not read it
    bool removeAllEditingInfos = false;       // as removeOldEditingInfos, and drop every 'pUIs' block
    bool removeDuplicateNames = false;        // kept for the presets; the replay does not read it
    bool removeTrailingEmptyLines = false;    // drop blank trailing source lines of 'sorc', 'CPrs', 'CPrg'
    bool modernizeConstructorNames = false;   // class-named methods become "Constructor"/"Destructor"

    // Whether an option changes what the replay sends of a group: its members' order, its blank
    // trailing lines, its earlier "Super" groups or its method's name. Add an option that does
    // here, so that a block's members are never sent as held while it is set.
    bool ChangesGroups() const {
        return orderedGroups || removeDuplicateSupers || removeTrailingEmptyLines || modernizeConstructorNames;
    }
};
