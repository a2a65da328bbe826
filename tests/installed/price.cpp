// An outside C++ program built with find_package(tariff) against an
// installed libtariff: reads every job "w d", prices them in one bulk
// call, and writes the charge or an empty line for each.
#include <tariff.h>

#include <cstdint>
#include <iostream>
#include <vector>

int main() {
    std::vector<std::int32_t> w;
    std::vector<std::int32_t> d;
    for (std::int32_t a = 0, b = 0; std::cin >> a >> b;) {
        w.push_back(a);
        d.push_back(b);
    }
    if (!std::cin.eof()) return 1;
    std::vector<float> charges(w.size());
    std::vector<unsigned char> priced(w.size());
    tariff_price_many(w.size(), w.data(), d.data(), charges.data(), priced.data());
    for (std::size_t i = 0; i < w.size(); ++i) {
        char text[TARIFF_TEXT_SIZE] = "";
        if (priced[i] != 0) tariff_format(charges[i], text);
        std::cout << text << '\n';
    }
    return std::cout.flush() ? 0 : 1;
}
