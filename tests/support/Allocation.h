#pragma once

namespace testsupport {
// The next operator new[] in this process throws std::bad_alloc.
void failNextArrayAllocation();
bool arrayAllocationArmed();
}  // namespace testsupport
