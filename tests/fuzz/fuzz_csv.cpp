// libFuzzer target: arbitrary bytes as a CSV export. The records must cover
// the input exactly, in order, each ending at a line end or the input's
// end (or the input ends inside a quote); a record found with the input cut
// anywhere inside it is either reported incomplete or is the same record;
// the fields tile their record; reading a field's value or number never
// reads outside it (each field is a copy of exactly its bytes).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "csv.hpp"

namespace {

[[noreturn]] void fail(const char* what, std::size_t at) {
    (void)std::fprintf(stderr, "fuzz check failed at byte %zu: %s\n", at, what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace csv = tariff::engine::csv;
    const unsigned char delimiter = size > 0 && data[0] == ';' ? ';' : ',';
    // The bytes in a block of their size: a read past its room is the
    // sanitizer's to see.
    const auto block = tariff::engine::padded_block::copy_of(data, size);
    data = block.data();
    const unsigned char* p = data;
    const unsigned char* end = data + size;
    while (p < end) {
        csv::record r{};
        std::vector<csv::field> fields;
        const csv::record_status s =
            csv::scan_record(p, end, true, delimiter, r, [&](std::size_t i, const csv::field& f) {
                if (i != fields.size()) fail("fields out of order", static_cast<std::size_t>(f.begin - data));
                fields.push_back(f);
            });
        if (s == csv::record_status::incomplete)
            fail("incomplete at the end of the input", static_cast<std::size_t>(p - data));
        if (s == csv::record_status::unclosed_quote) return 0;
        if (r.begin != p || r.end <= p || r.content_end > r.end || r.fields != fields.size() ||
            fields.empty())
            fail("a malformed record", static_cast<std::size_t>(p - data));
        if (r.end != end && r.end[-1] != '\n')
            fail("a record that does not end at a line end", static_cast<std::size_t>(p - data));
        if (r.newlines != static_cast<std::uint64_t>(std::count(r.begin, r.end, '\n')))
            fail("line ends miscounted", static_cast<std::size_t>(p - data));
        const unsigned char* at = r.begin;
        for (const csv::field& f : fields) {
            if (f.begin != at || f.end < f.begin || f.end > r.content_end)
                fail("fields do not tile", static_cast<std::size_t>(at - data));
            at = f.end + 1;
            const std::vector<unsigned char> alone(f.begin, f.end);
            const csv::field copy{alone.data(), alone.data() + alone.size(), f.quoted};
            (void)csv::value_of(copy);
            std::int32_t v = 0;
            (void)csv::read_job_number(copy, v);
        }
        // Cut short anywhere inside, the same record or "read more".
        for (const unsigned char* cut = p + 1; cut < r.end; cut += 1 + (r.end - cut) / 7) {
            csv::record partial{};
            const csv::record_status ps =
                csv::scan_record(p, cut, false, delimiter, partial, [](std::size_t, const csv::field&) {});
            if (ps == csv::record_status::complete &&
                (partial.end != r.end || partial.content_end != r.content_end))
                fail("a cut input gave another record", static_cast<std::size_t>(cut - data));
            if (ps == csv::record_status::unclosed_quote)
                fail("unclosed quote before the end", static_cast<std::size_t>(cut - data));
        }
        p = r.end;
    }
    return 0;
}
