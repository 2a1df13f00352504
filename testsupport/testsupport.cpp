// SPDX-License-Identifier: MIT
#include "testsupport.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace testsupport {
namespace {

// Runs test bodies and programs in forked children and turns the way each child ended, with its
// output, into a child_result. run_in_child and run_program both go through run_forked, which
// waits for the child and reads back its capture files. The mount, privilege, limit and pipe
// helpers act on the calling process, so they belong inside such a child; a refusal ends it
// through skip_child and reaches the test as skip_status. Where a helper puts another process in
// between, the older one waits and repeats the newer one's ending through end_as, so run_forked
// still sees it. Mounts have to come before drop_privileges, which gives up the right to make
// them.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// An empty TMPDIR counts as unset. mkdtemp replaces the six X's in place, so pattern holds the
// real name afterwards.
std::string make_temporary_directory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/textrec-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// Output goes to files rather than pipes, so the parent can simply wait first and read later: a
// child that prints a lot never stalls on a full pipe.
child_result run_forked(const std::string& dir, const std::function<void()>& body) {
  const std::string capture = make_temporary_directory();
  const std::string out_path = capture + "/out";
  const std::string err_path = capture + "/err";
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0 ||
        ::chdir(dir.c_str()) != 0) {
      ::_exit(125);
    }
    ::close(out);
    ::close(err);
    body();
    // exit rather than _exit, so that buffered stdio output still reaches the capture files.
    std::exit(0);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  child_result result;
  // A child killed by signal 9 leaves exit_status at -1 and sets signal to 9; one that ends with
  // status 3 leaves signal at 0.
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = slurp(out_path);
  result.err = slurp(err_path);
  std::filesystem::remove_all(capture);
  return result;
}

}  // namespace

scratch_dir::scratch_dir() : path_(make_temporary_directory()) {}

scratch_dir::~scratch_dir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void scratch_dir::write(std::string_view name, std::string_view content) const {
  std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + (*this / name));
}

std::string scratch_dir::read(std::string_view name) const { return slurp(*this / name); }

bool scratch_dir::exists(std::string_view name) const { return std::filesystem::exists(*this / name); }

std::map<std::string, std::string> scratch_dir::regular_files() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    // is_regular_file follows links, so links need a test of their own.
    if (entry.is_regular_file() && !entry.is_symlink()) {
      files[entry.path().filename().string()] = read(entry.path().filename().string());
    }
  }
  return files;
}

child_result run_in_child(const std::string& dir, const std::function<void()>& body) { return run_forked(dir, body); }

child_result run_program(const std::string& program, const std::string& dir, const std::function<void()>& prepare,
                         const std::vector<std::string>& arguments) {
  return run_forked(dir, [&] {
    // Calling an empty std::function would throw, hence the test.
    if (prepare) prepare();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    // execv needs the null terminator. It returns only on failure, and the child then ends with
    // status 126.
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(126);
  });
}

// Writes straight to the descriptor and leaves by _exit, so stdio buffers and exit handlers
// inherited through fork are not run a second time in the child.
void skip_child(const std::string& why) {
  const std::string line = why + "\n";
  (void)!::write(STDERR_FILENO, line.data(), line.size());
  ::_exit(skip_status);
}

void drop_privileges() {
  constexpr gid_t nobody_group = 65534;
  constexpr uid_t nobody_user = 65534;
  // The user goes last: once it is no longer root, the process may not change its groups.
  if (::setgroups(0, nullptr) != 0 || ::setgid(nobody_group) != 0 || ::setuid(nobody_user) != 0) {
    skip_child(std::string("cannot drop privileges to nobody: ") + std::strerror(errno));
  }
  if (::geteuid() == 0) skip_child("still privileged after dropping to nobody");
}

void mount_private_tmpfs(const std::string& dir, const std::string& options) {
  if (::unshare(CLONE_NEWNS) != 0) skip_child(std::string("no private mount namespace: ") + std::strerror(errno));
  // Mounts are made private first, or the tmpfs could propagate back to the namespace the child
  // came from.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    skip_child(std::string("cannot mount a tmpfs: ") + std::strerror(errno));
  }
}

void remount_read_only(const std::string& dir) {
  if (::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    skip_child(std::string("cannot remount read-only: ") + std::strerror(errno));
  }
}

namespace {

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Ends this process as a child ended, with its `status`.
[[noreturn]] void end_as(int status) {
  // With the default action restored, raising the signal ends this process just as it ended the
  // child. If the signal does not end it, the status is 125.
  if (WIFSIGNALED(status)) {
    ::signal(WTERMSIG(status), SIG_DFL);
    ::raise(WTERMSIG(status));
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
}

}  // namespace

void mount_private_tmpfs_kept(const std::string& dir, const std::string& options, const std::string& keep_dir) {
  mount_private_tmpfs(dir, options);
  // The waiting process stays in the mount namespace, which keeps the tmpfs alive for copying
  // after the new process ends.
  const pid_t pid = ::fork();
  if (pid < 0) skip_child("fork failed");
  if (pid == 0) return;
  const int status = wait_for(pid);
  std::error_code ignored;
  // Copy errors are ignored, and without the recursive option subdirectories are left out.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
    std::filesystem::copy(entry.path(), keep_dir + "/" + entry.path().filename().string(),
                          std::filesystem::copy_options::overwrite_existing, ignored);
  }
  end_as(status);
}

void pipe_standard_output(pipe_reader when, std::string_view already_there) {
  int ends[2];
  if (::pipe(ends) != 0) skip_child(std::string("cannot make a pipe: ") + std::strerror(errno));
  // Nothing reads the pipe yet, so already_there must fit in its capacity or this write blocks.
  write_fully(ends[1], already_there);
  // alarm(0) cancels the timer and returns the seconds left, so it is set again at once here and
  // once more in the new process.
  const unsigned alarm_left = ::alarm(0);  // a child inherits no alarm: both keep this one
  ::alarm(alarm_left);
  const pid_t pid = ::fork();
  if (pid < 0) skip_child("fork failed");
  if (pid == 0) {
    ::alarm(alarm_left);
    if (::dup2(ends[1], STDOUT_FILENO) < 0) ::_exit(125);
    ::close(ends[0]);
    ::close(ends[1]);
    return;
  }
  ::close(ends[1]);
  // Waiting before the first read is what lets the pipe fill up.
  const int status = when == pipe_reader::after_the_end ? wait_for(pid) : 0;
  char block[65536];
  for (;;) {
    const ssize_t count = ::read(ends[0], block, sizeof block);
    if (count < 0 && errno == EINTR) continue;
    // A count of 0 means that every write end is closed, which is why this process closed its own
    // above.
    if (count <= 0) break;
    write_fully(STDOUT_FILENO, std::string_view(block, static_cast<std::size_t>(count)));
  }
  // A child can be waited for only once, so the status taken before reading is reused.
  end_as(when == pipe_reader::after_the_end ? status : wait_for(pid));
}

// Ids are handed out in order: a program with id 2 that starts four threads uses 3 to 6, the next
// process gets 7, and 7 - 3 = 4.
thread_count count_threads_started(const std::string& program, const std::string& dir,
                                   const std::vector<std::string>& arguments) {
  thread_count count;
  child_result& run = count.run;
  const child_result outer = run_in_child(dir, [&] {
    // unshare leaves the caller in its old PID namespace; only its children enter the new one.
    if (::unshare(CLONE_NEWPID) != 0) skip_child(std::string("no PID namespace of its own: ") + std::strerror(errno));
    const pid_t first = ::fork();  // 1 in the namespace
    if (first < 0) skip_child("fork failed");
    if (first > 0) end_as(wait_for(first));
    const child_result inner = run_program(program, dir, {}, arguments);  // 2, its threads 3 on
    const pid_t next = ::fork();
    if (next < 0) skip_child("fork failed");
    if (next == 0) ::_exit(0);
    (void)wait_for(next);
    // The program's standard output is not passed on, so run.out stays empty on success.
    const std::string report = std::to_string(next - 3) + " " + std::to_string(inner.exit_status) + " " +
                               std::to_string(inner.signal) + "\n" + inner.err;
    write_fully(STDOUT_FILENO, report);
    ::_exit(0);
  });
  // A skipped or failed child is handed on as it is, with threads still -1.
  if (outer.exit_status != 0) {
    run = outer;
    return count;
  }
  std::istringstream report(outer.out);
  report >> count.threads >> run.exit_status >> run.signal;
  // Drops only the newline after the numbers, so the error text keeps its own leading blanks.
  report.ignore(1);
  run.err.assign(std::istreambuf_iterator<char>(report), {});
  return count;
}

void limit_resource(int resource, unsigned long long limit) {
  const rlimit both{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
  if (::setrlimit(resource, &both) != 0)
    skip_child(std::string("cannot set a resource limit: ") + std::strerror(errno));
}

unsigned long long address_space_in_use() {
  std::ifstream statm("/proc/self/statm");
  unsigned long long pages = 0;
  // The first field is the total size in pages: 1000 pages of 4096 bytes give 4096000.
  statm >> pages;
  return pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
}

void write_fully(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written <= 0) ::_exit(125);
    // write may take only part: if 4 of 10 bytes go out, the other 6 remain for the next round.
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

void feed_fifo_then_signal(const std::string& path, const std::function<void(int fd)>& write_into,
                           const std::vector<int>& signals) {
  if (::mkfifo(path.c_str(), 0600) != 0) skip_child(std::string("cannot make a FIFO: ") + std::strerror(errno));
  // Taken before the fork; the id survives an exec, so the signals still reach the program that
  // replaces the reader.
  const pid_t reader = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) skip_child("fork failed");
  if (pid > 0) return;
  ::alarm(600);  // never outlive a reader that failed before opening the FIFO (nor end before a slow one)
  // Blocks until the reader opens the FIFO.
  const int fd = ::open(path.c_str(), O_WRONLY);
  if (fd < 0) ::_exit(125);
  write_into(fd);
  // Starts at 1 only to enter the loop, which then polls every millisecond until no byte is left
  // unread. fd stays open meanwhile, so the reader meets no end of file before the signals are
  // sent.
  for (int unread = 1; unread > 0;) {
    if (::ioctl(fd, FIONREAD, &unread) != 0) ::_exit(125);
    if (unread > 0) ::usleep(1000);
  }
  for (const int signal_number : signals) ::kill(reader, signal_number);
  ::_exit(0);  // the write end stays open in the reader's own descriptor, if it has one
}

}  // namespace testsupport
