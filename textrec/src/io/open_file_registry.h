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

// Closes a listed file quietly (see close_quietly) and takes it off the list.
int close_and_delist(open_file& file);

// Closes every listed file in turn, calling `report` with each failure; goes on after one.
void close_every_open_file(void (*report)(const open_file& file, int error));

// The first file on the list, or null when none is open.
open_file* any_open_file();

// Another listed regular file that is the same file as `file` (device and inode).
struct same_file {
  std::string name;  // "" for the process's standard output
  bool written;      // written already, or standard output
};
// The first such file (only those already written when `written_only`), or nullopt.
std::optional<same_file> find_same_file(const open_file& file, bool written_only);

}  // namespace textrec::detail
