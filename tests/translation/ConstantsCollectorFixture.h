/*
 * Builds item trees of containers, constants and their instances for the collector to read, and
 * turns exported translation records back into plain entries that tests can compare. The Add
 * functions append under a parent and return the new item, so calls nest from container to
 * constant to instance; CollectorLoading() feeds a finished tree to a collector, and EntriesOf()
 * reads the outcome from a file's records or from a set.
 */
#pragma once
// Constant items and translation entries for the collector's tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/FixtureTrees.h"
#include "translation/ConstantsCollector.h"
#include "translation/WendleFileRecordGroup.h"
#include "translation/WendleTranslationGroup.h"
#include "translation/WendleTranslationSet.h"

namespace ConstantsFixture {

// The flag bit that makes a constant dynamic, whatever the lower bits say: 0x41 is dynamic, 0x3F,
// with the six bits below set, is not.
inline constexpr int32_t kDynamic = 0x40;

struct Instance {
    int32_t platform;
    int32_t language;
    std::string_view value;
};

// A 'CIns' group with its 'pltf', 'lang' and 'defn' (bytes as given).
inline std::shared_ptr<KeltoItem> AddInstance(const std::shared_ptr<KeltoItem>& constant, const Instance& instance) {
    auto group = FixtureTrees::AddGroup(constant, RBTag::Code("CIns"), 0);
    FixtureTrees::AddInt(group, RBTag::Code("pltf"), instance.platform);
    FixtureTrees::AddInt(group, RBTag::Code("lang"), instance.language);
    FixtureTrees::AddString(group, RBTag::Code("defn"), instance.value);
    return group;
}

// A 'Cnst' group: 'name', 'defn', 'flag', then one 'CIns' per instance.
inline std::shared_ptr<KeltoItem> AddConstant(const std::shared_ptr<KeltoItem>& parent, std::string_view name,
                                              int32_t flags, std::string_view defaultValue,
                                              const std::vector<Instance>& instances = {}) {
    // The children are added in this fixed order and 'flag' is always present. Tests about a
    // missing child, another order or a change of encoding build the group by hand.
    auto constant = FixtureTrees::AddGroup(parent, RBTag::Code("Cnst"), 0);
    FixtureTrees::AddString(constant, RBTag::Code("name"), name);
    FixtureTrees::AddString(constant, RBTag::Code("defn"), defaultValue);
    FixtureTrees::AddInt(constant, RBTag::Code("flag"), flags);
    for (const auto& instance : instances) AddInstance(constant, instance);
    return constant;
}

// A block with its 'Name'.
inline std::shared_ptr<KeltoItem> AddContainer(const std::shared_ptr<KeltoItem>& parent, std::string_view tag,
                                               std::string_view name, int32_t id = 1) {
    auto block = FixtureTrees::AddBlock(parent, RBTag::ToUInt32(tag), id);
    FixtureTrees::AddString(block, RBTag::Code("Name"), name);
    return block;
}

// A collector whose project loader hands out `tree` (none: the load fails).
inline ConstantsCollector CollectorLoading(std::shared_ptr<KeltoItemsTree> tree) {
    // The lambda holds its own shared pointer, so the tree lives as long as the loader, and
    // repeated loads hand out the same tree. The folder item is ignored, which is why tests can
    // pass nullptr to Collect().
    return ConstantsCollector([tree](const std::shared_ptr<FolderItem>&, std::shared_ptr<KeltoItemsTree>& loaded) {
        if (!tree) return false;
        loaded = tree;
        return true;
    });
}

struct Entry {
    int32_t platform;
    std::string identifier, reference, translation;
    // Lets whole lists be compared with EXPECT_EQ; the output operator below gives readable
    // entries when they differ.
    bool operator==(const Entry&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Entry& entry) {
        return out << "(" << entry.platform << ", " << entry.identifier << ", \"" << entry.reference << "\", \""
                   << entry.translation << "\")";
    }
};

// The entries of a translation file's records, in order.
inline std::vector<Entry> EntriesOf(const WendleFileRecordGroup& records) {
    std::vector<Entry> entries;
    for (const auto& record : records.AllItems()) {
        // Other records, such as "vers" and "lang", are no entries and are passed over.
        if (record->Key != "enty") continue;
        const auto* group = record->Value.IfGroup();
        if (!group) {
            // Marks the test as failed but goes on, so the remaining entries are still gathered
            // and shown.
            ADD_FAILURE() << "an entry without nested records";
            continue;
        }
        const auto& fields = **group;
        // A missing platform becomes -999, which cannot be mistaken for the real platform 0.
        entries.push_back({fields.Value("plat").AsInteger().value_or(-999), fields.Value("idnt").AsText(),
                           fields.Value("oval").AsText(), fields.Value("tval").AsText()});
    }
    return entries;
}

inline std::vector<Entry> EntriesOf(const WendleTranslationSet& set) { return EntriesOf(*set.Export()->RawRecords()); }

}  // namespace ConstantsFixture
