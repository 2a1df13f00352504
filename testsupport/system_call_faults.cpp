// SPDX-License-Identifier: MIT
#include "system_call_faults.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <stdexcept>

extern "C" {
// Puts a wrapper in front of each of seven system calls, so that a test can make a chosen call
// fail, stop short or meet a signal. Each wrapper asks next what to do, then either returns a
// made-up failure or goes on to its __real_ counterpart. The plan, the armed flag and the count
// belong to one process, while the note that the fault happened sits in shared memory. That note
// must be mapped before the fork, so clear_fault_note comes first, then arm_fault in the child,
// then fault_happened in the parent.
int __real_open(const char* path, int flags, ...);
ssize_t __real_read(int fd, void* buffer, size_t count);
ssize_t __real_write(int fd, const void* buffer, size_t count);
int __real_ftruncate(int fd, off_t length);
off_t __real_lseek(int fd, off_t offset, int whence);
int __real_fstat(int fd, struct stat* info);
int __real_close(int fd);
}

namespace testsupport {
namespace {

bool armed = false;
fault_plan plan{};
// Counts only calls of the planned kind made since arming; next tests the kind before it
// increments.
int calls_seen = 0;
volatile bool* happened = nullptr;  // in memory shared with the parent

// What the wrapper of `call` is to do now.
enum class action { pass, fail_with_error, interrupt, shorten };

action next(system_call call) {
  if (!armed || call != plan.call || ++calls_seen < plan.nth) return action::pass;
  if (happened != nullptr) *happened = true;
  // A filling device needs two calls, so the plan stays armed after the first. With nth 2, write 1
  // passes, write 2 is halved and write 3 gets past this test and fails.
  if (plan.kind == fault_kind::filling_device && calls_seen == plan.nth) return action::shorten;
  // Disarming comes before the raise below, so wrapped calls made by a SIGTERM handler pass
  // through and the fault is not repeated.
  armed = false;
  switch (plan.kind) {
    case fault_kind::error:
    case fault_kind::filling_device:
      return action::fail_with_error;
    case fault_kind::interruption:
      return action::interrupt;
    case fault_kind::signal_arrives:
      (void)std::raise(SIGTERM);
      return action::interrupt;
    case fault_kind::signal_before:
      (void)std::raise(SIGTERM);
      return action::pass;
    case fault_kind::short_transfer:
      break;
  }
  return action::shorten;
}

template <typename Result>
Result failing(int error) {
  errno = error;
  return static_cast<Result>(-1);
}

}  // namespace

std::string name_of(system_call call) {
  switch (call) {
    case system_call::open:
      return "open";
    case system_call::read:
      return "read";
    case system_call::write:
      return "write";
    case system_call::ftruncate:
      return "ftruncate";
    case system_call::lseek:
      return "lseek";
    case system_call::fstat:
      return "fstat";
    case system_call::close:
      break;
  }
  return "close";
}

void clear_fault_note() {
  // The mapping is made once and reused by later tests. MAP_SHARED is what lets a forked child's
  // write reach the parent; an ordinary global would be copied at the fork.
  if (happened == nullptr) {
    void* shared = ::mmap(nullptr, sizeof(bool), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) throw std::runtime_error("cannot map shared memory");
    happened = static_cast<volatile bool*>(shared);
  }
  *happened = false;
}

void arm_fault(const fault_plan& planned) {
  plan = planned;
  calls_seen = 0;
  armed = true;
}

bool fault_happened() { return happened != nullptr && *happened; }

}  // namespace testsupport

using testsupport::action;
using testsupport::next;
using testsupport::system_call;

extern "C" {

int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  // The caller passes a mode only when it may create the file, so reading the argument without
  // O_CREAT would be undefined.
  if ((flags & O_CREAT) != 0) {
    va_list rest;
    va_start(rest, flags);
    mode = static_cast<mode_t>(va_arg(rest, int));
    va_end(rest);
  }
  switch (next(system_call::open)) {
    case action::fail_with_error:
      return testsupport::failing<int>(testsupport::plan.error);
    case action::interrupt:
      return testsupport::failing<int>(EINTR);
    default:
      return __real_open(path, flags, mode);
  }
}

ssize_t __wrap_read(int fd, void* buffer, size_t count) {
  switch (next(system_call::read)) {
    case action::fail_with_error:
      return testsupport::failing<ssize_t>(testsupport::plan.error);
    case action::interrupt:
      return testsupport::failing<ssize_t>(EINTR);
    case action::shorten:
      // A count of 5 becomes 2, but 1 stays 1, because a read of zero bytes would look like the
      // end of the file.
      return __real_read(fd, buffer, count > 1 ? count / 2 : count);
    case action::pass:
      break;
  }
  return __real_read(fd, buffer, count);
}

ssize_t __wrap_write(int fd, const void* buffer, size_t count) {
  switch (next(system_call::write)) {
    case action::fail_with_error:
      return testsupport::failing<ssize_t>(testsupport::plan.error);
    case action::interrupt:
      return testsupport::failing<ssize_t>(EINTR);
    case action::shorten:
      // The caller gets the smaller count back and has to write the rest itself; under
      // filling_device that next write is the one that fails.
      return __real_write(fd, buffer, count > 1 ? count / 2 : count);
    case action::pass:
      break;
  }
  return __real_write(fd, buffer, count);
}

int __wrap_ftruncate(int fd, off_t length) {
  switch (next(system_call::ftruncate)) {
    case action::fail_with_error:
      return testsupport::failing<int>(testsupport::plan.error);
    case action::interrupt:
      return testsupport::failing<int>(EINTR);
    default:
      return __real_ftruncate(fd, length);
  }
}

off_t __wrap_lseek(int fd, off_t offset, int whence) {
  if (next(system_call::lseek) == action::fail_with_error) return testsupport::failing<off_t>(testsupport::plan.error);
  return __real_lseek(fd, offset, whence);
}

int __wrap_fstat(int fd, struct stat* info) {
  if (next(system_call::fstat) == action::fail_with_error) return testsupport::failing<int>(testsupport::plan.error);
  return __real_fstat(fd, info);
}

int __wrap_close(int fd) {
  switch (next(system_call::close)) {
    case action::fail_with_error:
      // Unlike the interrupted case, no real close is made here, so the descriptor stays open.
      return testsupport::failing<int>(testsupport::plan.error);
    case action::interrupt:
      __real_close(fd);  // as the system does: the descriptor is released all the same
      return testsupport::failing<int>(EINTR);
    default:
      return __real_close(fd);
  }
}

}  // extern "C"
