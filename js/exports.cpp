// The WebAssembly module is the library itself: its C interface is exported
// by the link (see CMakeLists.txt). This unit adds what the JavaScript
// needs beyond it, so that index.js states no fact of the C++ side:
// - the memory it passes through, as addresses and sizes it asks for
//   rather than a layout copied by hand;
// - a job's working, from the core's own rows, as scalars, so that the
//   pricing page states no fact of the tariff itself.
#include <cstddef>
#include <cstdint>

#include "tariff.h"
#include "working.hpp"

namespace {

// priceMany's window: jobs in, charges out, this many at a time. Large
// enough that a call's cost is spread thin, small enough that the copies
// in and out stay in the cache.
constexpr std::size_t chunk = 16384;

// Everything JavaScript passes through memory, in the module's own data.
struct {
    float charge;
    char text[TARIFF_TEXT_SIZE];
    char name[16];  // a tie rule's name; longer ones are no rule's
    std::int32_t w[chunk];
    std::int32_t d[chunk];
    float charges[chunk];
} scratch;

tariff::working last{};  // the working of the last job asked for

}  // namespace

extern "C" {

float* tariff_js_charge() { return &scratch.charge; }
char* tariff_js_text() { return scratch.text; }
char* tariff_js_name() { return scratch.name; }
std::size_t tariff_js_name_size() { return sizeof scratch.name; }
std::size_t tariff_js_chunk() { return chunk; }
std::int32_t* tariff_js_chunk_w() { return scratch.w; }
std::int32_t* tariff_js_chunk_d() { return scratch.d; }
float* tariff_js_chunk_charges() { return scratch.charges; }

// The working of job (w, d), then its parts. Every value is within 2^33 of
// zero, so exact as a double (a JavaScript number).
void tariff_js_working(std::int32_t w, std::int32_t d) { last = tariff::working_of(w, d); }
double tariff_js_working_w() { return static_cast<double>(last.w); }
double tariff_js_working_d() { return static_cast<double>(last.d); }
std::int32_t tariff_js_working_row() { return last.row; }
double tariff_js_working_first_d() { return static_cast<double>(last.first_d); }
double tariff_js_working_last_d() { return static_cast<double>(last.last_d); }
double tariff_js_working_factor() { return last.factor; }

}  // extern "C"
