// A thread of its own for work that must not take the calling thread's processor from it.
#pragma once

#include <functional>

namespace winspool::cups {

// Runs `work` on a detached thread of its own that may run on any processor the calling thread
// may use except the one it runs on now (where it may use only that one, on that one). A new
// thread that the scheduler puts on its creator's processor takes turns with it for milliseconds
// before another processor takes it over. False, and `work` is not run, when no thread can be
// had.
bool runOnAnotherProcessor(std::function<void()> work);

}  // namespace winspool::cups
