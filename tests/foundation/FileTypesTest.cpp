/*
 * Checks the table of project file types, the registry's lookups and how a type recognises a file
 * on disk. Table rows are compared with what the accessors hand out and with what the registry
 * finds under the same name. The first two tests call Initialize before they look types up by name
 * or filter, while the matching test goes through the accessors and writes real files into a
 * temporary folder.
 */
#include "foundation/FileTypes.h"

#include <gtest/gtest.h>

#include "platform/FolderItem.h"
#include "support/TemporaryFolder.h"

namespace {

TEST(FileTypesTest, ProjectTypesAreTheSixOfTheTable) {
    FileTypesPrjItems::Initialize();
    struct Row {
        std::shared_ptr<FileType> (*accessor)();
        const char* name;
        const char* extensions;
        const char* macType;
    };
    const Row rows[] = {
        {FileTypesPrjItems::KeltoMain, "KeltoMain", ".rb;.rbp;.xml;.rbvx", "RbBF"},
        {FileTypesPrjItems::KeltoItem, "KeltoItem", ".rbo;.rbm;.rbw;.rbf", "RbBF"},
        {FileTypesPrjItems::RBclass, "RBclass", "", "CbCl"},
        {FileTypesPrjItems::RBview, "RBview", "", "CbVw"},
        {FileTypesPrjItems::RBmenu, "RBmenu", "", "CbMn"},
        {FileTypesPrjItems::RBtemp, "RBtemp", ".rbtemp", "temp"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto type = row.accessor();
        EXPECT_EQ(type, row.accessor());  // the same object on every call
        EXPECT_EQ(type->Name, row.name);
        EXPECT_EQ(type->Extensions, row.extensions);
        EXPECT_EQ(type->MacType, row.macType);
        EXPECT_EQ(type->MacCreator, "RBv2");
        EXPECT_EQ(FileTypeRegistry::Find(row.name), type);
    }
    EXPECT_EQ(FileTypesPrjItems::All(), "KeltoMain;KeltoItem;RBclass;RBview;RBmenu;RBtemp;");
    // The project Mac type is the binary project marker's bytes, as project files begin.
    EXPECT_EQ(FileTypesPrjItems::KeltoMain()->MacType, std::string("\x52\x62\x42\x46", 4));
}

TEST(FileTypesTest, FiltersNameRegisteredTypes) {
    FileTypesPrjItems::Initialize();
    FileTypesGeneral::Initialize();
    // The filter string ends in a semicolon, yet its six names give exactly six types, so the
    // empty piece after the last separator counts for nothing. The order of the string is kept.
    const auto all = FileTypeRegistry::FromFilter(FileTypesPrjItems::All());
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all.front(), FileTypesPrjItems::KeltoMain());
    EXPECT_EQ(all.back(), FileTypesPrjItems::RBtemp());
    EXPECT_EQ(FileTypeRegistry::FromFilter("KeltoMain").size(), 1u);
    EXPECT_TRUE(FileTypeRegistry::FromFilter("Unknown;").empty());
    const auto folder = FileTypeRegistry::Find("special/folder");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->MacType, "fold");
    EXPECT_EQ(folder->MacCreator, "MACS");
    EXPECT_EQ(FileTypeRegistry::Find("special/any")->MacCreator, "????");
}

TEST(FileTypesTest, FilesMatchByExtensionOrMacType) {
    TemporaryFolder temp;
    const auto main = FileTypesPrjItems::KeltoMain();
    // The upper-case name still matches the listed .rbp, so the extension comparison ignores case.
    EXPECT_TRUE(main->Matches(*FolderItem::FromPath(temp.Write("App.RBP", ""))));
    EXPECT_TRUE(main->Matches(*FolderItem::FromPath(temp.Write("App.xml", ""))));
    EXPECT_FALSE(main->Matches(*FolderItem::FromPath(temp.Write("App.rbo", ""))));
    const auto classFile = FolderItem::FromPath(temp.Write("Class1", ""));
    EXPECT_FALSE(FileTypesPrjItems::RBclass()->Matches(*classFile));
    // RBclass lists no extensions, so a match can come from the Mac type alone. Where the type
    // can't be stored, SetMacType answers false and the second half is skipped.
    if (classFile->SetMacType("CbCl")) {
        EXPECT_TRUE(FileTypesPrjItems::RBclass()->Matches(*classFile));
    }
}

}  // namespace
