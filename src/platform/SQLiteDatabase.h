#pragma once
// A database file of SQLite. Statements come as SQL text with "?" placeholders; their values are
// only ever bound to the placeholders, never put into the SQL text, so no value can change what a
// statement does. Record sets keep the connection open for as long as they live.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/RecordSet.h"

struct sqlite3;

class SQLiteDatabase {
public:
    // The value bound to one placeholder: NULL, an integer or a UTF-8 text.
    using Parameter = std::variant<std::nullptr_t, int64_t, std::string>;

    // Opens the database file for reading and writing; `create` makes it when it does not exist.
    // DatabaseException naming the file when it cannot be opened.
    explicit SQLiteDatabase(const std::filesystem::path& file, bool create = false);
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    // Runs one statement to its end with `parameters` bound to its placeholders in order.
    // DatabaseException when it does not compile, holds more than one statement, gets another
    // number of parameters than it has placeholders, or fails.
    void SQLExecute(std::string_view sql, const std::vector<Parameter>& parameters = {});
    // The rows of one query, bound as SQLExecute binds, positioned on the first row; stepped one
    // row at a time as the caller moves on. The same DatabaseExceptions.
    std::unique_ptr<RecordSet> SQLSelect(std::string_view sql, const std::vector<Parameter>& parameters = {});

private:
    class Statement;
    class Rows;

    std::shared_ptr<sqlite3> mConnection;
    std::string mFileName;  // for messages
};
