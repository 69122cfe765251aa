/*
 * Pins the text and type of the exception that the core code raises. The message is assembled from
 * the text, then the place, then the file's name, while each part also stays readable on its own.
 * The helpers that raise it are checked through the same message.
 */
#include <gtest/gtest.h>

#include "core/KeltoException.h"
#include "core/KeltoHelperExceptions.h"
#include "platform/FolderItem.h"

namespace {

TEST(KeltoExceptionTest, MessageForms) {
    // Only the last path component reaches the message, and the file need not exist.
    const auto file = FolderItem::FromPath("/nowhere/Main.rbp");
    const struct {
        const char* text;
        const char* where;
        std::shared_ptr<FolderItem> file;
        const char* message;
    } cases[] = {
        {"PDef required", "KeltoItem.GetProperty", nullptr, "PDef required (in class: KeltoItem.GetProperty)"},
        {"open failed", "", file, "open failed (file: Main.rbp)"},
        {"str4 values must be 4 chars long", "KeltoHelper", file,
         "str4 values must be 4 chars long (in class: KeltoHelper) (file: Main.rbp)"},
        {"bad data", "", nullptr, "bad data"},
        {"", "KeltoHelper", nullptr, " (in class: KeltoHelper)"},
    };
    for (const auto& c : cases) {
        const KeltoException e(c.text, c.where, c.file);
        // An empty place or null file drops its whole parenthesis; an empty text keeps the space
        // before the place.
        EXPECT_EQ(e.Message(), c.message);
        EXPECT_EQ(e.Msg(), c.text);
        EXPECT_EQ(e.Where(), c.where);
        EXPECT_EQ(e.File(), c.file);
    }
}

TEST(KeltoExceptionTest, IsARuntimeExceptionWithItsOwnClassName) {
    // Catches by the base class to show that general handlers receive it and can still tell its
    // class.
    try {
        KeltoHelper::RaiseExc("failed", "KeltoHelper");
    } catch (const RuntimeException& e) {
        EXPECT_NE(dynamic_cast<const KeltoException*>(&e), nullptr);
        EXPECT_EQ(e.ClassName(), "KeltoException");
        EXPECT_EQ(e.Message(), "failed (in class: KeltoHelper)");
    }
}

TEST(KeltoExceptionTest, AssertRaisesOnlyWhenTheConditionFails) {
    // A true condition must let execution continue, with the text unused.
    EXPECT_NO_THROW(KeltoHelper::Assert(true, "never", "KeltoHelper"));
    const auto file = FolderItem::FromPath("/nowhere/Ext.rbo");
    try {
        KeltoHelper::Assert(false, "broken", "KeltoItemsTree", file);
        ADD_FAILURE() << "no exception";
    } catch (const KeltoException& e) {
        EXPECT_EQ(e.Message(), "broken (in class: KeltoItemsTree) (file: Ext.rbo)");
    }
}

}  // namespace
