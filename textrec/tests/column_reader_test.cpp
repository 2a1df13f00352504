// SPDX-License-Identifier: MIT
// The bulk read of columns against the free-format reader taken one record at a time:
// the same values bit for bit, the same records, lines, stops and messages, on a table
// of shapes that take the plain path and shapes that leave it, on random files of every
// kind of separator and value, and on the fuzz corpus.
#include "textrec/column_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "testsupport.h"
#include "textrec/record_io.h"
#include "textrec/record_reader.h"
#include "textrec/text_file.h"

namespace {

using namespace textrec;

// What a reading of a whole file gave: the kept values of every record, in record
// order, as bit patterns (so that NaNs and zeros compare exactly; a Real's or a
// double's), with the record's place, then each stop in turn with its line, item and
// message.
struct table_reading {
  std::vector<std::uint64_t> values;
  std::vector<std::int64_t> first_lines;
  std::vector<bool> more_values;
  std::vector<std::string> stops;

  bool operator==(const table_reading&) const = default;
};

std::string stop_text(const char* stop, std::int64_t line, std::size_t item, const std::string& message) {
  return std::string(stop) + " line " + std::to_string(line) + " item " + std::to_string(item) + ": " + message;
}

const char* stop_name(column_stop stop) {
  switch (stop) {
    case column_stop::room_full:
      return "room full";
    case column_stop::end_of_file:
      return "end of file";
    case column_stop::bad_value:
      return "bad value";
    case column_stop::cut_short:
      return "cut short";
    case column_stop::value_too_long:
      return "value too long";
    case column_stop::read_error:
      return "read error";
    case column_stop::not_readable:
      return "not readable";
  }
  return "?";
}

// The reference: one read_record_with_extent a record, each kept item starting at 0,
// on after a bad value as the bulk read goes on, to the end or another failure.
template <typename Real>
std::uint64_t bits_of(Real value) {
  if constexpr (sizeof(Real) == sizeof(std::uint32_t)) {
    return std::bit_cast<std::uint32_t>(value);
  } else {
    return std::bit_cast<std::uint64_t>(value);
  }
}

template <typename Real>
table_reading read_record_by_record(text_file& file, std::size_t values, const std::vector<std::size_t>& kept) {
  table_reading got;
  for (;;) {
    std::vector<Real> slots(values, Real{0});
    std::vector<char> is_kept(values, 0);
    for (const std::size_t k : kept) is_kept[k] = 1;
    std::vector<record_item> items;
    for (std::size_t i = 0; i < values; ++i) {
      if (is_kept[i] != 0) {
        items.emplace_back(slots[i]);
      } else {
        items.emplace_back(ignored_real);
      }
    }
    std::string message;
    read_extent extent;
    const read_status status = read_record_with_extent(file, items, message, extent);
    if (status == read_status::ok) {
      for (const std::size_t k : kept) got.values.push_back(bits_of(slots[k]));
      got.first_lines.push_back(extent.first_line);
      got.more_values.push_back(extent.skipped_values);
      continue;
    }
    if (status == read_status::end_of_file) {
      const bool clean = extent.failed_item == 1;
      got.stops.push_back(
          stop_text(clean ? "end of file" : "cut short", extent.last_line, clean ? 0 : extent.failed_item, message));
      return got;
    }
    if (status == read_status::bad_value) {
      got.stops.push_back(stop_text("bad value", extent.last_line, extent.failed_item, message));
      continue;
    }
    got.stops.push_back(stop_text("other", 0, 0, message));
    return got;
  }
}

// The bulk read, `room` records a call, on `threads` threads (Reals only).
template <typename Real>
table_reading read_in_bulk(text_file& file, std::size_t values, const std::vector<std::size_t>& kept, std::size_t room,
                           unsigned threads = 1) {
  table_reading got;
  const record_shape shape{values, kept};
  std::vector<std::vector<Real>> columns(kept.size(), std::vector<Real>(room));
  std::vector<Real*> targets;
  for (std::vector<Real>& column : columns) targets.push_back(column.data());
  std::vector<record_place> places(room);
  for (;;) {
    column_read read;
    if constexpr (std::is_same_v<Real, float>) {
      read = threads > 1 ? read_columns_in_parallel(file, shape, targets, room, threads, places.data())
                         : read_columns(file, shape, targets, room, places.data());
    } else {
      read = read_columns(file, shape, targets, room, places.data());
    }
    for (std::size_t r = 0; r < read.records; ++r) {
      for (std::size_t c = 0; c < kept.size(); ++c) got.values.push_back(bits_of(columns[c][r]));
      got.first_lines.push_back(places[r].first_line);
      got.more_values.push_back(places[r].more_values);
    }
    if (read.stop == column_stop::room_full) {
      EXPECT_EQ(read.records, room);
      continue;
    }
    got.stops.push_back(stop_text(stop_name(read.stop), read.line, read.item, read.message));
    if (!can_read_on(read.stop)) return got;
  }
}

// The bulk read of the file at `path`, opened for it.
template <typename Real>
table_reading read_file_in_bulk(const std::string& path, std::size_t values, const std::vector<std::size_t>& kept,
                                std::size_t room, unsigned threads = 1) {
  text_file file = open_existing_read_only(path);
  return read_in_bulk<Real>(file, values, kept, room, threads);
}

// A reading on threads against one thread's: the same values, places and stops. The
// values and places are compared whole, since a failure's print of them would be long.
void expect_read_as_on_one_thread(const table_reading& many, const table_reading& one) {
  EXPECT_EQ(many.values.size(), one.values.size());
  EXPECT_TRUE(many.values == one.values);
  EXPECT_TRUE(many.first_lines == one.first_lines);
  EXPECT_TRUE(many.more_values == one.more_values);
  EXPECT_EQ(many.stops, one.stops);
}

struct shape_case {
  std::size_t values;
  std::vector<std::size_t> kept;
};

// The shapes each file is read with: a knot (first and last kept), a single value, every
// value of four, and none kept (counting).
const shape_case shapes[] = {{3, {0, 2}}, {1, {0}}, {4, {3, 0, 1, 2}}, {2, {}}};

// Reads the file at `path` both ways with every shape and room, into Reals and into
// doubles, and compares.
template <typename Real>
void expect_same_reading_of(const std::string& path) {
  for (const shape_case& shape : shapes) {
    text_file reference_file = open_existing_read_only(path);
    const table_reading reference = read_record_by_record<Real>(reference_file, shape.values, shape.kept);
    for (const std::size_t room : {std::size_t{1}, std::size_t{3}, std::size_t{5000}}) {
      SCOPED_TRACE("a record of " + std::to_string(shape.values) + " values, room for " + std::to_string(room) +
                   (sizeof(Real) == sizeof(double) ? ", doubles" : ""));
      text_file bulk_file = open_existing_read_only(path);
      const table_reading bulk = read_in_bulk<Real>(bulk_file, shape.values, shape.kept, room);
      EXPECT_EQ(bulk.values, reference.values);
      EXPECT_EQ(bulk.first_lines, reference.first_lines);
      EXPECT_EQ(bulk.more_values, reference.more_values);
      EXPECT_EQ(bulk.stops, reference.stops);
    }
  }
}

void expect_same_reading(const std::string& path) {
  expect_same_reading_of<float>(path);
  expect_same_reading_of<double>(path);
}

TEST(ColumnReader, ReadsEveryShapeOfRecordAsTheRecordReaderDoes) {
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"plain knots", "0 1 2\n3.5 4 -5e-3\n-0 .5 1.5d2\n"},
      {"tabs, carriage returns and values after the record", " 0\t1  2 and more\r\n3 4 5 ,6/\r\n7 8 9 , x\n"},
      {"lines of blanks hold no record", "\n0 1 2\n\n \t\r\n3 4 5\n\n"},
      {"every exponent and word form", "1.5d2 2.5E-3 -3.25q1\n+7 .5 1.5-3\ninf -Infinity nan(1)\n1e40 -1e39 1e-50\n"},
      {"commas, semicolons and decimal commas", "0,5 1,5 2,5\n1;2;3\n-Inf,0,0\n"},
      {"null values", "0 1 2\n, 1 2\n1,,3\n,,\n"},
      {"repeats", "2*1 2\n3*\n2*4 5 6\n"},
      {"slashes", "0 1/\n/\n1 2 3/4\n1 2 3 /x y\n"},
      {"records over several lines", "0 1\n2\n3\n4 5\n\n6 7 8\n"},
      {"bad values, each passed over with its line", "0 y 2\n1 2 3\n1..5 2 3\n4 5 6\n"},
      {"a control character, a byte past ASCII, a NaN with a comma",
       std::string("0 1") + '\0' + "2 3\n1 2 3\n\xC3\xA9 1 2\nnan(a,b) 1 2\n"},
      {"a byte-order mark",
       "\xEF\xBB\xBF"
       "1 2 3\n"},
      {"a last line without its line feed", "0 1 2\n3 4 5"},
      {"a record the end cuts short", "0 1 2\n3 4\n"},
      {"a record cut short by null values", "0 1 2\n,,\n"},
      {"an empty file", ""},
      {"blanks alone", " \n\t\n"},
      {"a value longer than a block", "1 2 3\n" + std::string(100000, '7') + " 1 2\n4 5 6\n"},
      {"a line longer than a block", "1 2 3\n" + std::string(70000, ' ') + "8 9 10\n4 5 6\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testsupport::scratch_dir dir;
    dir.write("records", c.content);
    expect_same_reading(dir / "records");
  }
}

// Text of random records: values of every form, good and bad, and every separator, with
// lines of the common shape most of the time so that both paths alternate.
std::string random_records(std::mt19937& random, std::size_t lines) {
  static const char* const odd_values[] = {"1,5", "-Inf", "nan",  "2*3",  "3*",   "x",     "1.5.", ".",
                                           "/",   ",",    ";",    "1e39", "-0",   "1d-45", "5+2",  "0x1",
                                           "1e",  "+",    "inf(", "Q",    "1 ,2", "\t",    "\r",   ", ,"};
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> count(0, 5);
  std::uniform_int_distribution<std::uint32_t> bits;
  std::string text;
  for (std::size_t line = 0; line < lines; ++line) {
    const bool plain = percent(random) < 80;
    const int values = count(random);
    for (int v = 0; v < values; ++v) {
      if (v > 0) text += percent(random) < 90 ? " " : "  \t";
      if (plain || percent(random) < 60) {
        char number[32];
        const float value = std::bit_cast<float>(bits(random));
        std::snprintf(number, sizeof number, percent(random) < 50 ? "%.9g" : "%.3e", static_cast<double>(value));
        text += number;
      } else {
        text += odd_values[static_cast<std::size_t>(percent(random)) % std::size(odd_values)];
      }
    }
    if (!plain && percent(random) < 30) text += odd_values[static_cast<std::size_t>(percent(random)) % 24];
    text += percent(random) < 95 ? "\n" : "\r\n";
  }
  if (percent(random) < 30) text.pop_back();  // a last line without its line feed
  return text;
}

TEST(ColumnReader, RandomFilesReadAsRecordByRecord) {
  std::mt19937 random(19);
  for (int file = 0; file < 60; ++file) {
    SCOPED_TRACE("random file " + std::to_string(file));
    const testsupport::scratch_dir dir;
    // A few files larger than an input block, so that lines straddle its edges.
    dir.write("records", random_records(random, file % 10 == 0 ? 6000 : 40));
    expect_same_reading(dir / "records");
  }
}

TEST(ColumnReader, FuzzCorpusReadsAsRecordByRecord) {
  for (const auto& entry : std::filesystem::directory_iterator(FUZZ_CORPUS_DIR)) {
    SCOPED_TRACE(entry.path().filename().string());
    expect_same_reading(entry.path().string());
  }
}

// A pipe is read the same way, plain lines in place: its blocks end anywhere in a line.
// What `read` gives of `content` written into a pipe by another process in pieces of
// a prime length (so that no piece ends where a block would); the messages name the
// pipe `name`, as the file of the same content is named.
template <typename Read>
table_reading read_from_a_pipe(const std::string& content, const std::string& name, const Read& read) {
  int ends[2];
  if (::pipe(ends) != 0) {
    ADD_FAILURE() << "no pipe";
    return {};
  }
  const pid_t writer = ::fork();
  if (writer == 0) {
    ::close(ends[0]);
    for (std::size_t at = 0; at < content.size(); at += 997) {
      const std::string piece = content.substr(at, 997);
      if (::write(ends[1], piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) ::_exit(1);
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  const std::string pipe_name = "/dev/fd/" + std::to_string(ends[0]);
  table_reading got;
  if (writer > 0) {
    text_file file = open_existing_read_only(pipe_name);
    got = read(file);
    ::waitpid(writer, nullptr, 0);
  } else {
    ADD_FAILURE() << "no writer";
  }
  ::close(ends[0]);
  for (std::string& stop : got.stops) {
    const std::size_t at = stop.find(pipe_name);
    if (at != std::string::npos) stop.replace(at, pipe_name.size(), name);
  }
  return got;
}

TEST(ColumnReader, APipeReadsAsAFile) {
  std::mt19937 random(24);
  const std::string content = random_records(random, 3000);
  const testsupport::scratch_dir dir;
  dir.write("records", content);
  text_file reference_file = open_existing_read_only(dir / "records");
  const table_reading reference = read_record_by_record<float>(reference_file, 3, {0, 2});
  const table_reading bulk = read_from_a_pipe(content, dir / "records", [](text_file& file) {
    return read_in_bulk<float>(file, 3, {0, 2}, 5000);
  });
  EXPECT_EQ(bulk, reference);
}

// A pipe read on threads as it fills: a round's stretch ends where the pipe's reads
// stopped, and this thread reads on after it while the threads parse. Lines of a few
// bytes put every stretch's last line feed within the 16 bytes that a vector scan of
// the line's last value loads, so a piece handed the lines up to the stretch's end
// would load bytes that the read is writing (as ThreadSanitizer, which runs this,
// reports). Two threads, the text longer than their stretch (2 MiB a thread).
TEST(ColumnReader, OnThreadsReadsAPipeAsItFills) {
  std::string content;
  for (int line = 0; content.size() < (std::size_t{5} << 20U); ++line) {
    content += std::to_string(10000 + line % 90000) + " " + std::to_string(line % 1000) + "\n";
  }
  const testsupport::scratch_dir dir;
  dir.write("records", content);
  constexpr std::size_t room = std::size_t{1} << 20U;
  const table_reading one = read_file_in_bulk<float>(dir / "records", 2, {0, 1}, room);
  const table_reading many = read_from_a_pipe(content, dir / "records", [](text_file& file) {
    return read_in_bulk<float>(file, 2, {0, 1}, room, 2);
  });
  expect_read_as_on_one_thread(many, one);
}

// A read that the system fails stops with the system's errno beside the message, after
// the records read before it, on threads as on one: a directory, whose first read fails
// (EISDIR), and a pipe that may not wait (O_NONBLOCK) with two records in it and its
// writer silent (EAGAIN at the read after them).
TEST(ColumnReader, AFailedReadStopsWithTheSystemsErrno) {
  const testsupport::scratch_dir dir;
  const std::size_t both[] = {0, 1};
  const record_shape shape{2, both};
  for (const unsigned threads : {1U, 2U}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    opened_file directory = try_open_existing_read_only(dir.path());
    ASSERT_TRUE(directory.ok()) << directory.message;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "1 2\n3 4\n", 8), 8);
    ASSERT_EQ(::fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    opened_file silent = adopt_descriptor(ends[0], "silent pipe", file_role::input);
    ASSERT_TRUE(silent.ok()) << silent.message;
    const struct {
      text_file& file;
      std::size_t records;
      std::int64_t line;
      int error;
      std::string message;
    } cases[] = {
        {directory.file, 0, 1, EISDIR, dir.path() + ":1: cannot read: " + std::strerror(EISDIR)},
        {silent.file, 2, 3, EAGAIN, "silent pipe:3: cannot read: " + std::string(std::strerror(EAGAIN))},
    };
    for (const auto& c : cases) {
      float first[4] = {};
      float second[4] = {};
      float* const columns[] = {first, second};
      const column_read got = read_columns_in_parallel(c.file, shape, columns, 4, threads);
      EXPECT_EQ(got.records, c.records);
      EXPECT_EQ(got.stop, column_stop::read_error);
      EXPECT_EQ(got.line, c.line);
      EXPECT_EQ(got.error, c.error);
      EXPECT_EQ(got.message, c.message);
      for (std::size_t r = 0; r < got.records && r < 4; ++r) {
        EXPECT_EQ(first[r], static_cast<float>(2 * r + 1));
        EXPECT_EQ(second[r], static_cast<float>(2 * r + 2));
      }
    }
    ::close(ends[1]);
  }
}

// What `read` gives of `typed` typed at a terminal (canonical input, no echo) by another
// process, the messages naming it "terminal". This process keeps the terminal's other
// end open, so that it never hangs up, and ends the typist after the read, which may
// leave some of the typing unread.
template <typename Read>
table_reading read_from_a_terminal(const std::string& typed, const Read& read) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return {};
  }
  const std::string terminal = ::ptsname(master);
  const int settings = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
  struct termios mode {};
  if (settings < 0 || ::tcgetattr(settings, &mode) != 0) {
    ADD_FAILURE() << "no terminal settings";
    return {};
  }
  mode.c_lflag |= ICANON;
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ::tcsetattr(settings, TCSANOW, &mode);
  const pid_t typist = ::fork();
  if (typist == 0) {
    ::alarm(60);
    for (std::size_t at = 0; at < typed.size(); at += 997) {
      const std::string piece = typed.substr(at, 997);
      if (::write(master, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) ::_exit(1);
    }
    ::_exit(0);
  }
  table_reading got;
  {
    text_file file = open_existing_read_only(terminal);
    got = read(file);
    close_text_file(file);
  }
  ::kill(typist, SIGKILL);
  ::waitpid(typist, nullptr, 0);
  ::close(settings);
  ::close(master);
  for (std::string& stop : got.stops) {
    const std::size_t at = stop.find(terminal);
    if (at != std::string::npos) stop.replace(at, terminal.size(), "terminal");
  }
  return got;
}

// A terminal's input ends where ^D begins a line: the read of it gives nothing, and the
// read after it waits for more, or reads what was typed after it. On threads the read
// that meets it may be the one made beside the parse, at the end of a stretch (512 KiB
// of lines on two threads at first): the reading ends there all the same, as on one
// thread, wherever near the stretch's end the ^D comes.
TEST(ColumnReader, OnThreadsATerminalsInputEndsWhereOneThreadsEnds) {
  const auto lines = [](int count) {
    std::string text;
    char line[16];
    for (int n = 0; n < count; ++n) {
      std::snprintf(line, sizeof line, "%04d %02d", n % 10000, n % 100);
      text += line;
      text += std::string(1024 - 8, ' ') + "\n";
    }
    return text;
  };
  const std::string after = lines(4) + "\x04";
  for (const int before : {509, 510, 511, 512, 513, 514}) {
    SCOPED_TRACE(std::to_string(before) + " lines before the end");
    const std::string typed = lines(before) + "\x04" + after;
    const table_reading one = read_from_a_terminal(typed, [](text_file& file) {
      return read_in_bulk<float>(file, 2, {0, 1}, 1U << 20U);
    });
    const table_reading two = read_from_a_terminal(typed, [](text_file& file) {
      return read_in_bulk<float>(file, 2, {0, 1}, 1U << 20U, 2);
    });
    EXPECT_EQ(one.first_lines.size(), static_cast<std::size_t>(before));
    EXPECT_EQ(two.first_lines.size(), static_cast<std::size_t>(before));
    expect_read_as_on_one_thread(two, one);
  }
}

TEST(ColumnReader, AValueWithoutEndStopsTheReadForGood) {
  const testsupport::scratch_dir dir;
  dir.write("records", "1 2 3\n" + std::string(1100000, '1') + " 2 3\n4 5 6\n");
  text_file file = open_existing_read_only(dir / "records");
  std::vector<std::vector<float>> both(2);
  const std::size_t kept[] = {0, 2};
  const column_read read = read_columns_into(file, {3, kept}, std::span(both));
  EXPECT_EQ(read.records, 1u);
  EXPECT_EQ(read.stop, column_stop::value_too_long);
  EXPECT_FALSE(can_read_on(read.stop));
  EXPECT_EQ(read.line, 2);
  EXPECT_EQ(read.message.substr(0, read.message.find('\'')), dir / "records:2: value longer than 1048576 characters ");
  EXPECT_EQ(both[0], std::vector<float>{1.0f});
  EXPECT_EQ(both[1], std::vector<float>{3.0f});
}

TEST(ColumnReader, ColumnsOfDoublesKeepWhatARealMerges) {
  const testsupport::scratch_dir dir;
  dir.write("records", "1700000026 0 60123.4567\n1700000038,0,2*1D-300\n");
  text_file file = open_existing_read_only(dir / "records");
  std::vector<std::vector<double>> columns(2);
  const std::size_t kept[] = {0, 2};
  const column_read read = read_columns_into(file, {3, kept}, std::span(columns));
  EXPECT_EQ(read.stop, column_stop::end_of_file);
  EXPECT_EQ(columns[0], (std::vector<double>{1700000026.0, 1700000038.0}));
  EXPECT_EQ(columns[1], (std::vector<double>{60123.4567, 1e-300}));
}

TEST(ColumnReader, StopsAtTheLimitAndGoesOnFromThere) {
  const testsupport::scratch_dir dir;
  dir.write("records", "1 0 2\n3 0 4\n5 0 6\n");
  text_file file = open_existing_read_only(dir / "records");
  const std::size_t kept[] = {0, 2};
  std::vector<std::vector<float>> columns(2);
  const column_read first = read_columns_into(file, {3, kept}, std::span(columns), 2);
  EXPECT_EQ(first.records, 2u);
  EXPECT_EQ(first.stop, column_stop::room_full);
  const column_read rest = read_columns_into(file, {3, kept}, std::span(columns));
  EXPECT_EQ(rest.records, 1u);
  EXPECT_EQ(rest.stop, column_stop::end_of_file);
  EXPECT_EQ(rest.message, dir / "records:3: end of file before item 1 of the record");
  EXPECT_EQ(columns[0], (std::vector<float>{1.0f, 3.0f, 5.0f}));
  EXPECT_EQ(columns[1], (std::vector<float>{2.0f, 4.0f, 6.0f}));
  // Past the end, the end again.
  const column_read again = read_columns_into(file, {3, kept}, std::span(columns));
  EXPECT_EQ(again.records, 0u);
  EXPECT_EQ(again.stop, column_stop::end_of_file);
}

TEST(ColumnReader, AFileNotOpenForReadingIsNotReadable) {
  const testsupport::scratch_dir dir;
  text_file never_opened;
  const std::size_t kept[] = {0};
  std::vector<std::vector<float>> columns(1);
  const column_read read = read_columns_into(never_opened, {1, kept}, std::span(columns));
  EXPECT_EQ(read.stop, column_stop::not_readable);
  EXPECT_EQ(read.message, "file is not open");
}

// Files longer than the stretch two threads read at once (2 MB a thread), with lines of other
// shapes now and then or none, into rooms smaller and larger than a stretch holds.
TEST(ColumnReader, OnThreadsReadsAsOnOne) {
  std::mt19937 random(20270104);
  std::string plain;
  std::uniform_int_distribution<std::uint32_t> bits;
  for (int line = 0; line < 200000; ++line) {
    char number[48];
    std::snprintf(number, sizeof number, "%.9g %d %.3e\n", static_cast<double>(std::bit_cast<float>(bits(random))),
                  line, static_cast<double>(line) * 0.25);
    plain += number;
  }
  std::string sprinkled = plain;
  // Every 25 000th line of another shape, one of them the last.
  for (std::size_t at = sprinkled.size() - 2, lines = 0; at > 0; --at) {
    if (sprinkled[at] != '\n' || ++lines % 25000 != 1) continue;
    sprinkled.insert(at + 1, lines % 50000 == 1 ? "1,5 2 3\n" : "0 x 1\n");
  }
  const struct {
    const char* name;
    std::string content;
  } files[] = {{"plain lines", plain}, {"lines of other shapes now and then", sprinkled}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    const testsupport::scratch_dir dir;
    dir.write("records", file.content);
    for (const shape_case& shape : {shape_case{3, {0, 2}}, shape_case{3, {}}}) {
      const table_reading one = read_file_in_bulk<float>(dir / "records", shape.values, shape.kept, 1000000);
      for (const unsigned threads : {2U, 3U, 8U}) {
        for (const std::size_t room : {std::size_t{70001}, std::size_t{1000000}}) {
          SCOPED_TRACE(std::to_string(threads) + " threads, room for " + std::to_string(room) + ", " +
                       std::to_string(shape.kept.size()) + " kept");
          expect_read_as_on_one_thread(
              read_file_in_bulk<float>(dir / "records", shape.values, shape.kept, room, threads), one);
        }
      }
    }
  }
}

// Lines where the threads' pieces meet. A file read in one stretch is cut into four
// pieces a thread, P in all, at the first line feed at or after byte (size / P) * p,
// the piece's last: an empty line is placed so
// that its line feed is that byte, ending a piece, or the byte after it, beginning the
// next; or a record whose line holds a value more ends a piece. The records, their lines
// and values passed over, and the line of a bad value at the end, are those of one
// thread.
TEST(ColumnReader, OnThreadsReadsTheLinesWherePiecesMeetAsOnOne) {
  constexpr std::size_t size = 120000;
  const std::string bad_line = "7 x 7\n";
  const struct {
    const char* name;
    std::string line;
    std::size_t line_feed_after_cut;
  } meetings[] = {
      {"an empty line ending a piece", "\n", 0},
      {"an empty line beginning a piece", "\n", 1},
      {"a value passed over ending a piece", "5 0 5 9\n", 0},
  };
  for (const unsigned threads : {2U, 3U, 8U}) {
    for (const auto& meeting : meetings) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + meeting.name);
      const unsigned pieces = 4 * threads;
      std::vector<std::size_t> targets;  // where each meeting line goes, then the bad line
      for (unsigned p = 1; p < pieces; ++p) {
        targets.push_back(size / pieces * p + meeting.line_feed_after_cut + 1 - meeting.line.size());
      }
      targets.push_back(size - bad_line.size());
      std::string text;
      std::size_t records = 0;
      for (const std::size_t target : targets) {
        // Lines of 30 bytes, the last before the target as long as the gap left.
        while (text.size() < target) {
          const std::size_t gap = target - text.size();
          ++records;
          std::string line = std::to_string(records) + " 0 " + std::to_string(records % 7);
          line.resize((gap >= 42 ? 30 : gap) - 1, ' ');
          text += line + "\n";
        }
        const bool last = target + bad_line.size() == size;
        text += last ? bad_line : meeting.line;
        if (!last && meeting.line.size() > 1) ++records;
      }
      ASSERT_EQ(text.size(), size);
      for (unsigned p = 1; p < pieces; ++p) {
        ASSERT_EQ(text[size / pieces * p + meeting.line_feed_after_cut], '\n');
      }
      const testsupport::scratch_dir dir;
      dir.write("records", text);
      const table_reading one = read_file_in_bulk<float>(dir / "records", 3, {0, 2}, 10000);
      const table_reading many = read_file_in_bulk<float>(dir / "records", 3, {0, 2}, 10000, threads);
      EXPECT_EQ(many.values.size(), 2 * records);
      expect_read_as_on_one_thread(many, one);
    }
  }
}

// Lines where the stretches the threads read meet. The first stretch is 256 KiB a
// thread and each after it twice the one before: with lines of 32 bytes the first round
// parses up to the line before its last (the bytes held back from the parse end inside
// the last), and the second ends near three times the first. A line of each kind is put
// on each line about those edges, and, in a longer file, in a stretch whose next one is
// read into the room before it, where a stop leaves a long rest of text to join to it.
// The records, their lines and the stops are those of one thread, in a room past the
// records and, near the first edge, in one ending there.
TEST(ColumnReader, OnThreadsReadsTheLinesWhereStretchesMeetAsOnOne) {
  constexpr std::size_t line_bytes = 32;
  const struct {
    const char* name;
    const char* line;
  } kinds[] = {{"a bad value", "0 x 1"}, {"a blank line", ""}, {"a value passed over", "5 0 5 9"}};
  for (const unsigned threads : {2U, 3U}) {
    const std::size_t first_lines = threads * std::size_t{256 << 10} / line_bytes;
    std::vector<std::size_t> at_lines;
    for (const std::size_t edge : {first_lines, 3 * first_lines}) {
      for (std::size_t line = edge - 2; line <= edge + 1; ++line) at_lines.push_back(line);
    }
    const std::size_t long_read = 11 * first_lines;  // in the fourth stretch
    at_lines.push_back(long_read);
    for (const auto& kind : kinds) {
      for (const std::size_t at_line : at_lines) {
        SCOPED_TRACE(std::to_string(threads) + " threads, " + kind.name + " on line " + std::to_string(at_line + 1));
        const std::size_t lines = at_line == long_read ? 16 * first_lines : 4 * first_lines;
        std::string text;
        text.reserve(lines * line_bytes);
        for (std::size_t line = 0; line < lines; ++line) {
          std::string record = line == at_line ? kind.line : std::to_string(line) + " 0 " + std::to_string(line % 7);
          record.resize(line_bytes - 1, ' ');
          text += record + "\n";
        }
        const testsupport::scratch_dir dir;
        dir.write("records", text);
        // Near the first edge, a room that ends there too.
        std::vector<std::size_t> rooms{lines};
        if (at_line + 2 >= first_lines && at_line <= first_lines + 1) rooms.push_back(first_lines - 1);
        for (const std::size_t room : rooms) {
          SCOPED_TRACE("room for " + std::to_string(room));
          expect_read_as_on_one_thread(read_file_in_bulk<float>(dir / "records", 3, {0, 2}, room, threads),
                                       read_file_in_bulk<float>(dir / "records", 3, {0, 2}, room));
        }
      }
    }
  }
}

}  // namespace
