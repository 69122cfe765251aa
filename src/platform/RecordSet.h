#pragma once
// The rows of a database query, read at the current row: the framework's record set as far as the
// system reads one. A record set starts on its first row and moves forward only.

#include <optional>
#include <string>
#include <string_view>

#include "platform/RuntimeException.h"

// A database that cannot be opened, a statement that does not compile or fails while it runs.
// The message names the database file and carries the database's own reason.
class DatabaseException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

class RecordSet {
public:
    virtual ~RecordSet() = default;

    // True once the record set has moved past its last row (at once for a query without rows).
    virtual bool EndOfFile() const = 0;
    // Moves to the next row. DatabaseException when the query fails on the way.
    virtual void MoveNext() = 0;
    // The value of the current row's field in `column` (matched ignoring case, as SQL names are)
    // as text: NULL reads as the empty text, a number as its decimal text, a blob as its bytes.
    // nullopt when the record set has no such column; OutOfBoundsException past the last row.
    virtual std::optional<std::string> FieldText(std::string_view column) const = 0;
};
