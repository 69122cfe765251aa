#pragma once
// The bytes a reader makes while it parses (numbers, decoded texts, headers, a value pieced
// together), kept in one block so that each value is a view like the views into the file's own
// bytes: no allocation per value, and a sink may keep a view of its own (SharedView), since bytes
// once added never change. A reader starts a new block for each parse; the block lives on as long
// as a view on it does.

#include <cstdint>
#include <memory>
#include <string_view>

#include "model/KeltoDataRef.h"

class MemoryBlock;

class MadeValues {
public:
    // Forgets the block (those holding views keep it) and starts a new one.
    void Restart();
    // A view on a copy of the bytes; an empty value for none.
    KeltoDataRef Add(std::string_view bytes);
    // A view on the value as a big-endian 32-bit integer.
    KeltoDataRef AddInt(int32_t value);

private:
    std::shared_ptr<MemoryBlock> mBlock;
};
