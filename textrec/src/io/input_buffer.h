// SPDX-License-Identifier: MIT
// The read side of an open file: blocks of input and the read position in them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string_view>

#include "io/buffer_memory.h"
#include "text/value_scanner.h"

namespace textrec::detail {

// Blocks read from the file, with the read position in them. A value is always
// contiguous in the buffer: take_value moves and, for a value longer than a block,
// grows it, up to one block beyond the longest value. A longer value is left where it
// is: skip_line passes over it without keeping it, so memory stays bounded whatever
// the input. The buffer has scan_padding bytes allocated past its capacity for the
// SSE2 scanner.
class input_buffer {
 public:
  static constexpr int end_of_file = -1;
  static constexpr std::size_t longest_value = 1024 * 1024;

  // The next character, or end_of_file. Reports a failed system read through
  // read_failure, and memory that cannot be had through memory_shortage.
  int peek(int fd) {
    if (begin_ == end_ && !fill(fd)) return end_of_file;
    return static_cast<unsigned char>(data_.get()[begin_]);
  }
  void advance() { ++begin_; }
  // Consumes the spaces at the read position that are in the buffer. A lone space, the
  // usual separator of a hand-made table, costs two compares; a run of them, as between
  // written fields, one 16-byte scan.
  void skip_spaces() {
    const char* const at = data_.get() + begin_;
    const std::size_t size = end_ - begin_;
    if (size == 0 || at[0] != ' ') return;
    if (size >= 2 && at[1] != ' ') {
      ++begin_;
    } else {
      begin_ += count_spaces(at, size);
    }
  }
  // The buffered text from the read position on (empty before the first fill), for a
  // caller that scans it in place and then consumes what it took with consume_to.
  [[nodiscard]] const char* text() const { return data_.get() + begin_; }
  [[nodiscard]] const char* text_end() const { return data_.get() + end_; }
  // Consumes the buffered text before `at`, which lies in it and holds no line feed.
  void consume_to(const char* at) { begin_ = static_cast<std::size_t>(at - data_.get()); }
  // Consumes the buffered text before `at`, which lies in it and ends with the last of
  // `line_feeds` line feeds.
  void consume_lines(const char* at, std::int64_t line_feeds) {
    begin_ = static_cast<std::size_t>(at - data_.get());
    if (line_feeds == 0) return;
    line_feeds_ += line_feeds;
    line_start_ = position();
  }
  // Reads more of the file after the buffered text, which stays (moved to the buffer's
  // start when the buffer is full); false at the end of the file. The buffered text must
  // be shorter than a block.
  bool read_more(int fd) { return fill(fd); }
  // Reads on until `bytes` of text are buffered from the read position or the file
  // ends, no more than that, in a buffer of at least `capacity` bytes: a stretch of
  // whole lines that several threads parse at once, with room for read_alongside. False
  // when nothing more was read (or needed).
  bool read_ahead(int fd, std::size_t bytes, std::size_t capacity);
  // One read of up to `bytes` more while other threads parse the buffered text,
  // touching none of it: into the room after it, or, when the room before it (the text
  // consumed) is larger, there, to be joined to the text's rest by join_alongside. False
  // when nothing was read; an interruption or a failure is left to the next read, which
  // meets it again.
  bool read_alongside(int fd, std::size_t bytes);
  // Puts the text read alongside after the buffered text once the parse has ended and
  // consumed what it took; called before any other use of the buffer.
  void join_alongside();
  // Whether a read met the end of the file.
  [[nodiscard]] bool met_end() const { return at_end_; }
  // Consumes the line feed at the read position.
  void pass_line_feed() {
    ++begin_;
    start_line();
  }
  // A value's text and the offset of its first '*' (no_star if none).
  struct value {
    std::string_view text;
    std::size_t star;
  };
  // Consumes characters up to (not including) the next blank, separator or line end;
  // called at a character that starts a value (after peek). The value is never empty,
  // so an empty text stands for a value longer than longest_value, left unconsumed.
  value take_value(int fd) {
    const char* const start = data_.get() + begin_;
    const value_extent found = scan_value(start, end_ - begin_);
    if (found.length < end_ - begin_ && found.length <= longest_value) {
      begin_ += found.length;
      return {{start, found.length}, found.star};
    }
    return take_value_across_blocks(fd, found);
  }
  // Consumes the rest of the current line and its line feed.
  void skip_line(int fd) {
    skip_spaces();  // the trailing blanks of a written field
    if (begin_ < end_ && data_.get()[begin_] == '\n') {
      pass_line_feed();
    } else {
      skip_rest_of_line(fd);
    }
  }
  // File offset of the read position.
  [[nodiscard]] off_t position() const { return file_offset_ - static_cast<off_t>(end_ - begin_); }
  // The line of the read position, from 1.
  [[nodiscard]] std::int64_t line() const { return line_feeds_ + 1; }
  // The lines the read has reached: a last line without a line feed counts once begun.
  [[nodiscard]] std::int64_t lines_reached() const { return line_feeds_ + (position() > line_start_ ? 1 : 0); }
  void release();

 private:
  bool fill(int fd);
  // take_value for a value that reaches the end of the buffered text: the part found
  // so far is `found`.
  value take_value_across_blocks(int fd, value_extent found);
  void skip_rest_of_line(int fd);
  void start_line() {
    ++line_feeds_;
    line_start_ = position();
  }
  void resize(std::size_t capacity);

  buffer_memory data_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  off_t file_offset_ = 0;  // offset of the byte after the last one read
  bool at_end_ = false;
  // Counted only where line feeds are consumed (skip_line, pass_line_feed): the
  // scanning of values never meets one.
  std::int64_t line_feeds_ = 0;
  off_t line_start_ = 0;  // offset of the first byte after the last line feed consumed
  // Text read alongside into the room before the buffered text, at alongside_start,
  // not yet joined to it.
  std::size_t alongside_bytes_ = 0;
};

}  // namespace textrec::detail
