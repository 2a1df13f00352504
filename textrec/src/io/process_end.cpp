// SPDX-License-Identifier: MIT
// Which thread ends the process, and how the others wait for the end.
#include "io/process_end.h"

#include <time.h>
#include <unistd.h>

#include "io/open_file_registry.h"

namespace textrec::detail {

std::atomic<pthread_t> ending_thread = no_user;

void claim_process_end() {
  pthread_t unclaimed = no_user;
  const pthread_t self = ::pthread_self();
  if (ending_thread.compare_exchange_strong(unclaimed, self) || unclaimed == self) return;
  wait_for_process_end();
}

bool ends_the_process() { return ending_thread.load() == ::pthread_self(); }
bool process_end_claimed() { return ending_thread.load() != no_user; }

void wait_for_process_end() {
  give_back_files_of_this_thread();
  // The thread that ends the process ends this one with it; a signal handler that
  // returns brings the wait back here.
  for (;;) ::pause();
}

void forget_process_end() { ending_thread.store(no_user); }

void wait_a_millisecond() {
  constexpr timespec a_millisecond{0, 1'000'000};
  (void)::nanosleep(&a_millisecond, nullptr);
}

void file_use::leave_for_the_end() {
  if (ends_the_process()) return;
  file_->user.store(no_user, std::memory_order_release);
  file_ = nullptr;
  wait_for_process_end();
}

void file_use::take_slowly(pthread_t user) {
  const pthread_t self = ::pthread_self();
  for (;;) {
    if (user == self) {
      file_ = nullptr;  // nested: the outer use gives the file back
      return;
    }
    if (user == closed_by_the_end) {
      if (ends_the_process()) {
        file_ = nullptr;  // closed already: the operation finds it so
        return;
      }
      wait_for_process_end();
    }
    // Another thread is inside an operation on it: wait for that to finish, or for the
    // end, should another thread claim it meanwhile.
    if (const pthread_t ending = ending_thread.load(); ending != no_user && ending != self) wait_for_process_end();
    wait_a_millisecond();
    user = no_user;
    if (file_->user.compare_exchange_strong(user, self, std::memory_order_acquire, std::memory_order_relaxed)) return;
  }
}

}  // namespace textrec::detail
