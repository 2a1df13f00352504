// The handlers of SIGTERM, SIGINT and SIGHUP, and the end of a run by one of them.
#include "io/interruption.h"

#include <signal.h>
#include <unistd.h>

#include "io/diagnostic.h"
#include "io/fatal_path.h"

namespace textrec::detail {
namespace {

void note_signal(int signal_number) { pending_interruption = signal_number; }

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

volatile std::sig_atomic_t pending_interruption = 0;

void install_interruption_handlers() {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;  // nohup
    struct sigaction noting {};
    noting.sa_handler = note_signal;
    sigemptyset(&noting.sa_mask);
    noting.sa_flags = 0;  // no SA_RESTART: a blocked read or open returns EINTR and the run ends
    ::sigaction(signal_number, &noting, nullptr);
  }
}

void end_run_by_signal(int signal_number) {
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
