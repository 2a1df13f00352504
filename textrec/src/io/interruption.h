// SPDX-License-Identifier: MIT
// Ending the run in order on SIGTERM, SIGINT or SIGHUP. The handler only notes the
// signal; the library acts on it between records and when a system call it waits in
// is interrupted: every completed record is handed over, every file closed, a note
// written to standard error, and the process ends by the same signal.
#pragma once

#include <atomic>
#include <csignal>

namespace textrec::detail {

// The signal that asked the run to end, or 0.
extern volatile std::sig_atomic_t pending_interruption;
// The same signal for threads other than the one the handler runs in, which must not read
// pending_interruption (a lock-free atomic is safe to store to in a handler).
extern std::atomic<int> interruption_for_workers;
// How many wake-up signals came since then, one every tenth of a second, and whether a
// timer sends them.
extern volatile std::sig_atomic_t wake_ups;
extern bool wake_ups_counted;

// Whether a write that an interruption cut short gives up rather than waiting on: the
// run is to end, and a whole tenth of a second between two wake-ups has passed since its
// last progress (at `wake_ups_at_progress`), or no timer wakes it again.
inline bool write_gives_up(std::sig_atomic_t wake_ups_at_progress) {
  return pending_interruption != 0 && (!wake_ups_counted || wake_ups - wake_ups_at_progress >= 2);
}

// Installs the handler for each of the three signals not ignored at start.
void install_interruption_handlers();

// Closes every open file (reporting failures), writes "interrupted by SIGTERM" (or the
// signal's name) to standard error and ends the process by `signal_number`.
[[noreturn]] void end_run_by_signal(int signal_number);

// Ends the run by the pending signal, if one is pending; else returns.
inline void end_run_if_interrupted() {
  if (const int signal_number = pending_interruption; signal_number != 0) end_run_by_signal(signal_number);
}

}  // namespace textrec::detail
