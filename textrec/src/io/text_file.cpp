// SPDX-License-Identifier: MIT
// Opening text files, the standard output channel, closing, and the tools' process policies.
#include "textrec/text_file.h"

#include "textrec/record_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "io/fatal_path.h"
#include "io/first_use.h"
#include "io/interruption.h"
#include "io/open_file.h"
#include "io/open_file_registry.h"
#include "io/posix_io.h"
#include "io/process_end.h"
#include "io/text_file_access.h"

namespace textrec {
namespace detail {
namespace {

// Process end closes everything, whichever way the process ends; a signal noted and
// not yet acted on then ends the process by that signal.
void close_all_at_exit() {
  claim_process_end();
  while (open_file* const file = take_any_open_file(true)) {
    if (const int error = close_quietly(*file); error != 0) {
      end_run_if_interrupted();
      fail(nullptr, file, std::strerror(error));
    }
  }
  end_run_if_interrupted();
}

// Registers close_all_at_exit once, at the first open or use of the channel.
void register_close_at_exit() {
  static const bool registered = std::atexit(close_all_at_exit) == 0;
  (void)registered;
}

// A standard descriptor closed at start would be the first one an open hands out, and
// a data file would then receive the output or the diagnostics. Each is held instead
// by "/dev/null" opened read-only, so that writing to it fails as a refused write.
void occupy_closed_standard_descriptors() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    // The lowest free descriptor is this one: those below it are open by now.
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) (void)::open("/dev/null", O_RDONLY);
  }
}

std::string_view without_trailing_blanks(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

// Fills in what the descriptor is: the end state of a fresh open, whether output is
// collected or handed over record by record, which file it is, and whether its first
// read must drop a writer end.
void describe(open_file& file, const struct stat& info) {
  const bool regular = S_ISREG(info.st_mode);
  file.hand_over_each_record = !regular;
  file.state = regular && info.st_size > 0 ? end_state::before_end : end_state::at_end;
  file.regular = regular;
  file.device = info.st_dev;
  file.inode = info.st_ino;
  file.is_fifo = S_ISFIFO(info.st_mode);
  file.holds_writer_end = file.access == file_access::read_write && (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode));
}

// Takes `fd` into `file` (whose name is set) and puts it on the list, unless the file is
// one already written: the failure then (and `fd` is closed if the file would own it).
io_status enlist_descriptor(open_file& file, int fd, bool owns_fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    if (owns_fd) (void)close_once(fd);
    return failure_of(&file, error);
  }
  file.fd = fd;
  file.owns_fd = owns_fd;
  describe(file, info);
  // A file already written may be opened no second time: reads would meet records
  // not yet handed over, and a second writer would tear them.
  if (const auto other = find_same_file(file, true)) {
    if (owns_fd) (void)close_once(fd);
    file.fd = -1;
    return {EBUSY, same_file_message(file, *other)};
  }
  enlist(file);
  return {};
}

// How a name is opened: as an existing input, by the record format's attempts for a
// caller that does not say what the file is for, or by those attempts for a regular
// file and at once in the one direction of its role for a FIFO or character device.
enum class open_mode { existing_read_only, open_or_create, input, output };

// Whether `path` names a FIFO or a character device (following links): a stream with
// a far end, which an open in both directions would hold from both sides.
bool names_a_stream(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode));
}

// Opens `name` into `file` (which must not be open) and puts it on the list, or says why not.
io_status open_into(open_file& file, std::string_view name, open_mode mode) {
  register_close_at_exit();
  file.name = without_trailing_blanks(name);
  file.output.clear();
  file.write_refusal = 0;
  const char* path = file.name.c_str();

  constexpr mode_t everyone_read_write = 0666;
  open_result opened{};
  const char* refusal = mode == open_mode::existing_read_only ? "cannot open for reading: " : "cannot open or create: ";
  if (file.name.find('\0') != std::string::npos) {
    opened = {-1, EINVAL};  // the system would see only the name up to the NUL
  } else if (mode == open_mode::existing_read_only || (mode == open_mode::input && names_a_stream(path))) {
    // Opening a FIFO for reading waits for a writer; a signal of the run ends the wait.
    opened = open_file_descriptor(path, O_RDONLY);
    file.access = file_access::read;
    refusal = "cannot open for reading: ";
  } else if (mode == open_mode::output && names_a_stream(path)) {
    // Opening a FIFO for writing waits for a reader; a signal of the run ends the wait.
    opened = open_file_descriptor(path, O_WRONLY);
    file.access = file_access::write;
    refusal = "cannot open for writing: ";
  } else {
    opened = open_file_descriptor(path, O_RDWR | O_CREAT, everyone_read_write);
    file.access = file_access::read_write;
    if (opened.fd < 0 && (opened.error == EACCES || opened.error == EPERM || opened.error == EROFS)) {
      file.write_refusal = opened.error;
      opened = open_file_descriptor(path, O_RDONLY);
      file.access = file_access::read;
      if (opened.fd < 0 && (opened.error == EACCES || opened.error == EPERM || opened.error == ENOENT)) {
        opened = open_file_descriptor(path, O_WRONLY | O_CREAT, everyone_read_write);
        file.access = file_access::write;
        file.write_refusal = 0;
      }
    }
  }
  if (opened.fd < 0) return failure_of(&file, opened.error, refusal + std::string(std::strerror(opened.error)));
  return enlist_descriptor(file, opened.fd, true);
}

// Closes a file that goes out of use without an explicit close.
void close_on_its_own(open_file* file) {
  const file_use use(file);
  if (file == nullptr || !file->is_open()) return;
  if (const int error = close_and_delist(*file); error != 0) {
    end_run_if_interrupted();
    fail(nullptr, file, std::strerror(error));
  }
}

open_file& channel() {
  static open_file* const file = [] {
    auto* created = new open_file;
    created->access = file_access::write;
    created->fd = STDOUT_FILENO;
    created->owns_fd = false;
    created->is_output_channel = true;
    struct stat info {};
    if (::fstat(STDOUT_FILENO, &info) == 0) {
      describe(*created, info);
    } else {
      created->hand_over_each_record = true;
    }
    created->state = end_state::at_end;  // the process's standard output is never cut
    register_close_at_exit();
    enlist(*created);
    return created;
  }();
  return *file;
}

}  // namespace

}  // namespace detail

namespace detail {
namespace {

// The channel's open_file lives for the whole process: a handle moved from it would
// close and free it, and leave the channel to a null one.
void refuse_to_move_the_channel(const open_file* file) {
  if (file != nullptr && file->is_output_channel) {
    fail_in("a move of the standard output channel", nullptr, "the standard output channel cannot be moved");
  }
}

}  // namespace
}  // namespace detail

text_file::text_file() noexcept = default;
text_file::text_file(std::unique_ptr<detail::open_file> file) noexcept : file_(std::move(file)) {}

text_file::text_file(text_file&& other) noexcept {
  detail::refuse_to_move_the_channel(other.file_.get());
  file_ = std::move(other.file_);
}

text_file& text_file::operator=(text_file&& other) noexcept {
  if (this != &other) {
    detail::refuse_to_move_the_channel(file_.get());
    detail::refuse_to_move_the_channel(other.file_.get());
    detail::close_on_its_own(file_.get());
    file_ = std::move(other.file_);
  }
  return *this;
}

text_file::~text_file() { detail::close_on_its_own(file_.get()); }

bool text_file::is_open() const noexcept { return file_ != nullptr && file_->is_open(); }
std::string_view text_file::name() const noexcept { return file_ != nullptr ? file_->name : std::string_view{}; }
file_access text_file::access() const noexcept { return file_ != nullptr ? file_->access : file_access::read; }
end_state text_file::state() const noexcept { return file_ != nullptr ? file_->state : end_state::at_end; }
bool text_file::is_regular_file() const noexcept { return is_open() && file_->regular; }

namespace detail {
namespace {

// The file, on the list, or the failure that kept it from being opened or enlisted.
opened_file opened_or_failed(std::unique_ptr<open_file> file, io_status status) {
  if (!status.ok()) return {std::move(status), text_file()};
  return {{}, text_file_access::handle(std::move(file))};
}

opened_file open_named(std::string_view name, open_mode mode) {
  auto file = std::make_unique<open_file>();
  io_status status = open_into(*file, name, mode);
  return opened_or_failed(std::move(file), std::move(status));
}

open_mode mode_of(file_role role) { return role == file_role::input ? open_mode::input : open_mode::output; }

// The fatal policy over a form that returns.
text_file open_or_fail(opened_file opened, const std::source_location& where) {
  if (!opened.ok()) fail(&where, nullptr, opened.message);
  return std::move(opened.file);
}

}  // namespace
}  // namespace detail

opened_file try_open_existing_read_only(std::string_view name) {
  return detail::open_named(name, detail::open_mode::existing_read_only);
}

opened_file try_open_or_create(std::string_view name, file_role role) {
  return detail::open_named(name, detail::mode_of(role));
}

opened_file try_open_standard_input() {
  detail::register_close_at_exit();
  auto file = std::make_unique<detail::open_file>();
  file->name = "standard input";
  file->access = file_access::read;
  io_status status = detail::enlist_descriptor(*file, STDIN_FILENO, false);
  return detail::opened_or_failed(std::move(file), std::move(status));
}

opened_file adopt_descriptor(int fd, std::string_view name, file_role role) {
  detail::register_close_at_exit();
  auto file = std::make_unique<detail::open_file>();
  file->name = detail::without_trailing_blanks(name);
  file->access = role == file_role::input ? file_access::read : file_access::write;
  if (fd < 0) return {detail::failure_of(file.get(), EBADF), text_file()};
  io_status status = detail::enlist_descriptor(*file, fd, true);
  file->state = end_state::at_end;  // written from where it stands, nothing cut
  return detail::opened_or_failed(std::move(file), std::move(status));
}

opened_file open_memory(std::string_view bytes, std::string_view name) {
  const std::string label(detail::without_trailing_blanks(name));
  // The memory's own name is fixed: the system takes at most 249 bytes there, and a
  // file's name may be longer (messages name the file by `label`).
  const int fd = ::memfd_create("textrec-memory", MFD_CLOEXEC);
  const auto refused = [&label](int error) {
    detail::open_file named;
    named.name = label;
    return opened_file{detail::failure_of(&named, error), text_file()};
  };
  if (fd < 0) return refused(errno);
  const detail::write_result written = detail::write_all(fd, bytes.data(), bytes.size());
  if (written.error != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
    const int error = written.error != 0 ? written.error : errno;
    (void)detail::close_once(fd);
    return refused(error);
  }
  return adopt_descriptor(fd, label, file_role::input);
}

text_file open_existing_read_only(std::string_view name, std::source_location where) {
  return detail::open_or_fail(try_open_existing_read_only(name), where);
}

text_file open_or_create(std::string_view name, std::source_location where) {
  return detail::open_or_fail(detail::open_named(name, detail::open_mode::open_or_create), where);
}

text_file open_or_create(std::string_view name, file_role role, std::source_location where) {
  return detail::open_or_fail(try_open_or_create(name, role), where);
}

standard_output_channel::standard_output_channel(std::unique_ptr<detail::open_file> file) noexcept
    : text_file(std::move(file)) {}

text_file open_standard_input(std::source_location where) {
  return detail::open_or_fail(try_open_standard_input(), where);
}

standard_output_channel& standard_output() noexcept {
  static standard_output_channel& handle =
      *detail::text_file_access::channel_handle(std::unique_ptr<detail::open_file>(&detail::channel()));
  return handle;
}

void connect_standard_output(std::string_view name, std::source_location where) {
  detail::open_file& file = *detail::file_of(standard_output());
  const detail::file_use use(&file);
  const std::string path(detail::without_trailing_blanks(name));
  struct stat named {};
  struct stat current {};
  if (file.is_open() && ::stat(path.c_str(), &named) == 0 && ::fstat(file.fd, &current) == 0 &&
      named.st_dev == current.st_dev && named.st_ino == current.st_ino) {
    return;
  }
  if (file.is_open()) {
    if (const int error = detail::close_and_delist(file); error != 0) {
      detail::end_run_if_interrupted();
      detail::fail_with_error(&where, &file, error);
    }
  }
  if (const io_status opened = detail::open_into(file, name, detail::open_mode::output); !opened.ok()) {
    detail::fail(&where, nullptr, opened.message);
  }
}

io_status try_close(text_file& file) {
  detail::open_file* const open = detail::file_of(file);
  const detail::file_use use(open);
  if (open == nullptr || !open->is_open()) return {};
  if (const int error = detail::close_and_delist(*open); error != 0) {
    detail::end_run_if_interrupted();
    return detail::failure_of(open, error);
  }
  return {};
}

void close_text_file(text_file& file, std::source_location where) {
  if (io_status closed = try_close(file); !closed.ok()) detail::fail(&where, nullptr, closed.message);
}

void adopt_process_policies() noexcept {
  detail::occupy_closed_standard_descriptors();
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  detail::install_interruption_handlers();
  detail::install_out_of_memory_handler();
  (void)standard_output();  // the channel is on the list of open files from here on
}

void set_output_handover(output_handover rule) noexcept {
  detail::output_in_blocks.store(rule == output_handover::blocks, std::memory_order_relaxed);
}

void end_run_if_interrupted() { detail::end_run_if_interrupted(); }

void close_all_text_files() {
  while (detail::open_file* const file = detail::take_any_open_file(false)) {
    const int error = detail::close_quietly(*file);
    detail::release_after_close(*file);
    if (error != 0) {
      detail::end_run_if_interrupted();
      detail::fail(nullptr, file, std::strerror(error));
    }
  }
}

}  // namespace textrec
