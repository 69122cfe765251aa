/*
 * Checks the plain value types around parsing: a collector for messages, a set of switches chosen
 * by a preset number, and an environment that answers one text encoding. They are tested apart
 * from each other and share no state.
 */
#include <gtest/gtest.h>

#include "core/KeltoException.h"
#include "events/KeltoParseResults.h"
#include "model/KeltoHelperParseEnvironment.h"
#include "model/KeltoItemsTreeParseOptions.h"
#include "platform/TextEncoding.h"

namespace {

using Strings = std::vector<std::string>;

TEST(KeltoParseResultsTest, Problems) {
    KeltoParseResults results;
    EXPECT_FALSE(results.HadProblems());
    EXPECT_FALSE(results.HadFatalErrors());
    EXPECT_EQ(results.progressUpdate, nullptr);

    // Encrypted items and warnings are problems but not fatal; an entry in errMsgs is what makes a
    // result fatal.
    results.hadEncryptedItems = true;
    EXPECT_TRUE(results.HadProblems());
    EXPECT_FALSE(results.HadFatalErrors());

    KeltoParseResults warned;
    warned.warnMsgs.push_back("w");
    EXPECT_TRUE(warned.HadProblems());
    EXPECT_FALSE(warned.HadFatalErrors());
    warned.errMsgs.push_back("e");
    EXPECT_TRUE(warned.HadFatalErrors());
}

TEST(KeltoParseResultsTest, AddAppendsInOrderAndKeepsTheFlagSet) {
    KeltoParseResults main;
    main.errMsgs = {"e1"};
    main.warnMsgs = {"w1"};
    main.hadEncryptedItems = true;
    // The added result has its flag unset, yet main stays set: Add can turn the flag on but not
    // off.
    main.Add(KeltoParseResults());
    EXPECT_EQ(main.errMsgs, Strings{"e1"});
    EXPECT_TRUE(main.hadEncryptedItems);

    KeltoParseResults external;
    external.errMsgs = {"e2", "e3"};
    external.warnMsgs = {"w2"};
    main.Add(external);
    EXPECT_EQ(main.errMsgs, (Strings{"e1", "e2", "e3"}));
    EXPECT_EQ(main.warnMsgs, (Strings{"w1", "w2"}));
    EXPECT_TRUE(main.hadEncryptedItems);
    EXPECT_EQ(external.errMsgs.size(), 2u);

    KeltoParseResults plain;
    plain.Add(main);
    EXPECT_TRUE(plain.hadEncryptedItems);

    // Going over the same list that is being appended to might not end, or might use iterators
    // made invalid by growth, so Add has to cope with itself as argument. Two warnings become
    // four.
    main.Add(main);  // doubles, and ends
    EXPECT_EQ(main.warnMsgs, (Strings{"w1", "w2", "w1", "w2"}));
}

TEST(KeltoParseResultsTest, FetchMessagesEmptiesTheLists) {
    KeltoParseResults results;
    Strings warnings{"stale"}, errors{"stale"};
    // The lists passed in are replaced, not appended to, so stale goes even when there is nothing
    // to fetch.
    results.FetchMessages(warnings, errors);
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(errors.empty());

    results.warnMsgs = {"w"};
    results.errMsgs = {"e"};
    results.hadEncryptedItems = true;
    results.FetchMessages(warnings, errors);
    results.warnMsgs.push_back("later");
    EXPECT_EQ(warnings, Strings{"w"});
    EXPECT_EQ(errors, Strings{"e"});
    EXPECT_TRUE(results.errMsgs.empty());
    EXPECT_TRUE(results.hadEncryptedItems);

    results.FetchMessages(warnings, errors);
    results.FetchMessages(warnings, errors);
    EXPECT_TRUE(warnings.empty());
}

// The order here is the column order of the table in Presets, so a switch added or moved needs the
// same change in each row.
std::vector<bool> flags(const KeltoItemsTreeParseOptions& o) {
    return {o.orderedGroups,         o.removeDuplicateSupers,    o.orderedBlocks,         o.reduceExternalPaths,
            o.removeOldEditingInfos, o.removeDefaultViewBehaviors, o.removeAllEditingInfos, o.removeDuplicateNames,
            o.removeTrailingEmptyLines, o.modernizeConstructorNames};
}

TEST(KeltoItemsTreeParseOptionsTest, Presets) {
    // Read each row by the columns of flags. Preset 2 is preset 1 plus removeOldEditingInfos and
    // removeAllEditingInfos; orderedBlocks and modernizeConstructorNames are set only by -1.
    const struct {
        int32_t preset;
        std::vector<bool> set;
    } cases[] = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {1, {1, 1, 0, 1, 0, 1, 0, 1, 1, 0}},
        {2, {1, 1, 0, 1, 1, 1, 1, 1, 1, 0}},
        {3, {0, 1, 0, 0, 0, 1, 0, 1, 1, 0}},
        {-1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(flags(KeltoItemsTreeParseOptions(c.preset)), c.set) << c.preset;
    }
    EXPECT_EQ(flags(KeltoItemsTreeParseOptions()), cases[0].set);
}

TEST(KeltoItemsTreeParseOptionsTest, UnknownPresetIsRefused) {
    // 4 and -2 lie just outside the accepted range of -1 to 3.
    for (const int32_t preset : {4, -2, 100}) {
        try {
            KeltoItemsTreeParseOptions options(preset);
            ADD_FAILURE() << "accepted " << preset;
        } catch (const KeltoException& e) {
            EXPECT_EQ(e.Message(), "invalid option (in class: KeltoItemsTreeParseOptions)");
        }
    }
}

TEST(ParseEnvironmentTest, AnswersItsOneEncoding) {
    const KeltoHelper::ParseEnvironment utf8(TextEncoding::UTF8());
    EXPECT_EQ(utf8.DefaultEncoding(), TextEncoding::UTF8());
    EXPECT_EQ(utf8.CurrentEncoding(), TextEncoding::UTF8());
    // A null encoding is accepted and gives the same answer as an environment built from nothing.
    const KeltoHelper::ParseEnvironment none(static_cast<const TextEncoding*>(nullptr));
    EXPECT_EQ(none.DefaultEncoding(), nullptr);
    EXPECT_EQ(none.CurrentEncoding(), nullptr);
    EXPECT_EQ(KeltoHelper::ParseEnvironment().CurrentEncoding(), nullptr);
}

}  // namespace
