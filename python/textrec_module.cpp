// SPDX-License-Identifier: MIT
// The Python module's native part, textrec._textrec: the curve library and the record
// format over numpy arrays. The package (textrec/__init__.py) turns paths and file
// objects into bytes and back; everything here works on memory, without the GIL.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "textrec/curve.h"
#include "textrec/record_writer.h"
#include "textrec/table_reader.h"

namespace py = pybind11;

namespace {

using float_array = py::array_t<float, py::array::c_style | py::array::forcecast>;

// The span owns nothing, so the array must outlive it. c_style in float_array makes the elements
// contiguous, so an array of several dimensions reads as one run: shape (2, 3) gives six values,
// row by row.
std::span<const float> span_of(const float_array& a) { return {a.data(), static_cast<std::size_t>(a.size())}; }

// A one-dimensional float32 copy of the knots, owned by the curve that views it.
float_array knot_array(const py::handle& values, const char* what) {
  // ensure returns a null handle for what it cannot convert and clears the Python error, so the
  // test below must come before a is used.
  float_array a = float_array::ensure(values);
  if (!a) throw py::type_error(std::string(what) + " must be an array of numbers");
  if (a.ndim() != 1) throw py::value_error(std::string(what) + " must be one-dimensional");
  // ensure may hand back the caller's own array when it is already contiguous float32. Without
  // this copy, later writes to that array would change the knots under a fitted curve.
  float_array copied(py::array(a).attr("copy")());
  return copied;
}

textrec::end_condition boundary_of(const py::object& boundary) {
  if (py::isinstance<py::str>(boundary)) {
    const std::string name = boundary.cast<std::string>();
    const std::optional<textrec::curve_end> end = textrec::curve_end_named(name);
    // "clamped" is a known name, but alone it brings no slopes, so it is refused here together
    // with the unknown names.
    if (!end || *end == textrec::curve_end::clamped) {
      throw py::value_error("boundary must be 'natural', 'not-a-knot', 'periodic' or ('clamped', A, B), not '" + name +
                            "'");
    }
    return {*end, 0.0f, 0.0f};
  }
  // reinterpret_borrow does not check the type, so isinstance has to stay first in the condition:
  // the size and the elements are read only from a real tuple, and the cast to a string is reached
  // only for a str.
  const py::tuple clamped = py::reinterpret_borrow<py::tuple>(boundary);
  if (!py::isinstance<py::tuple>(boundary) || clamped.size() != 3 || !py::isinstance<py::str>(clamped[0]) ||
      clamped[0].cast<std::string>() != "clamped") {
    throw py::value_error("boundary must be 'natural', 'not-a-knot', 'periodic' or ('clamped', A, B)");
  }
  return {textrec::curve_end::clamped, clamped[1].cast<float>(), clamped[2].cast<float>()};
}

// Callers look the name up first and pass the optional result. The text in `choices` is not
// derived from the enumeration, so a new name has to be added to it by hand.
template <typename value_type>
value_type named_or_refused(const std::string& name, std::optional<value_type> value, const char* what,
                            const char* choices) {
  if (!value) throw py::value_error(std::string(what) + " must be " + choices + ", not '" + name + "'");
  return *value;
}

// The curve with the arrays it views.
class python_curve {
 public:
  // The options are checked before the fit, so a bad one raises without any fitting. Construction
  // either sets curve_ or throws, which is why the other methods use curve_ without a test.
  python_curve(const py::handle& x, const py::handle& y, const std::string& method, const py::object& boundary,
               const std::string& outside)
      : x_(knot_array(x, "x")), y_(knot_array(y, "y")) {
    textrec::curve_options options;
    options.method = named_or_refused(method, textrec::curve_method_named(method), "method",
                                      "'spline', 'pchip', 'steffen' or 'makima'");
    options.ends = boundary_of(boundary);
    options.outside = named_or_refused(outside, textrec::outside_rule_named(outside), "outside",
                                       "'extend', 'hold', 'nan' or 'error'");
    textrec::fit_result fitted;
    {
      // Other Python threads may run during the fit: nothing in these braces creates or releases a
      // Python object, and the spans point into x_ and y_, which this object holds. The GIL is
      // held again before the error is turned into an exception.
      const py::gil_scoped_release unlocked;
      fitted = textrec::curve::fit(span_of(x_), span_of(y_), options);
    }
    if (fitted.error) throw py::value_error(fitted.error.message());
    curve_ = std::make_unique<textrec::curve>(std::move(*fitted.curve));
  }

  // The quantity at every abscissa of `at`, in an array of its shape.
  [[nodiscard]] float_array evaluate(textrec::curve_quantity quantity, const py::handle& at) const {
    const float_array abscissae = float_array::ensure(at);
    if (!abscissae) throw py::type_error("the abscissae must be numbers");
    // Both arrays are in C order, so value k of the result answers abscissa k whatever the shape.
    // A scalar has no dimensions: its shape is empty and the array holds one element.
    float_array out(std::vector<py::ssize_t>(abscissae.shape(), abscissae.shape() + abscissae.ndim()));
    textrec::curve_error error;
    {
      const py::gil_scoped_release unlocked;
      error = curve_->evaluate(quantity, span_of(abscissae),
                               std::span<float>(out.mutable_data(), static_cast<std::size_t>(out.size())));
    }
    if (error) throw py::value_error(error.message());
    return out;
  }

  [[nodiscard]] float_array derivative(const py::handle& at, int order) const {
    // Without this test the choice below would answer every order but 1, such as 0 or 3, with the
    // second derivative.
    if (order != 1 && order != 2) throw py::value_error("order must be 1 or 2, not " + std::to_string(order));
    return evaluate(order == 1 ? textrec::curve_quantity::first_derivative : textrec::curve_quantity::second_derivative,
                    at);
  }

  [[nodiscard]] const float_array& x() const { return x_; }
  [[nodiscard]] const float_array& y() const { return y_; }
  [[nodiscard]] std::string method() const { return std::string(textrec::name_of(curve_->options().method)); }
  // Returns a form the constructor accepts again. The slopes were narrowed to float on the way in,
  // so a start slope of 0.1 comes back as 0.10000000149011612.
  [[nodiscard]] py::object boundary() const {
    const textrec::end_condition& ends = curve_->options().ends;
    if (ends.kind == textrec::curve_end::clamped) return py::make_tuple("clamped", ends.start_slope, ends.end_slope);
    return py::str(std::string(textrec::name_of(ends.kind)));
  }
  [[nodiscard]] std::string outside() const { return std::string(textrec::name_of(curve_->options().outside)); }

 private:
  // The arrays are declared before curve_ and so destroyed after it; the curve views their memory
  // and has to go first.
  float_array x_;
  float_array y_;
  std::unique_ptr<textrec::curve> curve_;
};

// The rows `read` gives, as a two-dimensional float32 (float64) array; a failure to
// open or read the file as an OSError (of the subclass its errno gives), any other as a
// ValueError.
template <class real>
py::array table_array(const std::function<textrec::table_read(textrec::basic_table<real>&)>& read) {
  auto rows = std::make_unique<textrec::basic_table<real>>();
  textrec::table_read got;
  {
    // `read` is called without the GIL, so a function passed here must not touch Python objects;
    // it may read memory that its caller keeps alive.
    const py::gil_scoped_release unlocked;
    got = read(*rows);
  }
  // OSError picks its subclass from an error number and a text: 2 (ENOENT) gives
  // FileNotFoundError. error_already_set takes over the pending Python error, so that error must
  // be set first.
  if (got.stop == textrec::table_stop::cannot_read) {
    PyErr_SetObject(PyExc_OSError, py::make_tuple(got.system_error, got.message).ptr());
    throw py::error_already_set();
  }
  if (got.failed()) throw py::value_error(got.message);
  // Both dimensions are taken while the table still holds its values, before the move below
  // empties it.
  const auto row_count = static_cast<py::ssize_t>(rows->rows());
  const auto width = static_cast<py::ssize_t>(rows->columns);
  // The values move into the array, which frees them with itself.
  auto* values = new std::vector<real>(std::move(rows->values));
  // The capsule becomes the array's base: numpy holds it while the array or a view of it lives,
  // and its destructor then deletes the vector. Given a base, the array uses the memory in place,
  // row by row: at width 3, element (1, 2) is value 1 * 3 + 2 = 5.
  const py::capsule owner(values, [](void* p) { delete static_cast<std::vector<real>*>(p); });
  return py::array_t<real>({row_count, width}, values->data(), owner);
}

// The table `read` fills, of Reals or of doubles.
py::array table_array_of(bool doubles, const std::function<textrec::table_read(textrec::table&)>& read_reals,
                         const std::function<textrec::table_read(textrec::double_table&)>& read_doubles) {
  return doubles ? table_array<double>(read_doubles) : table_array<float>(read_reals);
}

// The records of a one- or two-dimensional array, its values converted to `real`.
template <class real>
py::bytes records_of(const py::handle& values) {
  using real_array = py::array_t<real, py::array::c_style | py::array::forcecast>;
  const real_array rows = real_array::ensure(values);
  if (!rows || rows.ndim() > 2) throw py::value_error("the array must be of one or two dimensions of numbers");
  // A scalar is one record of one value, shape (5) gives five records of one value, and shape (2,
  // 3) two records of three. shape(0) throws on an array without dimensions, hence the separate
  // case.
  const std::size_t count = rows.ndim() == 0 ? 1 : static_cast<std::size_t>(rows.shape(0));
  const std::size_t width = rows.ndim() == 2 ? static_cast<std::size_t>(rows.shape(1)) : 1;
  std::string text;
  {
    const py::gil_scoped_release unlocked;
    for (std::size_t r = 0; r < count; ++r) {
      // c_style keeps the rows contiguous, so at width 3 row 2 starts at value 6. The text grows
      // in a C++ string because a Python object may not be made until the GIL is back.
      textrec::append_record_text(std::span<const real>(rows.data() + r * width, width), text);
    }
  }
  return py::bytes(text);
}

textrec::table_options table_options_of(const std::optional<std::vector<std::size_t>>& columns, std::size_t skip_lines,
                                        const std::optional<std::string>& comments) {
  textrec::table_options options;
  // None keeps the default of table_options; an empty list is a different request and is refused.
  if (columns) {
    if (columns->empty()) throw py::value_error("columns must name at least one column");
    // The elements are unsigned, so the value caught here is 0; pybind11's conversion has already
    // turned negative numbers away.
    for (const std::size_t c : *columns) {
      if (c < 1) throw py::value_error("columns count from 1");
    }
    options.columns = *columns;
  }
  options.skip_lines = skip_lines;
  if (comments) options.comments = *comments;
  return options;
}

}  // namespace

// The module functions name their arguments but give no defaults, so a caller passes each one,
// with None allowed for columns and comments. Within Curve, the call and integral go straight to
// evaluate with a fixed quantity, while derivative checks its order first.
PYBIND11_MODULE(_textrec, module) {
  module.doc() = "The native part of textrec; use the textrec package.";

  py::class_<python_curve>(module, "Curve", R"(A curve through the knots (x[i], y[i]).

Curve(x, y, method="spline", boundary="natural", outside="extend")

x strictly increasing, at least two knots. The knots are copied as float32 (float64
input is rounded to float32), and every step is single precision in knotcurve's order:
the values are the bits `knotcurve --at` writes.

method: "spline" (the cubic spline), "pchip" (Fritsch and Carlson's monotone cubic),
    "steffen" (Steffen's monotone cubic) or "makima" (the modified Akima cubic).
boundary: the spline's end condition: "natural", "not-a-knot", "periodic" (equal end
    ordinates) or ("clamped", A, B) with the end slopes A and B; the other methods take
    "natural" only.
outside: past the end knots "extend" (the end cubic goes on), "hold" (the end value,
    zero slopes, an integral growing linearly), "nan", or "error" (a ValueError).

Knots that break the rules raise ValueError naming the knot ("knot 3 does not lie to
the right of the knot before it").)")
      .def(py::init<const py::handle&, const py::handle&, const std::string&, const py::object&, const std::string&>(),
           py::arg("x"), py::arg("y"), py::arg("method") = "spline", py::arg("boundary") = "natural",
           py::arg("outside") = "extend")
      .def(
          "__call__",
          [](const python_curve& c, const py::handle& at) { return c.evaluate(textrec::curve_quantity::value, at); },
          py::arg("x"), "The curve's values at the abscissae x (any order), a float32 array of x's shape.")
      .def("derivative", &python_curve::derivative, py::arg("x"), py::arg("order") = 1,
           "The first (order=1) or second (order=2) derivative at the abscissae x.")
      .def(
          "integral",
          [](const python_curve& c, const py::handle& at) { return c.evaluate(textrec::curve_quantity::integral, at); },
          py::arg("x"), "The integral from the first knot to each abscissa of x.")
      .def_property_readonly("x", &python_curve::x, "The knots' abscissae (float32).")
      .def_property_readonly("y", &python_curve::y, "The knots' ordinates (float32).")
      .def_property_readonly("method", &python_curve::method, "The interpolation method's name.")
      .def_property_readonly("boundary", &python_curve::boundary, "The end condition, as given.")
      .def_property_readonly("outside", &python_curve::outside, "The rule past the end knots.");

  module.def(
      "read_bytes",
      [](const py::bytes& data, const std::string& name, const std::optional<std::vector<std::size_t>>& columns,
         std::size_t skip_lines, const std::optional<std::string>& comments, bool doubles) {
        const textrec::table_options options = table_options_of(columns, skip_lines, comments);
        // This views the bytes object's own memory. Bytes are immutable and the argument keeps
        // them alive for the whole call, so the lambdas below may read them with the GIL released.
        const std::string_view text(data);
        return table_array_of(
            doubles, [&](textrec::table& out) { return textrec::read_table(text, name, options, out); },
            [&](textrec::double_table& out) { return textrec::read_table(text, name, options, out); });
      },
      py::arg("data"), py::arg("name"), py::arg("columns"), py::arg("skip_lines"), py::arg("comments"),
      py::arg("doubles"));

  module.def(
      "read_path",
      [](const std::string& path, const std::optional<std::vector<std::size_t>>& columns, std::size_t skip_lines,
         const std::optional<std::string>& comments, bool doubles) {
        const textrec::table_options options = table_options_of(columns, skip_lines, comments);
        // The path is opened inside the callback, so waiting for the disk does not hold up other
        // Python threads.
        return table_array_of(
            doubles, [&](textrec::table& out) { return textrec::read_table_file(path, options, out); },
            [&](textrec::double_table& out) { return textrec::read_table_file(path, options, out); });
      },
      py::arg("path"), py::arg("columns"), py::arg("skip_lines"), py::arg("comments"), py::arg("doubles"));

  module.def(
      "record_bytes",
      [](const py::handle& values, bool doubles) {
        return doubles ? records_of<double>(values) : records_of<float>(values);
      },
      py::arg("array"), py::arg("doubles"));
}
