// Input bytes with readable room around them, so that the scanners load
// whole 64-byte windows (and the few bytes that their readers look at
// before a number or past a window) at any position, with no test of where
// the bytes begin or end: the idea of simdjson's padded buffers. What lies
// in that room is never taken for input: the scanners mask their windows
// at the input's end, and the room before it holds no digit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tariff::engine {

class padded_block;

// Bytes of a padded block, from its start: the view that the line reader
// takes.
class padded_view {
public:
    const unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    friend class padded_block;
    padded_view(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    const unsigned char* data_;
    std::size_t size_;
};

class padded_block {
public:
    // Readable bytes before the start: a number's digits are loaded as the
    // 16 bytes that end with its last digit.
    static constexpr std::size_t before = 16;
    // Readable bytes after the capacity: a window of 64 bytes that starts
    // at the last byte, and the two bytes past it that the one-line reader
    // may look at, rounded up.
    static constexpr std::size_t after = 80;

    padded_block() = default;  // no memory until reserve
    explicit padded_block(std::size_t capacity) { reserve(capacity); }

    // Makes room for `capacity` bytes, zeroed, once: a block's memory is
    // made when it is first used. Keeps what is there if there is room.
    void reserve(std::size_t capacity) {
        if (capacity <= capacity_ && !bytes_.empty()) return;
        bytes_.assign(before + capacity + after, 0);
        capacity_ = capacity;
    }
    std::size_t capacity() const { return capacity_; }
    unsigned char* data() { return bytes_.data() + before; }
    const unsigned char* data() const { return bytes_.data() + before; }
    // The first `size` bytes (at most the capacity).
    padded_view view(std::size_t size) const { return {data(), size}; }

    // A copy of bytes in a block of their size, for callers whose bytes
    // have no such room (tests, fuzzers, bindings).
    static padded_block copy_of(const void* bytes, std::size_t size) {
        padded_block b(size);
        if (size > 0) std::memcpy(b.data(), bytes, size);
        return b;
    }

private:
    std::vector<unsigned char> bytes_;
    std::size_t capacity_ = 0;
};

// Bits 0 to n - 1 set, for masking a window at the input's end: all of
// them from n = 64 on.
constexpr std::uint64_t first_bits(std::size_t n) {
    return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

}  // namespace tariff::engine
