#pragma once

#include <cstddef>

namespace testsupport {
// The next operator new[] in this process throws std::bad_alloc; with a size, the next one of
// exactly that many bytes (a spooler buffer, not one that Qt makes in between).
void failNextArrayAllocation();
void failNextArrayAllocation(std::size_t size);
bool arrayAllocationArmed();
}  // namespace testsupport
