// Output lines gathered in memory before they are written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

namespace tariff::engine {

// Grows only when a line might not fit.
class output_buffer {
public:
    // Room for `bytes` more at the end, where writing starts.
    char* space(std::size_t bytes) {
        if (bytes_.size() - used_ < bytes) bytes_.resize(std::max(bytes_.size() * 2 + 4096, used_ + bytes));
        return bytes_.data() + used_;
    }
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - bytes_.data()); }
    void append(std::string_view text) {
        if (text.empty()) return;  // an empty buffer's data may be null, which memcpy may not take
        std::memcpy(space(text.size()), text.data(), text.size());
        used_ += text.size();
    }
    const char* data() const { return bytes_.data(); }
    std::size_t size() const { return used_; }
    void clear() { used_ = 0; }

private:
    std::vector<char> bytes_;
    std::size_t used_ = 0;
};

}  // namespace tariff::engine
