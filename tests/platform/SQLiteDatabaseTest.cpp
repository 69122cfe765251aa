/*
 * Runs SQLiteDatabase against a real file in a temporary folder, with one Translations table made
 * afresh for each test. Rows go in through SQLExecute with bound values and come back through the
 * record sets of SQLSelect, which are walked with EndOfFile and MoveNext. The tests cover text
 * conversion of fields, the lifetime of record sets, and the messages of refused statements.
 */
#include "platform/SQLiteDatabase.h"

#include <gtest/gtest.h>

#include "support/TemporaryFolder.h"

namespace {

class SQLiteDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With true the file may be created; opening a missing file without it throws and creates
        // nothing, as the last test checks.
        db = std::make_unique<SQLiteDatabase>(file, true);
        // The Text column has no declared type, so SQLite applies no conversion to what is stored
        // there: an integer stays an integer and FieldText has to turn it into text.
        db->SQLExecute("CREATE TABLE Translations (ConstName TEXT, DefaultText TEXT, Text)");
    }

    void insert(const SQLiteDatabase::Parameter& name, const SQLiteDatabase::Parameter& defaultText,
                const SQLiteDatabase::Parameter& text) {
        db->SQLExecute("INSERT INTO Translations VALUES (?, ?, ?)", {name, defaultText, text});
    }

    size_t rowCount() {
        size_t rows = 0;
        // EndOfFile is asked before the first row is used, so an empty table counts as 0.
        for (auto set = db->SQLSelect("SELECT * FROM Translations"); !set->EndOfFile(); set->MoveNext()) ++rows;
        return rows;
    }

    // The order matters: file is built from temp, and members are destroyed in reverse, so db goes
    // before the folder object.
    TemporaryFolder temp;
    std::filesystem::path file = temp.Path() / "translations.sqlite";
    std::unique_ptr<SQLiteDatabase> db;
};

// Values are bound, never spliced: a name full of SQL is only a name.
TEST_F(SQLiteDatabaseTest, ReadsTheCurrentRowsFieldsAsTextOneRowAtATime) {
    EXPECT_TRUE(db->SQLSelect("SELECT * FROM Translations")->EndOfFile());  // no rows: at the end at once
    const std::string hostile = "x'); DROP TABLE Translations; --\"";
    insert("App.kGreeting", "Hello", "Grüße");
    insert(hostile, nullptr, int64_t{42});
    // The length is given because a plain literal would end at the NUL and store only "a".
    insert("App.kNul", "", std::string("a\0b", 3));

    auto rows = db->SQLSelect("SELECT * FROM Translations WHERE ConstName = ?", {hostile});
    ASSERT_FALSE(rows->EndOfFile());
    EXPECT_EQ(rows->FieldText("ConstName"), hostile);
    EXPECT_EQ(rows->FieldText("defaulttext"), "");  // NULL, and a column name in other case
    EXPECT_EQ(rows->FieldText("Text"), "42");
    // An unknown column gives nullopt, which keeps it apart from a NULL field, whose text is
    // empty.
    EXPECT_EQ(rows->FieldText("Comment"), std::nullopt);
    rows->MoveNext();
    EXPECT_TRUE(rows->EndOfFile());
    EXPECT_THROW(rows->FieldText("Text"), OutOfBoundsException);
    rows->MoveNext();  // stays at the end
    EXPECT_TRUE(rows->EndOfFile());
    EXPECT_EQ(rowCount(), 3u);

    // Fields are looked up by the result's column name, here the alias. Sorting by rowid gives the
    // order of insertion.
    rows = db->SQLSelect("SELECT Text AS Translated FROM Translations ORDER BY rowid");
    std::vector<std::string> texts;
    for (; !rows->EndOfFile(); rows->MoveNext()) texts.push_back(rows->FieldText("Translated").value());
    EXPECT_EQ(texts, (std::vector<std::string>{"Grüße", "42", std::string("a\0b", 3)}));
}

// The file is the database: another connection reads what this one wrote, and a record set keeps
// its connection while the database object is gone.
TEST_F(SQLiteDatabaseTest, RowsAreInTheFileAndRecordSetsOutliveTheirDatabaseObject) {
    insert("App.kGreeting", "Hello", "Hallo");
    db.reset();
    auto rows = SQLiteDatabase(file).SQLSelect("SELECT Text FROM Translations");
    ASSERT_FALSE(rows->EndOfFile());
    EXPECT_EQ(rows->FieldText("Text"), "Hallo");
}

TEST_F(SQLiteDatabaseTest, RefusesWhatCannotRunWithAMessageNamingTheFile) {
    struct Case {
        const char* name;
        const char* sql;
        std::vector<SQLiteDatabase::Parameter> parameters;
        const char* reason;
    };
    // Each reason is only searched for within the message, so the rest of the wording may change.
    // The two-statement case begins with a DELETE that is valid by itself: had it run before the
    // refusal, the row inserted below would be gone and the final count would not be 1.
    const Case cases[] = {
        {"unknown table", "SELECT * FROM Missing", {}, "no such table: Missing"},
        {"syntax error", "SELEKT 1", {}, "syntax error"},
        {"no statement", " -- nothing\n", {}, "no statement"},
        {"two statements", "DELETE FROM Translations; DROP TABLE Translations", {}, "more than one statement"},
        {"too few values", "INSERT INTO Translations VALUES (?, ?, ?)", {"a"}, "3 placeholders but 1 values"},
        {"too many values", "SELECT * FROM Translations", {"a"}, "0 placeholders but 1 values"},
    };
    insert("App.kGreeting", "Hello", "Hallo");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            db->SQLSelect(c.sql, c.parameters);
            ADD_FAILURE() << "no exception";
        } catch (const DatabaseException& error) {
            EXPECT_TRUE(error.Message().starts_with("Database translations.sqlite: ")) << error.Message();
            EXPECT_NE(error.Message().find(c.reason), std::string::npos) << error.Message();
        }
    }
    EXPECT_EQ(rowCount(), 1u);  // the refused statements ran no part of themselves

    // SQLExecute must report errors too; the table above goes through SQLSelect only.
    EXPECT_THROW(db->SQLExecute("INSERT INTO Translations (Nope) VALUES (1)"), DatabaseException);
    try {
        SQLiteDatabase missing(temp.Path() / "missing.sqlite");
        ADD_FAILURE() << "a missing file was opened";
    } catch (const DatabaseException& error) {
        EXPECT_TRUE(error.Message().starts_with("Database missing.sqlite cannot be opened: ")) << error.Message();
    }
    EXPECT_FALSE(std::filesystem::exists(temp.Path() / "missing.sqlite"));
}

}  // namespace
