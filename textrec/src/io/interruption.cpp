// SPDX-License-Identifier: MIT
// The handlers of SIGTERM, SIGINT and SIGHUP, and the end of a run by one of them.
#include "io/interruption.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "io/diagnostic.h"
#include "io/fatal_path.h"
#include "io/process_end.h"

namespace textrec::detail {
namespace {

// A signal that arrives just before a write to a pipe nobody reads starts to wait is
// noted, but interrupts nothing: the write would then wait for ever. So once a signal is
// noted, a timer sends the wake-up signal every tenth of a second, whose handler only
// counts; whatever call waits then returns EINTR and, the signal pending, the run ends
// (a write once a whole tenth has passed without progress, see write_all).
timer_t wake_up_timer{};

void wake_up(int /*signal_number*/) { wake_ups = wake_ups + 1; }

void note_signal(int signal_number) {
  if (pending_interruption != 0) return;  // the first signal ends the run
  pending_interruption = signal_number;
  interruption_for_workers.store(signal_number, std::memory_order_relaxed);
  if (wake_ups_counted) {
    constexpr long tenth_of_a_second = 100'000'000;
    const itimerspec every_tenth{{0, tenth_of_a_second}, {0, tenth_of_a_second}};
    (void)::timer_settime(wake_up_timer, 0, &every_tenth, nullptr);  // safe in a handler
  }
}

// Installs `handler` for `signal_number` without SA_RESTART, so that a call it
// interrupts returns EINTR. The three signals that end a run are held off while it
// runs: one of them arriving inside note_signal would otherwise overwrite the first.
void install_handler(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (const int ending : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&action.sa_mask, ending);
  action.sa_flags = 0;
  ::sigaction(signal_number, &action, nullptr);
}

const char* signal_name(int signal_number) {
  switch (signal_number) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

}  // namespace

static_assert(std::atomic<int>::is_always_lock_free, "stored to in a signal handler");
volatile std::sig_atomic_t pending_interruption = 0;
std::atomic<int> interruption_for_workers{0};
volatile std::sig_atomic_t wake_ups = 0;
bool wake_ups_counted = false;

void install_interruption_handlers() {
  // The last real-time signal: the first few are the C library's own.
  const int wake_up_signal = SIGRTMAX;
  install_handler(wake_up_signal, wake_up);
  sigevent wake_up_event{};
  wake_up_event.sigev_notify = SIGEV_SIGNAL;
  wake_up_event.sigev_signo = wake_up_signal;
  wake_ups_counted = ::timer_create(CLOCK_MONOTONIC, &wake_up_event, &wake_up_timer) == 0;
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;  // nohup
    install_handler(signal_number, note_signal);
  }
}

void end_run_by_signal(int signal_number) {
  claim_process_end();
  // A failure while closing is reported, and the run still ends by the signal.
  static bool ending = false;
  if (!ending) {
    ending = true;
    close_remaining_files_reporting_failures();
  }
  diagnostic text;
  text << "interrupted by " << signal_name(signal_number) << "\n";
  text.flush();
  ::signal(signal_number, SIG_DFL);
  sigset_t only_this;
  sigemptyset(&only_this);
  sigaddset(&only_this, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &only_this, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

}  // namespace textrec::detail

bool textrec::run_interrupted() noexcept {
  return detail::interruption_for_workers.load(std::memory_order_relaxed) != 0;
}
