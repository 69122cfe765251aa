/*
 * Checks how vault file and folder names are built and taken apart, using strings alone and no
 * disk. A vault file name joins a four-character tag, an id in hexadecimal and an item name with
 * underscores, and the split test reads such names back, including malformed ones.
 */
#include "files/KeltoHelperVault.h"

#include <gtest/gtest.h>

#include "core/RBTag.h"
#include "platform/RuntimeException.h"

using namespace KeltoHelper;

TEST(KeltoHelperVaultTest, MakeVaultFileName) {
    // The id is written as eight upper-case hexadecimal digits, padded with zeros: 26 is 1A, hence
    // "0000001A".
    EXPECT_EQ(MakeVaultFileName("App", RBTag::Code("Cnst"), 26, false, nullptr), "Cnst_0000001A_App.rbvx");
    EXPECT_EQ(MakeVaultFileName("Window1", RBTag::Code("pVew"), 0, false, nullptr), "pVew_00000000_Window1.rbvx");
    // The null last argument is accepted while the flag before it is false, but raises once the
    // flag is true.
    EXPECT_THROW(MakeVaultFileName("App", 0, 0, true, nullptr), NilObjectException);
}

// The answer and the outputs are separate matters. A wrong extension or a three-letter tag gives
// false, yet the parts are still filled in. An unreadable id such as "zz" becomes 0 and the answer
// stays true, and "ffffffff" reads as -1 because the id is signed. Without exactly three parts
// between underscores, nothing is written.
TEST(KeltoHelperVaultTest, SplitVaultFileName) {
    const struct {
        const char* fileName;
        bool answer;
        bool outputsSet;
        const char* name;
        uint32_t tag;
        int32_t id;
    } cases[] = {
        {"Cnst_0000001A_App.rbvx", true, true, "App", RBTag::Code("Cnst"), 26},
        {"Cnst_0000001A_App.RBVX", true, true, "App", RBTag::Code("Cnst"), 26},
        {"pVew_ffffffff_W.rbvx", true, true, "W", RBTag::Code("pVew"), -1},
        {"Cnst_0000001A_App.txt", false, true, "App.txt", RBTag::Code("Cnst"), 26},
        {"Cns_0000001A_App.rbvx", false, true, "App", 0, 26},
        {"Cnst_zz_App.rbvx", true, true, "App", RBTag::Code("Cnst"), 0},
        {"Cnst_0000001A_My_App.rbvx", false, false, "", 0, 0},
        {"Cnst_App.rbvx", false, false, "", 0, 0},
        {"", false, false, "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        // Start values that no case expects, so that an output left alone can be told from one
        // that was set.
        std::string name = "untouched";
        uint32_t tag = 7;
        int32_t id = 7;
        EXPECT_EQ(SplitVaultFileName(c.fileName, name, tag, id), c.answer);
        if (c.outputsSet) {
            EXPECT_EQ(name, c.name);
            EXPECT_EQ(tag, c.tag);
            EXPECT_EQ(id, c.id);
        } else {
            EXPECT_EQ(name, "untouched");
            EXPECT_EQ(tag, 7u);
            EXPECT_EQ(id, 7);
        }
    }
}

// A known extension is replaced, whatever its letter case, while an unknown one such as ".txt" is
// kept and ".rbvault" follows it. With the flag true, the name has no influence.
TEST(KeltoHelperVaultTest, MakeVaultDirName) {
    const std::pair<const char*, const char*> cases[] = {
        {"Main.rbp", "Main.rbvault"},   {"Main.RBP", "Main.rbvault"},         {"Main", "Main.rbvault"},
        {"Main.txt", "Main.txt.rbvault"}, {"Main.rbvault", "Main.rbvault"}, {"Form.rb", "Form.rbvault"},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(MakeVaultDirName(name, false), expected);
        EXPECT_EQ(MakeVaultDirName(name, true), "Externals.rbvault");
    }
}

TEST(KeltoHelperVaultTest, AddedBeforeExtensionOnNames) {
    const struct {
        const char* name;
        const char* text;
        const char* expected;
    } cases[] = {
        {"Main.rbp", "-1", "Main-1.rbp"}, {"Main", "-1", "Main-1"}, {"a.b.c", "x", "a.bx.c"},
        {".rbp", "x", "x.rbp"},           {"Main.rbp", "", "Main.rbp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AddedBeforeExtension(std::string_view(c.name), c.text), c.expected);
    }
}

TEST(KeltoHelperVaultTest, UTF8BOMIsThreeBytes) {
    EXPECT_EQ(UTF8BOM(), std::string("\xEF\xBB\xBF"));
}
