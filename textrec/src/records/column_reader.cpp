// SPDX-License-Identifier: MIT
// Reading records into columns: plain lines converted in place, any other record by the
// free-format reader.
#include "textrec/column_reader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "io/fatal_path.h"
#include "io/interruption.h"
#include "io/open_file.h"
#include "io/process_end.h"
#include "io/read_failures.h"
#include "io/text_file_access.h"
#include "records/plain_line.h"
#include "records/record_scan.h"
#include "text/value_scanner.h"
#include "textrec/memory_block.h"
#include "textrec/worker_thread.h"

namespace textrec {
namespace {

// What the record of a shape needs of each of its values, worked out once a call.
template <typename Real>
struct record_plan {
  const record_shape& shape;
  std::span<Real* const> columns;
  std::vector<char> kept;    // whether some column keeps value i
  std::vector<Real> values;  // the values of the record under way
};

template <typename Real>
void store(record_plan<Real>& plan, std::size_t record) {
  for (std::size_t c = 0; c < plan.columns.size(); ++c) plan.columns[c][record] = plan.values[plan.shape.kept[c]];
}

template <typename Real>
void store(const detail::plain_form<Real>& form, std::size_t record) {
  for (std::size_t c = 0; c < form.columns; ++c) form.targets[c][record] = form.slots[form.column_values[c]];
}

// Where take_plain_lines stopped: the room full, the end of the whole lines buffered, or
// a line the free-format reader must take.
enum class plain_stop { room_full, need_more, other };

// The plain lines from the read position on, stored from record `stored` until one of
// the stops above.
template <typename Real>
plain_stop take_plain_lines(detail::input_buffer& in, record_plan<Real>& plan, std::size_t room, std::size_t& stored,
                            record_place* places) {
  const char* p = in.text();
  const std::size_t size = static_cast<std::size_t>(in.text_end() - p);
  const char* const last_line_feed = size == 0 ? nullptr : static_cast<const char*>(::memrchr(p, '\n', size));
  if (last_line_feed == nullptr) return plain_stop::need_more;
  // The plan in locals whose addresses never escape, so that they stay in registers
  // across the conversions, which the compiler cannot see into.
  const detail::plain_form<Real> form{plan.shape.values,   plan.kept.data(),    plan.values.data(),
                                      plan.columns.size(), plan.columns.data(), plan.shape.kept.data()};
  const std::int64_t first_line = in.line();
  std::size_t taken = stored;
  std::int64_t line_feeds = 0;
  plain_stop stop = plain_stop::need_more;
  while (p <= last_line_feed) {
    if (taken == room) {
      stop = plain_stop::room_full;
      break;
    }
    bool more_values = false;
    const char* next = nullptr;
    const detail::plain_line found =
        detail::take_plain_line(p, last_line_feed, form, detail::line_rest::passed_over, more_values, next);
    if (found == detail::plain_line::other) {
      stop = plain_stop::other;
      break;
    }
    if (found == detail::plain_line::record) {
      if (places != nullptr) places[taken] = {first_line + line_feeds, more_values};
      store(form, taken++);
    }
    ++line_feeds;
    p = next;
  }
  stored = taken;
  in.consume_lines(p, line_feeds);
  return stored == room ? plain_stop::room_full : stop;
}

// The plain lines of one piece of the buffered text (whole lines, the last ending at
// `last_line_feed`), parsed by a thread of its own into columns of its own: what
// take_plain_lines would store from the piece's start, and where it stopped. The
// columns keep their memory from round to round.
template <typename Real>
struct plain_piece {
  std::vector<memory_block> columns;  // not initialised: only the records parsed are read
  std::vector<record_place> places;   // first_line counts the line feeds before the record in the piece
  std::size_t records = 0;
  const char* end = nullptr;  // the start of the first line not taken
  std::int64_t line_feeds = 0;
  plain_stop stop = plain_stop::need_more;
  bool fell_short = false;  // out of memory or interrupted: nothing of it is used
  bool taken = false;       // its records are in the caller's columns
};

// Where the records of the next piece go in the caller's columns, once the piece
// before has said so; `broken` when that piece stopped before its end, fell short or
// did not fit, so that no later piece is taken.
class piece_chain {
 public:
  static constexpr std::size_t broken = ~std::size_t{0};
  explicit piece_chain(unsigned pieces) : links_(pieces + 1) {
    for (std::atomic<std::size_t>& link : links_) link.store(unknown, std::memory_order_relaxed);
  }
  void start(std::size_t first) { publish(0, first); }
  std::size_t wait_for(unsigned piece) {
    std::atomic<std::size_t>& link = links_[piece];
    std::size_t value = link.load(std::memory_order_acquire);
    while (value == unknown) {
      link.wait(unknown, std::memory_order_acquire);
      value = link.load(std::memory_order_acquire);
    }
    return value;
  }
  void publish(unsigned piece, std::size_t value) {
    links_[piece].store(value, std::memory_order_release);
    links_[piece].notify_all();
  }

 private:
  static constexpr std::size_t unknown = broken - 1;
  std::vector<std::atomic<std::size_t>> links_;
};

// How many lines a piece's thread parses between two looks at a pending interruption.
constexpr std::int64_t lines_between_looks = 4096;

template <typename Real>
void parse_plain_piece(const char* p, const char* last_line_feed, const record_plan<Real>& plan, std::size_t cap,
                       bool want_places, plain_piece<Real>& piece) noexcept {
  piece.records = 0;
  piece.line_feeds = 0;
  piece.stop = plain_stop::need_more;
  piece.fell_short = false;
  piece.places.clear();
  try {
    std::vector<Real> slots(plan.shape.values);
    std::vector<Real*> targets(plan.columns.size());
    piece.columns.resize(plan.columns.size());
    std::size_t capacity = std::numeric_limits<std::size_t>::max();
    for (const memory_block& column : piece.columns) capacity = std::min(capacity, column.size() / sizeof(Real));
    for (std::size_t c = 0; c < targets.size(); ++c) targets[c] = static_cast<Real*>(piece.columns[c].data());
    const detail::plain_form<Real> form{plan.shape.values, plan.kept.data(), slots.data(),
                                        targets.size(),    targets.data(),   plan.shape.kept.data()};
    std::size_t taken = 0;
    std::int64_t line_feeds = 0;
    while (p <= last_line_feed) {
      if (taken == cap) {
        piece.stop = plain_stop::room_full;
        break;
      }
      if (line_feeds % lines_between_looks == 0 &&
          detail::interruption_for_workers.load(std::memory_order_relaxed) != 0) {
        piece.fell_short = true;
        return;
      }
      bool more_values = false;
      const char* next = nullptr;
      const detail::plain_line found =
          detail::take_plain_line(p, last_line_feed, form, detail::line_rest::passed_over, more_values, next);
      if (found == detail::plain_line::other) {
        piece.stop = plain_stop::other;
        break;
      }
      if (found == detail::plain_line::record) {
        if (taken == capacity) {
          capacity = std::max<std::size_t>(4096, capacity * 2);
          for (std::size_t c = 0; c < targets.size(); ++c) {
            if (!piece.columns[c].resize(capacity * sizeof(Real))) throw std::bad_alloc();
            targets[c] = static_cast<Real*>(piece.columns[c].data());
          }
        }
        if (want_places) piece.places.push_back({line_feeds, more_values});
        store(form, taken++);
      }
      ++line_feeds;
      p = next;
    }
    piece.records = taken;
    piece.end = p;
    piece.line_feeds = line_feeds;
  } catch (const std::bad_alloc&) {
    piece.fell_short = true;
  }
}

// Piece `t` of a round: parsed, then, once the piece before has said where its records
// end, copied into the caller's columns there (so the copies, and the first touches of
// the columns' memory, happen on the threads at once), unless a piece before stopped
// early or this one does not fit in the room left.
template <typename Real>
void take_plain_piece(const char* p, const char* last_line_feed, const record_plan<Real>& plan, std::size_t room,
                      std::size_t stored, record_place* places, piece_chain& chain, unsigned t,
                      plain_piece<Real>& piece) noexcept {
  parse_plain_piece(p, last_line_feed, plan, room - stored, places != nullptr, piece);
  piece.taken = false;
  const std::size_t at = chain.wait_for(t);
  if (at == piece_chain::broken || piece.fell_short || piece.records > room - at) {
    chain.publish(t + 1, piece_chain::broken);
    return;
  }
  chain.publish(t + 1, piece.stop == plain_stop::need_more ? at + piece.records : piece_chain::broken);
  for (std::size_t c = 0; c < plan.columns.size() && piece.records > 0; ++c) {
    std::memcpy(plan.columns[c] + at, piece.columns[c].data(), piece.records * sizeof(Real));
  }
  if (places != nullptr) {
    for (std::size_t r = 0; r < piece.records; ++r) places[at + r] = piece.places[r];
  }
  piece.taken = true;
}

// Threads kept for the rounds of one call. In each round the pieces go out in order to
// whichever thread is free, this one among them once it has read on: a thread slowed
// by the read, or by another process on its core, takes fewer pieces. Every signal is
// blocked on the crew's threads, which end with the crew.
class piece_crew {
 public:
  explicit piece_crew(unsigned threads) {
    workers_.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t) {
      if (!textrec::start_signal_blocked_thread(workers_, [this](const std::stop_token& stop) { work(stop); })) break;
    }
  }
  piece_crew(const piece_crew&) = delete;
  piece_crew& operator=(const piece_crew&) = delete;
  ~piece_crew() = default;

  // take(k) for each piece k below `pieces`, meanwhile() first on this thread, and back
  // once every piece is taken and every thread of the crew has left the round.
  template <typename Take, typename Meanwhile>
  void run(unsigned pieces, Take& take, Meanwhile&& meanwhile) {
    {
      const std::scoped_lock held(lock_);
      job_ = [](void* context, unsigned piece) { (*static_cast<Take*>(context))(piece); };
      context_ = &take;
      pieces_ = pieces;
      next_.store(0, std::memory_order_relaxed);
      left_ = 0;
      ++round_;
    }
    changed_.notify_all();
    meanwhile();
    take_pieces();
    std::unique_lock held(lock_);
    changed_.wait(held, [&] { return left_ == workers_.size(); });
  }

 private:
  void take_pieces() {
    for (unsigned piece = next_.fetch_add(1, std::memory_order_relaxed); piece < pieces_;
         piece = next_.fetch_add(1, std::memory_order_relaxed)) {
      job_(context_, piece);
    }
  }
  void work(const std::stop_token& stop) {
    std::uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock held(lock_);
        if (!changed_.wait(held, stop, [&] { return round_ != seen; })) return;
        seen = round_;
      }
      take_pieces();
      bool last = false;
      {
        const std::scoped_lock held(lock_);
        last = ++left_ == workers_.size();
      }
      if (last) changed_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable_any changed_;
  // The round's work, set under the lock before the round's number changes.
  void (*job_)(void*, unsigned) = nullptr;
  void* context_ = nullptr;
  unsigned pieces_ = 0;
  std::atomic<unsigned> next_{0};
  std::size_t left_ = 0;  // threads of the crew done with the round
  std::uint64_t round_ = 0;
  std::vector<std::jthread> workers_;  // last: they stop and join before the rest goes
};

// The bytes of buffered text a thread parses in a round once the stretches have grown,
// and in the first round, which this thread reads alone: small, so that the threads
// start soon; each stretch after is twice the one before, up to the largest.
constexpr std::size_t piece_bytes = std::size_t{2} << 20U;
constexpr std::size_t first_piece_bytes = std::size_t{256} << 10U;
// The pieces of a stretch for each thread, to be shared out as the threads come free.
constexpr unsigned pieces_a_thread = 4;

// The threaded read's state across the rounds of a call.
template <typename Real>
struct parallel_read {
  explicit parallel_read(unsigned count) : crew(count), threads(count), stretch(count * first_piece_bytes) {}
  piece_crew crew;
  unsigned threads;
  std::size_t stretch;  // the bytes of the next round's stretch
  std::vector<plain_piece<Real>> pieces;
};

// take_plain_lines on threads: a stretch of whole lines read ahead is cut at line feeds
// into pieces, parsed at once and taken in order while this thread reads the next
// stretch. A piece is taken up to the first line that is not plain (the free-format
// reader then reads from there, as it would alone); one that fell short or would pass
// the room is left to take_plain_lines, from its start. So the records, places, lines
// and failures are those of take_plain_lines alone.
template <typename Real>
plain_stop take_plain_lines_in_parallel(detail::open_file& source, record_plan<Real>& plan, std::size_t room,
                                        std::size_t& stored, record_place* places, parallel_read<Real>& read) {
  detail::input_buffer& in = source.input;
  const std::size_t largest = read.threads * piece_bytes;
  try {
    (void)in.read_ahead(source.fd, read.stretch, 2 * largest);
  } catch (const detail::read_failure&) {
    // The plain lines read before the failure are stored before it is reported, as one
    // thread stores them before its next read. Reported now: a read after a failure
    // need not meet it again (a terminal whose far end hung up reads as its end).
    (void)take_plain_lines(in, plan, room, stored, places);
    throw;
  }
  const std::size_t next_stretch = std::min(2 * read.stretch, largest);
  const char* const text = in.text();
  const auto size = static_cast<std::size_t>(in.text_end() - text);
  // The stretch ends at a line feed far enough before the text's end that no parse of
  // it reads the bytes after the text, where this thread reads the next stretch
  // meanwhile; what the padding holds back is parsed next time.
  const bool alongside = !in.met_end() && size > detail::scan_padding;
  const std::size_t parsed = alongside ? size - detail::scan_padding : size;
  const char* const last_line_feed = parsed == 0 ? nullptr : static_cast<const char*>(::memrchr(text, '\n', parsed));
  if (last_line_feed == nullptr) return take_plain_lines(in, plan, room, stored, places);
  read.stretch = next_stretch;
  const auto whole = static_cast<std::size_t>(last_line_feed + 1 - text);
  const unsigned pieces = read.threads * pieces_a_thread;
  std::vector<const char*> starts(pieces + 1, last_line_feed + 1);
  starts[0] = text;
  for (unsigned t = 1; t < pieces; ++t) {
    const char* const from = std::max(starts[t - 1], text + whole / pieces * t);
    const void* const line_feed = std::memchr(from, '\n', static_cast<std::size_t>(last_line_feed + 1 - from));
    starts[t] = line_feed != nullptr ? static_cast<const char*>(line_feed) + 1 : last_line_feed + 1;
  }
  read.pieces.resize(pieces);
  piece_chain chain(pieces);
  chain.start(stored);
  auto take = [&](unsigned t) {
    take_plain_piece(starts[t], starts[t + 1] - 1, plan, room, stored, places, chain, t, read.pieces[t]);
  };
  read.crew.run(pieces, take, [&] {
    if (alongside) (void)in.read_alongside(source.fd, next_stretch);
  });
  const std::int64_t first_line = in.line();
  std::int64_t line_feeds = 0;
  const char* taken_to = text;
  plain_stop stop = plain_stop::need_more;
  bool all_taken = false;
  for (plain_piece<Real>& piece : read.pieces) {
    if (!piece.taken) break;
    if (places != nullptr) {
      for (std::size_t r = 0; r < piece.records; ++r) places[stored + r].first_line += first_line + line_feeds;
    }
    stored += piece.records;
    line_feeds += piece.line_feeds;
    taken_to = piece.end;
    if (piece.stop != plain_stop::need_more) {
      stop = piece.stop;
      all_taken = true;
      break;
    }
    if (taken_to == last_line_feed + 1) {
      stop = stored == room ? plain_stop::room_full : plain_stop::need_more;
      all_taken = true;
      break;
    }
  }
  in.consume_lines(taken_to, line_feeds);
  in.join_alongside();
  detail::end_run_if_interrupted();
  return all_taken ? stop : take_plain_lines(in, plan, room, stored, places);
}

// One record by the free-format reader, stored when it is read whole; the call's end
// otherwise, or nothing when it goes on.
template <typename Real>
std::optional<column_read> take_free_record(text_file& file, record_plan<Real>& plan, std::size_t& stored,
                                            record_place* places, const std::source_location& where) {
  std::vector<record_item> items;  // at most once a free-format record: no cost per value
  items.reserve(plan.shape.values);
  for (std::size_t i = 0; i < plan.shape.values; ++i) {
    plan.values[i] = Real{0};
    if (plan.kept[i] != 0) {
      items.emplace_back(plan.values[i]);
    } else {
      items.emplace_back(ignored_real);
    }
  }
  read_extent extent;
  const detail::attempt got = detail::read_one(file, items, where, detail::overlong_value::stop, &extent);
  const auto stop_here = [&](column_stop stop) {
    return column_read{stored, stop, got.scan.line, got.scan.item, detail::failure_message(file, got)};
  };
  switch (got.status) {
    case read_status::ok:
      if (places != nullptr) places[stored] = {extent.first_line, extent.skipped_values};
      store(plan, stored++);
      return std::nullopt;
    case read_status::end_of_file:
      if (got.scan.item == 1) {
        return column_read{stored, column_stop::end_of_file, got.scan.line, 0, detail::failure_message(file, got)};
      }
      return stop_here(column_stop::cut_short);
    case read_status::past_end:
      return column_read{stored, column_stop::end_of_file, detail::file_of(file)->input.lines_reached(), 0,
                         detail::failure_message(file, got)};
    case read_status::bad_value:
      return stop_here(got.scan.what == detail::outcome::value_too_long ? column_stop::value_too_long
                                                                        : column_stop::bad_value);
    case read_status::not_readable:
      return column_read{stored, column_stop::not_readable, 0, 0, detail::failure_message(file, got)};
    case read_status::read_error:
      break;
  }
  column_read failed = stop_here(column_stop::read_error);
  failed.line = detail::file_of(file)->input.line();
  failed.error = got.error;
  return failed;
}

template <typename Real>
column_read read_columns_of(text_file& file, const record_shape& shape, std::span<Real* const> columns,
                            std::size_t room, record_place* places, unsigned threads,
                            const std::source_location& where) {
  if (shape.values == 0 || shape.kept.size() != columns.size()) {
    detail::fail(&where, nullptr, "a shape of records needs values, and one column for each value it keeps");
  }
  record_plan<Real> plan{shape, columns, std::vector<char>(shape.values, 0), std::vector<Real>(shape.values)};
  for (const std::size_t k : shape.kept) {
    if (k >= shape.values) detail::fail(&where, nullptr, "a shape of records keeps a value past its last");
    plan.kept[k] = 1;
  }
  detail::open_file* const source = detail::file_of(file);
  std::size_t stored = 0;
  // The plain path reads a file that is open for reading and not past its end; anything
  // else goes to the free-format reader, which says what is wrong.
  const bool plain_path = source != nullptr && source->is_open() && source->access != file_access::write &&
                          source->state != end_state::past_end;
  // After a line that is not plain, the rest of the stretch read ahead for the threads
  // is read by this thread alone: lines that need the free-format reader often come
  // many together, and each would end a parallel round early.
  bool parallel = threads > 1;
  std::optional<parallel_read<Real>> on_threads;
  try {
    while (stored < room) {
      if (plain_path && !source->holds_writer_end) {
        detail::input_buffer& in = source->input;
        if (parallel && !on_threads) on_threads.emplace(threads);
        const plain_stop stop = parallel
                                    ? take_plain_lines_in_parallel(*source, plan, room, stored, places, *on_threads)
                                    : take_plain_lines(in, plan, room, stored, places);
        if (threads > 1) parallel = stop != plain_stop::other;
        if (stop == plain_stop::room_full) break;
        // More whole lines, unless the line under way is as long as a block: a line
        // that long, or one the end of the file cuts off, goes to the free-format reader.
        if (stop == plain_stop::need_more &&
            in.text_end() - in.text() < static_cast<std::ptrdiff_t>(input_block_size) && in.read_more(source->fd)) {
          continue;
        }
      }
      if (std::optional<column_read> end = take_free_record(file, plan, stored, places, where)) return *end;
    }
  } catch (const detail::read_failure& failure) {
    return {stored,
            column_stop::read_error,
            source->input.line(),
            0,
            detail::failure_message(file, {read_status::read_error, {}, failure.error}),
            failure.error};
  } catch (const detail::memory_shortage& shortage) {
    detail::fail(&where, source,
                 "not enough memory for an input buffer of " + std::to_string(shortage.bytes) + " bytes");
  }
  return {stored, column_stop::room_full, 0, 0, {}};
}

}  // namespace

column_read read_columns(text_file& file, const record_shape& shape, std::span<float* const> columns, std::size_t room,
                         record_place* places, std::source_location where) {
  return read_columns_of(file, shape, columns, room, places, 1, where);
}

// One operation on the file while the threads parse its buffer: an end of the process
// that another thread starts waits for it.
column_read read_columns_in_parallel(text_file& file, const record_shape& shape, std::span<float* const> columns,
                                     std::size_t room, unsigned threads, record_place* places,
                                     std::source_location where) {
  const detail::file_use use(detail::file_of(file));
  return read_columns_of(file, shape, columns, room, places, std::max(threads, 1U), where);
}

column_read read_columns_in_parallel(text_file& file, const record_shape& shape, std::span<double* const> columns,
                                     std::size_t room, unsigned threads, record_place* places,
                                     std::source_location where) {
  const detail::file_use use(detail::file_of(file));
  return read_columns_of(file, shape, columns, room, places, std::max(threads, 1U), where);
}

column_read read_columns(text_file& file, const record_shape& shape, std::span<double* const> columns, std::size_t room,
                         record_place* places, std::source_location where) {
  const detail::file_use use(detail::file_of(file));
  return read_columns_of(file, shape, columns, room, places, 1, where);
}

void fail_column_read(const text_file& file, const column_read& got, std::source_location where) {
  detail::fail(&where, detail::file_of(file), got.message);
}

}  // namespace textrec
