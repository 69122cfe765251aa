// What a load makes of inputs past the read limits, of recognised files that cannot be opened,
// and of long lists of messages: one message box that says why, naming the file and the limit.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/RBTag.h"
#include "model/KeltoItemsTree.h"
#include "parsing/KeltoLoadedFiles.h"
#include "parsing/KeltoReadLimits.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "readers/KeltoBinaryFileReader.h"
#include "readers/KeltoSupport.h"
#include "support/BinaryProjectWriter.h"
#include "support/ScopedReadLimits.h"
#include "support/ScriptedUserInterface.h"
#include "support/TemporaryFolder.h"
#include "support/TextProjectLines.h"

using ::testing::ElementsAre;
namespace fs = std::filesystem;
namespace T = TextProjectLines;
using Lines = std::vector<std::string>;

namespace {

std::string itemFile(const std::string& name) {
    return BinaryProjectWriter().BeginBlock("pObj", 5).Strn("Name", name).EndBlock().Bytes();
}

std::string vaultContents(const Lines& items) {
    Lines lines{T::FirstLine(T::VaultItemIdentifier()), "##OrigFileName:MyApp.rbp", "##Project Items:"};
    lines.insert(lines.end(), items.begin(), items.end());
    lines.emplace_back("##VaultHdrEnd#");
    return T::Joined(lines);
}

class RefusedInputTest : public ::testing::Test {
protected:
    std::shared_ptr<FolderItem> write(const fs::path& name, const std::string& bytes) {
        return FolderItem::FromPath(folder.Write(name, bytes));
    }
    // A file that begins with `start` and is `length` bytes long, on no disk space.
    std::shared_ptr<FolderItem> sparse(const fs::path& name, const std::string& start, uint64_t length) {
        const auto file = write(name, start);
        fs::resize_file(file->NativePath(), length);
        return file;
    }
    bool load(const std::shared_ptr<FolderItem>& file) {
        tree = nullptr;
        return KeltoSupport::LoadPrjItemsTree(file, tree, true, false, true);
    }
    // The one message box of a failed load.
    std::string failure(const std::shared_ptr<FolderItem>& file) {
        ui = std::make_shared<ScriptedUserInterface>();
        UserInterface::Install(ui);
        EXPECT_FALSE(load(file));
        EXPECT_EQ(tree, nullptr);
        EXPECT_EQ(ui->Messages().size(), 1u);
        return ui->Messages().empty() ? "" : ui->Messages().front();
    }

    TemporaryFolder folder;
    std::shared_ptr<ScriptedUserInterface> ui = std::make_shared<ScriptedUserInterface>();
    UserInterfaceScope scope{ui};
    std::shared_ptr<KeltoItemsTree> tree;
};

// Files of 2 GiB and a byte, holding only their recognisable start: each form's reader refuses
// them before reading (the test reads and allocates nothing of the rest).
TEST_F(RefusedInputTest, EveryFormRefusesAFilePastTheDefaultLimitSayingWhy) {
    const uint64_t length = (uint64_t{2} << 30) + 1;
    const std::string tooLarge = "The process failed: file too large (2147483649 bytes; the limit is 2 GiB)";
    const struct {
        const char* name;
        std::string start;
        const char* reader;
    } forms[] = {
        {"Big.rbp", BinaryProjectWriter().BeginBlock("Proj", 1).EndBlock().Bytes(), "KeltoBinaryFileReader"},
        {"Big.xml", "<?xml version=\"1.0\"?>\n<RBProject version=\"5.5\">\n", "KeltoXMLFileReader"},
        {"Big.rbvx", T::File(T::ProjectIdentifier(), {"##OrigFileName:Big.rbp"}, {T::FileHeader()}), "KeltoTextFileReader"},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        EXPECT_EQ(failure(sparse(form.name, form.start, length)),
                  tooLarge + " (in class: " + form.reader + ") (file: " + form.name + ")");
        EXPECT_THAT(ui->Log(), ElementsAre("message"));  // refused before the progress window
    }

    // A vault's item file is refused when the parse reaches it.
    write("MyApp.rbvault/Contents.rbvx", vaultContents({"#A\tpObj\t00000001"}));
    sparse("MyApp.rbvault/pObj_00000001_A.rbvx",
           T::File(T::VaultItemIdentifier(), {"##OrigFileName:A.rbo"}, {T::BlockStart("pObj", 1)}), length);
    EXPECT_EQ(failure(FolderItem::FromPath(folder.Path() / "MyApp.rbvault")),
              tooLarge + " (in class: KeltoTextFileReader) (file: pObj_00000001_A.rbvx)");
}

TEST_F(RefusedInputTest, ARecognisedFileThatCannotBeOpenedSaysWhy) {
    const ScopedReadLimits limits(KeltoReadLimits{.projectFileLines = 8});
    const auto text = write("Long.rbvx", T::File(T::ProjectIdentifier(), {"##OrigFileName:Long.rbp"},
                                                 {T::FileHeader(), T::BlockStart("pObj", 1), " Name/S: x", "pObj/b: ",
                                                  T::End()}));
    EXPECT_EQ(failure(text), "The process failed: too many lines (9; the limit is 8) (in class: KeltoTextFileReader) "
                             "(file: Long.rbvx)");

    write("Damaged.rbvault/Contents.rbvx", T::Joined({T::FirstLine(T::VaultItemIdentifier()), "##OrigFileName:x"}));
    EXPECT_EQ(failure(FolderItem::FromPath(folder.Path() / "Damaged.rbvault")),
              "The process failed: file header damaged (in class: KeltoTextFileReader) (file: Contents.rbvx)");
    EXPECT_THAT(ui->Log(), ElementsAre("message"));
}

// What one load parses in all is held to the limit of one file: the main file and every external
// item's file, as often as it is named.
TEST_F(RefusedInputTest, OneLoadParsesNoMoreThanTheLimitOfOneFile) {
    const std::string item = itemFile("Item");
    BinaryProjectWriter project;
    project.BeginBlock("Proj", 1).Strn("Name", "Main").EndBlock();
    for (int reference = 0; reference < 3; ++reference) {
        project.ExternalReference("pExt", 10 + reference, "Item" + std::to_string(reference), 0,
                                  {{RBTag::Code("ppth"), "Item.rbo"}});
    }
    const std::string main = project.Bytes();
    write("Item.rbo", item);
    const auto file = write("Main.rbp", main);

    {
        const ScopedReadLimits limits(KeltoReadLimits{.projectFileBytes = main.size() + 3 * item.size()});
        ASSERT_TRUE(load(file));
        EXPECT_EQ(tree->Externals().size(), 3u);
    }
    const ScopedReadLimits limits(KeltoReadLimits{.projectFileBytes = main.size() + 3 * item.size() - 1});
    EXPECT_EQ(failure(file), "The process failed: project too large (its files and external items come to more "
                             "than the limit of " + std::to_string(main.size() + 3 * item.size() - 1) +
                             " bytes) (in class: KeltoBinaryFileReader) (file: Item.rbo)");
}

// Within one load a file's bytes come from the disk once, however often it is opened.
TEST_F(RefusedInputTest, ALoadReadsEachFileOnce) {
    const auto file = write("Item.rbo", itemFile("First"));
    KeltoLoadedFiles loaded(uint64_t{1} << 20);
    const KeltoLoadedFiles::Scope loading(loaded);
    KeltoBinaryFileReader first;
    ASSERT_TRUE(first.Open(file));
    write("Item.rbo", itemFile("Other"));  // the same length
    KeltoBinaryFileReader second;
    ASSERT_TRUE(second.Open(file));
    EXPECT_EQ(loaded.Find(*file)->Bytes(), itemFile("First"));
}

// Every message stays in the lists, but a message box shows each once, with its count, and no
// more than 50 lines.
TEST_F(RefusedInputTest, AMessageBoxCollapsesRepeatsAndShowsFiftyLines) {
    Lines items(4, "#Twice\tpObj\t00000001");
    for (int item = 0; item < 60; ++item) {
        items.push_back("#Item" + std::to_string(item) + "\tpObj\t" + std::to_string(100 + item));
    }
    write("MyApp.rbvault/Contents.rbvx", vaultContents(items));
    const std::string text = failure(FolderItem::FromPath(folder.Path() / "MyApp.rbvault"));
    Lines lines;
    for (size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
        end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
    }
    ASSERT_EQ(lines.size(), 2u + 50u + 1u);
    EXPECT_EQ(lines[0], "There were errors:");
    EXPECT_EQ(lines[2], "Vault file \"pObj_00000001_Twice.rbvx\" can not be found (4 times)");
    EXPECT_EQ(lines[3], "Vault file \"pObj_00000100_Item0.rbvx\" can not be found");
    EXPECT_EQ(lines[51], "Vault file \"pObj_00000148_Item48.rbvx\" can not be found");
    EXPECT_EQ(lines[52], "... and 11 more");
}

}  // namespace
