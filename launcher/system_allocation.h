// Where the launcher's operator new (out_of_memory.cpp) takes its memory from: the C
// runtime's heap in every program shipped (system_allocation.cpp). A launcher built for
// the tests alone links a source of its own in its place, to make memory run out where a
// test says.
#pragma once

#include <cstddef>

// Memory for size bytes (one at least), or null where there is none.
void* SystemAllocate(std::size_t size);
