// SPDX-License-Identifier: MIT
// Helpers for tests that work on real files and real processes.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A fresh directory under the system's temporary directory, removed with its contents.
class scratch_dir {
 public:
  scratch_dir();
  ~scratch_dir();
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  void write(std::string_view name, std::string_view content) const;
  [[nodiscard]] std::string read(std::string_view name) const;
  [[nodiscard]] bool exists(std::string_view name) const;
  // Every regular file in the directory (not a link to one), by name, with its content.
  [[nodiscard]] std::map<std::string, std::string> regular_files() const;

 private:
  std::string path_;
};

// The exit status a child uses to say the machine does not allow what the test needs;
// its standard error then says why.
inline constexpr int skip_status = 77;

struct child_result {
  int exit_status = -1;  // -1 when the child was ended by a signal
  int signal = 0;
  std::string out;  // everything the child wrote to standard output
  std::string err;  // and to standard error

  [[nodiscard]] bool skipped() const { return exit_status == skip_status; }
};

// Runs body in a forked child whose working directory is dir and whose standard
// output and error go to files that are read back. When body returns, the child ends
// through exit(0), as a program returning from main would.
child_result run_in_child(const std::string& dir, const std::function<void()>& body);

// Runs program with the arguments in dir, after prepare (if any) has run in the child.
child_result run_program(const std::string& program, const std::string& dir, const std::function<void()>& prepare = {},
                         const std::vector<std::string>& arguments = {});

// How many threads a run of program started besides its own: every one it ever started,
// not only those alive at its end. The run is the second process of a PID namespace of
// its own, where process and thread ids are handed out one after another, so the next
// process started after it ends gets the id after its last thread's. The result is the
// run's, with `threads` the count; a child that cannot have a namespace (not root) is
// skipped.
struct thread_count {
  child_result run;
  int threads = -1;
};
thread_count count_threads_started(const std::string& program, const std::string& dir,
                                   const std::vector<std::string>& arguments);

// For use inside a child: each ends the child with skip_status when not permitted.
void drop_privileges();  // to the user and group "nobody"
// Mounts a tmpfs of the given options on dir, in a mount namespace of the child's own.
void mount_private_tmpfs(const std::string& dir, const std::string& options);
void remount_read_only(const std::string& dir);
// Mounts a private tmpfs on dir as above, then forks: the caller goes on in the new
// process, while this one waits for it, copies every file of the tmpfs into keep_dir
// (so that the test can look at them after the namespace is gone) and ends as it ended.
void mount_private_tmpfs_kept(const std::string& dir, const std::string& options, const std::string& keep_dir);
// Limits a resource of the child (soft and hard limit).
void limit_resource(int resource, unsigned long long limit);
// The child's address space in use now, in bytes.
unsigned long long address_space_in_use();
// Makes a FIFO at path and forks a feeder that writes into it through write_into, waits
// until the reader has taken everything, then sends each of the signals in turn to this
// process (which may meanwhile have replaced itself with a program) and ends.
void feed_fifo_then_signal(const std::string& path, const std::function<void(int fd)>& write_into,
                           const std::vector<int>& signals);
// When the reader of pipe_standard_output reads the pipe.
enum class pipe_reader {
  follows,        // as the pipe fills
  after_the_end,  // only once the writer has ended: the pipe fills and then stalls
};
// Makes standard output the write end of a pipe that holds `already_there` and forks: the
// caller goes on in the new process, while this one reads the pipe as `when` says, copies
// all of it to its own standard output and ends as the new process ended. A child
// inherits no timer, so library code calls it before adopt_process_policies.
void pipe_standard_output(pipe_reader when, std::string_view already_there = {});
// Writes all of text to fd; ends the process with status 125 if it cannot.
void write_fully(int fd, std::string_view text);

[[noreturn]] void skip_child(const std::string& why);

// Whether this build runs under AddressSanitizer.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool address_sanitizer = true;
#else
inline constexpr bool address_sanitizer = false;
#endif
#else
inline constexpr bool address_sanitizer = false;
#endif

// For a child that limits its address space: AddressSanitizer reserves far more, so
// under it the child ends with skip_status.
inline void skip_under_address_sanitizer() {
  if (address_sanitizer) skip_child("AddressSanitizer reserves more address space than the limit");
}

}  // namespace testsupport

// Skips the running test when a child could not do what it needed.
#define SKIP_IF_CHILD_SKIPPED(result)                                    \
  do {                                                                   \
    if ((result).skipped()) GTEST_SKIP() << "skipped: " << (result).err; \
  } while (false)
