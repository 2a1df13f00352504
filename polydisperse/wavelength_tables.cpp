// SPDX-License-Identifier: MIT
#include "polydisperse/wavelength_tables.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <source_location>
#include <span>
#include <string>

#include "polydisperse/run_files.h"
#include "textrec/textrec.h"

namespace polydisperse {
namespace {

// The seven values of every row slot. Slots start at zero and keep their values from
// one wavelength to the next until a row read overwrites them. A large row count costs
// memory only as rows are used where calloc hands over memory fresh from the system
// without clearing it (glibc's does), its pages backed only once touched; an allocator
// that clears the block itself touches all of it at the start.
class row_slots {
 public:
  explicit row_slots(std::int32_t nrow) : count_(nrow > 0 ? static_cast<std::size_t>(nrow) : 0) {
    if (count_ == 0) return;
    storage_.reset(static_cast<float*>(std::calloc(columns * count_, sizeof(float))));
    if (!storage_) textrec::fatal_failure("not enough memory for " + std::to_string(nrow) + " particle rows");
  }

  float* size() const { return column(0); }
  float* x() const { return column(1); }
  float* y() const { return column(2); }
  float* z() const { return column(3); }
  // The three values a row passes through unchanged, from 0.
  float* pass_through(std::size_t which) const { return column(4 + which); }

 private:
  static constexpr std::size_t columns = 7;
  struct release {
    void operator()(float* memory) const { std::free(memory); }
  };
  float* column(std::size_t c) const { return storage_.get() + c * count_; }

  std::size_t count_;
  std::unique_ptr<float[], release> storage_;
};

// Reads one record, fatal on any failure; at the end of the file the message goes on
// with what `lacking` says the file lacks (worded only then, so a read costs no text).
template <typename lacking_text>
void read_or_fail(textrec::text_file& file, std::initializer_list<textrec::record_item> items,
                  const lacking_text& lacking, std::source_location where = std::source_location::current()) {
  std::string message;
  const textrec::read_status status = textrec::read_record_with_message(file, items, message, where);
  if (status == textrec::read_status::ok) return;
  if (status == textrec::read_status::end_of_file) message.append(": ").append(lacking());
  textrec::fatal_failure(file, message, where);
}

textrec::text_file open_run_input(const char* name, std::source_location where = std::source_location::current()) {
  input_open opened = open_input(name, true);
  if (!opened.refusal.empty()) textrec::fatal_failure(opened.refusal, where);
  return std::move(opened.file);
}

// A particle table the system refuses to read is no row to ride over: the run fails.
bool unreadable(textrec::read_status status) {
  return status == textrec::read_status::read_error || status == textrec::read_status::not_readable;
}

// Reads row j of wavelength i under row_rule::count or row_rule::refuse.
void read_watched_row(textrec::text_file& particles, std::span<const textrec::record_item> slot, row_rule rule,
                      std::int32_t i, std::int32_t j, row_tally& tally) {
  std::string message;
  textrec::read_extent extent;
  const textrec::read_status status = textrec::read_record_with_extent(particles, slot, message, extent);
  if (unreadable(status)) textrec::fatal_failure(particles, message);
  const bool irregular = extent.skipped_values || extent.first_line != extent.last_line;
  if (status == textrec::read_status::ok && !irregular) return;
  if (rule == row_rule::refuse) {
    if (status == textrec::read_status::ok) {
      textrec::fatal_failure(particles,
                             std::string(particle_table_name) + ":" + std::to_string(extent.first_line) + ": row " +
                                 std::to_string(j + 1) + " of wavelength " + std::to_string(i) + " " +
                                 irregular_row_text(extent.first_line, extent.last_line, extent.skipped_values));
    }
    if (status == textrec::read_status::end_of_file) {
      message += ": row " + std::to_string(j + 1) + " of wavelength " + std::to_string(i) + " is " +
                 (extent.failed_item == 1 ? "missing" : "cut short");
    }
    textrec::fatal_failure(particles, message);
  }
  if (status == textrec::read_status::ok) {
    if (tally.irregular++ == 0) tally.first_irregular_line = extent.first_line;
  } else {
    if (tally.kept_earlier++ == 0) {
      tally.first_kept_line = extent.last_line;
      tally.first_kept_at_end = status == textrec::read_status::end_of_file || status == textrec::read_status::past_end;
    }
  }
}

}  // namespace

std::string irregular_row_text(std::int64_t first_line, std::int64_t last_line, bool skipped_values) {
  std::string text;
  if (first_line != last_line) {
    text = "is read from lines " + std::to_string(first_line) + " to " + std::to_string(last_line) + " (line " +
           std::to_string(first_line) + " holds fewer than seven values)";
  }
  if (skipped_values) {
    text += text.empty() ? "leaves values unread on line " + std::to_string(last_line) +
                               " (a decimal comma splits a number in two)"
                         : ", and passes over the rest of line " + std::to_string(last_line);
  }
  return text;
}

row_tally run_polydisperse(row_rule rule, const progress_observer& observer) {
  textrec::text_file wave = open_run_input("WAVE.DAT");
  textrec::text_file run_header = open_run_input("wavein.dat");
  textrec::text_file structure_header = open_run_input("DATA.IN");
  textrec::text_file particles = open_run_input(particle_table_name);

  float unused = 0.0f;
  std::int32_t nw = 0;
  std::int32_t nrow = 0;
  read_or_fail(run_header, {unused, unused, nw}, [] { return "it must hold two reals and the wavelength count"; });
  read_or_fail(structure_header, {unused, nrow}, [] { return "it must hold a real and the row count"; });

  const row_slots rows(nrow);
  float* const size = rows.size();
  float* const x = rows.x();
  float* const y = rows.y();
  float* const z = rows.z();
  float* const pass_1 = rows.pass_through(0);
  float* const pass_2 = rows.pass_through(1);
  float* const pass_3 = rows.pass_through(2);

  row_tally tally;
  std::int64_t rows_written = 0;
  std::string failure;  // of a row read: kept across rows, so that a row read whole costs no text
  textrec::read_extent extent;
  // A 64-bit counter: with nw = 2147483647 a 32-bit one would overflow after the last wavelength.
  for (std::int64_t counter = 1; counter <= nw; ++counter) {
    const auto i = static_cast<std::int32_t>(counter);
    float wavelength = 0.0f;  // zero when its read assigns nothing
    read_or_fail(wave, {wavelength},
                 [&] { return "wavelength " + std::to_string(i) + " of " + std::to_string(nw) + " is missing"; });
    textrec::write_record(textrec::standard_output(), {wavelength});

    const std::string table_name = textrec::numbered_name(i, "struct.dat", 70);
    textrec::text_file table = textrec::open_or_create(table_name, textrec::file_role::output);
    textrec::text_file* const outputs[] = {&textrec::standard_output(), &table};
    for (std::int32_t j = 0; j < nrow; ++j) {
      // A failed read is ridden over: the slot keeps whatever it held before.
      const textrec::record_item slot[] = {size[j], x[j], y[j], z[j], pass_1[j], pass_2[j], pass_3[j]};
      if (rule == row_rule::ride_over) {
        if (unreadable(textrec::read_record_with_extent(particles, slot, failure, extent))) {
          textrec::fatal_failure(particles, failure);
        }
      } else {
        read_watched_row(particles, slot, rule, i, j, tally);
      }
      const float size_parameter = (size_scale * size[j]) / wavelength;
      const float row[] = {size_parameter, x[j], y[j], z[j], pass_1[j], pass_2[j], pass_3[j]};
      textrec::write_record_to_each(outputs, row);
      ++rows_written;
      if (observer && (j + 1) % rows_per_progress_report == 0) observer({i, nw, rows_written});
    }
    textrec::close_text_file(table);
    if (observer) observer({i, nw, rows_written});
  }
  return tally;
}

}  // namespace polydisperse
