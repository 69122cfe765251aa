/*
 * Checks how output files are named and where they are placed. One table drives the pure name
 * function with input name, format, a same-format flag, tag and suffix. The fixture tests then run
 * the file-level function against real files in a temporary folder, because its answer depends on
 * what exists on disk. They share an options object whose forced output folder decides between
 * "beside the input" and "elsewhere", and they also pin the exact text of each refusal.
 */
#include "building/OutputNaming.h"

#include <gtest/gtest.h>

#include <string>

#include "building/KeltoExportOptions.h"
#include "core/KeltoException.h"
#include "core/RBTag.h"
#include "platform/FolderItem.h"
#include "platform/TextEncoding.h"
#include "support/TemporaryFolder.h"

namespace {

constexpr int32_t Binary = KeltoExportOptions::FormatBinary;
constexpr int32_t XML = KeltoExportOptions::FormatXML;
constexpr int32_t Text = KeltoExportOptions::FormatText;
constexpr int32_t PerItem = KeltoExportOptions::FormatPerItem;

struct NamingCase {
    const char* input;
    int32_t format;
    // When true with a nonzero tag, the input's own extension is kept: "App.rbp" stays "App.rbp",
    // and "App", which has none, gets none. When false, format and tag together pick the
    // extension.
    bool sameFormat;
    // Zero gives the ".rbtemp" name whatever the format or flag, as the last row shows with XML.
    uint32_t tag;
    // Goes between base name and extension, so "Menu1.rbm" with "-de" becomes "Menu1-de.rbm". An
    // extension that isn't recognised counts as part of the base name, hence "notes.txt.rbtemp".
    const char* suffix;
    const char* expected;
};

TEST(OutputNamingTest, FileNamesFollowTheExtensionTable) {
    const NamingCase cases[] = {
        {"App.rbp", Binary, true, 0, "", "App.rbtemp"},  // temporary file beside the input
        {"App.rbp", Binary, true, RBTag::Code("Proj"), "", "App.rbp"},
        {"App.rbp", Text, false, RBTag::Code("Proj"), "", "App.rbvx"},
        {"App.rbp", Text, false, RBTag::Code("pMnu"), "", "App.rbvx"},
        {"App.rbp", XML, false, RBTag::Code("pObj"), "", "App.xml"},
        {"Menu1.rbm", Binary, true, 0, "-de", "Menu1-de.rbtemp"},
        {"Menu1.rbm", Binary, true, RBTag::Code("pMnu"), "-de", "Menu1-de.rbm"},
        {"App.RBP", Binary, true, 0, "", "App.rbtemp"},  // the extension is found without regard to case
        {"notes.txt", Binary, true, 0, "", "notes.txt.rbtemp"},
        {"App", Binary, true, RBTag::Code("Proj"), "-x", "App-x"},
        {"App", Binary, true, 0, "-x", "App-x.rbtemp"},
        {"App.xml", Binary, false, RBTag::Code("Blok"), "", "App.rbtemp"},  // a tag outside the table
        {"App.xml", Binary, false, RBTag::Code("pVew"), "", "App.rbw"},
        {"Data.rbvx", Binary, false, RBTag::Code("pDBs"), "", "Data.rbd"},
        {"Win.rbw", PerItem, false, RBTag::Code("pVew"), "", "Win.rbfrm"},
        {"Win.rbw", PerItem, false, RBTag::Code("Proj"), "", "Win.rbvcp"},
        {"Win.rbw", PerItem, false, RBTag::Code("Cnst"), "", "Win.rbtemp"},
        {"Win.rbw", 7, false, RBTag::Code("Proj"), "", "Win.rbtemp"},  // a format without extensions
        {"Win.xml", XML, false, 0, "", "Win.rbtemp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " format " + std::to_string(c.format) + " tag " + RBTag::ToStr(c.tag));
        EXPECT_EQ(OutputNaming::FileName(c.input, c.format, c.sameFormat, c.tag, c.suffix), c.expected);
    }
}

class OutputFileRefTest : public ::testing::Test {
protected:
    // Returns the message of the refusal, or "" when a reference is produced, so an unexpected
    // success shows up as a mismatch with the expected text. Other exception types pass through
    // and fail the test.
    std::string failure(const std::shared_ptr<FolderItem>& file, int32_t format, uint32_t tag) {
        try {
            OutputNaming::FileRef(options, file, format, true, tag);
        } catch (const KeltoException& error) {
            return error.Message();
        }
        return "";
    }

    TemporaryFolder folder;
    // Built anew for each test, so a forced folder set in one test doesn't reach the next.
    KeltoExportOptions options{TextEncoding::UTF8(), false};
};

TEST_F(OutputFileRefTest, OutputGoesBesideTheInputOrIntoTheForcedFolder) {
    const auto input = FolderItem::FromPath(folder.Write("App.rbp", "x"));
    const auto beside = OutputNaming::FileRef(options, input, Binary, true, 0);
    ASSERT_NE(beside, nullptr);
    EXPECT_EQ(beside->NativePath(), folder.Path() / "App.rbtemp");

    options.forcedOutputFolder = FolderItem::FromPath(folder.MakeFolder("out"));
    const auto forced = OutputNaming::FileRef(options, input, XML, false, RBTag::Code("Proj"));
    ASSERT_NE(forced, nullptr);
    EXPECT_EQ(forced->NativePath(), folder.Path() / "out" / "App.xml");
}

TEST_F(OutputFileRefTest, TemporaryFileNeverIsTheInput) {
    const auto input = FolderItem::FromPath(folder.Write("Work.rbtemp", "input bytes"));
    // Both "Work.rbtemp", the input itself, and "Work-1.rbtemp" are now taken, so the search has
    // to go on to number 2.
    folder.Write("Work-1.rbtemp", "someone's file");
    const auto temporary = OutputNaming::FileRef(options, input, Binary, true, 0);
    ASSERT_NE(temporary, nullptr);
    // Still a temporary name, by which the output is given its final one.
    EXPECT_EQ(temporary->Name(), "Work-2.rbtemp");
    EXPECT_FALSE(temporary->Exists());
}

TEST_F(OutputFileRefTest, RefusesWhatCannotBeNamed) {
    const auto input = FolderItem::FromPath(folder.Write("App.rbp", "x"));
    EXPECT_EQ(failure(nullptr, Binary, 0), "No output path specified (in class: KeltoExportOptions.OutputFileRef)");
    // The input exists here, so only the format can be refused, and the message ends with the
    // file's name.
    EXPECT_EQ(failure(input, 0, 0), "Invalid output format (0) (in class: KeltoExportOptions.OutputFileRef) (file: App.rbp)");

    options.forcedOutputFolder = FolderItem::FromPath(folder.Path() / "missing");
    EXPECT_EQ(failure(input, Binary, 0), "forcedOutputFolder does not exist (in class: KeltoExportOptions.OutputFileRef)");
    // The path exists this time, yet the message is the same as for a missing folder.
    options.forcedOutputFolder = input;  // a file, not a folder
    EXPECT_EQ(failure(input, Binary, 0), "forcedOutputFolder does not exist (in class: KeltoExportOptions.OutputFileRef)");
}

}  // namespace
