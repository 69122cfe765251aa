/*
 * Checks saving and loading of translation files on a real file system. Two kinds of failure are
 * kept apart: records that cannot be written and null files throw, while trouble with the file
 * itself answers false and leaves its reason in LastErrorMessage. After a failed save the tests
 * also look at the folder, since the old file must be unchanged and no temporary may remain.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "support/SmallDisk.h"
#include "support/ScopedReadLimits.h"
#include "support/TemporaryFolder.h"

#include "RblBytes.h"
#include "platform/FinderInfo.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"
#include "translation/WendleAssertionException.h"
#include "translation/WendleTranslationGroup.h"
#include "translation/WendleTranslationSet.h"

namespace fs = std::filesystem;

namespace {

// One entry in German, the same content as RblBytes::GreetingExample, so saved bytes can be
// compared with bytes that were not made by the writer.
std::shared_ptr<WendleTranslationGroup> greeting() {
    WendleTranslationSet set("de");
    set.AddEntry(0, "Window1.kGreeting", "Hello", "Hallo");
    return set.Export();
}

// Nothing but `names` in the folder: no temporary left behind.
void expectOnly(const TemporaryFolder& folder, std::vector<std::string> names) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder.Path())) found.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so both lists are sorted before they are
    // compared.
    std::sort(found.begin(), found.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(found, names);
}

TEST(RblFile, SavesTheExampleWithItsMacTypeAndLoadsItBack) {
    TemporaryFolder folder;
    const auto file = FolderItem::FromPath(folder.Path() / "output.rbl");
    ASSERT_TRUE(greeting()->SaveToRBL(file));
    EXPECT_EQ(TemporaryFolder::Read(file->NativePath()), RblBytes::GreetingExample());
    const fs::path probe = folder.Write("probe", "");
    if (FinderInfo::SetType(probe, "TEXT")) {  // only where the file system keeps Finder information
        EXPECT_EQ(file->MacType(), "RbLc");
    }
    // The probe has to go before expectOnly runs, or it would be reported as a leftover.
    fs::remove(probe);

    WendleTranslationGroup loaded;
    ASSERT_TRUE(loaded.LoadFromRBL(file));
    EXPECT_EQ(loaded.Language(), "de");
    // The three top-level records are version, language and the one entry; the entry's own four
    // fields lie inside it and are not counted.
    EXPECT_EQ(loaded.RawRecords()->AllItems().size(), 3u);
    expectOnly(folder, {"output.rbl"});
}

TEST(RblFile, ReplacesALongerFileWholeAndKeepsItsPermissions) {
    TemporaryFolder folder;
    // The old content is far longer than the new, so anything left of it would show behind the
    // magic.
    const fs::path path = folder.Write("output.rbl", std::string(1000, 'x'));
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const auto file = FolderItem::FromPath(path);
    WendleTranslationGroup empty("de");
    // A group without records saves as the eight magic bytes alone: the language given to the
    // constructor does not produce a record by itself.
    ASSERT_TRUE(empty.SaveToRBL(file));
    EXPECT_EQ(TemporaryFolder::Read(path), RblBytes::kMagic);
    // The second save replaces a file that the first one wrote, so the permissions have to survive
    // two replacements in a row.
    ASSERT_TRUE(empty.SaveToRBL(file));
    EXPECT_EQ(TemporaryFolder::Read(path), RblBytes::kMagic);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(RblFile, WritesThroughASymbolicLink) {
    TemporaryFolder folder;
    const fs::path target = folder.Write("real.rbl", "old");
    // The link's relative target is resolved from the link's own folder. Replacing the link itself
    // would leave a regular file at link.rbl and the old text in real.rbl, which the two checks
    // below would catch.
    fs::create_symlink("real.rbl", folder.Path() / "link.rbl");
    ASSERT_TRUE(greeting()->SaveToRBL(FolderItem::FromPath(folder.Path() / "link.rbl")));
    EXPECT_TRUE(fs::is_symlink(folder.Path() / "link.rbl"));
    EXPECT_EQ(TemporaryFolder::Read(target), RblBytes::GreetingExample());
}

TEST(RblFile, AFailedSaveLeavesTheOldFileAsItWas) {
    struct Case {
        const char* name;
        std::function<void(WendleFileRecordGroup&)> spoil;
    };
    const Case cases[] = {
        {"bad key in an entry", [](WendleFileRecordGroup& records) {
             // The bad key sits one level down, behind a valid field, so the failure arises in the
             // middle of writing an entry. Keys in the file take four bytes, which "identifier"
             // does not fit.
             auto entry = std::make_shared<WendleFileRecordGroup>();
             entry->Add(std::make_shared<WendleFileRecord>("plat", 0));
             entry->Add(std::make_shared<WendleFileRecord>("identifier", "x"));
             records.Add(std::make_shared<WendleFileRecord>("enty", entry));
         }},
        {"record without value", [](WendleFileRecordGroup& records) {
             records.Add(std::make_shared<WendleFileRecord>("oval"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const std::string old = "rblocale and some older content";
        const fs::path path = folder.Write("output.rbl", old);
        const auto group = greeting();
        // RawRecords gives access to the group's own records, so the spoilt ones are what
        // SaveToRBL then meets.
        c.spoil(*group->RawRecords());
        EXPECT_THROW(group->SaveToRBL(FolderItem::FromPath(path)), RuntimeException);
        EXPECT_EQ(TemporaryFolder::Read(path), old);
        expectOnly(folder, {"output.rbl"});
    }
}

TEST(RblFile, AFullDiskAnswersFalseWithTheSystemsReasonAndKeepsTheOldFile) {
    TemporaryFolder folder;
    const fs::path disk = folder.MakeFolder("disk");
    SmallDisk small(disk, 64 * 1024);
    // Where no small disk can be set up the test is skipped with the reason, not failed.
    if (!small.Available()) GTEST_SKIP() << small.Reason();
    const std::string old = "rblocale and some older content";
    const fs::path path = disk / "output.rbl";
    folder.Write("disk/output.rbl", old);
    // The old file has to be written before this call, while there is still room for it.
    small.Fill();
    const auto group = greeting();
    EXPECT_FALSE(group->SaveToRBL(FolderItem::FromPath(path)));
    const std::string& message = group->LastErrorMessage();
    // Two system texts are accepted below, because running out of room may be reported as a full
    // device or as a file over its size limit.
    EXPECT_TRUE(message.starts_with("Error during file write (")) << message;
    EXPECT_TRUE(message.find("No space left on device") != std::string::npos ||
                message.find("File too large") != std::string::npos)
        << message;
    EXPECT_EQ(TemporaryFolder::Read(path), old);
    std::vector<std::string> left;  // no temporary; the filler that took the room aside
    for (const auto& entry : fs::directory_iterator(disk)) {
        if (entry.path().filename() != ".filler") left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"output.rbl"});
}

TEST(RblFile, AFileThatCannotBeCreatedAnswersFalseWithItsCode) {
    TemporaryFolder folder;
    folder.MakeFolder("sub");
    const struct {
        fs::path path;
        int code;
    } cases[] = {{folder.Path() / "missing" / "out.rbl", ENOENT}, {folder.Path() / "sub", EISDIR}};
    // A missing parent folder is not created on the way, and a folder in the file's place is not
    // replaced; expectOnly confirms both at the end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto group = greeting();
        EXPECT_FALSE(group->SaveToRBL(FolderItem::FromPath(c.path)));
        EXPECT_EQ(group->LastErrorMessage(), "Error during file create (code: " + std::to_string(c.code) + ")");
    }
    expectOnly(folder, {"sub"});
}

TEST(RblFile, LoadingReportsOpenFailuresAndNamesTheFileInReadErrors) {
    TemporaryFolder folder;
    folder.MakeFolder("sub");
    const fs::path notRbl = folder.Write("notes.rbl", "hello, world");
    // A file past the limit, of no disk space, is refused before it is read.
    const fs::path huge = folder.Write("huge.rbl", greeting()->SaveToBytes());
    // One byte past the limit: 256 << 20 is 268435456, and the message must name 268435457. The
    // file still begins with a valid translation, so only its size can be the cause.
    fs::resize_file(huge, (uint64_t{256} << 20) + 1);
    const struct {
        fs::path path;
        std::string error;
    } cases[] = {
        {folder.Path() / "missing.rbl", "Error during file open (code: " + std::to_string(ENOENT) + ")"},
        {folder.Path() / "sub", "Error during file open (code: " + std::to_string(EISDIR) + ")"},
        {notRbl, "Error during file read (name notes.rbl): not an rbl file"},
        {huge, "Error during file read (name huge.rbl): file too large (268435457 bytes; the limit is 256 MiB)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The group starts with a language, so the checks below show that a failed load clears it
        // and leaves no records, instead of keeping the earlier state.
        WendleTranslationGroup group("de");
        EXPECT_FALSE(group.LoadFromRBL(FolderItem::FromPath(c.path)));
        EXPECT_EQ(group.LastErrorMessage(), c.error);
        EXPECT_EQ(group.RawRecords(), nullptr);
        EXPECT_EQ(group.Language(), "");
    }
    EXPECT_EQ(TemporaryFolder::Read(notRbl), "hello, world");
}

TEST(RblFile, AFileLargerThanTheReaderReadsIsNotWritten) {
    TemporaryFolder folder;
    const fs::path file = folder.Write("out.rbl", "the earlier file");
    const auto group = greeting();
    // The example takes 149 bytes: 8 of magic, 20 for the version, 18 for the language and 103 for
    // the entry. The limit is therefore 148, the largest that still refuses it. It stays in force
    // until the end of the test, also for the SaveToBytes calls that build the expected message,
    // which are not held to it.
    const ScopedReadLimits limits(KeltoReadLimits{.translationFileBytes = group->SaveToBytes().size() - 1});
    EXPECT_FALSE(group->SaveToRBL(FolderItem::FromPath(file)));
    EXPECT_EQ(group->LastErrorMessage(), "Error during file write (name out.rbl): file too large (" +
                                             std::to_string(group->SaveToBytes().size()) + " bytes; the limit is " +
                                             std::to_string(group->SaveToBytes().size() - 1) + " bytes)");
    expectOnly(folder, {"out.rbl"});
    EXPECT_EQ(TemporaryFolder::Read(file), "the earlier file");
}

// A null file throws instead of answering false, so callers cannot take it for a failure of the
// disk.
TEST(RblFile, ANullFileIsANilObject) {
    WendleTranslationGroup group;
    EXPECT_THROW(group.SaveToRBL(nullptr), NilObjectException);
    EXPECT_THROW(group.LoadFromRBL(nullptr), NilObjectException);
}

}  // namespace
