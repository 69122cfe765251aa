#pragma once
// One record of a translation file: a key of (normally) four ASCII bytes and its value.

#include <string>

#include "translation/WendleRecordValue.h"

class WendleFileRecord {
public:
    explicit WendleFileRecord(std::string key) : Key(std::move(key)) {}
    WendleFileRecord(std::string key, WendleRecordValue value) : Key(std::move(key)), Value(std::move(value)) {}
    virtual ~WendleFileRecord() = default;

    std::string Key;          // the key's bytes; the writer accepts exactly four
    WendleRecordValue Value;  // no value after the one-argument constructor
};
