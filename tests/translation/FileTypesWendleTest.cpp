/*
 * Checks that the translation file type is one shared object, also found by name in the registry,
 * and that it matches a file whose extension is in upper case.
 */
#include <gtest/gtest.h>

#include "platform/FolderItem.h"
#include "translation/FileTypesWendle.h"

namespace {

TEST(FileTypesWendle, RegistersTheTranslationFileTypeOnce) {
    FileTypesWendle::Initialize();
    const auto type = FileTypesWendle::WendleFile();
    EXPECT_EQ(type, FileTypesWendle::WendleFile());
    EXPECT_EQ(type->Name, "Wendle File");
    EXPECT_EQ(type->Extensions, ".rbl");
    EXPECT_EQ(type->MacType, "Wndl");
    EXPECT_EQ(type->MacCreator, "????");
    EXPECT_EQ(FileTypeRegistry::Find("Wendle File"), type);
    EXPECT_TRUE(type->Matches(*FolderItem::FromPath("/tmp/output.RBL")));
}

}  // namespace
