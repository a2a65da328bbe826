// _tariff: the compiled half of the Python package tariff, over the C
// interface. Scalars are checked here; arrays arrive from the package's
// Python half already checked, as contiguous int32 or float32, and are
// priced or formatted with the GIL released.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <tariff.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace py = pybind11;

namespace {

[[noreturn]] void raise(PyObject* type, const std::string& message) {
    PyErr_SetString(type, message.c_str());
    throw py::error_already_set();
}

std::string type_name(py::handle v) { return Py_TYPE(v.ptr())->tp_name; }

// An integer argument in the signed 32-bit range. Anything that is not an
// integer (a float, a string, None, a bool) is a TypeError: rounding or
// parsing it would price a job nobody asked for.
std::int32_t job_number(py::handle v, const char* name) {
    if (PyBool_Check(v.ptr()) || PyFloat_Check(v.ptr()) || !PyIndex_Check(v.ptr())) {
        raise(PyExc_TypeError, std::string(name) + " must be an integer, not " + type_name(v));
    }
    const auto i = py::reinterpret_steal<py::object>(PyNumber_Index(v.ptr()));
    if (!i) throw py::error_already_set();
    int overflow = 0;
    const long long x = PyLong_AsLongLongAndOverflow(i.ptr(), &overflow);
    if (x == -1 && PyErr_Occurred() != nullptr) throw py::error_already_set();
    if (overflow != 0 || x < std::numeric_limits<std::int32_t>::min() ||
        x > std::numeric_limits<std::int32_t>::max()) {
        raise(PyExc_OverflowError, std::string(name) + " = " + std::string(py::str(i)) +
                                       " is outside the signed 32-bit range (-2147483648 to 2147483647)");
    }
    return static_cast<std::int32_t>(x);
}

int tie_rule(std::string_view ties) {
    if (ties == "even") return TARIFF_TIES_TO_EVEN;
    if (ties == "away") return TARIFF_TIES_AWAY_FROM_ZERO;
    raise(PyExc_ValueError, "ties must be 'even' or 'away', not '" + std::string(ties) + "'");
}

// A charge is a binary32 value: a number that float32 does not hold
// exactly is no charge, and rounding it would write a plausible text for
// something else.
float charge_value(py::handle v) {
    if (PyBool_Check(v.ptr()) || PyUnicode_Check(v.ptr()) || PyBytes_Check(v.ptr()) || v.is_none()) {
        raise(PyExc_TypeError, "charge must be a number, not " + type_name(v));
    }
    const auto f = py::reinterpret_steal<py::object>(PyNumber_Float(v.ptr()));
    if (!f) throw py::error_already_set();
    const double x = PyFloat_AsDouble(f.ptr());
    const auto c = static_cast<float>(x);
    // The float compares with the original exactly (an int too), and
    // narrowing it lost nothing; NaN is NaN whatever its payload.
    const int same = PyObject_RichCompareBool(v.ptr(), f.ptr(), Py_EQ);
    if (same < 0) throw py::error_already_set();
    if (!std::isnan(x) && (same == 0 || static_cast<double>(c) != x)) {
        raise(PyExc_ValueError, "charge " + std::string(py::repr(v)) +
                                    " is not a float32 value; charges are float32 (numpy.float32)");
    }
    return c;
}

py::object price(py::handle w, py::handle d) {
    float c = 0;
    if (tariff_price(job_number(w, "w"), job_number(d, "d"), &c) == 0) return py::none();
    return py::float_(static_cast<double>(c));
}

std::string format(py::handle charge, std::string_view ties) {
    const int rule = tie_rule(ties);
    char text[TARIFF_TEXT_SIZE];
    const std::size_t n = tariff_format_ties(charge_value(charge), rule, text);
    return {text, n};
}

using int32_array = py::array_t<std::int32_t, py::array::c_style>;
using float32_array = py::array_t<float, py::array::c_style>;

float32_array price_array(const int32_array& w, const int32_array& d) {
    if (w.ndim() != 1 || d.ndim() != 1 || w.size() != d.size()) {
        raise(PyExc_ValueError, "w and d must be one-dimensional and of equal length");
    }
    float32_array charges(w.size());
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

// Texts as a NumPy unicode array as wide as the longest: formatted twice,
// once for the width and once into the array, rather than held meanwhile.
py::array format_array(const float32_array& charges, std::string_view ties) {
    const int rule = tie_rule(ties);
    if (charges.ndim() != 1) raise(PyExc_ValueError, "charges must be one-dimensional");
    const auto n = static_cast<std::size_t>(charges.size());
    const float* c = charges.data();
    std::size_t width = 1;
    {
        const py::gil_scoped_release unlocked;
        char text[TARIFF_TEXT_SIZE];
        for (std::size_t i = 0; i < n; ++i) width = std::max(width, tariff_format_ties(c[i], rule, text));
    }
    const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(n)};
    py::array texts(py::dtype("U" + std::to_string(width)), shape);
    auto* out = static_cast<char32_t*>(texts.mutable_data());
    {
        const py::gil_scoped_release unlocked;
        char text[TARIFF_TEXT_SIZE];
        for (std::size_t i = 0; i < n; ++i) {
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
None when no tariff row applies. w and d must be integers in the signed
32-bit range: anything else raises TypeError, and an integer outside the
range OverflowError.)");
    m.def("format", &format, py::arg("charge"), py::kw_only(), py::arg("ties") = "even",
          R"(Write a charge with two decimals, as the tariff program writes it.

charge must be a float32 value (a numpy.float32, or a Python float or int
that float32 holds exactly); anything else raises TypeError or ValueError.
ties is the rule for a value exactly halfway between two two-decimal
results: 'even' (the default, as conforming C libraries write it) or
'away' (away from zero, as Microsoft's C run-time did before Windows 10
version 2004). Zero writes 0.00; infinities and NaN write inf, -inf, nan.)");
    m.def("price_array", &price_array, py::arg("w"), py::arg("d"),
          "Price contiguous int32 arrays; NaN where no row applies. Use tariff.price_array.");
    m.def("format_array", &format_array, py::arg("charges"), py::kw_only(), py::arg("ties") = "even",
          "Format a contiguous float32 array. Use tariff.format_array.");
}
