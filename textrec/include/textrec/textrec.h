// SPDX-License-Identifier: MIT
// The text-record library: text files of free-format numeric records.
#pragma once

#include "textrec/column_reader.h"
#include "textrec/export.h"
#include "textrec/fatal.h"
#include "textrec/memory_block.h"
#include "textrec/number_parse.h"
#include "textrec/real_field.h"
#include "textrec/record_io.h"
#include "textrec/record_reader.h"
#include "textrec/record_writer.h"
#include "textrec/table_reader.h"
#include "textrec/text_file.h"
#include "textrec/worker_thread.h"
