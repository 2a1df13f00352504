// SPDX-License-Identifier: MIT
// The input buffer: filling blocks, values across blocks, skipping lines.
#include "io/input_buffer.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "io/interruption.h"
#include "io/posix_io.h"
#include "io/read_failures.h"
#include "textrec/text_file.h"

namespace textrec::detail {
namespace {

// Room for the longest value and a block to find its end in; take_value stops a value
// before it would need more.
constexpr std::size_t largest_capacity = input_block_size + input_buffer::longest_value;

// Where read_alongside puts text read into the room before the buffered text: the
// rest of that text, a partial line and the bytes held back from the parse, usually
// fits before it and is copied there.
constexpr std::size_t alongside_start = input_block_size;

}  // namespace

void input_buffer::resize(std::size_t capacity) {
  if (!data_.reallocate(capacity + scan_padding)) throw memory_shortage{capacity + scan_padding};
  capacity_ = capacity;
}

bool input_buffer::fill(int fd) {
  if (at_end_) return false;
  if (!data_) resize(input_block_size);
  if (begin_ == end_) begin_ = end_ = 0;
  if (end_ == capacity_) {
    if (begin_ > 0) {
      std::memmove(data_.get(), data_.get() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    } else {
      resize(std::max(capacity_, std::min(capacity_ * 2, largest_capacity)));  // read_ahead may have grown it
    }
  }
  // Between blocks too, not only between records: a line that never ends (a device of
  // zeros) is passed over block by block in one read, and a reader that never waits
  // is never interrupted in a system call either.
  end_run_if_interrupted();
  const read_result got = read_some(fd, data_.get() + end_, capacity_ - end_);
  if (got.error != 0) throw read_failure{got.error};
  if (got.count == 0) {
    at_end_ = true;
    return false;
  }
  end_ += got.count;
  file_offset_ += static_cast<off_t>(got.count);
  return true;
}

bool input_buffer::read_ahead(int fd, std::size_t bytes, std::size_t capacity) {
  if (at_end_ || end_ - begin_ >= bytes) return false;
  capacity = std::max(capacity, bytes);
  if (capacity_ < capacity) resize(capacity);
  if (capacity_ - begin_ < bytes) {
    std::memmove(data_.get(), data_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  bool got_more = false;
  while (end_ - begin_ < bytes) {
    end_run_if_interrupted();
    const read_result got = read_some(fd, data_.get() + end_, bytes - (end_ - begin_));
    if (got.error != 0) throw read_failure{got.error};
    if (got.count == 0) {
      at_end_ = true;
      break;
    }
    end_ += got.count;
    file_offset_ += static_cast<off_t>(got.count);
    got_more = true;
  }
  return got_more;
}

bool input_buffer::read_alongside(int fd, std::size_t bytes) {
  const std::size_t after = capacity_ - end_;
  const std::size_t before = begin_ > alongside_start ? begin_ - alongside_start : 0;
  const bool into_before = before > after;
  const std::size_t room = std::min(bytes, into_before ? before : after);
  if (at_end_ || room == 0) return false;
  const ssize_t count = ::read(fd, data_.get() + (into_before ? alongside_start : end_), room);
  if (count <= 0) {
    // The end is left to the next read too, which finds it as a read alone would.
    return false;
  }
  if (into_before) {
    alongside_bytes_ = static_cast<std::size_t>(count);
  } else {
    end_ += static_cast<std::size_t>(count);
  }
  file_offset_ += static_cast<off_t>(count);
  return true;
}

void input_buffer::join_alongside() {
  if (alongside_bytes_ == 0) return;
  char* const data = data_.get();
  const std::size_t rest = end_ - begin_;
  // The text read alongside lies before begin_, where the parse started.
  if (rest <= alongside_start) {
    std::memcpy(data + alongside_start - rest, data + begin_, rest);
    begin_ = alongside_start - rest;
  } else {
    // A long rest (the parse stopped early) goes just after the text read alongside,
    // and the two change places.
    char* const read = data + alongside_start;
    char* const moved = read + alongside_bytes_;
    std::memmove(moved, data + begin_, rest);
    std::rotate(read, moved, moved + rest);
    begin_ = alongside_start;
  }
  end_ = begin_ + rest + alongside_bytes_;
  alongside_bytes_ = 0;
}

input_buffer::value input_buffer::take_value_across_blocks(int fd, value_extent found) {
  std::size_t length = found.length;
  std::size_t star = found.star;
  for (;;) {
    if (length > longest_value) return {{}, no_star};
    if (begin_ + length < end_ || !fill(fd)) break;
    // fill keeps the text from begin_ on (moving it to the start at most), so the
    // offsets found so far hold.
    const value_extent more = scan_value(data_.get() + begin_ + length, end_ - begin_ - length);
    if (star == no_star && more.star != no_star) star = length + more.star;
    length += more.length;
  }
  const std::string_view text(data_.get() + begin_, length);
  begin_ += length;
  return {text, star};
}

void input_buffer::skip_rest_of_line(int fd) {
  for (;;) {
    if (begin_ < end_) {
      const void* line_feed = std::memchr(data_.get() + begin_, '\n', end_ - begin_);
      if (line_feed != nullptr) {
        begin_ = static_cast<std::size_t>(static_cast<const char*>(line_feed) - data_.get()) + 1;
        start_line();
        return;
      }
      begin_ = end_;
    }
    if (!fill(fd)) return;
  }
}

void input_buffer::release() {
  file_offset_ = position();
  data_.reset();
  capacity_ = begin_ = end_ = 0;
}

}  // namespace textrec::detail
