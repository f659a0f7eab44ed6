// One object of a kind for the whole process, which a child made by fork makes anew.
#pragma once

#include <mutex>

#include <unistd.h>

namespace winspool::cups {

// The one T of this process, made on first use; a child made by fork makes its own, since the
// threads of its parent's are not in it. Never destroyed: its threads may still wait when the
// process ends.
template <class T>
T& perProcess() {
  static std::mutex creating;
  static T* made = nullptr;
  static pid_t owner = 0;
  std::lock_guard lock(creating);
  if (made == nullptr || owner != getpid()) {
    made = new T;
    owner = getpid();
  }
  return *made;
}

}  // namespace winspool::cups
