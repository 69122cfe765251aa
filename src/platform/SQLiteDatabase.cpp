/*
 * Runs SQL against one SQLite connection, which is held by a shared pointer. Both public calls go
 * through Statement, whose constructor compiles the text, refuses a second statement and binds the
 * values before anything is stepped. SQLExecute steps it to its end on the spot, while SQLSelect
 * hands it to a Rows object that steps once at construction and then once for each move. Each
 * Statement holds its own share of the connection, so a record set stays readable after its
 * database object is gone. SQLite errors surface as DatabaseException with the connection's
 * message.
 */
#include "platform/SQLiteDatabase.h"

#include <sqlite3.h>

#include "platform/Text.h"

namespace {

// The result of sqlite3_finalize is ignored because it only repeats an error that Step has already
// thrown.
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

}  // namespace

// One compiled statement with its parameters bound, stepped row by row.
class SQLiteDatabase::Statement {
public:
    Statement(std::shared_ptr<sqlite3> connection, std::string fileName, std::string_view sql,
              const std::vector<Parameter>& parameters)
        : mConnection(std::move(connection)), mFileName(std::move(fileName)) {
        if (sql.empty()) {
            fail("no statement");
        }
        const char* tail = nullptr;
        sqlite3_stmt* compiled = nullptr;
        check(sqlite3_prepare_v2(mConnection.get(), sql.data(), static_cast<int>(sql.size()), &compiled, &tail));
        // Owned before the checks that follow, so a throw from them or from bind still finalizes
        // the statement.
        mHandle.reset(compiled);
        if (!mHandle) {
            fail("no statement in \"" + std::string(sql) + "\"");  // only blanks or comments
        }
        // The tail points into the caller's text just behind the first statement. Nothing has been
        // stepped yet, so a refusal leaves the database unchanged.
        refuseFurtherStatements(std::string_view(tail, sql.data() + sql.size() - tail));
        bind(parameters);
    }

    // True on a new row, false once the statement is done.
    bool Step() {
        const int result = sqlite3_step(mHandle.get());
        if (result == SQLITE_ROW) return true;
        if (result == SQLITE_DONE) return false;
        // Any other code is an error, and check throws it.
        check(result);
        return false;
    }

    sqlite3_stmt* Handle() const noexcept { return mHandle.get(); }

private:
    [[noreturn]] void fail(const std::string& reason) const {
        throw DatabaseException("Database " + mFileName + ": " + reason);
    }

    void check(int result) const {
        // The message belongs to the connection's latest call, so it must be read before another
        // call replaces it.
        if (result != SQLITE_OK) fail(sqlite3_errmsg(mConnection.get()));
    }

    // sqlite3_prepare compiles the first statement only; a second one would be dropped unseen.
    void refuseFurtherStatements(std::string_view rest) const {
        sqlite3_stmt* next = nullptr;
        check(sqlite3_prepare_v2(mConnection.get(), rest.data(), static_cast<int>(rest.size()), &next, nullptr));
        // "DELETE FROM a; DELETE FROM b" leaves " DELETE FROM b", which compiles to a statement
        // and is refused. "SELECT 1; " leaves a blank, which compiles to null and passes.
        if (next != nullptr) {
            sqlite3_finalize(next);
            fail("more than one statement in one call");
        }
    }

    void bind(const std::vector<Parameter>& parameters) const {
        const int placeholders = sqlite3_bind_parameter_count(mHandle.get());
        if (static_cast<size_t>(placeholders) != parameters.size()) {
            fail("the statement has " + std::to_string(placeholders) + " placeholders but " +
                 std::to_string(parameters.size()) + " values were given");
        }
        // SQLite numbers placeholders from 1 and the vector from 0: placeholder 1 takes
        // parameters[0].
        for (int index = 1; index <= placeholders; ++index) {
            const Parameter& value = parameters[static_cast<size_t>(index - 1)];
            if (const auto* text = std::get_if<std::string>(&value)) {
                // SQLITE_TRANSIENT makes SQLite copy the text, since the caller's vector may be
                // gone while a record set is still being stepped.
                check(sqlite3_bind_text64(mHandle.get(), index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8));
            } else if (const auto* number = std::get_if<int64_t>(&value)) {
                check(sqlite3_bind_int64(mHandle.get(), index, *number));
            } else {
                check(sqlite3_bind_null(mHandle.get(), index));
            }
        }
    }

    std::shared_ptr<sqlite3> mConnection;  // declared first: it outlives the statement
    std::string mFileName;
    StatementHandle mHandle;
};

class SQLiteDatabase::Rows : public RecordSet {
public:
    explicit Rows(std::unique_ptr<Statement> statement) : mStatement(std::move(statement)) {
        // A query that fails on its first row therefore throws out of SQLSelect, not out of a
        // later MoveNext.
        mEndOfFile = !mStatement->Step();
    }

    bool EndOfFile() const override { return mEndOfFile; }

    void MoveNext() override {
        // Once done, the statement must not be stepped again: SQLite would restart it from its
        // first row.
        if (!mEndOfFile) mEndOfFile = !mStatement->Step();
    }

    std::optional<std::string> FieldText(std::string_view column) const override {
        if (mEndOfFile) {
            throw OutOfBoundsException("RecordSet.FieldText: no current row (column \"" + std::string(column) + "\")");
        }
        sqlite3_stmt* handle = mStatement->Handle();
        const int count = sqlite3_column_count(handle);
        for (int index = 0; index < count; ++index) {
            const char* name = sqlite3_column_name(handle, index);
            // With duplicate column names the leftmost one wins.
            if (name != nullptr && Strings::EqualsIgnoringCase(name, column)) {
                // Text first, then its length: the conversion to text decides the byte count.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle, index));
                const int length = sqlite3_column_bytes(handle, index);
                // The explicit length keeps zero bytes inside a value.
                return text != nullptr ? std::string(text, static_cast<size_t>(length)) : std::string();
            }
        }
        return std::nullopt;
    }

private:
    std::unique_ptr<Statement> mStatement;
    bool mEndOfFile = true;
};

SQLiteDatabase::SQLiteDatabase(const std::filesystem::path& file, bool create) : mFileName(file.filename().string()) {
    sqlite3* connection = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    const int result = sqlite3_open_v2(file.c_str(), &connection, flags, nullptr);
    // Taken over before the result is checked, because SQLite usually hands out a connection even
    // when opening fails and it must still be closed. Closing null does nothing.
    mConnection.reset(connection, [](sqlite3* open) { sqlite3_close_v2(open); });
    if (result != SQLITE_OK) {
        // Without a connection there is no message to ask for, so the text comes from the result
        // code.
        const std::string reason = connection != nullptr ? sqlite3_errmsg(connection) : sqlite3_errstr(result);
        throw DatabaseException("Database " + mFileName + " cannot be opened: " + reason);
    }
}

SQLiteDatabase::~SQLiteDatabase() = default;

void SQLiteDatabase::SQLExecute(std::string_view sql, const std::vector<Parameter>& parameters) {
    Statement statement(mConnection, mFileName, sql, parameters);
    // Rows the statement yields are dropped, but it has to be stepped until done for its whole
    // effect to take place.
    while (statement.Step()) {
    }
}

std::unique_ptr<RecordSet> SQLiteDatabase::SQLSelect(std::string_view sql, const std::vector<Parameter>& parameters) {
    return std::make_unique<Rows>(std::make_unique<Statement>(mConnection, mFileName, sql, parameters));
}
