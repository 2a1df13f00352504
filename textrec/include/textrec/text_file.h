// SPDX-License-Identifier: MIT
// Text files: opening, the standard output channel, closing.
//
// Every open text_file is on a process-wide list; the library closes all of them,
// and the standard output channel, whenever the process ends: by return from main,
// by exit, through a fatal failure, or by a signal of adopt_process_policies. Failures
// here never return: each ends the process with a diagnostic on standard error and exit
// status 2 (see fatal.h), after flushing the C stdio streams; record_io.h has the forms
// that return the failure instead, of which these are made.
//
// No input is written: a file is written only while no other file open through the
// library is the same file (device and inode, for regular files). This is checked at
// the first record written to a file, before earlier content is cut, against every
// file open then (the standard output channel's destination among them), and at each
// later open against every file already written; either is a fatal failure naming
// both files ("'pq.data' is the same file as 'cd.data', which this run reads").
//
// Roles: a caller that knows what a file is for opens it as an input or an output
// (open_existing_read_only, open_standard_input, open_or_create with a file_role,
// connect_standard_output). A FIFO or character device is then opened in that one
// direction: an input holds no writer end of its own, so its end comes when its
// writers close it, and an output holds no reader end, so a reader that goes is a
// refused write. Opening a FIFO waits for its far end (a writer for an input, a reader
// for an output); under adopt_process_policies a signal ends the wait and the run. A
// FIFO or character device opened read-write by open_or_create without a role is
// reopened read-only at its first read, through its descriptor's entry in /proc.
// Regular files are opened as described at each function, whatever the role.
//
// Threads: the list of open files may change from several threads at once; each
// text_file is used by one thread at a time. A child of fork inherits no pending
// output: what its parent had not yet handed over is not written by the child.
//
// The end of the process belongs to the thread that starts it: a fatal failure, exit
// (or return from main), or a signal of adopt_process_policies, whichever comes first.
// That thread closes every file, each once no other thread is inside an operation on
// it (open, read, write, close): a record another thread is writing is completed and
// handed over with the rest, so every file holds whole records, in order. A thread that
// calls into the library after the end has begun, or fails meanwhile, writes nothing,
// reports nothing and does not return: it waits until the process has ended, with the
// first failure's two lines the only diagnostic. An operation that waits (a write to a
// pipe nobody reads, a read from a FIFO nobody writes) holds the end back for a second
// at most: the process then ends around it, and its file keeps what had been handed
// over. Queries (is_open, name, access, state) are no operations: they are not to be
// made of a file while another thread may be ending the process.
//
// Buffers: output to a regular file is collected up to output_buffer_size bytes
// before it is handed to the system; output to anything else (a terminal, a pipe) is
// handed over as each record completes, or collected like a regular file's under
// set_output_handover(output_handover::blocks). Input is read in blocks of input_block_size
// bytes; a single value longer than a block grows that file's buffer to hold it, up
// to a value of 1048576 characters (a longer one is a bad value).
//
// Only whole records reach a file: after a refused or short write, a file the library
// opened is cut back to its last whole record. The process's standard output is never
// cut (it may be a pipe or a terminal, or a file the shell opened). A SIGKILL, a crash or
// a power loss ends the process before any of this: the last record may then be torn.
#pragma once

#include <cstddef>
#include <memory>
#include <source_location>
#include <string_view>

#include "textrec/export.h"

namespace textrec {

inline constexpr std::size_t output_buffer_size = 64 * 1024;
inline constexpr std::size_t input_block_size = 64 * 1024;

// What an open obtained.
enum class file_access { read, write, read_write };

// Where a file stands against its end:
//   before_end  opened non-empty and not yet written; the first record written cuts
//               the file right after itself
//   at_end      empty at open, or written; records are appended
//   past_end    a read met the end of the file; later reads fail at once
enum class end_state { before_end, at_end, past_end };

namespace detail {
class open_file;
struct text_file_access;
}  // namespace detail

class standard_output_channel;

// How output to anything but a regular file (a terminal, a pipe, a FIFO, a socket, a
// character device) is handed to the system.
enum class output_handover {
  each_record,  // as each record completes, so that a reader sees every record at once
  blocks,       // collected like a regular file's and handed over at output_buffer_size
                // bytes and at close: a system call per block, not per record, and a
                // reader sees the records a block at a time
};

// Sets the rule for every file, open already or opened later, the standard output
// channel among them; the default is output_handover::each_record. Under either rule only
// whole records are handed over, in writes of at most PIPE_BUF bytes (a longer record on
// its own), each of which a pipe takes whole or not at all: a run that a signal ends
// while it waits on a full pipe leaves no part of a record in it. Every interruption and
// failure rule holds as it is; a refused write may be told at a later block.
TEXTREC_API void set_output_handover(output_handover rule) noexcept;

// A move-only handle to one open text file. A default-constructed, moved-from or
// closed handle is not open; destroying an open handle closes its file.
class TEXTREC_API text_file {
 public:
  text_file() noexcept;
  // The standard output channel moves neither out nor in: a move from standard_output(),
  // or into it, does not compile; one through a text_file& bound to it is a fatal failure.
  text_file(text_file&& other) noexcept;
  text_file& operator=(text_file&& other) noexcept;
  text_file(standard_output_channel&&) = delete;
  text_file& operator=(standard_output_channel&&) = delete;
  text_file(const text_file&) = delete;
  text_file& operator=(const text_file&) = delete;
  ~text_file();

  [[nodiscard]] bool is_open() const noexcept;
  // The name given at open, trailing blanks removed; empty for the process's standard output.
  [[nodiscard]] std::string_view name() const noexcept;
  // What the open obtained; file_access::read for a default-constructed or moved-from handle.
  [[nodiscard]] file_access access() const noexcept;
  // Where the file stands against its end; end_state::at_end for a default-constructed or
  // moved-from handle.
  [[nodiscard]] end_state state() const noexcept;
  // Whether the open file is a regular file (whose end comes without waiting on a writer);
  // false for a handle that is not open.
  [[nodiscard]] bool is_regular_file() const noexcept;

 protected:
  TEXTREC_INTERNAL explicit text_file(std::unique_ptr<detail::open_file> file) noexcept;

 private:
  friend struct detail::text_file_access;

  std::unique_ptr<detail::open_file> file_;
};

// Opens an existing file read-only, creating nothing.
TEXTREC_API text_file open_existing_read_only(std::string_view name,
                                              std::source_location where = std::source_location::current());

// The process's standard input itself, descriptor 0, read from where it stands: no name
// is opened again, so a FIFO or a pipe whose writer has gone reaches its end at once.
// Named "standard input" in messages; the descriptor stays open after the handle closes.
TEXTREC_API text_file open_standard_input(std::source_location where = std::source_location::current());

// Opens read-write, creating the file (mode 0666 less the umask) if missing; on lack of
// permission or a read-only file system falls back to read-only, and from there (on lack
// of permission or a missing file) to write-only with creation. Never truncates.
TEXTREC_API text_file open_or_create(std::string_view name,
                                     std::source_location where = std::source_location::current());

// What the caller does with a file it opens.
enum class file_role { input, output };

// Opens as open_or_create above for anything but a FIFO or character device (a missing
// name is created, as an input too); a FIFO or character device is opened for reading
// only as an input, for writing only as an output, and its open waits for the far end.
TEXTREC_API text_file open_or_create(std::string_view name, file_role role,
                                     std::source_location where = std::source_location::current());

// The handle of the standard output channel, which lives as long as the process: a
// text_file for every operation that takes one, which nothing can move from or into.
class TEXTREC_API standard_output_channel final : public text_file {
 public:
  standard_output_channel(const standard_output_channel&) = delete;
  standard_output_channel& operator=(const standard_output_channel&) = delete;
  standard_output_channel& operator=(text_file&&) = delete;
  ~standard_output_channel() = delete;

 private:
  friend struct detail::text_file_access;
  TEXTREC_INTERNAL explicit standard_output_channel(std::unique_ptr<detail::open_file> file) noexcept;
};

// The standard output channel: writes to the process's standard output until connected.
TEXTREC_API standard_output_channel& standard_output() noexcept;

// Sends every later record of the standard output channel to the named file, opened as
// by open_or_create as an output; does nothing when the channel already writes to that
// very file.
TEXTREC_API void connect_standard_output(std::string_view name,
                                         std::source_location where = std::source_location::current());

// Hands over pending output and closes; does nothing for a handle that is not open.
TEXTREC_API void close_text_file(text_file& file, std::source_location where = std::source_location::current());

// Closes every open text file and the standard output channel.
TEXTREC_API void close_all_text_files();

// Takes on the process-wide policies of a batch tool; a program that does not call it
// keeps its own signal dispositions and new-handler. Call it once, first thing in main:
//   - every closed standard descriptor (0, 1, 2) is held with "/dev/null" opened
//     read-only, so that no data file takes one;
//   - SIGPIPE and SIGXFSZ are ignored, so that a vanished reader or the file-size limit
//     is a refused write like any other;
//   - SIGTERM, SIGINT and SIGHUP (unless ignored at the call, as under nohup) end the
//     run in order: between records, or at once in a read or write that waits, every
//     completed record is handed over and every file closed, "interrupted by SIGTERM"
//     goes to standard error and the process ends by that signal. A signal noted while
//     the program computes on its own ends the process at its next record, or at exit.
//     Once one is noted, SIGRTMAX arrives every tenth of a second (a handler that only
//     counts), so that no call waits on: a write goes on while its reader takes
//     something, and a single-threaded run ends within a fifth of a second of the last
//     progress;
//   - an allocation that fails without naming its size is a fatal failure ("not enough
//     memory") rather than std::bad_alloc.
//   - the standard output channel joins the list of open files at once, so that every
//     file opened later is held to the same-file rule against it from the start.
TEXTREC_API void adopt_process_policies() noexcept;

// Ends the run as a read or write between records does when a signal of
// adopt_process_policies is pending; returns at once otherwise. For a program's own loops
// that may run longer than a tenth of a second without a record.
TEXTREC_API void end_run_if_interrupted();

// Whether a signal that adopt_process_policies handles has asked the run to end; safe
// in any thread. A caller's own threads that work apart from the library look at it to
// stop early: the run then ends at the library's next call in the thread that handles
// the signal.
TEXTREC_API bool run_interrupted() noexcept;

}  // namespace textrec
