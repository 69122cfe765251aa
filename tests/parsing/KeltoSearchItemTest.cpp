/*
 * Tests a search that watches a stream of project events and hands values at a given tag path,
 * such as "Proj.PSIV", to a callback. An EventScript builds the blocks, groups and values and
 * replays them into the search, whose callback collects the finds in a vector that the test then
 * checks. The first tag of the path picks the block, and later tags are matched level by level as
 * groups open and close. Bad paths are refused on construction, while a missing callback is
 * noticed only at a find.
 */
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "core/KeltoDataRef.h"
#include "core/KeltoException.h"
#include "model/KeltoItem.h"
#include "parsing/KeltoSearchItem.h"
#include "platform/RuntimeException.h"
#include "platform/TextEncoding.h"
#include "support/EventScript.h"

namespace {

// One callback call. `bytes` is a copy that doesn't depend on the data object passed to the
// callback, while `encoding` is just a pointer and is compared by identity.
struct Found {
    int32_t type;
    std::string tag;
    std::string bytes;
    const TextEncoding* encoding;
    int privData;
};

// A search whose callback appends every find to `found`; the caller's value is an int.
std::shared_ptr<KeltoSearchItem> searchInto(const std::string& path, std::vector<Found>& found, int privData = 5) {
    // The callback holds `found` by reference, so the vector must outlive the search and its
    // clones.
    return std::make_shared<KeltoSearchItem>(
        path,
        [&found](int32_t type, uint32_t tag, const KeltoDataRef* data, const TextEncoding* encoding,
                 const std::any& value) {
            // The any_cast throws if the caller's value doesn't arrive as the int that was passed
            // in.
            found.push_back({type, RBTag::ToStr(tag), data->AsBinaryString(), encoding, std::any_cast<int>(value)});
        },
        privData);
}

std::vector<std::string> foundBytes(const std::vector<Found>& found) {
    std::vector<std::string> bytes;
    for (const auto& item : found) {
        bytes.push_back(item.bytes);
    }
    return bytes;
}

TEST(KeltoSearchItemTest, FindsTwoTagPathOnlyDirectlyInBlocksOfTheFirstTag) {
    EventScript script;
    // Four PSIV values, two of them decoys: one lies a level deeper in a group, the other in a
    // block with a different tag. "second" comes after the group to prove that leaving the group
    // resumes matching at block level.
    script.Header()
        .Block("Proj", 1)
        .Text("PSIV", "2008", TextEncoding::UTF8())
        .Group("Grup", 2)
        .Text("PSIV", "in group")
        .EndGroup()
        .Text("PSIV", "second")
        .EndBlock()
        .Block("pObj", 3)
        .Text("PSIV", "other block")
        .EndBlock()
        .Finish();
    std::vector<Found> found;
    auto search = searchInto("Proj.PSIV", found, 9);
    script.SendTo(*search);

    EXPECT_EQ(foundBytes(found), (std::vector<std::string>{"2008", "second"}));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].type, KeltoItem::TypeStrn);
    EXPECT_EQ(found[0].tag, "PSIV");
    EXPECT_EQ(found[0].encoding, TextEncoding::UTF8());
    EXPECT_EQ(found[0].privData, 9);
}

TEST(KeltoSearchItemTest, FindsCompatibilityFlagOfModules) {
    EventScript script;
    script.Header().Block("pObj", 3).Text("Name", "App").Int("Comp", 1).EndBlock().Finish();
    std::vector<Found> found;
    script.SendTo(*searchInto("pObj.Comp", found));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].type, KeltoItem::TypeInt);
    // The integer 1 arrives as four big-endian bytes. The explicit length 4 is needed because the
    // text starts with zero bytes.
    EXPECT_EQ(found[0].bytes, std::string("\0\0\0\1", 4));
}

TEST(KeltoSearchItemTest, EntersOnlyBlocksOfTheFirstTagAndAlwaysAsksToSkipTheRest) {
    std::vector<Found> found;
    auto search = searchInto("Proj.PSIV", found);
    struct Case {
        const char* tag;
        bool encrypted;
        bool enters;
    };
    for (const Case& c : {Case{"Proj", false, true}, Case{"Proj", true, true}, Case{"pObj", false, false}}) {
        SCOPED_TRACE(std::string(c.tag) + (c.encrypted ? " encrypted" : ""));
        bool isEncrypted = c.encrypted;
        // Starts as false, so that true afterwards can only come from BlockEnter.
        bool skipBlock = false;
        EXPECT_EQ(search->BlockEnter(RBTag::ToUInt32(c.tag), 1, nullptr, nullptr, isEncrypted, skipBlock), c.enters);
        // With the encrypted flag left set, a reader enters no block, and skipBlock keeps it from
        // sending the block whole.
        EXPECT_TRUE(skipBlock);
        EXPECT_EQ(isEncrypted, c.encrypted);
    }
}

TEST(KeltoSearchItemTest, ThreeTagPathReportsTheNextLevelsTagAtEveryLevelAlongThePath) {
    EventScript script;
    // At block level the search waits for Cnst, and inside one Cnst group for defn. So the plain
    // value tagged Cnst is reported although the path goes on, while defn at block level is not.
    // Inside the second, nested Cnst group the path is used up and nothing matches.
    script.Header()
        .Block("Proj", 1)
        .Group("Cnst", 2)
        .Text("defn", "found in group")
        .Group("Cnst", 3)
        .Text("defn", "too deep")
        .EndGroup()
        .EndGroup()
        .Group("Meth", 4)
        .Text("defn", "other group")
        .EndGroup()
        .Text("defn", "block level, not the path's tag")
        .Text("Cnst", "block level, the group tag")
        .EndBlock()
        .Finish();
    std::vector<Found> found;
    script.SendTo(*searchInto("Proj.Cnst.defn", found));
    EXPECT_EQ(foundBytes(found), (std::vector<std::string>{"found in group", "block level, the group tag"}));
}

TEST(KeltoSearchItemTest, ClonesSearchExternalFilesWithTheSamePathAndCallback) {
    std::vector<Found> found;
    auto search = searchInto("pObj.Comp", found, 3);
    const auto clone = search->CloneForExternalsProcessing("Ext", nullptr, nullptr);
    // The clone must be an object of its own, yet its finds land in the same vector with the same
    // caller value 3.
    ASSERT_NE(clone, search);
    EventScript().Header().Block("pObj", 1).Int("Comp", 0).EndBlock().Finish().SendTo(*clone);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].privData, 3);
}

TEST(KeltoSearchItemTest, RefusesPathPartsThatAreNotFourBytesAndEmptyPaths) {
    std::vector<Found> found;
    // The parts are three bytes, five bytes, a single empty part, and an empty part between two
    // dots.
    for (const char* path : {"Pro.PSIV", "Proj.PSIVX", "", "Proj..PSIV"}) {
        SCOPED_TRACE(path);
        try {
            searchInto(path, found);
            ADD_FAILURE() << "no exception";
        } catch (const KeltoException& e) {
            EXPECT_EQ(e.Msg(), "str4 values must be 4 chars long");
        }
    }
    try {
        // The tag-list constructor is needed to reach the check for an empty path, since an empty
        // string already fails as a part that isn't four bytes long.
        KeltoSearchItem(std::vector<uint32_t>{}, nullptr, {});
        ADD_FAILURE() << "no exception";
    } catch (const KeltoException& e) {
        EXPECT_EQ(e.Message(), "search path must not be empty (in class: KeltoSearchItem)");
    }
}

TEST(KeltoSearchItemTest, OnePartPathFindsNothingAndUnbalancedGroupsReadNothingOutside) {
    std::vector<Found> found;
    auto single = searchInto("Proj", found);
    // Even a value with the same tag as the block isn't a find, because a path of one part names
    // no value inside it.
    EventScript().Header().Block("Proj", 1).Text("Proj", "x").EndBlock().Finish().SendTo(*single);
    // More GroupLeave than GroupEnter must not index the match list below 0.
    auto search = searchInto("Proj.PSIV", found);
    EventScript().Header().Block("Proj", 1).EndGroupAs("Grup", 2).Text("PSIV", "x").EndBlock().Finish().SendTo(*search);
    // Both searches write to the same vector, so this one check covers them. It also shows that
    // the PSIV after the stray group end is not reported.
    EXPECT_TRUE(found.empty());
}

TEST(KeltoSearchItemTest, MissingCallbackFailsAtTheFirstFind) {
    KeltoSearchItem search("Proj.PSIV", nullptr, {});
    EventScript script;
    // The Name value passes without trouble because the callback isn't needed until PSIV matches.
    script.Header().Block("Proj", 1).Text("Name", "not found").Text("PSIV", "found").EndBlock().Finish();
    EXPECT_THROW(script.SendTo(search), NilObjectException);
}

}  // namespace
