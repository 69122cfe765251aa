/*
 * Checks how a missing file is looked for by name in the chosen folders, then asked for in a
 * dialog, and how a found or missing file is mapped to an output path. The fixture keeps a real
 * temporary folder, in which the tests build a small tree under Base, and a scripted user
 * interface that answers dialogs and logs what was shown. A test writes its files and queues its
 * dialog answers first, then creates the locator on Base and calls it. The helper that runs a
 * search turns its outcome into a string, so a found path, a null result and an abort can be
 * compared in the same way.
 */
#include "readers/KeltoFileLocator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/KeltoException.h"
#include "platform/FolderItem.h"
#include "support/ScriptedUserInterface.h"
#include "support/TemporaryFolder.h"

using ::testing::ElementsAre;

namespace {

class FileLocatorTest : public ::testing::Test {
protected:
    // Names a path without creating it, unlike file() below, which writes a one-byte file there
    // first.
    std::shared_ptr<FolderItem> item(const std::filesystem::path& relative) const {
        return FolderItem::FromPath(folder.Path() / relative);
    }
    std::shared_ptr<FolderItem> file(const std::filesystem::path& relative) const {
        return FolderItem::FromPath(folder.Write(relative, "x"));
    }
    // Base becomes the locator's first chosen folder. Tests write their files before they call
    // this, so they rely on MakeFolder leaving an existing Base and its contents as they are.
    KeltoFileLocator locator(bool force = false, bool subdirs = true, const std::string& suffix = "") const {
        return KeltoFileLocator(FolderItem::FromPath(folder.MakeFolder("Base")), force, subdirs, suffix, ui);
    }
    // The file found, relative to the temporary folder; "Cancelled" when the user was asked and aborted.
    std::string located(KeltoFileLocator& subject, const std::string& fileName, const std::string& itemName) const {
        // A null result gives "nil" and a KeltoException gives its bare message, so a failed
        // search and an aborted dialog stay distinguishable.
        try {
            const auto found = subject.LocateMissingFile(fileName, itemName);
            return found ? std::filesystem::relative(found->NativePath(), folder.Path()).string() : "nil";
        } catch (const KeltoException& error) {
            return error.Message();
        }
    }

    TemporaryFolder folder;
    std::shared_ptr<ScriptedUserInterface> ui = std::make_shared<ScriptedUserInterface>();
};

TEST_F(FileLocatorTest, SearchesTheFolderThenTwoLevelsOfSubfoldersForAUniqueName) {
    struct Case {
        const char* what;
        std::vector<const char*> files;
        const char* expected;
    };
    // A name must be unique among the subfolders' results. With copies in A/C and A/D, A is
    // ambiguous within itself and contributes nothing; add B/W.rbo and B is the single hit left,
    // so it is returned. Copies in A and B directly are two hits, and the user is asked.
    const Case cases[] = {
        {"directly in the folder, before any subfolder", {"Base/W.rbo", "Base/A/W.rbo"}, "Base/W.rbo"},
        {"in one subfolder", {"Base/A/W.rbo"}, "Base/A/W.rbo"},
        {"two levels down", {"Base/A/B/W.rbo"}, "Base/A/B/W.rbo"},
        {"three levels down is too deep", {"Base/A/B/C/W.rbo"}, "Cancelled"},
        {"two subfolders hold it", {"Base/A/W.rbo", "Base/B/W.rbo"}, "Cancelled"},
        {"a subfolder's own hit hides its subfolders", {"Base/A/W.rbo", "Base/A/C/W.rbo"}, "Base/A/W.rbo"},
        {"two of a subfolder's subfolders count as none", {"Base/A/C/W.rbo", "Base/A/D/W.rbo"}, "Cancelled"},
        {"an ambiguous subfolder does not stop the search", {"Base/A/C/W.rbo", "Base/A/D/W.rbo", "Base/B/W.rbo"},
         "Base/B/W.rbo"},
        {"names compare without regard to case", {"Base/A/w.RBO"}, "Base/A/w.RBO"},
        {"a folder of that name is no match", {"Base/W.rbo/inner"}, "Cancelled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one temporary folder. Without this, Base/W.rbo from the first row would
        // answer the later ones.
        std::filesystem::remove_all(folder.Path() / "Base");
        for (const auto* path : c.files) {
            file(path);
        }
        const bool asks = std::string(c.expected) == "Cancelled";
        // A null answer plays the user's abort, which surfaces as the "Cancelled" exception text.
        if (asks) {
            ui->AnswerDialog(nullptr);
        }
        // The dialog list grows across rows, so the check is on the difference: one more for a row
        // that asks, none for the others.
        const size_t dialogsBefore = ui->Dialogs().size();
        auto subject = locator();
        EXPECT_EQ(located(subject, "W.rbo", "Window"), c.expected);
        EXPECT_EQ(ui->Dialogs().size(), dialogsBefore + (asks ? 1 : 0));
    }
}

// The same layout is found in the table above when subfolders are searched; with that switched off
// the search falls through to the dialog.
TEST_F(FileLocatorTest, WithoutSubfolderSearchOnlyTheFolderItselfCounts) {
    file("Base/A/W.rbo");
    ui->AnswerDialog(nullptr);
    auto subject = locator(false, false);
    EXPECT_EQ(located(subject, "W.rbo", "Window"), "Cancelled");
}

TEST_F(FileLocatorTest, ItemNameIsTriedAfterTheFileName) {
    // The file has no extension, so "Window1.rbo" misses and the second name, "Window1", hits.
    file("Base/Window1");
    auto subject = locator();
    EXPECT_EQ(located(subject, "Window1.rbo", "Window1"), "Base/Window1");
    EXPECT_TRUE(ui->Dialogs().empty());
}

TEST_F(FileLocatorTest, DialogAsksInTheLastChosenFolderAndRemembersWhereTheUserPicked) {
    const auto picked = file("Elsewhere/W.rbo");
    file("Elsewhere/Next.rbo");
    file("Base/Next.rbo");
    ui->AnswerDialog(picked);
    auto subject = locator();

    // With both names empty there is nothing to search for, so the call goes straight to the
    // dialog, and the title quotes an empty item name.
    EXPECT_EQ(located(subject, "", ""), "Elsewhere/W.rbo");
    ASSERT_EQ(ui->Dialogs().size(), 1u);
    const auto& request = ui->Dialogs()[0];
    EXPECT_EQ(request.title, "Locate ''");
    EXPECT_EQ(request.prompt, "Locate ''");
    EXPECT_EQ(request.actionCaption, "Choose");
    EXPECT_EQ(request.cancelCaption, "Abort");
    EXPECT_EQ(request.initialFolder->NativePath(), folder.Path() / "Base");
    // Index 0 is Base from the constructor; the folder of the picked file was appended behind it.
    ASSERT_EQ(subject.ChosenDirs().size(), 2u);
    EXPECT_EQ(subject.ChosenDirs()[1]->NativePath(), folder.Path() / "Elsewhere");

    // Both chosen folders hold the next file: the earlier one wins.
    EXPECT_EQ(located(subject, "Next.rbo", "Next"), "Base/Next.rbo");

    // Another pick in the folder added last leaves the list as it is; the dialog opens there.
    ui->AnswerDialog(file("Elsewhere/Third.rbo"));
    // The search compares whole names, so item name "Third" does not match Third.rbo although
    // Elsewhere is already a chosen folder, and the dialog is needed.
    EXPECT_EQ(located(subject, "", "Third"), "Elsewhere/Third.rbo");
    EXPECT_EQ(ui->Dialogs()[1].initialFolder->NativePath(), folder.Path() / "Elsewhere");
    EXPECT_EQ(subject.ChosenDirs().size(), 2u);
}

TEST_F(FileLocatorTest, AbortIsCancelledAloneAndTheProgressWindowComesBackOnlyWhenItWasInFront) {
    ui->FetchProgressWindow()->Show();
    ui->AnswerDialog(nullptr);
    auto subject = locator();
    EXPECT_EQ(located(subject, "Gone.rbo", "Gone"), "Cancelled");
    // The window is hidden before the dialog and shown again after it, even though the abort
    // leaves the call by an exception.
    EXPECT_THAT(ui->Log(), ElementsAre("create", "show", "hide", "dialog", "show"));
    EXPECT_TRUE(ui->ProgressVisible());

    // With the window not in front, the second call adds just "dialog" to the log: nothing is
    // hidden, so nothing is restored.
    ui->SetProgressFrontmost(false);
    ui->AnswerDialog(nullptr);
    EXPECT_EQ(located(subject, "Gone.rbo", "Gone"), "Cancelled");
    EXPECT_THAT(ui->Log(), ElementsAre("create", "show", "hide", "dialog", "show", "dialog"));
}

TEST_F(FileLocatorTest, ForcedFolderMapsByNameAndNeverAsks) {
    auto subject = locator(true);
    EXPECT_EQ(subject.LocateMissingFile("W.rbo", "W"), nullptr);
    // No W.rbo was written, so the mapping joins the forced folder and the name without requiring
    // the file to exist.
    const auto mapped = subject.RelocateFile(nullptr, "W.rbo", "W");
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped->NativePath(), folder.Path() / "Base" / "W.rbo");
    const auto given = item("Other/W.rbo");
    // A file that is already known is handed back as the same object, not moved into the forced
    // folder.
    EXPECT_EQ(subject.RelocateFile(given, "", "W"), given);
    EXPECT_TRUE(ui->Dialogs().empty());
}

TEST_F(FileLocatorTest, SuffixGoesBeforeTheExtensionOfEveryRelocatedFile) {
    file("Items/Window1.rbo");
    auto subject = locator(false, true, "-2");
    // Window1.rbo with suffix "-2" becomes Window1-2.rbo in the same folder. That file does not
    // exist; the result names a place to write to.
    EXPECT_EQ(subject.RelocateFile(item("Items/Window1.rbo"), "Window1.rbo", "Window1")->NativePath(),
              folder.Path() / "Items" / "Window1-2.rbo");
    // Without a forced folder there is no path to derive from a missing file, so the suffix has
    // nothing to apply to and the result is null.
    EXPECT_EQ(subject.RelocateFile(nullptr, "Window1.rbo", "Window1"), nullptr);

    auto forced = locator(true, true, "-2");
    EXPECT_EQ(forced.RelocateFile(item("Items/Window1.rbo"), "", "Window1")->NativePath(),
              folder.Path() / "Items" / "Window1-2.rbo");
}

}  // namespace
