// SPDX-License-Identifier: MIT
// The Python module's native part, textrec._textrec: the curve library, in single or
// double precision, and the record format over numpy arrays. The package (textrec/__init__.py) turns file objects into
// bytes; a path is opened and read here, through the library's bulk read, without the GIL.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "textrec/column_reader.h"
#include "textrec/curve.h"
#include "textrec/memory_block.h"
#include "textrec/real_field.h"
#include "textrec/record_io.h"
#include "textrec/record_writer.h"
#include "textrec/table_reader.h"

namespace py = pybind11;

namespace {

template <class real>
using real_array = py::array_t<real, py::array::c_style | py::array::forcecast>;

template <class real>
std::span<const real> span_of(const real_array<real>& a) {
  return {a.data(), static_cast<std::size_t>(a.size())};
}

// A one-dimensional copy of the knots in the curve's precision, owned by the curve that
// views it.
template <class real>
real_array<real> knot_array(const py::handle& values, const char* what) {
  const real_array<real> a = real_array<real>::ensure(values);
  if (!a) throw py::type_error(std::string(what) + " must be an array of numbers");
  if (a.ndim() != 1) throw py::value_error(std::string(what) + " must be one-dimensional");
  real_array<real> copied(py::array(a).attr("copy")());
  return copied;
}

template <class real>
textrec::basic_end_condition<real> boundary_of(const py::object& boundary) {
  if (py::isinstance<py::str>(boundary)) {
    const std::string name = boundary.cast<std::string>();
    const std::optional<textrec::curve_end> end = textrec::curve_end_named(name);
    if (!end || *end == textrec::curve_end::clamped) {
      throw py::value_error("boundary must be 'natural', 'not-a-knot', 'periodic' or ('clamped', A, B), not '" + name +
                            "'");
    }
    return {*end, 0, 0};
  }
  const py::tuple clamped = py::reinterpret_borrow<py::tuple>(boundary);
  if (!py::isinstance<py::tuple>(boundary) || clamped.size() != 3 || !py::isinstance<py::str>(clamped[0]) ||
      clamped[0].cast<std::string>() != "clamped") {
    throw py::value_error("boundary must be 'natural', 'not-a-knot', 'periodic' or ('clamped', A, B)");
  }
  return {textrec::curve_end::clamped, clamped[1].cast<real>(), clamped[2].cast<real>()};
}

// Callers look the name up first and pass the optional result. The text in `choices` is not
// derived from the enumeration, so a new name has to be added to it by hand.
template <typename value_type>
value_type named_or_refused(const std::string& name, std::optional<value_type> value, const char* what,
                            const char* choices) {
  if (!value) throw py::value_error(std::string(what) + " must be " + choices + ", not '" + name + "'");
  return *value;
}

// The names of a curve's options, as Curve takes them.
struct curve_names {
  std::string method;
  py::object boundary;
  std::string outside;
};

// A curve in one precision with the arrays it views.
template <class real>
class fitted_curve {
 public:
  fitted_curve(const py::handle& x, const py::handle& y, const curve_names& names)
      : x_(knot_array<real>(x, "x")), y_(knot_array<real>(y, "y")) {
    textrec::basic_curve_options<real> options;
    options.method = named_or_refused(names.method, textrec::curve_method_named(names.method), "method",
                                      "'spline', 'pchip', 'steffen' or 'makima'");
    options.ends = boundary_of<real>(names.boundary);
    options.outside = named_or_refused(names.outside, textrec::outside_rule_named(names.outside), "outside",
                                       "'extend', 'hold', 'nan' or 'error'");
    textrec::basic_fit_result<real> fitted;
    {
      const py::gil_scoped_release unlocked;
      fitted = textrec::basic_curve<real>::fit(span_of(x_), span_of(y_), options);
    }
    if (fitted.error) throw py::value_error(fitted.error.message() + merged_by_rounding(fitted.error));
    curve_ = std::make_unique<textrec::basic_curve<real>>(std::move(*fitted.curve));
  }

  // The quantity at every abscissa of `at` (converted to the curve's precision), in an
  // array of its shape.
  [[nodiscard]] py::array evaluate(textrec::curve_quantity quantity, const py::handle& at) const {
    const real_array<real> abscissae = real_array<real>::ensure(at);
    if (!abscissae) throw py::type_error("the abscissae must be numbers");
    real_array<real> out(std::vector<py::ssize_t>(abscissae.shape(), abscissae.shape() + abscissae.ndim()));
    textrec::basic_curve_error<real> error;
    {
      const py::gil_scoped_release unlocked;
      error = curve_->evaluate(quantity, span_of(abscissae),
                               std::span<real>(out.mutable_data(), static_cast<std::size_t>(out.size())));
    }
    if (error) throw py::value_error(error.message());
    return out;
  }

  // What a refusal of two knots of one abscissa adds in single precision, as knotcurve
  // adds it: distinct inputs closer than float32's 24 bits round to one value, and the
  // way to keep them apart.
  [[nodiscard]] std::string merged_by_rounding(const textrec::basic_curve_error<real>& error) const {
    if constexpr (std::is_same_v<real, float>) {
      const real* const x = x_.data();
      if (error.code == textrec::curve_errc::not_increasing && x[error.index] == x[error.index - 1]) {
        return ": both abscissae are " + textrec::real_text(x[error.index]) +
               " in single precision; if their inputs differ, rounding to float32 merged them, and "
               "dtype=numpy.float64 keeps them apart";
      }
    }
    return {};
  }

  [[nodiscard]] const real_array<real>& x() const { return x_; }
  [[nodiscard]] const real_array<real>& y() const { return y_; }
  [[nodiscard]] const textrec::basic_curve_options<real>& options() const { return curve_->options(); }

 private:
  real_array<real> x_;
  real_array<real> y_;
  std::unique_ptr<textrec::basic_curve<real>> curve_;
};

// Whether dtype asks for float64 (true) or float32 (false); any other is refused, as
// read and write refuse it.
bool is_double(const py::object& dtype) {
  const py::dtype asked = py::dtype::from_args(dtype);
  if (asked.equal(py::dtype::of<double>())) return true;
  if (!asked.equal(py::dtype::of<float>())) {
    throw py::type_error("dtype must be numpy.float32 or numpy.float64, the element types of the curve");
  }
  return false;
}

using either_curve = std::variant<fitted_curve<float>, fitted_curve<double>>;

either_curve fit_either(const py::handle& x, const py::handle& y, const curve_names& names, const py::object& dtype) {
  if (is_double(dtype)) return either_curve(std::in_place_type<fitted_curve<double>>, x, y, names);
  return either_curve(std::in_place_type<fitted_curve<float>>, x, y, names);
}

// The curve as Python sees it: single or double precision, as its dtype says.
class python_curve {
 public:
  python_curve(const py::handle& x, const py::handle& y, const std::string& method, const py::object& boundary,
               const std::string& outside, const py::object& dtype)
      : curve_(fit_either(x, y, {method, boundary, outside}, dtype)) {}

  [[nodiscard]] py::array evaluate(textrec::curve_quantity quantity, const py::handle& at) const {
    return std::visit([&](const auto& c) { return c.evaluate(quantity, at); }, curve_);
  }

  [[nodiscard]] py::array derivative(const py::handle& at, int order) const {
    // Without this test the choice below would answer every order but 1, such as 0 or 3, with the
    // second derivative.
    if (order != 1 && order != 2) throw py::value_error("order must be 1 or 2, not " + std::to_string(order));
    return evaluate(order == 1 ? textrec::curve_quantity::first_derivative : textrec::curve_quantity::second_derivative,
                    at);
  }

  [[nodiscard]] py::array x() const {
    return std::visit([](const auto& c) { return py::array(c.x()); }, curve_);
  }
  [[nodiscard]] py::array y() const {
    return std::visit([](const auto& c) { return py::array(c.y()); }, curve_);
  }
  [[nodiscard]] py::dtype dtype() const {
    return std::holds_alternative<fitted_curve<double>>(curve_) ? py::dtype::of<double>() : py::dtype::of<float>();
  }
  [[nodiscard]] std::string method() const {
    return std::visit([](const auto& c) { return std::string(textrec::name_of(c.options().method)); }, curve_);
  }
  [[nodiscard]] py::object boundary() const {
    return std::visit(
        [](const auto& c) -> py::object {
          const auto& ends = c.options().ends;
          if (ends.kind == textrec::curve_end::clamped)
            return py::make_tuple("clamped", ends.start_slope, ends.end_slope);
          return py::str(std::string(textrec::name_of(ends.kind)));
        },
        curve_);
  }
  [[nodiscard]] std::string outside() const {
    return std::visit([](const auto& c) { return std::string(textrec::name_of(c.options().outside)); }, curve_);
  }

 private:
  either_curve curve_;
};

// A failure to open or read the file as an OSError (of the subclass its errno gives).
[[noreturn]] void raise_os_error(int error, const std::string& message) {
  PyErr_SetObject(PyExc_OSError, py::make_tuple(error, message).ptr());
  throw py::error_already_set();
}

// `block` made room for `count` items, its content kept: the library's memory blocks,
// whose large ones are mapped in large pages (each first touched in one fault) and grow
// by moving their pages, not by copying them.
template <class item>
item* grown(textrec::memory_block& block, std::size_t count) {
  if (!block.resize(std::max<std::size_t>(count, 1) * sizeof(item))) throw std::bad_alloc();
  return static_cast<item*>(block.data());
}

// Values row after row in memory of their own, which is never filled twice; an array
// takes it over.
template <class real>
class row_values {
 public:
  // Room for `count` values after those held.
  real* room(std::size_t count) {
    if (size_ + count > capacity_) {
      const std::size_t capacity = std::max(size_ + count, 2 * capacity_);
      (void)grown<real>(block_, capacity);
      capacity_ = capacity;
    }
    return static_cast<real*>(block_.data()) + size_;
  }
  void commit(std::size_t count) { size_ += count; }
  void append(const std::vector<real>& values) {
    std::copy(values.begin(), values.end(), room(values.size()));
    commit(values.size());
  }

  // The values as a two-dimensional array of `width` columns, which owns them.
  py::array array(std::size_t width) {
    if (block_.data() == nullptr) (void)room(1);  // memory of its own, also for no rows
    auto* const owned = new textrec::memory_block(std::move(block_));
    const py::capsule owner(owned, [](void* p) { delete static_cast<textrec::memory_block*>(p); });
    const std::size_t rows = width == 0 ? 0 : size_ / width;
    return py::array_t<real>({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(width)},
                             static_cast<real*>(owned->data()), owner);
  }

 private:
  textrec::memory_block block_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// What a read asks for: a table (columns, header or comment lines), or records of the
// record format, values_per_row values each (0: as many as the first line holds).
struct read_request {
  textrec::table_options table;
  bool as_table = false;
  std::size_t values_per_row = 0;
  unsigned threads = 1;  // for records
};

// A failed read of records in the table reader's terms: what the system refused (with
// its errno), or what the content holds.
textrec::table_read failure_of(const textrec::column_read& got) {
  const bool system = got.stop == textrec::column_stop::read_error;
  return {system ? textrec::table_stop::cannot_read : textrec::table_stop::bad_value, got.line, got.message, got.error};
}

// Memory of a block of columns and their records' places, left uninitialised: only the
// pages that records fill are ever touched.
template <class real>
class column_block {
 public:
  column_block(std::size_t width, std::size_t capacity) : columns_(width) { grow(capacity); }

  void grow(std::size_t capacity) {
    for (textrec::memory_block& column : columns_) (void)grown<real>(column, capacity);
    (void)grown<textrec::record_place>(places_, capacity);
    capacity_ = capacity;
  }
  [[nodiscard]] std::size_t capacity() const noexcept { return capacity_; }
  // The columns from record `from` on.
  [[nodiscard]] std::vector<real*> targets(std::size_t from) const {
    std::vector<real*> targets(columns_.size());
    for (std::size_t c = 0; c < columns_.size(); ++c) targets[c] = column(c) + from;
    return targets;
  }
  [[nodiscard]] textrec::record_place* places(std::size_t from) const noexcept {
    return static_cast<textrec::record_place*>(places_.data()) + from;
  }
  // Records [0, count) row after row into `out`.
  void copy_rows(std::size_t count, real* out) const {
    const std::size_t width = columns_.size();
    for (std::size_t c = 0; c < width; ++c) {
      const real* const values = column(c);
      for (std::size_t r = 0; r < count; ++r) out[r * width + c] = values[r];
    }
  }

 private:
  [[nodiscard]] real* column(std::size_t c) const { return static_cast<real*>(columns_[c].data()); }
  std::vector<textrec::memory_block> columns_;
  textrec::memory_block places_;
  std::size_t capacity_ = 0;
};

// One thread reads in calls of this many records into buffers of a few hundred
// kilobytes, which stay in the cache while their records are copied into the rows.
constexpr std::size_t records_a_call = std::size_t{1} << 16U;

// Threads read in one call, as far as the room goes: a call that fills its room leaves
// the work of the last round's pieces that did not fit to one thread. The room is sized
// for the most plain lines the input's bytes can hold (a value and a blank or line feed
// each: two bytes a value), which only pages that records fill cost, and doubles when
// records of repeats hold more.
std::size_t first_room(std::size_t width, std::size_t input_bytes) {
  return std::max(records_a_call, input_bytes / (2 * width) + 1);
}

// Records of `width` values, each record one row, from the read position to the end,
// appended to `values` (`rows` rows so far), on `threads` threads (1: no thread is
// started) from an input of about `input_bytes` bytes. A line that holds values past a
// record's last is refused: they would be passed over without a word (a decimal comma
// splits a value in two).
template <class real>
textrec::table_read read_records(textrec::text_file& file, std::size_t width, row_values<real>& values,
                                 std::size_t rows, unsigned threads, std::size_t input_bytes) {
  std::vector<std::size_t> kept(width);
  for (std::size_t i = 0; i < width; ++i) kept[i] = i;
  const textrec::record_shape shape{width, kept};
  column_block<real> block(width, threads > 1 ? first_room(width, input_bytes) : records_a_call);
  std::size_t held = 0;  // records in the block, not yet in `values`
  const auto hand_over = [&] {
    block.copy_rows(held, values.room(held * width));
    values.commit(held * width);
    rows += held;
    held = 0;
  };
  for (;;) {
    const std::vector<real*> targets = block.targets(held);
    const std::size_t room = block.capacity() - held;
    textrec::record_place* const places = block.places(held);
    const textrec::column_read got = textrec::read_columns_in_parallel(file, shape, targets, room, threads, places);
    for (std::size_t r = 0; r < got.records; ++r) {
      if (places[r].more_values) {
        const std::int64_t line = places[r].first_line;
        return {textrec::table_stop::ragged, line,
                std::string(file.name()) + ":" + std::to_string(line) + ": more values on the line than the " +
                    std::to_string(width) + " of row " + std::to_string(rows + held + r + 1) +
                    " (a decimal comma splits a number in two; values_per_row=N reads N a row)",
                0};
      }
    }
    held += got.records;
    if (got.failed() || got.stop != textrec::column_stop::room_full) {
      hand_over();
      return got.failed() ? failure_of(got) : textrec::table_read{};
    }
    if (threads > 1) {
      block.grow(2 * block.capacity());
    } else {
      hand_over();
    }
  }
}

// A table's rows, from the read position to the end, appended to `values`: read in calls
// of records_a_call rows into `table`, whose vectors stay in the cache and are touched
// once, rather than grown (copied, and their fresh pages touched again) to the whole.
template <class real>
textrec::table_read read_table_rows(textrec::text_file& file, const textrec::table_options& options,
                                    textrec::basic_table<real>& table, row_values<real>& values) {
  textrec::table_options some = options;
  some.row_limit = records_a_call;
  for (;;) {
    table.values.clear();
    table.lines.clear();
    const textrec::table_read got = textrec::read_table(file, some, table);
    values.append(table.values);
    if (got.failed() || table.rows() < some.row_limit) return got;
  }
}

// Reads the open input as the request says, without the GIL.
template <class real>
py::array read_input(textrec::text_file& file, const read_request& request, std::size_t input_bytes) {
  textrec::basic_table<real> table;
  row_values<real> values;
  std::size_t width = request.values_per_row;
  textrec::table_read failure;
  {
    const py::gil_scoped_release unlocked;
    if (request.as_table) {
      failure = read_table_rows(file, request.table, table, values);
      width = table.columns;
    } else {
      if (width == 0) {
        // The first line of records fixes how many values a row holds.
        textrec::table_options first = request.table;
        first.row_limit = 1;
        failure = textrec::read_table(file, first, table);
        width = table.columns;
        values.append(table.values);
      }
      if (!failure.failed() && width > 0) {
        failure = read_records(file, width, values, table.rows(), request.threads, input_bytes);
      }
    }
  }
  if (failure.stop == textrec::table_stop::cannot_read) raise_os_error(failure.system_error, failure.message);
  if (failure.failed()) throw py::value_error(failure.message);
  return values.array(width);
}

py::array read_opened(textrec::opened_file& input, const read_request& request, std::size_t input_bytes, bool doubles) {
  if (!input.ok()) raise_os_error(input.error, input.message);
  return doubles ? read_input<double>(input.file, request, input_bytes)
                 : read_input<float>(input.file, request, input_bytes);
}

// The rows of a one- or two-dimensional array (a number alone is one row of one value),
// its values converted to `real`.
template <class real>
class record_rows {
 public:
  explicit record_rows(const py::handle& values)
      : rows_(py::array_t<real, py::array::c_style | py::array::forcecast>::ensure(values)) {
    if (!rows_ || rows_.ndim() > 2) throw py::value_error("the array must be of one or two dimensions of numbers");
    count_ = rows_.ndim() == 0 ? 1 : static_cast<std::size_t>(rows_.shape(0));
    width_ = rows_.ndim() == 2 ? static_cast<std::size_t>(rows_.shape(1)) : 1;
  }
  [[nodiscard]] std::size_t count() const { return count_; }
  [[nodiscard]] std::span<const real> row(std::size_t r) const { return {rows_.data() + r * width_, width_}; }

 private:
  py::array_t<real, py::array::c_style | py::array::forcecast> rows_;
  std::size_t count_ = 0;
  std::size_t width_ = 0;
};

// The records of the array's rows, as text.
template <class real>
py::bytes records_of(const py::handle& values) {
  const record_rows<real> rows(values);
  std::string text;
  {
    const py::gil_scoped_release unlocked;
    for (std::size_t r = 0; r < rows.count(); ++r) textrec::append_record_text(rows.row(r), text);
  }
  return {text};
}

// The array's rows as records to the named file, opened, written and closed by the
// library's forms that return (the first record replaces what the file held); a failure
// is an OSError with the library's errno and message ("/dev/full: No space left on
// device").
template <class real>
void write_records(const std::string& path, const py::handle& values) {
  const record_rows<real> rows(values);
  textrec::io_status failure;
  {
    const py::gil_scoped_release unlocked;  // the open of a FIFO waits for a reader
    textrec::opened_file out = textrec::try_open_or_create(path, textrec::file_role::output);
    failure = out;
    for (std::size_t r = 0; r < rows.count() && failure.ok(); ++r)
      failure = textrec::try_write_record(out.file, rows.row(r));
    const textrec::io_status closed = textrec::try_close(out.file);
    if (failure.ok()) failure = closed;
  }
  if (!failure.ok()) raise_os_error(failure.error, failure.message);
}

read_request request_of(const std::optional<std::vector<std::size_t>>& columns, std::size_t skip_lines,
                        const std::optional<std::string>& comments, std::size_t values_per_row, unsigned threads) {
  read_request request;
  if (threads < 1) throw py::value_error("threads must be at least 1");
  request.threads = threads;
  if (columns) {
    if (columns->empty()) throw py::value_error("columns must name at least one column");
    for (const std::size_t c : *columns) {
      if (c < 1) throw py::value_error("columns count from 1");
    }
    request.table.columns = *columns;
  }
  request.table.skip_lines = skip_lines;
  if (comments) request.table.comments = *comments;
  request.as_table = columns.has_value() || skip_lines > 0 || comments.has_value();
  if (request.as_table && values_per_row > 0) {
    throw py::value_error("values_per_row reads records, and columns, skip_lines and comments a table, one row a line");
  }
  request.values_per_row = values_per_row;
  return request;
}

}  // namespace

// The module functions name their arguments but give no defaults, so a caller passes each one,
// with None allowed for columns and comments. Within Curve, the call and integral go straight to
// evaluate with a fixed quantity, while derivative checks its order first.
PYBIND11_MODULE(_textrec, module) {
  module.doc() = "The native part of textrec; use the textrec package.";

  py::class_<python_curve>(module, "Curve", R"(A curve through the knots (x[i], y[i]).

Curve(x, y, method="spline", boundary="natural", outside="extend", dtype=numpy.float32)

x strictly increasing, at least two knots. The knots are copied in the curve's
precision, and every step is in that precision in knotcurve's order:
dtype=numpy.float32 (the default): the knots are rounded to float32 (float64 input
    too), and the values are the bits `knotcurve --at` writes;
dtype=numpy.float64: the knots are kept as doubles, and the values are the bits
    `knotcurve --precision=double --at` writes.
The abscissae of each evaluation are converted to the same dtype, and the results are
arrays of it; read and write take the same dtype.

method: "spline" (the cubic spline), "pchip" (Fritsch and Carlson's monotone cubic),
    "steffen" (Steffen's monotone cubic) or "makima" (the modified Akima cubic).
boundary: the spline's end condition: "natural", "not-a-knot", "periodic" (equal end
    ordinates) or ("clamped", A, B) with the end slopes A and B; the other methods take
    "natural" only.
outside: past the end knots "extend" (the end cubic goes on), "hold" (the end value,
    zero slopes, an integral growing linearly), "nan", or "error" (a ValueError).

Knots that break the rules raise ValueError naming the knot ("knot 3 does not lie to
the right of the knot before it"). The fit and each evaluation run without the GIL.)")
      .def(py::init<const py::handle&, const py::handle&, const std::string&, const py::object&, const std::string&,
                    const py::object&>(),
           py::arg("x"), py::arg("y"), py::arg("method") = "spline", py::arg("boundary") = "natural",
           py::arg("outside") = "extend", py::arg("dtype") = py::module_::import("numpy").attr("float32"))
      .def(
          "__call__",
          [](const python_curve& c, const py::handle& at) { return c.evaluate(textrec::curve_quantity::value, at); },
          py::arg("x"),
          "The curve's values at the abscissae x (any order), an array of x's shape and the curve's dtype.")
      .def("derivative", &python_curve::derivative, py::arg("x"), py::arg("order") = 1,
           "The first (order=1) or second (order=2) derivative at the abscissae x.")
      .def(
          "integral",
          [](const python_curve& c, const py::handle& at) { return c.evaluate(textrec::curve_quantity::integral, at); },
          py::arg("x"), "The integral from the first knot to each abscissa of x.")
      .def_property_readonly("x", &python_curve::x, "The knots' abscissae (of the curve's dtype).")
      .def_property_readonly("y", &python_curve::y, "The knots' ordinates (of the curve's dtype).")
      .def_property_readonly("dtype", &python_curve::dtype, "numpy.float32 or numpy.float64: the curve's precision.")
      .def_property_readonly("method", &python_curve::method, "The interpolation method's name.")
      .def_property_readonly("boundary", &python_curve::boundary, "The end condition, as given.")
      .def_property_readonly("outside", &python_curve::outside, "The rule past the end knots.");

  module.def(
      "read_bytes",
      [](const py::bytes& data, const std::string& name, const std::optional<std::vector<std::size_t>>& columns,
         std::size_t skip_lines, const std::optional<std::string>& comments, std::size_t values_per_row,
         unsigned threads, bool doubles) {
        const read_request request = request_of(columns, skip_lines, comments, values_per_row, threads);
        const std::string_view text(data);
        textrec::opened_file input;
        {
          const py::gil_scoped_release unlocked;
          input = textrec::open_memory(text, name);
        }
        return read_opened(input, request, text.size(), doubles);
      },
      py::arg("data"), py::arg("name"), py::arg("columns"), py::arg("skip_lines"), py::arg("comments"),
      py::arg("values_per_row"), py::arg("threads"), py::arg("doubles"));

  module.def(
      "read_path",
      [](const std::string& path, const std::optional<std::vector<std::size_t>>& columns, std::size_t skip_lines,
         const std::optional<std::string>& comments, std::size_t values_per_row, unsigned threads, bool doubles) {
        const read_request request = request_of(columns, skip_lines, comments, values_per_row, threads);
        textrec::opened_file input;
        std::size_t input_bytes = 0;
        {
          const py::gil_scoped_release unlocked;
          input = textrec::try_open_existing_read_only(path);
          std::error_code unknown;  // a FIFO or a device: no size, the room grows instead
          const std::uintmax_t size = std::filesystem::file_size(path, unknown);
          if (!unknown) input_bytes = static_cast<std::size_t>(size);
        }
        return read_opened(input, request, input_bytes, doubles);
      },
      py::arg("path"), py::arg("columns"), py::arg("skip_lines"), py::arg("comments"), py::arg("values_per_row"),
      py::arg("threads"), py::arg("doubles"));

  module.def(
      "write_path",
      [](const std::string& path, const py::handle& values, bool doubles) {
        if (doubles) {
          write_records<double>(path, values);
        } else {
          write_records<float>(path, values);
        }
      },
      py::arg("path"), py::arg("array"), py::arg("doubles"));

  module.def(
      "record_bytes",
      [](const py::handle& values, bool doubles) {
        return doubles ? records_of<double>(values) : records_of<float>(values);
      },
      py::arg("array"), py::arg("doubles"));
}
