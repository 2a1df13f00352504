// SPDX-License-Identifier: MIT
// The process-wide list of open files, which the fatal path and the process's end close.
// Every operation takes the list's lock; each open_file is used by one thread at a time.
#pragma once

#include <optional>
#include <string>

#include "io/open_file.h"

namespace textrec::detail {

// Puts an open file on the list.
void enlist(open_file& file);

// Closes a listed file quietly (see close_quietly) and takes it off the list; the caller
// is inside an operation on it (file_use).
int close_and_delist(open_file& file);

// A listed file taken off the list for closing once no other thread is inside an
// operation on it (see file_use), or null when none is listed. For the end of the
// process the file stays closed for good (closed_by_the_end), and null also comes when
// every file left has been inside another thread's operation for a second (a wait on a
// pipe or FIFO); otherwise this thread uses it and gives it back with release_after_close.
open_file* take_any_open_file(bool for_the_end);
void release_after_close(open_file& file);

// Closes every listed file in turn, for the end of the process, calling `report` with
// each failure; goes on after one.
void close_every_open_file(void (*report)(const open_file& file, int error));

// Every listed file this thread is inside an operation on, given back (see file_use).
void give_back_files_of_this_thread();

// Another listed regular file that is the same file as `file` (device and inode).
struct same_file {
  std::string name;  // "" for the process's standard output
  bool written;      // written already, or standard output
};
// The first such file (only those already written when `written_only`), or nullopt.
std::optional<same_file> find_same_file(const open_file& file, bool written_only);

}  // namespace textrec::detail
