// SPDX-License-Identifier: MIT
// The end of the process when other threads still use their files. The end (a fatal
// failure, exit, or a signal of adopt_process_policies) belongs to the first thread that
// starts it; that thread closes every file, each once no other thread is inside an
// operation on it, so a record being written is finished first and none is torn.
// Every other thread that reaches the library afterwards, or fails meanwhile, gives back
// the files it uses and waits for the process to end, writing nothing.
#pragma once

#include <pthread.h>

#include <atomic>

#include "io/open_file.h"

namespace textrec::detail {

// The thread that ends the process, or no_user.
extern std::atomic<pthread_t> ending_thread;

// Makes this thread the one that ends the process, or returns at once if it is already;
// in any other thread, waits for the end and never returns.
void claim_process_end();

// Whether this thread ends the process; whether any thread does.
bool ends_the_process();
bool process_end_claimed();

// Gives back every file this thread uses and waits for the process to end.
[[noreturn]] void wait_for_process_end();

// The end claimed by no thread, in the child of a fork (where only the forking thread lives).
void forget_process_end();

// The pause between two looks at a file another thread is inside an operation on.
void wait_a_millisecond();

// One operation of this thread on an open file (null: none): other threads' ends wait
// for it. Operations nest within a thread; an operation on a file the end has closed
// waits for the end, except in the thread that ends the process, which goes on and
// finds the file closed.
class file_use {
 public:
  explicit file_use(open_file* file) : file_(file) {
    if (file_ == nullptr) return;
    pthread_t free = no_user;
    if (!file_->user.compare_exchange_strong(free, ::pthread_self(), std::memory_order_acquire,
                                             std::memory_order_relaxed)) {
      take_slowly(free);
    } else if (ending_thread.load(std::memory_order_relaxed) != no_user) {
      leave_for_the_end();
    }
  }
  ~file_use() {
    if (file_ != nullptr) file_->user.store(no_user, std::memory_order_release);
  }
  file_use(const file_use&) = delete;
  file_use& operator=(const file_use&) = delete;

 private:
  // The file was not free: `user` is this thread (a nested use), the end, or another
  // thread. Leaves file_ null when this use is not the outermost one.
  void take_slowly(pthread_t user);
  // The file was free but the end has begun: another thread gives it back and waits for
  // the end at once, so that the end need not wait for a gap between its records.
  void leave_for_the_end();

  open_file* file_;
};

}  // namespace textrec::detail
