// SPDX-License-Identifier: MIT
// Threads that work for a run without ever taking its signals.
#pragma once

#include "textrec/export.h"

#include <signal.h>

#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace textrec {

// Starts `work` on a new thread in `workers` with every signal blocked there, so that
// SIGTERM, SIGINT and SIGHUP reach the thread that started it, which acts on them and
// ends the run; false, with `workers` as it was, when no thread could be started.
template <typename Work>
bool start_signal_blocked_thread(std::vector<std::jthread>& workers, Work&& work) {
  sigset_t all;
  sigset_t before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  bool started = true;
  try {
    workers.emplace_back(std::forward<Work>(work));
  } catch (const std::system_error&) {
    started = false;
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

}  // namespace textrec
