// SPDX-License-Identifier: MIT
#include "knotcurve/plain_records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "textrec/number_parse.h"

namespace knotcurve {
namespace {

constexpr std::size_t block_size = std::size_t{1} << 20;
// Longer values are rare enough to leave to the free-format reader.
constexpr std::size_t longest_value = 48;

// A value runs to the first character at or below the blank; of those, only the blanks
// and the line feed may end it (a NUL or another control character needs the
// free-format reader). Characters that are no part of a plain value (',', '/', '*', a
// letter) are left to the number's own check, which refuses them.
bool is_separator(unsigned char c) { return c <= ' '; }
bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The descriptor of one open, closed once on every path.
class descriptor {
 public:
  explicit descriptor(int fd) : fd_(fd) {}
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  ~descriptor() {
    if (fd_ >= 0) (void)::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

// The record of the line at `p`, which ends with a line feed; the line feed's successor
// in `next`. A line of blanks alone holds no record, as in the free-format reader.
enum class line_result { record, empty, not_plain };

line_result parse_line(const unsigned char* p, std::size_t count, float* values, const unsigned char*& next) {
  while (is_blank(*p)) ++p;
  if (*p == '\n') {
    next = p + 1;
    return line_result::empty;
  }
  for (std::size_t i = 0;; ++i) {
    const unsigned char* const start = p;
    while (!is_separator(*p)) ++p;
    const auto size = static_cast<std::size_t>(p - start);
    if (size == 0 || size > longest_value || !(is_blank(*p) || *p == '\n')) return line_result::not_plain;
    // The block has room for the 16 bytes the conversion may look at after a value.
    const char* const text = reinterpret_cast<const char*>(start);
    const bool kept = i == 0 || i + 1 == count;
    if (kept ? textrec::parse_real_in_buffer(text, size, values[i]) != textrec::parse_result::ok
             : !textrec::has_real_form_in_buffer(text, size)) {
      return line_result::not_plain;
    }
    if (i + 1 == count) break;
    while (is_blank(*p)) ++p;
    if (*p == '\n') return line_result::not_plain;  // the record goes on past the line
  }
  // The rest of the line after the last value is not read.
  while (*p != '\n') ++p;
  next = p + 1;
  return line_result::record;
}

}  // namespace

bool read_plain_records(const std::string& name, std::size_t values_per_record, std::size_t record_limit,
                        real_column& first, real_column& last) {
  // Without O_NONBLOCK, opening a FIFO whose writer has come and gone would wait for a
  // writer for ever; the quick reader only wants to see that the file is not regular.
  const descriptor file(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat status {};
  if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const std::unique_ptr<unsigned char[]> block(new unsigned char[block_size + 16]);
  std::size_t held = 0;  // bytes of a line not yet ended, at the block's start
  std::size_t records = 0;
  float values[3];
  for (;;) {
    const ssize_t got = ::read(file.get(), block.get() + held, block_size - held);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;  // the free-format reader reports it
    if (got == 0) return held == 0 && record_limit == 0;
    const unsigned char* const end = block.get() + held + got;
    // Whole lines only; each ends with a line feed, which stops every scan within it.
    const auto* const last_feed =
        static_cast<const unsigned char*>(::memrchr(block.get(), '\n', held + static_cast<std::size_t>(got)));
    const unsigned char* line = block.get();
    if (last_feed != nullptr) {
      while (line <= last_feed) {
        switch (parse_line(line, values_per_record, values, line)) {
          case line_result::not_plain:
            return false;
          case line_result::empty:
            break;
          case line_result::record:
            first.push_back(values[0]);
            if (values_per_record > 1) last.push_back(values[values_per_record - 1]);
            if (++records == record_limit) return true;
            break;
        }
      }
    }
    held = static_cast<std::size_t>(end - line);
    if (held == block_size) return false;  // a line longer than a block
    std::memmove(block.get(), line, held);
  }
}

}  // namespace knotcurve
