#pragma once

#include <cstddef>

namespace testsupport {
// The next operator new[] in this process throws std::bad_alloc; with a size, the next one of
// exactly that many bytes (a spooler buffer, not one that Qt makes in between).
void failNextArrayAllocation();
void failNextArrayAllocation(std::size_t size);
bool arrayAllocationArmed();
// Of the operator new calls (for one object) of exactly `size` bytes, the one after the next
// `skip` throws std::bad_alloc, e.g. an item that a control is filled with.
void failObjectAllocation(std::size_t size, int skip = 0);
}  // namespace testsupport
