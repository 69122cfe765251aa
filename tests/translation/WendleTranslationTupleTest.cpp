/*
 * Builds WendleTranslationTuple objects from the two sources it accepts and checks the texts they
 * return. One source is an entry of a translation file, written to disk and read back through
 * WendleTranslationGroup; the other is the current row of one or two SQLite record sets. In both
 * cases the language comes from the group passed along, not from the entry or row. A new tuple is
 * not dirty until its localized text is set. Missing or NULL texts become empty, while a platform
 * other than 0 or an absent column makes the constructor throw.
 */
#include "translation/WendleTranslationTuple.h"

#include <gtest/gtest.h>

#include <optional>

#include "RblBytes.h"
#include "platform/FolderItem.h"
#include "platform/SQLiteDatabase.h"
#include "support/TemporaryFolder.h"
#include "translation/WendleTranslationGroup.h"

namespace {

using namespace RblBytes;

// What the three text getters of a tuple must return.
struct Expected {
    std::string constName, defaultText, localizedText;
};

struct EntryCase {
    const char* name;
    std::string records;           // the body of one "enty" record
    std::optional<Expected> tuple;  // nullopt: refused
};

// Every entry of one ".rbl" file on disk, read back by the translation-file reader.
TEST(WendleTranslationTuple, FromEachEntryOfATranslationFile) {
    const std::string greeting = Strn("idnt", "Window1.kGreeting") + Strn("oval", "Hello") + Strn("tval", "Hallo");
    // An entry without a platform counts as platform 0, and so does one with the text 0. The text
    // mac gives no number at all, which is not 0 either, so that entry is refused like platforms 1
    // to 3.
    const EntryCase cases[] = {
        {"platform 0", Long("plat", 0) + greeting, Expected{"Window1.kGreeting", "Hello", "Hallo"}},
        {"no translation", Long("plat", 0) + Strn("idnt", "App.kNone") + Strn("oval", "None"), Expected{"App.kNone", "None", ""}},
        {"no platform", Strn("idnt", "App.kAny") + Strn("oval", "Any") + Strn("tval", "Tout"), Expected{"App.kAny", "Any", "Tout"}},
        {"platform as the text 0", Strn("plat", "0") + Strn("idnt", "App.kText"), Expected{"App.kText", "", ""}},
        {"no records at all", "", Expected{"", "", ""}},
        {"platform 1", Long("plat", 1) + Strn("idnt", "App.kMac"), std::nullopt},
        {"platform 2", Long("plat", 2) + Strn("idnt", "App.kWin"), std::nullopt},
        {"platform 3", Long("plat", 3) + Strn("idnt", "App.kLinux"), std::nullopt},
        {"platform not a number", Strn("plat", "mac") + Strn("idnt", "App.kOdd"), std::nullopt},
    };
    std::string bytes = kMagic + Version() + Strn("lang", "de");
    // All cases share one file, so one refused entry must not affect the tuples made from the
    // others.
    for (const EntryCase& c : cases) bytes += Record("enty", c.records);
    TemporaryFolder temp;
    WendleTranslationGroup group;
    ASSERT_TRUE(group.LoadFromRBL(FolderItem::FromPath(temp.Write("de.rbl", bytes)))) << group.LastErrorMessage();

    const auto& records = group.RawRecords()->AllItems();
    // The version and language records come first, so case i is record 2 + i.
    ASSERT_EQ(records.size(), 2 + std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const EntryCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const WendleFileRecordGroup& entry = **records[2 + i]->Value.IfGroup();
        if (!c.tuple) {
            // Caught by hand rather than with EXPECT_THROW because the message is checked too: it
            // must name the constant whose platform was refused.
            try {
                WendleTranslationTuple tuple(group, entry);
                ADD_FAILURE() << "a tuple was made";
            } catch (const RuntimeException& error) {
                EXPECT_EQ(error.Message(), "Has non-zero platform: " + entry.Value("idnt").AsText());
            }
            continue;
        }
        const WendleTranslationTuple tuple(group, entry);
        EXPECT_EQ(tuple.ConstName(), c.tuple->constName);
        EXPECT_EQ(tuple.DefaultText(), c.tuple->defaultText);
        EXPECT_EQ(tuple.LocalizedText(), c.tuple->localizedText);
        EXPECT_EQ(tuple.Language(), "de");
        EXPECT_FALSE(tuple.IsDirty());
    }
}

TEST(WendleTranslationTuple, SettingTheLocalizedTextMarksItDirtyEvenWhenUnchanged) {
    WendleTranslationGroup group("fr");
    // Neither identifier nor platform is needed here; an entry without a platform is accepted.
    WendleFileRecordGroup entry;
    entry.Add(std::make_shared<WendleFileRecord>("tval", "Bonjour"));
    WendleTranslationTuple tuple(group, entry);
    // The setter doesn't compare: the same text again still counts as a change.
    tuple.SetLocalizedText("Bonjour");
    EXPECT_TRUE(tuple.IsDirty());
    EXPECT_EQ(tuple.LocalizedText(), "Bonjour");
    tuple.SetLocalizedText("Salut");
    EXPECT_EQ(tuple.LocalizedText(), "Salut");
    EXPECT_EQ(tuple.Language(), "fr");
}

// A translations database: the default texts in one table, the translations in another.
class TupleFromDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.SQLExecute("CREATE TABLE Constants (ConstName, DefaultText)");
        db.SQLExecute("CREATE TABLE Translations (ConstName, Language, Text)");
        db.SQLExecute("INSERT INTO Constants VALUES (?, ?)", {"Window1.kGreeting", "Hello"});
        // nullptr is stored as NULL. This constant has NULL for both its default text and its
        // translation.
        db.SQLExecute("INSERT INTO Constants VALUES (?, ?)", {"Window1.kFarewell", nullptr});
        db.SQLExecute("INSERT INTO Translations VALUES (?, ?, ?)", {"Window1.kGreeting", "de", "Hallo"});
        db.SQLExecute("INSERT INTO Translations VALUES (?, ?, ?)", {"Window1.kFarewell", "de", nullptr});
    }

    std::unique_ptr<RecordSet> select(const char* sql, const std::string& name) { return db.SQLSelect(sql, {name}); }

    // Declared before the database, which needs its path. Members are destroyed in reverse order,
    // so the database goes before the folder it lies in.
    TemporaryFolder temp;
    SQLiteDatabase db{temp.Path() / "translations.sqlite", true};
    WendleTranslationGroup group{"de"};
};

TEST_F(TupleFromDatabaseTest, FromTheCurrentRowsOfOneOrTwoRecordSets) {
    // Constant name and default text come from the first record set and the translation from the
    // second, whose query returns nothing but the Text column.
    const char* texts = "SELECT * FROM Constants WHERE ConstName = ?";
    const char* translations = "SELECT Text FROM Translations WHERE ConstName = ?";
    struct Case {
        const char* name;
        std::string constName;
        bool withTranslations;
        Expected tuple;
    };
    const Case cases[] = {
        {"both record sets", "Window1.kGreeting", true, {"Window1.kGreeting", "Hello", "Hallo"}},
        {"no second record set", "Window1.kGreeting", false, {"Window1.kGreeting", "Hello", ""}},
        {"NULL fields", "Window1.kFarewell", true, {"Window1.kFarewell", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto first = select(texts, c.constName);
        const auto second = select(translations, c.constName);
        // Without a second record set the localized text is empty, though the row for it exists in
        // the database.
        const WendleTranslationTuple tuple(group, *first, c.withTranslations ? second.get() : nullptr);
        EXPECT_EQ(tuple.ConstName(), c.tuple.constName);
        EXPECT_EQ(tuple.DefaultText(), c.tuple.defaultText);
        EXPECT_EQ(tuple.LocalizedText(), c.tuple.localizedText);
        EXPECT_EQ(tuple.Language(), "de");
        EXPECT_FALSE(tuple.IsDirty());
        // The constructor reads the current rows without advancing, so a caller looping over the
        // record sets keeps its place.
        EXPECT_EQ(first->FieldText("ConstName"), c.constName);  // not moved
        EXPECT_FALSE(second->EndOfFile());
    }
}

// A missing column is not treated like a NULL field: NULL gives an empty text, while a column
// absent from the query throws.
TEST_F(TupleFromDatabaseTest, ARecordSetWithoutTheColumnReadFromItGivesNoTuple) {
    struct Case {
        const char* name;
        const char* texts;
        const char* translations;  // nullptr: none given
    };
    const Case cases[] = {
        {"no ConstName", "SELECT DefaultText FROM Constants WHERE ConstName = ?", nullptr},
        {"no DefaultText", "SELECT ConstName FROM Constants WHERE ConstName = ?", nullptr},
        {"no Text in the second", "SELECT * FROM Constants WHERE ConstName = ?",
         "SELECT Language FROM Translations WHERE ConstName = ?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto first = select(c.texts, "Window1.kGreeting");
        // With no query the pointer stays null, which the constructor takes as no second record
        // set; the exception must then come from the first one.
        const auto second = c.translations != nullptr ? select(c.translations, "Window1.kGreeting") : nullptr;
        EXPECT_THROW(WendleTranslationTuple(group, *first, second.get()), NilObjectException);
    }
}

}  // namespace
