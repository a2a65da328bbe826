/* Prices the sample job through <tariff.h>, as an outside C program would. */
#include <stdio.h>
#include <tariff.h>

int main(void) {
    float charge;
    char text[TARIFF_TEXT_SIZE];
    if (!tariff_price(10, 230, &charge)) return 1;
    tariff_format(charge, text);
    return printf("%s\n", text) < 0;
}
