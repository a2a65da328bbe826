// The C++ formatter's texts of every binary32 in ranges of bit patterns,
// for the Java port's exhaustive test: a billion texts are too many for a
// pipe, so each block of 2^22 patterns is told by a 64-bit FNV-1a digest of
// its texts, each followed by '\n', under each tie rule. The Java test
// digests its own texts the same way and asks for a differing block's
// texts one by one.
//
// tariff_java_format_digest LO HI [LO HI]...  "BLOCK EVEN AWAY" per block of
//                                             [LO, HI), in hex, in order
// tariff_java_format_digest --texts LO HI     "EVEN AWAY" per pattern
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "format.hpp"

namespace {

constexpr std::uint64_t block = std::uint64_t{1} << 22;

std::uint64_t fnv(std::uint64_t h, const char* text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(text[i])) * 0x100000001b3u;
    return (h ^ '\n') * 0x100000001b3u;
}

struct digest {
    std::uint64_t lo, even, away;
};

digest digest_of(std::uint64_t lo, std::uint64_t hi) {
    digest d{lo, 0xcbf29ce484222325u, 0xcbf29ce484222325u};
    char text[tariff::charge_text_capacity];
    for (std::uint64_t b = lo; b < hi; ++b) {
        const float c = std::bit_cast<float>(static_cast<std::uint32_t>(b));
        d.even = fnv(d.even, text, tariff::format_charge(c, text, tariff::ties::to_even));
        d.away = fnv(d.away, text, tariff::format_charge(c, text, tariff::ties::away_from_zero));
    }
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--texts") == 0) {
        char even[tariff::charge_text_capacity], away[tariff::charge_text_capacity];
        for (std::uint64_t b = std::strtoull(argv[2], nullptr, 0); b < std::strtoull(argv[3], nullptr, 0);
             ++b) {
            const float c = std::bit_cast<float>(static_cast<std::uint32_t>(b));
            const std::size_t e = tariff::format_charge(c, even, tariff::ties::to_even);
            const std::size_t a = tariff::format_charge(c, away, tariff::ties::away_from_zero);
            std::printf("%.*s %.*s\n", static_cast<int>(e), even, static_cast<int>(a), away);
        }
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc < 3 || argc % 2 == 0) {
        (void)std::fputs("usage: tariff_java_format_digest LO HI [LO HI]... | --texts LO HI\n", stderr);
        return 2;
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> blocks;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::uint64_t lo = std::strtoull(argv[i], nullptr, 0),
                            hi = std::strtoull(argv[i + 1], nullptr, 0);
        for (std::uint64_t b = lo; b < hi; b += block)
            blocks.emplace_back(b, b + block < hi ? b + block : hi);
    }
    // On every core, written in order a core's worth at a time.
    const std::size_t cores = std::thread::hardware_concurrency() ? std::thread::hardware_concurrency() : 1;
    std::vector<digest> digests(blocks.size());
    for (std::size_t first = 0; first < blocks.size(); first += cores) {
        std::vector<std::thread> threads;
        for (std::size_t i = first; i < blocks.size() && i < first + cores; ++i)
            threads.emplace_back([&, i] { digests[i] = digest_of(blocks[i].first, blocks[i].second); });
        for (std::thread& t : threads) t.join();
        for (std::size_t i = first; i < blocks.size() && i < first + cores; ++i) {
            std::printf("%08llx %016llx %016llx\n", static_cast<unsigned long long>(digests[i].lo),
                        static_cast<unsigned long long>(digests[i].even),
                        static_cast<unsigned long long>(digests[i].away));
        }
        (void)std::fflush(stdout);
    }
    return std::ferror(stdout) ? 1 : 0;
}
