// The threads that do the exchanges with the CUPS server, and libcups's settings on each of them.
#pragma once

#include "platform/winspool/cups/Library.h"
#include "platform/winspool/cups/PerProcess.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace winspool::cups {

// libcups keeps its server and encryption settings per thread: every later exchange looks them
// up afresh (the environment, client.conf).
void lookUpSettingsAgain();

// Makes the calling thread forget the server and encryption settings that libcups looked up for
// it, so that its next request looks them up again.
void forgetSettings(const Library& cups);

// Makes the calling thread the first of the threads that do the exchanges; it reads the user's
// name and the client settings before the first exchange needs them, and never returns.
[[noreturn]] void serveExchanges(const Library& cups);

// The threads that do the exchanges. An idle one takes the next exchange, else a new one starts,
// so that an exchange left to end by itself never holds up the next. Idle threads stay for the
// next click: starting one costs more than a local answer.
class Workers {
 public:
  // The workers of this process.
  static Workers& instance() { return perProcess<Workers>(); }

  // Runs `job` on a worker; false, and `job` is not run, when a thread is needed and none can be
  // had. A new worker runs on another processor than the calling thread's (runOnAnotherProcessor).
  bool post(const Library& cups, std::function<void()> job);

  // Makes the calling thread a worker until the process ends. With `lookUp` it reads the user's
  // name first, after the settings' generation it has seen, so that a change of settings
  // meanwhile is looked up again: the first lookup of the name in the process reads the user
  // database and the client settings (server, encryption), and every thread's lookup after it
  // finds the database read.
  [[noreturn]] void serve(const Library& cups, bool lookUp = false);

 private:
  friend Workers& perProcess<Workers>();
  Workers() = default;

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::size_t idle_ = 0;
};

}  // namespace winspool::cups
