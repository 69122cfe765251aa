/*
 * Runs the conflict resolution with real list windows and checks what they show and which tuples
 * are left. A test files conflicts in two dictionaries; resolve() then blocks in the resolution
 * while an answerer records each list and hands it to the next step, which clicks as a user would.
 * The tuple list, the cancel flag and the recorded lists are fixture fields that outlast a
 * resolve(), so a test that resolves twice resets what it checks again. The remaining tests cover
 * the layouts and the list window's own Test run.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include "AppTestSupport.h"
#include "app/ConflictResolution.h"
#include "app/Guarded.h"
#include "app/WendleDetailedConflictWindow.h"
#include "app/WendleWarningsWindow.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "translation/WendleFileRecordGroup.h"
#include "translation/WendleTranslationGroup.h"

// Failures name the tuples; equality is identity.
void PrintTo(const std::shared_ptr<WendleTranslationTuple>& tuple, std::ostream* out) {
    *out << (tuple ? tuple->ConstName() : "null") << "@" << tuple.get();
}

namespace {

// Builds a tuple for "de" from three records. Each call makes a new object, and tuple lists
// compare pointers, so the file's tuple and a database tuple of the same name are never equal,
// even with the same texts.
std::shared_ptr<WendleTranslationTuple> tuple(const std::string& constName, const std::string& defaultText,
                                              const std::string& localizedText) {
    WendleFileRecordGroup entry;
    entry.Add(std::make_shared<WendleFileRecord>("idnt", constName));
    entry.Add(std::make_shared<WendleFileRecord>("oval", defaultText));
    entry.Add(std::make_shared<WendleFileRecord>("tval", localizedText));
    return std::make_shared<WendleTranslationTuple>(WendleTranslationGroup("de"), entry);
}

// Children are found by object name, so these names are part of what the tests rely on; without a
// match the result is null.
QTreeWidget* listOf(const QWidget& window) { return window.findChild<QTreeWidget*>("theList"); }
QPushButton* buttonOf(const QWidget& window, const char* name) { return window.findChild<QPushButton*>(name); }

// A real click on the cell, through the list's own mouse handling.
void clickCell(const QWidget& window, int row, int column) {
    QTreeWidget* list = listOf(window);
    // visualRect answers in viewport coordinates, which is why the click goes to the viewport and
    // not to the tree widget itself.
    const QRect cell = list->visualRect(list->model()->index(row, column));
    // A row or column that does not exist gives an invalid rectangle. The assertion leaves this
    // helper alone; the step that called it goes on.
    ASSERT_TRUE(cell.isValid()) << row << ", " << column;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
}

// What one conflict list showed when it came up.
struct Shown {
    std::string intro;
    std::vector<std::string> headings;
    std::vector<std::vector<std::string>> cells;
    std::vector<int> checkBoxColumns;  // columns whose cells all show an unchecked box
    bool okEnabled = true;
};

// Copies everything out as plain values, because the window is gone by the time the test compares
// them.
Shown snapshot(const WendleWarningsWindow& window) {
    Shown shown;
    shown.intro = window.findChild<QLabel*>("introTxt")->text().toStdString();
    const QTreeWidget* list = listOf(window);
    for (int column = 0; column < list->columnCount(); ++column) {
        shown.headings.push_back(list->headerItem()->text(column).toStdString());
        // Starts as false for an empty list, which would otherwise report a box in each column.
        bool boxes = list->topLevelItemCount() > 0;
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            // Reads the raw role because checkState() answers Unchecked for a cell without a box
            // as well; here such a cell gives an invalid value, which does not equal Unchecked.
            boxes = boxes && list->topLevelItem(row)->data(column, Qt::CheckStateRole) == Qt::Unchecked;
        }
        if (boxes) shown.checkBoxColumns.push_back(column);
    }
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        std::vector<std::string> cells;
        for (int column = 0; column < list->columnCount(); ++column) {
            cells.push_back(list->topLevelItem(row)->text(column).toStdString());
        }
        shown.cells.push_back(cells);
    }
    shown.okEnabled = buttonOf(window, "okBut")->isEnabled();
    return shown;
}

// The check states of one column, row by row.
std::vector<bool> checks(const WendleWarningsWindow& window, int column) {
    std::vector<bool> checked;
    const QTreeWidget* list = listOf(window);
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        // A cell without a box counts as unchecked, so a plain text column reads as false in each
        // row.
        checked.push_back(list->topLevelItem(row)->checkState(column) == Qt::Checked);
    }
    return checked;
}

// Joins the parts with the platform's line end between them and none at the end: "a" and "b" give
// a, line end, b. The separator depends on text already being there, so an empty first part would
// add no line.
std::string lines(std::initializer_list<std::string> parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : Strings::EndOfLine()) + part;
    return text;
}

const std::string kDefaultTextsIntro = lines({"The following items have mismatched Default Texts.",
                                              "This should never happen.",
                                              "Choose which side shall be used for all items, or Cancel"});
const std::string kTranslationsIntro = lines({"The following items have conflicting translations.",
                                              "Choose which side shall be used for all items, or Cancel"});

// Runs the conflict resolution; each list that comes up is recorded and handed to the next step.
class ConflictWindowsTest : public AppTest {
protected:
    using Step = std::function<void(WendleWarningsWindow&)>;

    // Returns what the resolution returns. One step is used up per list, in order, and each step
    // must end its window, or the resolution would stay blocked.
    bool resolve(std::vector<Step> steps) {
        size_t next = 0;
        ModalWindowAnswerer<WendleWarningsWindow> answerer([&](WendleWarningsWindow& window) {
            // Taken before the step runs, so the record shows the list untouched: boxes unchecked
            // and OK as it was on opening.
            shown.push_back(snapshot(window));
            if (next < steps.size()) {
                steps[next++](window);
            } else {
                ADD_FAILURE() << "an unexpected conflict list";
                // Cancelling lets the resolution return, so a surplus list fails the test instead
                // of hanging it.
                buttonOf(window, "cancelBut")->click();
            }
        });
        const bool result = ConflictResolution(cancelled).ResolveWarnings(tuples, defaultTexts, translations);
        // Catches lists that never came: two steps with one list shown leave next at 1 against 2.
        EXPECT_EQ(next, steps.size()) << "lists shown";
        return result;
    }

    // Makes a step that picks a side and confirms it. Row 0 is enough, as a click decides for the
    // whole list. The same number means different sides in the two lists: in the default-text list
    // 1 is the file and 2 the database, while the translation list has an extra Default column, so
    // there 2 is the file and 3 the database.
    static Step choose(int column) {
        return [column](WendleWarningsWindow& window) {
            clickCell(window, 0, column);
            buttonOf(window, "okBut")->click();
        };
    }

    // The translation file's tuples. The dictionaries use these same pointers as keys, with the
    // database's tuple as the value.
    const std::shared_ptr<WendleTranslationTuple> greeting = tuple("Window1.kGreeting", "Hello", "Hallo");
    const std::shared_ptr<WendleTranslationTuple> farewell = tuple("Window1.kFarewell", "Goodbye", "Tschüss");
    const std::shared_ptr<WendleTranslationTuple> title = tuple("App.kTitle", "Title", "Titel");
    WendleTupleList tuples{greeting, farewell, title};
    // Members are initialised in the order declared, so this copy has to stand after tuples, and
    // tuples after the three it holds.
    const WendleTupleList original = tuples;
    WendleConflictDictionary defaultTexts;
    WendleConflictDictionary translations;
    bool cancelled = false;
    std::vector<Shown> shown;
};

TEST_F(ConflictWindowsTest, NoConflictsShowNoListAndChangeNothing) {
    EXPECT_TRUE(resolve({}));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(tuples, original);
    EXPECT_FALSE(cancelled);
}

// Each kind alone, the translation file's side kept: rows in the order filed.
TEST_F(ConflictWindowsTest, EachKindListsItsConflictsInItsOwnColumns) {
    // Filed in the opposite order to the tuple list, so the rows expected below tell filing order
    // from tuple order.
    defaultTexts.SetValue(farewell, tuple("Window1.kFarewell", "Bye", "Tschau"));
    defaultTexts.SetValue(greeting, tuple("Window1.kGreeting", "Hi", "Servus"));
    EXPECT_TRUE(resolve({choose(1)}));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].intro, kDefaultTextsIntro);
    EXPECT_EQ(shown[0].headings, (std::vector<std::string>{"ConstName", "Wendle-File", "Database"}));
    // The translations differ as well, "Tschüss" against "Tschau", but this list compares the
    // default texts alone. Columns 1 and 2 carry a text and a box in the same cell.
    EXPECT_EQ(shown[0].cells, (std::vector<std::vector<std::string>>{{"Window1.kFarewell", "Goodbye", "Bye"},
                                                                    {"Window1.kGreeting", "Hello", "Hi"}}));
    EXPECT_EQ(shown[0].checkBoxColumns, (std::vector<int>{1, 2}));
    EXPECT_FALSE(shown[0].okEnabled);
    EXPECT_EQ(tuples, original);

    shown.clear();
    // Emptied so that the second call has translation conflicts alone and again brings up a single
    // list.
    defaultTexts = {};
    translations.SetValue(title, tuple("App.kTitle", "Title", "Überschrift"));
    EXPECT_TRUE(resolve({choose(2)}));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].intro, kTranslationsIntro);
    EXPECT_EQ(shown[0].headings, (std::vector<std::string>{"ConstName", "Default", "Wendle-File", "Database"}));
    EXPECT_EQ(shown[0].cells, (std::vector<std::vector<std::string>>{{"App.kTitle", "Title", "Titel", "Überschrift"}}));
    EXPECT_EQ(shown[0].checkBoxColumns, (std::vector<int>{2, 3}));
    EXPECT_EQ(tuples, original);
    EXPECT_FALSE(cancelled);
}

TEST_F(ConflictWindowsTest, CancelInTheFirstListEndsTheResolutionWithNothingChanged) {
    struct Case {
        const char* name;
        Step cancel;
    };
    const Case cases[] = {
        {"Cancel", [](WendleWarningsWindow& window) { buttonOf(window, "cancelBut")->click(); }},
        {"the cancel key after choosing a side",
         [](WendleWarningsWindow& window) {
             // Column 2 is the database's side, which would remove the greeting if it were carried
             // out; the unchanged tuples prove that cancelling drops a choice already made.
             clickCell(window, 0, 2);
             QTest::keyClick(&window, Qt::Key_Escape);
         }},
    };
    // Both kinds are filed, so a resolution that went on after the cancel would bring up a second
    // list and find no step for it.
    defaultTexts.SetValue(greeting, tuple("Window1.kGreeting", "Hi", "Hallo"));
    translations.SetValue(farewell, tuple("Window1.kFarewell", "Goodbye", "Ciao"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Still true from the case before, which would hide a cancel that went unreported.
        cancelled = false;
        shown.clear();
        EXPECT_FALSE(resolve({c.cancel}));  // the second list never comes up
        EXPECT_EQ(shown.size(), 1u);
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(tuples, original);
    }
}

// The database's side in the first list, the file's in the second; a tuple in both lists is
// removed once and then skipped.
TEST_F(ConflictWindowsTest, TheDatabaseSideRemovesTheListedTuplesAndTheFileSideKeepsThem) {
    defaultTexts.SetValue(greeting, tuple("Window1.kGreeting", "Hi", "Hallo"));
    defaultTexts.SetValue(title, tuple("App.kTitle", "Caption", "Titel"));
    translations.SetValue(farewell, tuple("Window1.kFarewell", "Goodbye", "Ciao"));
    translations.SetValue(title, tuple("App.kTitle", "Title", "Kopf"));
    // Column 2 is the database in the first list, so greeting and title go; in the second list it
    // is the file, so farewell stays although it is listed.
    EXPECT_TRUE(resolve({choose(2), choose(2)}));
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(tuples, (WendleTupleList{farewell}));

    // The first run removed two tuples, so the second needs the full list back.
    tuples = original;
    // The first list again removes greeting and title. The second then names farewell and title;
    // title is already gone and farewell goes too, which leaves nothing.
    EXPECT_TRUE(resolve({choose(2), choose(3)}));  // and the database's side twice
    EXPECT_EQ(tuples, WendleTupleList{});
    EXPECT_FALSE(cancelled);
}

// Clicks in the check-box columns choose a side for every row, the last one counts, and the list
// itself neither selects a row nor toggles a box.
TEST_F(ConflictWindowsTest, TheLastClickInACheckBoxColumnDecidesForEveryRow) {
    defaultTexts.SetValue(greeting, tuple("Window1.kGreeting", "Hi", "Hallo"));
    defaultTexts.SetValue(farewell, tuple("Window1.kFarewell", "Bye", "Ciao"));
    defaultTexts.SetValue(title, tuple("App.kTitle", "Caption", "Titel"));
    EXPECT_TRUE(resolve({[](WendleWarningsWindow& window) {
        clickCell(window, 2, 1);  // Wendle-File
        EXPECT_EQ(checks(window, 1), (std::vector<bool>{true, true, true}));
        EXPECT_EQ(checks(window, 2), (std::vector<bool>{false, false, false}));
        // ChosenLeft() stands for the file's column; it turns false once the database's column is
        // clicked.
        EXPECT_TRUE(window.ChosenLeft());
        clickCell(window, 1, 2);  // then Database
        clickCell(window, 0, 2);  // twice: still chosen, not toggled off
        EXPECT_EQ(checks(window, 1), (std::vector<bool>{false, false, false}));
        EXPECT_EQ(checks(window, 2), (std::vector<bool>{true, true, true}));
        EXPECT_FALSE(window.ChosenLeft());
        EXPECT_TRUE(listOf(window)->selectedItems().isEmpty());
        // Return works here because choosing a side has enabled OK. All three tuples are listed
        // and the database's side was clicked last, so the result is empty.
        QTest::keyClick(&window, Qt::Key_Return);  // the default button
    }}));
    EXPECT_EQ(tuples, WendleTupleList{});
}

TEST_F(ConflictWindowsTest, ANameCellShowsTheTwoTextsAndOkWaitsForASide) {
    translations.SetValue(greeting, tuple("Window1.kGreeting", "Hello", "Servus"));
    translations.SetValue(farewell, tuple("Window1.kFarewell", "Goodbye", "Ciao"));
    std::vector<std::pair<std::string, std::string>> details;
    // The detail window comes up over the list while the list's own step is still running, so it
    // needs an answerer of its own. Each answerer looks for its own window class in the topmost
    // modal window, so the two do not take each other's.
    ModalWindowAnswerer<WendleDetailedConflictWindow> detailAnswerer([&](WendleDetailedConflictWindow& detail) {
        details.emplace_back(detail.TextArea1(0)->toPlainText().toStdString(),
                             detail.TextArea1(1)->toPlainText().toStdString());
        QTest::keyClicks(detail.TextArea1(0), "typed");  // read only
        EXPECT_EQ(detail.TextArea1(0)->toPlainText().toStdString(), details.back().first);
        buttonOf(detail, "PushButton1")->click();
    });
    EXPECT_TRUE(resolve({[](WendleWarningsWindow& window) {
        clickCell(window, 1, 0);  // ConstName
        clickCell(window, 0, 1);  // Default
        // Two cells have been clicked by now, but neither lies in a check-box column, so no side
        // is chosen yet.
        QPushButton* ok = buttonOf(window, "okBut");
        EXPECT_FALSE(ok->isEnabled());
        QTest::keyClick(&window, Qt::Key_Return);  // a disabled default button is not pressed
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(checks(window, 2), (std::vector<bool>{false, false}));
        // Column 2 is the file's side in this list, so the tuples stay as they were.
        clickCell(window, 0, 2);
        EXPECT_TRUE(ok->isEnabled());
        ok->click();
    }}));
    // In the order of the clicks, row 1 before row 0. Each pair holds the translations, the file's
    // first and the database's second.
    EXPECT_EQ(details, (std::vector<std::pair<std::string, std::string>>{{"Tschüss", "Ciao"}, {"Hallo", "Servus"}}));
    EXPECT_EQ(tuples, original);
}

TEST_F(ConflictWindowsTest, ConflictListLayout) {
    WendleWarningsWindow window;
    EXPECT_EQ(window.windowTitle(), "Conflicts");
    EXPECT_EQ(window.size(), QSize(600, 400));
    EXPECT_EQ(window.minimumSize(), QSize(64, 64));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(listOf(window)->geometry(), QRect(20, 76, 567, 273));
    EXPECT_EQ(buttonOf(window, "okBut")->geometry(), QRect(507, 361, 80, 20));
    EXPECT_EQ(buttonOf(window, "cancelBut")->geometry(), QRect(415, 361, 80, 20));
    EXPECT_EQ(window.findChild<QLabel*>("introTxt")->geometry(), QRect(20, 14, 567, 50));
    EXPECT_TRUE(buttonOf(window, "okBut")->isDefault());

    // The list follows the window both ways, the intro its width; the buttons stay.
    window.show();
    window.resize(700, 500);
    FlushEvents();
    // The window grew by 100 both ways: 567 + 100 = 667 wide and 273 + 100 = 373 high. The intro
    // takes the width alone and stays 50 high.
    EXPECT_EQ(listOf(window)->geometry(), QRect(20, 76, 667, 373));
    EXPECT_EQ(window.findChild<QLabel*>("introTxt")->geometry(), QRect(20, 14, 667, 50));
    EXPECT_EQ(buttonOf(window, "okBut")->geometry(), QRect(507, 361, 80, 20));
}

TEST_F(ConflictWindowsTest, DetailedWindowSharesItsWidthBetweenTheTwoAreas) {
    struct Case {
        int width;
        int areaWidth, rightLeft;
    };
    // Each area gets half of the width less 60, rounded down, and the right one ends 20 before the
    // edge. At 601 that is 541 / 2 = 270 and 601 - 20 - 270 = 311, so the odd pixel widens the
    // gap. At 64 it is 4 / 2 = 2 and 64 - 20 - 2 = 42.
    const Case cases[] = {{600, 270, 310}, {601, 270, 311}, {64, 2, 42}, {1000, 470, 510}};
    WendleDetailedConflictWindow window;
    EXPECT_EQ(window.windowTitle(), "Untitled");
    EXPECT_EQ(window.TextArea1(1)->geometry(), QRect(310, 14, 270, 336));  // laid out as it opens
    // The two areas have the indexes 0 and 1; the first index past them must throw.
    EXPECT_THROW(window.TextArea1(2), OutOfBoundsException);
    window.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        window.resize(c.width, 500);
        FlushEvents();
        // The geometry below means nothing if the platform or a minimum size held the window at
        // another width.
        ASSERT_EQ(window.width(), c.width);
        EXPECT_EQ(window.TextArea1(0)->geometry(), QRect(20, 14, c.areaWidth, 436));
        EXPECT_EQ(window.TextArea1(1)->geometry(), QRect(c.rightLeft, 14, c.areaWidth, 436));
    }
    // Still 1000 wide from the last case: the button keeps 20 between its right side and the
    // window's.
    EXPECT_EQ(buttonOf(window, "PushButton1")->geometry(), QRect(1000 - 100, 462, 80, 20));
}

// Test runs inside the application's event loop and ends it through the application's quit. A
// window stays open meanwhile, so that only Test's quit can end the loop.
TEST_F(ConflictWindowsTest, TestShowsFourRowsAndQuitsTheApplicationAfterwards) {
    QWidget keepOpen;
    keepOpen.show();
    WendleWarningsWindow window;
    ModalWindowAnswerer<WendleWarningsWindow> answerer([&](WendleWarningsWindow& shownWindow) {
        shown.push_back(snapshot(shownWindow));
        buttonOf(shownWindow, "cancelBut")->click();
    });
    // Queued, so Test starts once the loop is running; a quit sent before that would not end it.
    QTimer::singleShot(0, Guarded([&window] { window.Test(); }));
    // Zero is the ordinary quit; the watchdog would give 99.
    EXPECT_EQ(ExecApplication(), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].cells, (std::vector<std::vector<std::string>>{{"1", "", ""}, {"2", "", ""}, {"3", "", ""}, {"4", "", ""}}));
}

}  // namespace
