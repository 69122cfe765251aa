/*
 * Pins down the defaults a newly constructed set of export options has. Three combinations of
 * encoding and externals mode are run through the constructor, and every expected value is either
 * tied to an argument or the same in all cases.
 */
#include <gtest/gtest.h>

#include "building/KeltoExportOptions.h"
#include "platform/TextEncoding.h"

namespace {

TEST(KeltoExportOptionsTest, ConstructorSetsEveryField) {
    struct Case {
        const char* name;
        const TextEncoding* encoding;
        bool externalsMode;
        bool newAliasFormat;
    };
    // The new alias format is off for Mac Roman only; a missing encoding counts like UTF-8 here.
    // The externals mode varies separately, and the two externals fields simply follow it.
    for (const Case& c : {Case{"Mac Roman", TextEncoding::MacRoman(), false, false},
                          Case{"UTF-8, externals", TextEncoding::UTF8(), true, true},
                          Case{"no encoding", nullptr, false, true}}) {
        SCOPED_TRACE(c.name);
        const KeltoExportOptions options(c.encoding, c.externalsMode);
        EXPECT_EQ(options.encoding, c.encoding);
        EXPECT_EQ(options.newAliasFormat, c.newAliasFormat);
        EXPECT_EQ(options.updateExternalsOnlyIfDirty, c.externalsMode);
        EXPECT_EQ(options.keepExternalsFilename, c.externalsMode);
        EXPECT_TRUE(options.suppressGrpIDs);
        EXPECT_TRUE(options.movePreviousFilesToTrash);
        EXPECT_TRUE(options.mayOptimize);
        EXPECT_FALSE(options.simplifiedTxtOutput);
        EXPECT_FALSE(options.optimizedTxtFormat);
        EXPECT_EQ(options.forcedOutputFormat, KeltoExportOptions::FormatNone);
        EXPECT_EQ(options.forcedOutputFolder, nullptr);
        EXPECT_EQ(options.addedOutputSuffix, "");
        EXPECT_EQ(options.projectVersion, "");
    }
}

}  // namespace
