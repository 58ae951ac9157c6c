#include "launcher/system_allocation.h"

#include <cstdlib>

void* SystemAllocate(std::size_t size) { return std::malloc(size ? size : 1); }
