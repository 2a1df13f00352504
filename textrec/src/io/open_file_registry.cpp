// SPDX-License-Identifier: MIT
// The process-wide list of open files, safe to change from several threads.
#include "io/open_file_registry.h"

#include <pthread.h>

#include "io/process_end.h"

namespace textrec::detail {
namespace {

// A plain POSIX lock rather than std::mutex, so that the child of a fork can start
// from a lock nobody holds (see the fork handlers below). Recursive, because a failure
// while it is held (an allocation the new-handler answers) takes the fatal path, which
// closes every listed file through this same lock and never comes back.
pthread_mutex_t list_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
open_file* first_open_file = nullptr;

class locked_list {
 public:
  locked_list() { ::pthread_mutex_lock(&list_lock); }
  ~locked_list() { ::pthread_mutex_unlock(&list_lock); }
  locked_list(const locked_list&) = delete;
  locked_list& operator=(const locked_list&) = delete;
};

void delist(open_file& file) {
  if (file.previous != nullptr) file.previous->next = file.next;
  if (file.next != nullptr) file.next->previous = file.previous;
  if (first_open_file == &file) first_open_file = file.next;
  file.previous = file.next = nullptr;
}

// Around a fork the list is held, so that the child gets it whole; the child then
// owns the list alone, and the output pending in it is its parent's.
void lock_before_fork() { ::pthread_mutex_lock(&list_lock); }
void unlock_in_parent() { ::pthread_mutex_unlock(&list_lock); }
void start_child() {
  // The child has this thread alone: no other is inside an operation on a file.
  const pthread_t self = ::pthread_self();
  for (open_file* file = first_open_file; file != nullptr; file = file->next) {
    file->output.clear();
    if (file->user.load() != self) file->user.store(no_user);
  }
  forget_process_end();
  list_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
}

}  // namespace

void enlist(open_file& file) {
  static const bool fork_handled = ::pthread_atfork(lock_before_fork, unlock_in_parent, start_child) == 0;
  (void)fork_handled;
  // A file opened once the end has begun in another thread would be written by nobody.
  if (process_end_claimed() && !ends_the_process()) wait_for_process_end();
  const locked_list held;
  file.previous = nullptr;
  file.next = first_open_file;
  if (first_open_file != nullptr) first_open_file->previous = &file;
  first_open_file = &file;
}

int close_and_delist(open_file& file) {
  // Handed over outside the lock: a write may wait, and other threads go on meanwhile.
  const int error = close_quietly(file);
  const locked_list held;
  delist(file);
  return error;
}

open_file* take_any_open_file(bool for_the_end) {
  const pthread_t self = ::pthread_self();
  const pthread_t taker = for_the_end ? closed_by_the_end : self;
  // A thread that has begun an operation before the end leaves at its next one (see
  // file_use), within a record; one still inside after this long waits on a pipe, FIFO
  // or terminal, and the end goes on without its file.
  constexpr int longest_wait_milliseconds = 1000;
  int waited = 0;
  for (;; ++waited) {
    {
      const locked_list held;
      if (first_open_file == nullptr) return nullptr;
      for (open_file* file = first_open_file; file != nullptr; file = file->next) {
        pthread_t user = no_user;
        // This thread may be inside an operation on it: a failure in that operation
        // brought it here.
        if (file->user.compare_exchange_strong(user, taker, std::memory_order_acquire) ||
            (user == self && file->user.compare_exchange_strong(user, taker, std::memory_order_acquire))) {
          delist(*file);
          return file;
        }
      }
    }
    // Every listed file is in another thread's operation, which finishes soon (a record)
    // or waits (a pipe nobody reads).
    if (for_the_end && waited == longest_wait_milliseconds) return nullptr;
    wait_a_millisecond();
  }
}

void release_after_close(open_file& file) { file.user.store(no_user, std::memory_order_release); }

void close_every_open_file(void (*report)(const open_file& file, int error)) {
  while (open_file* const file = take_any_open_file(true)) {
    if (const int error = close_quietly(*file); error != 0) report(*file, error);
  }
}

void give_back_files_of_this_thread() {
  const pthread_t self = ::pthread_self();
  const locked_list held;
  for (open_file* file = first_open_file; file != nullptr; file = file->next) {
    pthread_t user = self;
    (void)file->user.compare_exchange_strong(user, no_user, std::memory_order_release, std::memory_order_relaxed);
  }
}

std::optional<same_file> find_same_file(const open_file& file, bool written_only) {
  if (!file.regular) return std::nullopt;
  const locked_list held;
  for (const open_file* other = first_open_file; other != nullptr; other = other->next) {
    if (other == &file || !other->regular || other->device != file.device || other->inode != file.inode) continue;
    if (written_only && !other->cleared_for_writing) continue;
    // The standard output channel is an output whether or not it was written yet, also
    // once connected to a named file.
    return same_file{other->name, other->cleared_for_writing || other->is_output_channel};
  }
  return std::nullopt;
}

}  // namespace textrec::detail
