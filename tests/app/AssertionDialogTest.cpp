/*
 * Provokes a failed assertion and answers the message box it brings up, then puts an error report
 * through the same prompt directly. The asking code blocks until its box ends, so each test sets
 * up an answerer first, whose timer presses the button from within the box's event loop. The
 * answer is then judged by what the caller sees: an exception, a plain return, or the number of
 * boxes shown.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "AppTestSupport.h"
#include "app/MessageBoxPrompt.h"
#include "foundation/Exceptions.h"

namespace {

class AssertionDialogTest : public AppTest {};

// Repeated calls fail at one and the same place, which is what Ignore All is remembered by.
void failingCheck() { Exceptions::Assert(false, "item has two parents"); }

TEST_F(AssertionDialogTest, FailRaisesTheAssertionMessage) {
    QString text;
    ModalAnswerer answerer([&](QMessageBox& box) {
        text = box.text();
        ClickButton(box, "&Fail");
    });
    try {
        failingCheck();
        ADD_FAILURE() << "Fail did not raise";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.Message(), "item has two parents");
    }
    EXPECT_EQ(answerer.Answered(), 1);
    EXPECT_EQ(text, "Assertion failed: item has two parents");
}

TEST_F(AssertionDialogTest, IgnoreReturnsAndAsksAgainNextTime) {
    ModalAnswerer answerer([](QMessageBox& box) { ClickButton(box, "&Ignore"); });
    EXPECT_NO_THROW(failingCheck());
    EXPECT_NO_THROW(failingCheck());
    EXPECT_EQ(answerer.Answered(), 2);
}

TEST_F(AssertionDialogTest, IgnoreAllReturnsAndAsksNoMoreAtThatPlace) {
    ModalAnswerer answerer([](QMessageBox& box) { ClickButton(box, "Ignore &All"); });
    EXPECT_NO_THROW(failingCheck());
    EXPECT_NO_THROW(failingCheck());
    EXPECT_EQ(answerer.Answered(), 1);
}

TEST_F(AssertionDialogTest, EscapeDoesNotIgnoreABrokenInvariant) {
    // Starts as false, so the test also fails when no box comes up.
    bool stillOpenAfterEscape = false;
    ModalAnswerer answerer([&](QMessageBox& box) {
        QTest::keyClick(&box, Qt::Key_Escape);
        stillOpenAfterEscape = box.isVisible();
        ClickButton(box, "&Ignore");
    });
    EXPECT_NO_THROW(failingCheck());
    EXPECT_TRUE(stillOpenAfterEscape);
}

// The unhandled-error report: Escape answers its cancel button, the alternate one is not shown,
// and the texts are shown as they are, markup characters included.
TEST_F(AssertionDialogTest, ReportBoxShowsPlainTextsAndTakesEscapeAsCancel) {
    PromptRequest request;
    request.message = "Internal Error (exception)";
    request.explanation = "TypeMismatch (<b>not bold</b>)";
    request.action = {"&Quit", true, false};
    request.cancel = {"&Ignore", true, true};

    QStringList captions;
    QString informative;
    {
        // This answerer must be gone before the second Ask below, or it could press Escape in that
        // box too.
        ModalAnswerer answerer([&](QMessageBox& box) {
            for (const QAbstractButton* button : box.buttons()) {
                captions << button->text();
            }
            informative = box.informativeText();
            QTest::keyClick(&box, Qt::Key_Escape);
        });
        EXPECT_EQ(MessageBoxPrompt().Ask(request), PromptAnswer::Cancel);
    }
    // Sorted because the order of the buttons is not under test.
    captions.sort();
    EXPECT_EQ(captions, QStringList({"&Ignore", "&Quit"}));
    // The box escapes the explanation, so "<b>" is held as "&lt;b&gt;" and reads as typed.
    EXPECT_TRUE(informative.contains("&lt;b&gt;not bold&lt;/b&gt;")) << informative.toStdString();

    ModalAnswerer quitter([](QMessageBox& box) { ClickButton(box, "&Quit"); });
    EXPECT_EQ(MessageBoxPrompt().Ask(request), PromptAnswer::Action);
}

}  // namespace
