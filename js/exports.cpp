// The WebAssembly module is the library itself: its C interface is exported
// by the link (see CMakeLists.txt). This unit adds the one thing the
// pricing page needs beyond it: a job's working, from the core's own rows,
// so that the page states no fact of the tariff itself.
#include <cstddef>
#include <cstdint>

#include "charge.hpp"

namespace {

// The layout index.js reads.
struct js_working {
    std::int64_t w, d, first_d, last_d;
    double factor;
    std::int32_t row;
};
static_assert(offsetof(js_working, factor) == 32 && offsetof(js_working, row) == 40 &&
              sizeof(js_working) == 48);

}  // namespace

extern "C" void tariff_js_working(std::int32_t w, std::int32_t d, js_working* out) {
    const tariff::working x = tariff::working_of(w, d);
    *out = {x.w, x.d, x.first_d, x.last_d, x.factor, x.row};
}
