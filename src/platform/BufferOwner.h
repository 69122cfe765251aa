#pragma once
// Parameter blocks whose fields name other buffers. On the Mac such a field holds an address;
// here it holds a 32-bit handle that only the block's owner turns into one of its own buffers (0
// names none), so the blocks keep their Mac sizes on any machine and the system reads a buffer
// through its owner, never through a stored address. Each owner documents its handles.

#include <cstdint>

class FSRefBlock;
class MemoryBlock;

class BufferOwner {
public:
    virtual ~BufferOwner() = default;

    // The buffer that `handle` names; nullptr for 0 and for handles this owner did not give out.
    virtual MemoryBlock* Buffer(uint32_t handle) const = 0;
    // The buffer of references that `handle` names (it keeps the entries it is filled with alive).
    virtual FSRefBlock* RefBuffer(uint32_t /*handle*/) const { return nullptr; }
    // The owner of the handles inside the buffer that `handle` names, when that buffer is itself a
    // block that names buffers.
    virtual const BufferOwner* OwnerOf(uint32_t /*handle*/) const { return nullptr; }
};
