// SPDX-License-Identifier: MIT
// How a run opens its inputs and tables, told alike to the run and to its check.
#pragma once

#include <string>

#include "textrec/text_file.h"

namespace polydisperse {

// An input as a run opens it.
struct input_open {
  textrec::text_file file;  // open unless refused or missing
  std::string refusal;      // the failure a run ends with when it cannot open the input
  bool missing = false;     // the check's only: the input is missing, and a run creates it empty
};

// Opens input `name` as a run opens it (the library's open for an input, a missing file
// created empty); with `creating` false, as the check does, a missing input is told and
// not created, or refused as a run's creation of it would be.
input_open open_input(const char* name, bool creating);

// What a run that writes table `name` (with `rows` records, or none) would be refused
// for, told without creating, cutting or writing anything: the table cannot be opened or
// created, may not be written, or is the same file as an open input or as standard
// output. Empty when a run writes it, and for a FIFO or device (whose open would wait).
// The files the run has open then must be open.
std::string table_refusal(const std::string& name, bool rows);

}  // namespace polydisperse
