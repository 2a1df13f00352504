// The process-wide list of open files.
#include "io/open_file_registry.h"

namespace textrec::detail {
namespace {

open_file* first_open_file = nullptr;

void delist(open_file& file) {
  if (file.previous != nullptr) file.previous->next = file.next;
  if (file.next != nullptr) file.next->previous = file.previous;
  if (first_open_file == &file) first_open_file = file.next;
  file.previous = file.next = nullptr;
}

}  // namespace

void enlist(open_file& file) {
  file.previous = nullptr;
  file.next = first_open_file;
  if (first_open_file != nullptr) first_open_file->previous = &file;
  first_open_file = &file;
}

int close_and_delist(open_file& file) {
  const int error = close_quietly(file);
  delist(file);
  return error;
}

void close_every_open_file(void (*report)(const open_file& file, int error)) {
  while (first_open_file != nullptr) {
    open_file& file = *first_open_file;
    if (const int error = close_and_delist(file); error != 0) report(file, error);
  }
}

open_file* any_open_file() { return first_open_file; }

}  // namespace textrec::detail
