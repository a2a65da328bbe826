/* An outside C program built through pkg-config against an installed
 * libtariff: one job "w d" per line in, the charge or an empty line out. */
#include <stdio.h>
#include <tariff.h>

int main(void) {
    int32_t w;
    int32_t d;
    while (scanf("%d %d", &w, &d) == 2) {
        float charge;
        char text[TARIFF_TEXT_SIZE] = "";
        if (tariff_price(w, d, &charge)) tariff_format(charge, text);
        if (printf("%s\n", text) < 0) return 1;
    }
    return feof(stdin) && fflush(stdout) == 0 ? 0 : 1;
}
