// _tariff: the compiled half of the Python package tariff, over the C
// interface, and over the bulk engine for reconciling stored figures and
// for pricing and checking CSV exports file to file.
// Scalars are checked here; arrays arrive from the package's Python half as
// contiguous int32, float32 or float64, and are priced, formatted or
// checked with the GIL released.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <tariff.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "block.hpp"
#include "csv_check.hpp"
#include "csv_price.hpp"
#include "money.hpp"
#include "reconcile.hpp"
#include "shown.hpp"

namespace py = pybind11;

namespace {

// As Python's own messages name it (numpy.float64, not float64).
std::string type_name(py::handle v) { return Py_TYPE(v.ptr())->tp_name; }

// numpy.bool_ has an __index__ (deprecated, still honoured), so it would
// pass as an integer where Python's own bool does not. Until NumPy is
// loaded no value can be one: it is not imported here, so that the scalar
// functions work in a Python without it.
bool is_bool(py::handle v) {
    if (py::isinstance<py::bool_>(v)) return true;
    // A type lives as long as the interpreter: held without a reference.
    static py::handle numpy_bool;
    if (!numpy_bool) {
        if (!py::module_::import("sys").attr("modules").contains("numpy")) return false;
        numpy_bool = py::object(py::dtype("?").attr("type")).release();
    }
    return py::isinstance(v, numpy_bool);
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

// The job's text as the tariff program writes it: empty where no row
// applies, as tariff-batch leaves the line.
std::string text(py::handle w, py::handle d, const py::object& ties) {
    const int rule = tie_rule(ties);
    float c = 0;
    if (tariff_price(job_number(w, "w"), job_number(d, "d"), &c) == 0) return {};
    char out[TARIFF_TEXT_SIZE];
    return {out, tariff_format_ties(c, rule, out)};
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

// Reconciling stored figures: the engine's verdict on each, its tally and
// its report, for tariff.pandas.check_frame. Money crosses into Python as
// ints of cents or as Decimals made from the engine's texts, never as
// floats.
namespace engine = tariff::engine;

// Cents as a Python int, exactly; the high half carries the sign.
py::int_ int_of(engine::cents c) {
    const py::int_ hi(static_cast<std::int64_t>(c.hi));
    return py::int_((hi << py::int_(64)) | py::int_(c.lo));
}

// A total as a Python int, exactly, its 192 bits whole.
py::int_ int_of(const engine::money_total& t) {
    const py::int_ top(static_cast<std::int64_t>(t.top));
    const py::int_ low = int_of(engine::cents{0, t.sum.hi});
    return py::int_((top << py::int_(128)) | (low << py::int_(64)) | py::int_(t.sum.lo));
}

// A Decimal of exactly two decimals from a Python int of cents of any size.
py::object decimal_of(const py::handle& decimal, const py::int_& cents) {
    std::string digits = py::str(static_cast<const py::handle&>(cents));
    const bool negative = digits[0] == '-';
    if (negative) digits.erase(0, 1);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    digits.insert(digits.size() - 2, 1, '.');
    return decimal((negative ? "-" : "") + digits);
}

// A total from Python: an int of cents, exactly, as partitions' totals
// summed there are; beyond the 192 bits a total holds, an error.
engine::money_total total_of(py::handle v, const char* key) {
    if (!PyLong_Check(v.ptr()) || is_bool(v)) {
        throw py::type_error(std::string("counts[\"") + key + "\"] must be an int of cents, not " +
                             type_name(v));
    }
    const auto i = py::reinterpret_borrow<py::int_>(v);
    const py::int_ limit = py::int_(py::int_(1) << py::int_(191));
    if (i < -limit || i >= limit) {
        throw std::overflow_error(std::string("counts[\"") + key + "\"] is beyond 192 bits of cents");
    }
    const py::int_ word(UINT64_MAX);
    engine::money_total t;
    t.sum.lo = py::int_(i & word).cast<std::uint64_t>();
    t.sum.hi = py::int_((i >> py::int_(64)) & word).cast<std::uint64_t>();
    t.top = py::int_((i >> py::int_(128)) & word).cast<std::uint64_t>();
    return t;
}

// The tally's names in Python: the engine's, with records for lines and
// the rules spelt out.
struct count_key {
    const char* name;
    std::uint64_t engine::check_counts::*field;
};
constexpr count_key count_keys[] = {
    {"records", &engine::check_counts::lines},
    {"as_written", &engine::check_counts::as_written},
    {"same_amount", &engine::check_counts::same_amount},
    {"different_amount", &engine::check_counts::different_amount},
    {"not_an_amount", &engine::check_counts::not_an_amount},
    {"written_to_even", &engine::check_counts::written_even},
    {"written_away_from_zero", &engine::check_counts::written_away},
    {"agreeing_to_even", &engine::check_counts::to_even},
    {"agreeing_away_from_zero", &engine::check_counts::away_from_zero},
    {"tie_records", &engine::check_counts::tie_lines},
    {"ties_agreeing_to_even", &engine::check_counts::ties_to_even},
    {"ties_agreeing_away_from_zero", &engine::check_counts::ties_away_from_zero},
    {"signed_zeros", &engine::check_counts::signed_zeros},
};
struct total_key {
    const char* name;
    engine::money_total engine::check_counts::*field;
};
constexpr total_key total_keys[] = {
    {"stored_cents", &engine::check_counts::stored},
    {"even_cents", &engine::check_counts::even},
    {"away_cents", &engine::check_counts::away},
    {"differing_stored_cents", &engine::check_counts::differing_stored},
    {"differing_even_cents", &engine::check_counts::differing_even},
    {"differing_away_cents", &engine::check_counts::differing_away},
};

py::dict counts_dict(const engine::check_counts& n) {
    py::dict d;
    for (const count_key& k : count_keys) d[k.name] = py::int_(n.*k.field);
    for (const total_key& k : total_keys) {
        const engine::money_total& t = n.*k.field;
        d[k.name] = int_of(t);
    }
    return d;
}

// The tally back from Python, as partitions' tallies summed there.
engine::check_counts counts_of(const py::dict& d) {
    engine::check_counts n;
    for (const count_key& k : count_keys) {
        const py::object v = d[k.name];
        if (!PyLong_Check(v.ptr()) || is_bool(v)) {
            throw py::type_error(std::string("counts[\"") + k.name + "\"] must be an int, not " +
                                 type_name(v));
        }
        const unsigned long long u = PyLong_AsUnsignedLongLong(v.ptr());
        if (PyErr_Occurred() != nullptr) {
            PyErr_Clear();
            throw std::overflow_error(std::string("counts[\"") + k.name + "\"] = " +
                                      std::string(py::repr(v)) + " is not a count (0 to 2**64 - 1)");
        }
        n.*k.field = u;
    }
    for (const total_key& k : total_keys) n.*k.field = total_of(d[k.name], k.name);
    return n;
}

// A NumPy object array of n values, None until put: filled here, where a
// list would cost pandas a conversion slower than making the objects.
struct object_column {
    py::array array;

    explicit object_column(std::size_t n)
        : array(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(n)}) {
        for (std::size_t i = 0; i < n; ++i) put(i, py::none());
    }
    // A new array's slots may be null rather than None.
    void put(std::size_t i, py::object v) {
        PyObject** slot = static_cast<PyObject**>(array.mutable_data()) + i;
        PyObject* old = *slot;
        *slot = v.release().ptr();
        Py_XDECREF(old);
    }
};

// One row's verdict, kept while the GIL is released; its Python objects
// are made afterwards. Its texts are in a buffer shared by all rows.
struct checked_row {
    engine::cents stored;
    engine::money_total difference;  // recomputed - stored, exactly
    bool has_stored;
    std::uint8_t even_size;
    std::uint8_t away_size;
};

py::dict check_figures(const vector_of<std::int32_t>& w, const vector_of<std::int32_t>& d,
                       const py::handle& stored_values, const py::object& ties, bool decimal_comma,
                       bool rows) {
    const auto rule = static_cast<tariff::ties>(tie_rule(ties));
    const engine::decimal_mark mark = decimal_comma ? engine::decimal_mark::comma : engine::decimal_mark::dot;
    require_one_dimension(w, "w");
    require_one_dimension(d, "d");
    const auto values =
        py::reinterpret_steal<py::object>(PySequence_Fast(stored_values.ptr(), "stored must be a sequence"));
    if (!values) throw py::error_already_set();
    const auto n = static_cast<std::size_t>(w.size());
    if (static_cast<std::size_t>(d.size()) != n ||
        static_cast<std::size_t>(PySequence_Fast_GET_SIZE(values.ptr())) != n) {
        throw py::value_error("w, d and stored must be of equal length");
    }

    // The figures as UTF-8, with the GIL: each without its blanks, and cut
    // one byte past the engine's room, which is as cut as the whole.
    std::string figures;
    std::vector<std::size_t> ends(n);
    for (std::size_t i = 0; i < n; ++i) {
        PyObject* item = PySequence_Fast_GET_ITEM(values.ptr(), static_cast<Py_ssize_t>(i));
        if (PyUnicode_Check(item)) {
            Py_ssize_t size = 0;
            const char* text = PyUnicode_AsUTF8AndSize(item, &size);
            py::object encoded;
            if (text == nullptr) {
                // A lone surrogate has no UTF-8; its bytes as Python keeps
                // them are no amount and nothing tariff writes, as it is.
                PyErr_Clear();
                encoded = py::reinterpret_steal<py::object>(
                    PyUnicode_AsEncodedString(item, "utf-8", "surrogatepass"));
                if (!encoded) throw py::error_already_set();
                text = PyBytes_AS_STRING(encoded.ptr());
                size = PyBytes_GET_SIZE(encoded.ptr());
            }
            figures.append(engine::without_blanks({text, static_cast<std::size_t>(size)})
                               .substr(0, engine::figure_room + 1));
        } else if (item != Py_None) {
            throw py::type_error("stored[" + std::to_string(i) + "] must be str or None, not " +
                                 type_name(item));
        }
        ends[i] = figures.size();
    }

    engine::check_counts counts;
    py::array_t<std::uint8_t> classes(static_cast<py::ssize_t>(rows ? n : 0));
    std::uint8_t* kind = classes.mutable_data();
    std::vector<checked_row> checked(rows ? n : 0);
    std::string texts;
    const std::int32_t* wp = w.data();
    const std::int32_t* dp = d.data();
    {
        const py::gil_scoped_release unlocked;
        const std::string_view all(figures);
        std::size_t begin = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const engine::rule_texts t = engine::texts_of(wp[i], dp[i]);
            const engine::figure_verdict v =
                counts.add(t, engine::figure_of(all.substr(begin, ends[i] - begin)), mark);
            begin = ends[i];
            if (!rows) continue;
            kind[i] = static_cast<std::uint8_t>(v.kind);
            checked_row& r = checked[i];
            r.has_stored = v.stored.has_value();
            r.stored = v.stored.value_or(engine::cents{});
            r.difference = v.difference(t, rule);
            r.even_size = static_cast<std::uint8_t>(t.to_even().size());
            r.away_size = static_cast<std::uint8_t>(t.away_from_zero().size());
            texts.append(t.to_even());
            texts.append(t.away_from_zero());
        }
    }

    py::dict result;
    result["counts"] = counts_dict(counts);
    if (!rows) return result;
    const py::object decimal = py::module_::import("decimal").attr("Decimal");
    const py::object zero = decimal("0.00");  // most differences: one object for them all
    object_column stored_amounts(n);
    object_column to_even(n);
    object_column away_from_zero(n);
    object_column differences(n);
    std::size_t at = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const checked_row& r = checked[i];
        if (r.has_stored) stored_amounts.put(i, decimal(engine::text_of(r.stored)));
        if (r.even_size != 0) {  // else no row: None
            const std::string_view even(texts.data() + at, r.even_size);
            const std::string_view away(texts.data() + at + r.even_size, r.away_size);
            const py::str even_text(even.data(), even.size());
            to_even.put(i, even_text);
            away_from_zero.put(i, even == away ? even_text : py::str(away.data(), away.size()));
        }
        at += std::size_t{r.even_size} + r.away_size;
        if (r.difference.out_of_range()) {  // a stored figure of 37 digits: exact all the same
            differences.put(i, decimal_of(decimal, int_of(r.difference)));
        } else {
            const engine::cents c = r.difference.sum;
            differences.put(i, c == engine::cents{} ? zero : decimal(engine::text_of(c)));
        }
    }
    result["class"] = classes;
    result["stored_amount"] = stored_amounts.array;
    result["ties_to_even"] = to_even.array;
    result["ties_away_from_zero"] = away_from_zero.array;
    result["difference"] = differences.array;
    return result;
}

std::string check_summary(const py::dict& counts, const py::object& ties) {
    const auto rule = static_cast<tariff::ties>(tie_rule(ties));
    return engine::check_summary(counts_of(counts), rule, "records");
}

// The totals the summary states under ties, as Decimals; None where it
// says beyond 128 bits of cents. The differences are taken as the
// summary takes them.
py::dict check_totals(const py::dict& counts, const py::object& ties) {
    const auto rule = static_cast<tariff::ties>(tie_rule(ties));
    const engine::check_counts n = counts_of(counts);
    const py::object decimal = py::module_::import("decimal").attr("Decimal");
    const auto money = [&](const engine::money_total& t) {
        return t.out_of_range() ? py::object(py::none()) : decimal(engine::text_of(t.sum));
    };
    const auto difference = [&](const engine::money_total& recomputed, const engine::money_total& stored) {
        engine::money_total t = recomputed;
        t.add(stored.negated());
        return money(t);
    };
    const bool even = rule == tariff::ties::to_even;
    const engine::money_total& recomputed = even ? n.even : n.away;
    const engine::money_total& differing = even ? n.differing_even : n.differing_away;
    py::dict d;
    d["stored"] = money(n.stored);
    d["recomputed"] = money(recomputed);
    d["difference"] = difference(recomputed, n.stored);
    d["differing_stored"] = money(n.differing_stored);
    d["differing_recomputed"] = money(differing);
    d["differing_difference"] = difference(differing, n.differing_stored);
    return d;
}

// CSV exports file to file, through the engine tariff-batch --csv links.
// The loop below is feed_file's (batch/csv_report.cpp): a block is read,
// its whole records go to the engine, the unfinished tail goes to the front
// of the next block. It is kept here rather than shared because batch's
// loop is being reworked to overlap its reads and writes with pricing on
// other threads, which this one-thread loop has no use for.
namespace csv = engine::csv;

// A Python exception raised while the GIL was taken back for a file
// object's read or write: it stays set on this thread and is raised once
// the loop has unwound and the GIL is held again.
struct python_raised {};

// Where an export's bytes come from or go: a descriptor, read and written
// with the GIL released, or a binary file object, called with the GIL
// taken back for each call.
class endpoint {
public:
    explicit endpoint(py::object o) : object_(std::move(o)) {
        if (py::isinstance<py::int_>(object_)) fd_ = object_.cast<int>();
    }

    // Fills [at, at + room) as far as one read goes; 0 is the end. Called
    // without the GIL.
    std::size_t read(unsigned char* at, std::size_t room) {
        if (fd_ >= 0) {
            std::size_t got = 0;
            while (got < room) {  // a file's reads fill the block, as tariff-batch's do
                const ssize_t n = ::read(fd_, at + got, room - got);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) raise_errno(errno);
                if (n == 0) break;
                got += static_cast<std::size_t>(n);
            }
            return got;
        }
        const py::gil_scoped_acquire locked;
        try {
            const py::object data = object_.attr("read")(room);
            if (!PyBytes_Check(data.ptr()) && !PyByteArray_Check(data.ptr())) {
                PyErr_SetString(PyExc_TypeError, ("read() returned " + type_name(data) +
                                                  ", not bytes: open the source in binary mode ('rb')")
                                                     .c_str());
                throw python_raised{};
            }
            const py::buffer_info b = py::buffer(data).request();
            const auto n = static_cast<std::size_t>(b.size);
            if (n > room) {
                PyErr_SetString(PyExc_ValueError, "read(n) returned more than n bytes");
                throw python_raised{};
            }
            if (n > 0) std::memcpy(at, b.ptr, n);
            return n;
        } catch (py::error_already_set& e) {
            e.restore();
            throw python_raised{};
        }
    }

    // Writes all of [data, data + size). Called without the GIL.
    void write(const char* data, std::size_t size) {
        if (size == 0) return;
        if (fd_ >= 0) {
            while (size > 0) {
                const ssize_t n = ::write(fd_, data, size);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) raise_errno(n < 0 ? errno : EIO);
                data += n;
                size -= static_cast<std::size_t>(n);
            }
            return;
        }
        const py::gil_scoped_acquire locked;
        try {
            // A copy, not a view of the engine's buffer: the object may
            // keep what it is given after the call.
            py::bytes rest(data, size);
            while (true) {
                const py::object n = object_.attr("write")(rest);
                // A raw file writes what it can; a buffered one all of it.
                const std::size_t written = n.is_none() ? 0 : n.cast<std::size_t>();
                if (n.is_none()) {
                    PyErr_SetString(PyExc_BlockingIOError,
                                    "write() wrote nothing: the target is non-blocking");
                    throw python_raised{};
                }
                const std::size_t left = static_cast<std::size_t>(PyBytes_GET_SIZE(rest.ptr()));
                if (written >= left) return;
                rest = py::bytes(PyBytes_AS_STRING(rest.ptr()) + written, left - written);
            }
        } catch (py::error_already_set& e) {
            e.restore();
            throw python_raised{};
        }
    }

private:
    [[noreturn]] static void raise_errno(int err) {
        const py::gil_scoped_acquire locked;
        errno = err;
        PyErr_SetFromErrno(PyExc_OSError);
        throw python_raised{};
    }

    py::object object_;
    int fd_ = -1;
};

// What an export came to: its bytes and its lines, as messages number them.
struct fed {
    std::uint64_t bytes = 0;
    std::uint64_t lines = 0;
};

// Feeds one export to handle(p, limit, at_end), which takes the whole
// records from p and returns where the first that is not whole starts;
// flush() then writes what they came to. Runs without the GIL. A bad
// record is a ValueError in tariff-batch's words, after the output before
// it is flushed, as tariff-batch writes it.
template <class Handle, class Flush>
fed feed_export(endpoint& in, const csv::reader& reader, const std::string& name, Handle&& handle,
                Flush&& flush) {
    std::optional<csv::bad_record> bad;
    fed f;
    try {
        const py::gil_scoped_release unlocked;
        // Room for the longest record and its line end, as tariff-batch's.
        constexpr std::size_t room = csv::record_limit + 2;
        engine::padded_block buffer(room);
        std::size_t size = 0;
        bool at_end = false;
        unsigned char last = '\n';
        try {
            while (!at_end || size > 0) {
                if (!at_end) {
                    const std::size_t n = in.read(buffer.data() + size, room - size);
                    at_end = n == 0;
                    if (n > 0) last = buffer.data()[size + n - 1];
                    size += n;
                    f.bytes += n;
                }
                const unsigned char* const limit = buffer.data() + size;
                const unsigned char* const p = handle(buffer.data(), limit, at_end);
                flush();
                const auto rest = static_cast<std::size_t>(limit - p);
                if (rest == room) {
                    throw csv::bad_record{reader.line(), "a record longer than " +
                                                             std::to_string(csv::record_limit) + " bytes"};
                }
                std::memmove(buffer.data(), p, rest);
                size = rest;
            }
        } catch (const csv::bad_record& b) {
            flush();
            bad = b;
        }
        // A last line with no line end is a line all the same.
        f.lines = reader.line() - 1 + (f.bytes > 0 && last != '\n' ? 1 : 0);
    } catch (const python_raised&) {
        throw py::error_already_set();
    }
    if (bad) throw py::value_error(name + ":" + std::to_string(bad->line) + ": " + bad->what);
    return f;
}

csv::layout layout_of(char delimiter, bool header, std::string w, std::string d, std::string charge,
                      std::string stored, std::string id) {
    csv::layout l;
    l.delimiter = delimiter;
    l.header = header;
    l.w = std::move(w);
    l.d = std::move(d);
    l.charge = std::move(charge);
    l.stored = std::move(stored);
    l.id = std::move(id);
    return l;
}

// tariff-batch --csv -j1 on one export: source a descriptor or a binary
// file object, target the same.
py::dict price_csv(py::object source, py::object target, const std::string& name, char delimiter, bool header,
                   std::string w, std::string d, std::string charge, const py::object& ties) {
    const auto rule = static_cast<tariff::ties>(tie_rule(ties));
    endpoint in(std::move(source));
    endpoint out_to(std::move(target));
    csv::pricer pricer(layout_of(delimiter, header, std::move(w), std::move(d), std::move(charge), {}, {}),
                       rule);
    engine::output_buffer out;
    std::uint64_t written = 0;
    const fed f = feed_export(
        in, pricer, name,
        [&](const unsigned char* p, const unsigned char* limit, bool at_end) {
            return pricer.feed(p, limit, at_end, out);
        },
        [&] {
            written += out.size();
            out_to.write(out.data(), out.size());
            out.clear();
        });
    py::dict result;
    result["bytes"] = f.bytes;
    result["lines"] = f.lines;
    result["written"] = written;
    return result;
}

// tariff-batch --check --csv on one export: the tally, the report's lines
// (unless tally_only), and the mismatches file's bytes to mismatches when
// it is not None.
py::dict check_csv(py::object source, const py::object& mismatches, const std::string& name, char delimiter,
                   bool header, std::string w, std::string d, std::string stored, std::string id,
                   const py::object& ties, bool decimal_comma, bool tally_only) {
    engine::check_options how;
    how.rule = static_cast<tariff::ties>(tie_rule(ties));
    how.mark = decimal_comma ? engine::decimal_mark::comma : engine::decimal_mark::dot;
    how.list = !tally_only;
    endpoint in(std::move(source));
    std::optional<endpoint> to;
    if (!mismatches.is_none()) to.emplace(mismatches);
    engine::check_counts counts;
    csv::checker checker(
        layout_of(delimiter, header, std::move(w), std::move(d), {}, std::move(stored), std::move(id)), how,
        counts, name);
    engine::output_buffer report;
    std::string report_text;
    csv::mismatches_file records;
    const fed f = feed_export(
        in, checker, name,
        [&](const unsigned char* p, const unsigned char* limit, bool at_end) {
            return checker.feed(p, limit, at_end, report, to ? &records : nullptr);
        },
        [&] {
            report_text.append(report.data(), report.size());
            report.clear();
            if (to) to->write(records.records.data(), records.records.size());
            records.records.clear();
        });
    py::dict result;
    result["counts"] = counts_dict(counts);
    // Names and fields are shown escaped (shown.hpp): the report is UTF-8.
    result["report"] = py::str(report_text);
    result["bytes"] = f.bytes;
    result["lines"] = f.lines;
    return result;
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
    m.def("text", &text, py::arg("w"), py::arg("d"), py::kw_only(), py::arg("ties") = "even",
          R"(The text the tariff program writes for the job (w, d): format(price(w, d)),
or '' when no tariff row applies. w, d and ties as in price and format.)");
    m.def("price_array", &price_array, py::arg("w"), py::arg("d"),
          "Price contiguous int32 arrays; NaN where no row applies. Use tariff.price_array.");
    m.def("format_array", &format_array, py::arg("charges"), py::kw_only(), py::arg("ties") = "even",
          "Format a contiguous float32 array. Use tariff.format_array.");
    m.def("first_not_float32", &first_not_float32, py::arg("values"),
          "The first index of a float64 array that float32 does not hold, or -1. Use tariff.format_array.");
    m.def("_check_figures", &check_figures, py::arg("w"), py::arg("d"), py::arg("stored"), py::kw_only(),
          py::arg("ties"), py::arg("decimal_comma"), py::arg("rows") = true,
          R"(Reconcile stored figures (str, or None for an empty one) with the charges of
contiguous int32 arrays w and d, as tariff-batch --check does; the GIL is
released while the engine judges them. Returns a dict: counts (the tally,
totals as ints of cents or None beyond 128 bits), and unless rows is
false, class (uint8 codes in the order as written, same amount, different
amount, not an amount), stored_amount, ties_to_even, ties_away_from_zero
and difference (object arrays). Use tariff.pandas.check_frame.)");
    m.def(
        "_check_summary", &check_summary, py::arg("counts"), py::kw_only(), py::arg("ties"),
        "The summary tariff-batch --check --csv writes for a tally of _check_figures, or of several summed.");
    m.def("_check_totals", &check_totals, py::arg("counts"), py::kw_only(), py::arg("ties"),
          "The totals of that summary as Decimals, None where it says beyond 128 bits of cents.");
    m.def(
        "_shown_name", [](const py::bytes& name) { return engine::shown_name(std::string_view(name)); },
        py::arg("name"), "A file name as tariff-batch's messages show it.");
    m.def("_price_csv", &price_csv, py::arg("source"), py::arg("target"), py::kw_only(), py::arg("name"),
          py::arg("delimiter"), py::arg("header"), py::arg("w"), py::arg("d"), py::arg("charge"),
          py::arg("ties"),
          R"(Price one CSV export as tariff-batch --csv -j1 does: source and target are each a
descriptor (read and written with the GIL released) or a binary file
object. Returns a dict of bytes read, lines and bytes written; a bad
record is a ValueError "NAME:LINE: what". Use tariff.price_csv.)");
    m.def("_check_csv", &check_csv, py::arg("source"), py::arg("mismatches"), py::kw_only(), py::arg("name"),
          py::arg("delimiter"), py::arg("header"), py::arg("w"), py::arg("d"), py::arg("stored"),
          py::arg("id"), py::arg("ties"), py::arg("decimal_comma"), py::arg("tally_only"),
          R"(Reconcile one CSV export as tariff-batch --check --csv does. Returns a dict:
counts (as _check_figures'), report (the lines for differing figures),
bytes and lines. Use tariff.check_csv.)");
}
