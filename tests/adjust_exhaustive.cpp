// The multiple test behind adjust against the remainder, on every int32,
// for both steps the tariff uses: the test is hand-written arithmetic, and
// 2^33 cases take seconds.
#include <cstdint>
#include <cstdio>

#include "charge.hpp"

namespace {

template <std::int32_t step>
std::int64_t disagreements() {
    std::int64_t wrong = 0;
    for (std::int64_t v = INT32_MIN; v <= INT32_MAX; ++v) {
        const auto x = static_cast<std::int32_t>(v);
        wrong += static_cast<std::int64_t>(tariff::is_multiple<step>(x) != (x % step == 0));
    }
    return wrong;
}

}  // namespace

int main() {
    const std::int64_t by10 = disagreements<10>();
    const std::int64_t by50 = disagreements<50>();
    std::printf("every int32: %lld disagreements for step 10, %lld for step 50\n",
                static_cast<long long>(by10), static_cast<long long>(by50));
    return by10 == 0 && by50 == 0 ? 0 : 1;
}
