// SPDX-License-Identifier: MIT
// Fuzzes read_record_with_status, and the fatal form through read_record_with_message,
// over arbitrary file content. The first input byte
// gives the number of items (1 to 8, low three bits) and whether the file begins with a
// filler line (bit 3) that puts the end of the first input block at a point of the rest
// chosen by the top four bits; the second byte gives which items are Counts; the rest is
// the file, read record by record to its end. Checked for every read:
//   - the status is ok, end_of_file, bad_value or, after the end, past_end;
//   - it starts at the beginning of a line, and a read that does not meet the end
//     moves past at least one line end;
//   - after end_of_file the next read returns past_end and assigns nothing;
//   - a failing read keeps the values read before the failing item, leaving that item
//     and every later one unchanged (the failing item is found by reading the same
//     text with fewer items: the first count that fails);
//   - the fatal form reads the file exactly as the status form does (the two differ
//     only at a value longer than the limit, which inputs of fuzzing size cannot hold),
//     with a message exactly when the read fails, one line without a control character
//     (the offending value is quoted escaped and cut after 40 characters);
//   - with every Real item ignored the reads go exactly as before, the Counts get the
//     same values and nothing else is assigned;
//   - with every Real item a double (on inputs of odd length) the reads go exactly as
//     before, the same items assigned, each double rounding to the Real read (or, where
//     the double is exactly halfway between two Reals, to its other neighbour);
//   - the form that tells where a record lay (read_record_with_extent) reads the file
//     exactly as the status form does, its lines in order and its failed item set
//     exactly when the read stops at a bad value or the end.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/text_file_access.h"
#include "textrec/record_reader.h"
#include "textrec/text_file.h"

namespace {

using textrec::read_status;
using textrec::record_item;
using textrec::text_file;

[[noreturn]] void fail(const char* what, std::size_t read_number) {
  std::fprintf(stderr, "record_reader_fuzz: %s (read %zu)\n", what, read_number);
  std::abort();
}

// A file in memory that the library opens by name like any other.
class memory_file {
 public:
  memory_file() : fd_(memfd_create("record_reader_fuzz", 0)) {
    if (fd_ < 0) fail("memfd_create failed", 0);
    name_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  memory_file(const memory_file&) = delete;
  memory_file& operator=(const memory_file&) = delete;
  ~memory_file() { ::close(fd_); }

  const std::string& hold(std::string_view content) {
    const auto length = static_cast<ssize_t>(content.size());
    if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, content.data(), content.size(), 0) != length) {
      fail("cannot fill the memory file", 0);
    }
    return name_;
  }

 private:
  int fd_;
  std::string name_;
};

constexpr std::size_t max_items = 8;
// What every item holds before each read: for a Real, a NaN payload the reader does not make.
constexpr std::uint32_t unset_bits = 0x7fa5a5a5;

constexpr std::uint64_t unset_double_bits = 0x7ff4a5a5a5a5a5a5;

// What the items that are not Counts are.
enum class real_items { reals, ignored, doubles };

// The items of one read and their contents, kept as bits so that NaNs compare (a
// double's as the bits of the Real it rounds to, unset_bits while unset).
class item_list {
 public:
  item_list(std::size_t size, unsigned count_mask, real_items reals = real_items::reals) : size_(size) {
    for (std::size_t i = 0; i < size; ++i) {
      if ((count_mask >> i) & 1U) {
        items_.emplace_back(counts_[i]);
      } else if (reals == real_items::ignored) {
        items_.emplace_back(textrec::ignored_real);
      } else if (reals == real_items::doubles) {
        items_.emplace_back(doubles_[i]);
      } else {
        items_.emplace_back(reals_[i]);
      }
    }
  }
  item_list(const item_list&) = delete;
  item_list& operator=(const item_list&) = delete;

  void clear() {
    for (std::size_t i = 0; i < size_; ++i) {
      std::memcpy(&reals_[i], &unset_bits, sizeof unset_bits);
      std::memcpy(&counts_[i], &unset_bits, sizeof unset_bits);
      std::memcpy(&doubles_[i], &unset_double_bits, sizeof unset_double_bits);
    }
  }
  [[nodiscard]] std::array<std::uint32_t, max_items> contents() const {
    std::array<std::uint32_t, max_items> bits{};
    bits.fill(unset_bits);
    for (std::size_t i = 0; i < size_; ++i) {
      if (items_[i].double_real() != nullptr) {
        std::uint64_t double_bits = 0;
        std::memcpy(&double_bits, &doubles_[i], sizeof double_bits);
        if (double_bits == unset_double_bits) continue;
        const auto real = static_cast<float>(doubles_[i]);
        std::memcpy(&bits[i], &real, sizeof bits[i]);
        continue;
      }
      std::memcpy(&bits[i], items_[i].real() != nullptr ? static_cast<const void*>(&reals_[i]) : &counts_[i],
                  sizeof bits[i]);
    }
    return bits;
  }
  // Whether item i, a double, lies exactly halfway between two Reals.
  [[nodiscard]] bool on_a_midpoint(std::size_t i) const {
    const double value = doubles_[i];
    const auto nearest = static_cast<float>(value);
    if (std::isnan(nearest)) return false;
    // Rounded to an infinity, the double may be the largest Real plus half its unit.
    const double largest = std::numeric_limits<float>::max();
    const double near = std::isinf(nearest) ? std::copysign(std::ldexp(1.0, 128), value) : nearest;
    if (near == value) return false;
    const double other = std::isinf(nearest) ? std::copysign(largest, value)
                                             : std::nextafter(nearest, near < value ? HUGE_VALF : -HUGE_VALF);
    return (near + other) / 2 == value;
  }
  [[nodiscard]] std::span<const record_item> first(std::size_t count) const { return std::span(items_).first(count); }
  [[nodiscard]] std::size_t size() const { return size_; }

 private:
  std::size_t size_;
  std::array<float, max_items> reals_{};
  std::array<double, max_items> doubles_{};
  std::array<std::int32_t, max_items> counts_{};
  std::vector<record_item> items_;
};

// One read as the caller sees it.
struct read_step {
  read_status status;
  off_t start;  // file offset where the read began
  std::array<std::uint32_t, max_items> contents;

  bool operator==(const read_step&) const = default;
};

// A read form under test: read_record_with_status, or a wrapper of another form that
// returns the status that form reports. Every form must give the same steps as
// read_record_with_status on the same file (compare the vectors of read_all).
using read_form = read_status (*)(text_file&, std::span<const record_item>);

read_status read_with_status(text_file& file, std::span<const record_item> items) {
  return textrec::read_record_with_status(file, items);
}

read_status read_with_message(text_file& file, std::span<const record_item> items) {
  static std::string message;
  const read_status status = textrec::read_record_with_message(file, items, message);
  if ((status == textrec::read_status::ok) != message.empty()) fail("message disagrees with the status", 0);
  for (const char c : message) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) fail("a control character in the message", 0);
  }
  return status;
}

read_status read_with_extent(text_file& file, std::span<const record_item> items) {
  static std::string message;
  textrec::read_extent extent;
  const read_status status = textrec::read_record_with_extent(file, items, message, extent);
  const bool stopped = status == textrec::read_status::bad_value || status == textrec::read_status::end_of_file;
  if (stopped != (extent.failed_item != 0) || extent.failed_item > items.size()) fail("failed item disagrees", 0);
  if (status != textrec::read_status::ok && extent.skipped_values) fail("values passed over by a failed read", 0);
  // At the end the last line reached may be the one before the read's start (after a
  // final line feed, or 0 in an empty file).
  const std::int64_t earliest_last = extent.first_line - (status == textrec::read_status::end_of_file ? 1 : 0);
  if (status != textrec::read_status::past_end && (extent.first_line < 1 || extent.last_line < earliest_last)) {
    fail("the record's lines out of order", 0);
  }
  return status;
}

off_t read_position(const text_file& file) { return textrec::detail::file_of(file)->input.position(); }

// Opens the named file and reads it with `count` items at a time until a read returns
// past_end (or after `limit` reads).
std::vector<read_step> read_all(const std::string& name, item_list& items, std::size_t count, read_form read,
                                std::size_t limit) {
  text_file file = textrec::open_existing_read_only(name);
  std::vector<read_step> steps;
  while (steps.size() < limit) {
    items.clear();
    const off_t start = read_position(file);
    const read_status status = read(file, items.first(count));
    steps.push_back({status, start, items.contents()});
    if (status == textrec::read_status::past_end) break;
  }
  textrec::close_text_file(file);
  return steps;
}

// The checks that need only the steps and the content.
void check_steps(const std::vector<read_step>& steps, std::string_view content) {
  std::array<std::uint32_t, max_items> untouched{};
  untouched.fill(unset_bits);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const read_step& step = steps[i];
    switch (step.status) {
      case textrec::read_status::ok:
      case textrec::read_status::bad_value:
      case textrec::read_status::end_of_file:
      case textrec::read_status::past_end:
        break;
      default:
        fail("status not expected from a readable regular file", i);
    }
    const bool after_end = i > 0 && steps[i - 1].status == textrec::read_status::end_of_file;
    if (after_end != (step.status == textrec::read_status::past_end)) fail("past_end not exactly after end_of_file", i);
    if (after_end) {
      if (step.contents != untouched) fail("read past the end assigned", i);
      continue;
    }
    // The end of the content counts as a line start: the last line may lack its line feed.
    const auto start = static_cast<std::size_t>(step.start);
    if (start > content.size()) fail("read starts beyond the content", i);
    if (start > 0 && start < content.size() && content[start - 1] != '\n') fail("read does not start at a line", i);
    if (i > 0 && start < content.size()) {
      const auto previous = static_cast<std::size_t>(steps[i - 1].start);
      if (start <= previous || content.substr(previous, start - previous).find('\n') == std::string_view::npos) {
        fail("read did not move past a line end", i);
      }
    }
  }
  if (steps.empty() || steps.back().status != textrec::read_status::past_end)
    fail("reading never met the end", steps.size());
}

// For a failing read: reads the same text with 1, 2, ... items; the first count that
// fails is the failing item, and the failing read must agree with those reads.
void check_failing_read(const read_step& step, std::size_t read_number, std::string_view content, memory_file& scratch,
                        item_list& items) {
  const std::string& name = scratch.hold(content.substr(static_cast<std::size_t>(step.start)));
  std::array<std::uint32_t, max_items> before_failure{};
  before_failure.fill(unset_bits);
  for (std::size_t count = 1; count <= items.size(); ++count) {
    const read_step shorter = read_all(name, items, count, read_with_status, 1).front();
    if (shorter.status == textrec::read_status::ok) {
      before_failure = shorter.contents;
      continue;
    }
    if (shorter.status != step.status) fail("fewer items fail otherwise", read_number);
    for (std::size_t i = 0; i < items.size(); ++i) {
      const std::uint32_t want = i + 1 < count ? before_failure[i] : unset_bits;
      if (step.contents[i] != want) fail("failing read changed an item it must not, or lost one read", read_number);
    }
    return;
  }
  fail("every shorter read succeeds", read_number);
}

// Every read again with doubles for the Reals: the same statuses, positions and Counts,
// each double rounding to the Real read; where the double lies on a midpoint of two
// Reals, rounding it again may go to the other one, which the Real's own rounding of
// the text (nearer to one side) gave.
void check_doubles(const std::string& name, const std::vector<read_step>& steps, std::size_t count,
                   unsigned count_mask) {
  text_file file = textrec::open_existing_read_only(name);
  item_list items(count, count_mask, real_items::doubles);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    items.clear();
    const off_t start = read_position(file);
    const read_status status = textrec::read_record_with_status(file, items.first(count));
    if (status != steps[i].status || start != steps[i].start) fail("doubles read otherwise", i);
    const std::array<std::uint32_t, max_items> got = items.contents();
    for (std::size_t k = 0; k < count; ++k) {
      if (got[k] != steps[i].contents[k] && !items.on_a_midpoint(k)) fail("a double rounds to another Real", i);
    }
  }
  textrec::close_text_file(file);
}

constexpr std::size_t failing_reads_checked = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static memory_file file;
  static memory_file scratch;
  static std::string content;
  item_list items(1 + (data[0] & 7U), data[1]);
  const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  content.clear();
  if ((data[0] & 8U) != 0 && rest.size() < textrec::input_block_size / 2) {
    // A record that ends at its slash: the first read takes this line whole.
    const std::size_t boundary = (data[0] >> 4U) * rest.size() / 16;
    content.assign(textrec::input_block_size - boundary - 1, ' ');
    content.front() = '/';
    content.push_back('\n');
  }
  content.append(rest);

  // Every read that does not meet the end consumes a line end, so reads are bounded.
  const std::size_t limit = content.size() + 3;
  const std::vector<read_step> steps = read_all(file.hold(content), items, items.size(), read_with_status, limit);
  check_steps(steps, content);
  if (read_all(file.hold(content), items, items.size(), read_with_message, limit) != steps) {
    fail("the fatal form reads otherwise", 0);
  }
  if (read_all(file.hold(content), items, items.size(), read_with_extent, limit) != steps) {
    fail("the extent form reads otherwise", 0);
  }
  item_list ignoring(items.size(), data[1], real_items::ignored);
  std::vector<read_step> without_reals = steps;
  for (read_step& step : without_reals) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (((data[1] >> i) & 1U) == 0) step.contents[i] = unset_bits;
    }
  }
  if (read_all(file.hold(content), ignoring, items.size(), read_with_status, limit) != without_reals) {
    fail("ignored Reals read otherwise", 0);
  }
  // On the inputs of odd length only, which keeps the bounded run within its time.
  if (content.size() % 2 == 1) check_doubles(file.hold(content), steps, items.size(), data[1]);

  std::size_t checked = 0;
  for (std::size_t i = 0; i < steps.size() && checked < failing_reads_checked; ++i) {
    const read_status status = steps[i].status;
    if (status != textrec::read_status::bad_value && status != textrec::read_status::end_of_file) continue;
    check_failing_read(steps[i], i, content, scratch, items);
    ++checked;
  }
  return 0;
}
