/*
 * The processor mask goes into the thread's attributes before pthread_create, so it holds from the
 * thread's start instead of moving it later. The work crosses the void pointer as a heap-allocated
 * function, whose ownership passes to the thread only once creation has succeeded.
 */
#include "platform/winspool/cups/OtherProcessor.h"

#include <pthread.h>
#include <sched.h>

#include <memory>
#include <utility>

namespace winspool::cups {
namespace {

void* runWork(void* work) {
  const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(work));
  (*owned)();
  return nullptr;
}

// The calling thread's processors without the one it runs on, unless that is the only one.
bool otherProcessors(cpu_set_t& processors) {
  CPU_ZERO(&processors);
  if (sched_getaffinity(0, sizeof processors, &processors) != 0) return false;
  const int here = sched_getcpu();
  // With processors 0 to 3 allowed and the caller on 2, the mask becomes 0, 1 and 3; when
  // sched_getcpu fails with -1, it stays whole.
  if (here >= 0 && here < CPU_SETSIZE && CPU_COUNT(&processors) > 1) CPU_CLR(here, &processors);
  return true;
}

}  // namespace

bool runOnAnotherProcessor(std::function<void()> work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (cpu_set_t processors; otherProcessors(processors))
    pthread_attr_setaffinity_np(&attributes, sizeof processors, &processors);
  auto owned = std::make_unique<std::function<void()>>(std::move(work));
  pthread_t thread;
  const bool started = pthread_create(&thread, &attributes, runWork, owned.get()) == 0;
  pthread_attr_destroy(&attributes);
  if (started) static_cast<void>(owned.release());  // the thread owns it now
  return started;
}

}  // namespace winspool::cups
