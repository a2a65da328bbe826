// _tariff: the compiled half of the Python package tariff, over the C
// interface. Scalars are checked here; arrays arrive from the package's
// Python half as contiguous int32, float32 or float64, and are priced or
// formatted with the GIL released.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <tariff.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

// As Python's own messages name it (numpy.float64, not float64).
std::string type_name(py::handle v) { return Py_TYPE(v.ptr())->tp_name; }

// numpy.bool_ has an __index__ (deprecated, still honoured), so it would
// pass as an integer where Python's own bool does not.
bool is_bool(py::handle v) {
    // A type lives as long as the interpreter: held without a reference.
    static const py::handle numpy_bool = py::object(py::dtype("?").attr("type")).release();
    return py::isinstance<py::bool_>(v) || py::isinstance(v, numpy_bool);
}

// An integer argument in the signed 32-bit range. Anything that is not an
// integer (a float, a string, None, a bool) is a TypeError: rounding or
// parsing it would price a job nobody asked for.
std::int32_t job_number(py::handle v, const char* name) {
    if (is_bool(v) || py::isinstance<py::float_>(v) || PyIndex_Check(v.ptr()) == 0) {
        throw py::type_error(std::string(name) + " must be an integer, not " + type_name(v));
    }
    const auto i = py::reinterpret_steal<py::int_>(PyNumber_Index(v.ptr()));
    if (!i) throw py::error_already_set();
    // Compared as Python integers: any size, no conversion that can fail.
    if (i < py::int_(INT32_MIN) || i > py::int_(INT32_MAX)) {
        throw std::overflow_error(std::string(name) + " = " + std::string(py::repr(i)) +
                                  " is outside the signed 32-bit range (-2147483648 to 2147483647)");
    }
    return i.cast<std::int32_t>();
}

// The tie rule named by a str. Anything else is a TypeError of our own
// (pybind11's would list signatures), bytes too, as Python's str methods
// refuse them; a wrong name is shown by its repr, so a newline or a NUL in
// it stays visible and the message stays one line.
int tie_rule(py::handle ties) {
    constexpr const char* expected = "ties must be \"even\" or \"away\", not ";
    if (!py::isinstance<py::str>(ties)) {
        throw py::type_error(expected + (ties.is_none() ? std::string("None") : type_name(ties)));
    }
    Py_ssize_t size = 0;
    const char* name = PyUnicode_AsUTF8AndSize(ties.ptr(), &size);
    if (name == nullptr) PyErr_Clear();  // a lone surrogate: no rule's name
    const int rule = name == nullptr ? -1 : tariff_ties_named(name, static_cast<std::size_t>(size));
    if (rule < 0) throw py::value_error(expected + std::string(py::repr(ties)));
    return rule;
}

// A charge is a binary32 value: a number that float32 does not hold exactly
// is no charge, and rounding it would write a plausible text for something
// else. NaN is NaN whatever its payload.
bool is_float32_value(double x) { return std::isnan(x) || static_cast<double>(static_cast<float>(x)) == x; }

float charge_value(py::handle v) {
    if (is_bool(v) || py::isinstance<py::str>(v) || py::isinstance<py::bytes>(v) || v.is_none()) {
        throw py::type_error("charge must be a number, not " + type_name(v));
    }
    const auto f = py::reinterpret_steal<py::float_>(PyNumber_Float(v.ptr()));
    if (!f) throw py::error_already_set();
    const double x = f;
    // The float compares with the original exactly (an int too), and
    // narrowing it loses nothing.
    if (!is_float32_value(x) || (!std::isnan(x) && !v.equal(f))) {
        throw py::value_error("charge " + std::string(py::repr(v)) +
                              " is not a float32 value; charges are float32 (numpy.float32)");
    }
    return static_cast<float>(x);
}

py::object price(py::handle w, py::handle d) {
    float c = 0;
    if (tariff_price(job_number(w, "w"), job_number(d, "d"), &c) == 0) return py::none();
    return py::float_(static_cast<double>(c));
}

std::string format(py::handle charge, const py::object& ties) {
    const int rule = tie_rule(ties);
    char text[TARIFF_TEXT_SIZE];
    const std::size_t n = tariff_format_ties(charge_value(charge), rule, text);
    return {text, n};
}

template <class T>
using vector_of = py::array_t<T, py::array::c_style>;

void require_one_dimension(const py::array& a, const char* name) {
    if (a.ndim() != 1) throw py::value_error(std::string(name) + " must be one-dimensional");
}

// Prices with the GIL released: another thread may change w or d meanwhile
// (NumPy releases the GIL too), and then gets old or new charges; each
// value is read once and the output is ours alone.
vector_of<float> price_array(const vector_of<std::int32_t>& w, const vector_of<std::int32_t>& d) {
    require_one_dimension(w, "w");
    require_one_dimension(d, "d");
    if (w.size() != d.size()) throw py::value_error("w and d must be of equal length");
    vector_of<float> charges(w.size());
    const auto n = static_cast<std::size_t>(w.size());
    const std::int32_t* wp = w.data();
    const std::int32_t* dp = d.data();
    float* out = charges.mutable_data();
    {
        const py::gil_scoped_release unlocked;
        tariff_price_many(n, wp, dp, out, nullptr);
    }
    return charges;
}

// The first index of a float64 array whose value float32 does not hold,
// or -1.
py::ssize_t first_not_float32(const vector_of<double>& values) {
    require_one_dimension(values, "charges");
    const double* v = values.data();
    for (py::ssize_t i = 0; i < values.size(); ++i) {
        if (!is_float32_value(v[i])) return i;
    }
    return -1;
}

// Texts as a NumPy unicode array as wide as the longest. The charges are
// copied first: the width is measured in one pass and the texts written in
// a second, and a charge that another thread changed in between could
// write a text longer than its slot.
py::array format_array(const vector_of<float>& charges, const py::object& ties) {
    const int rule = tie_rule(ties);
    require_one_dimension(charges, "charges");
    const std::vector<float> c(charges.data(), charges.data() + charges.size());
    std::size_t width = 1;
    {
        const py::gil_scoped_release unlocked;
        char text[TARIFF_TEXT_SIZE];
        for (const float x : c) width = std::max(width, tariff_format_ties(x, rule, text));
    }
    const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(c.size())};
    py::array texts(py::dtype("U" + std::to_string(width)), shape);
    auto* out = static_cast<char32_t*>(texts.mutable_data());
    {
        const py::gil_scoped_release unlocked;
        char text[TARIFF_TEXT_SIZE];
        for (std::size_t i = 0; i < c.size(); ++i) {
            const std::size_t length = tariff_format_ties(c[i], rule, text);
            char32_t* slot = out + i * width;
            std::copy(text, text + length, slot);  // ASCII: each byte is its code point
            std::fill(slot + length, slot + width, U'\0');
        }
    }
    return texts;
}

}  // namespace

PYBIND11_MODULE(_tariff, m) {
    m.doc() = "The compiled half of the tariff package; use the package itself.";
    m.attr("__version__") = tariff_version();
    m.def("price", &price, py::arg("w"), py::arg("d"),
          R"(Price the job (w, d) exactly as the tariff program does.

Returns the charge, a float32 value widened exactly to a Python float, or
None when no tariff row applies. The charge is for arithmetic: the figure
to write out is format(charge). w and d must be integers in the signed
32-bit range: anything else (a bool too) raises TypeError, and an integer
outside the range OverflowError.)");
    m.def("format", &format, py::arg("charge"), py::kw_only(), py::arg("ties") = "even",
          R"(Write a charge with two decimals, as the tariff program writes it.

charge must be a float32 value (a numpy.float32, or a Python float or int
that float32 holds exactly); anything else raises TypeError or ValueError.
ties is the rule for a value exactly halfway between two two-decimal
results: 'even' (the default) or 'away' from zero; the C library's
tariff(3) page tells which run-times write which. Zero writes 0.00;
infinities and NaN write inf, -inf, nan.)");
    m.def("price_array", &price_array, py::arg("w"), py::arg("d"),
          "Price contiguous int32 arrays; NaN where no row applies. Use tariff.price_array.");
    m.def("format_array", &format_array, py::arg("charges"), py::kw_only(), py::arg("ties") = "even",
          "Format a contiguous float32 array. Use tariff.format_array.");
    m.def("first_not_float32", &first_not_float32, py::arg("values"),
          "The first index of a float64 array that float32 does not hold, or -1. Use tariff.format_array.");
}
