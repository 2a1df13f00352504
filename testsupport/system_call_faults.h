// SPDX-License-Identifier: MIT
// Injected failures of the system calls the library makes, for the failure sweep.
//
// The test executable that links the library "system_call_faults" is linked with
// -Wl,--wrap for each call below, so every reference to open, read, write, ... in
// that executable (the library's included) goes through a wrapper here; the tools
// are linked without it and pay nothing. A wrapper passes the call through unless a
// fault is armed in this process.
#pragma once

#include <string>

namespace testsupport {

enum class system_call { open, read, write, ftruncate, lseek, fstat, close };
enum class fault_kind {
  error,           // fails with the plan's errno, doing nothing
  interruption,    // fails with EINTR (a close still releases the descriptor)
  signal_arrives,  // SIGTERM arrives during the call, which then fails with EINTR
  signal_before,   // SIGTERM arrives just before the call, which then goes on as asked
  short_transfer,  // a read or write moves half of what was asked, at least one byte
  filling_device,  // a write moves half, and the write after it fails with the errno
};

struct fault_plan {
  system_call call;
  fault_kind kind;
  int error;  // for fault_kind::error and fault_kind::filling_device
  int nth;    // the nth such call after arming fails, from 1
};

std::string name_of(system_call call);

// In the parent, before forking the child that arms: clears the shared note of
// whether the armed fault came to pass.
void clear_fault_note();
// In the child: the plan's call fails once, as planned.
void arm_fault(const fault_plan& plan);
// In the parent, after the child ended: whether the fault came to pass.
bool fault_happened();

}  // namespace testsupport
