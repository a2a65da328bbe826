/* The header as C99 sees it, with every warning an error: prices the
 * sample and a job with no row through the C interface. */
#include <stdio.h>
#include <string.h>
#include <tariff.h>

int main(void) {
    float charge = 0;
    char text[TARIFF_TEXT_SIZE];
    int32_t w[2] = {10, 10};
    int32_t d[2] = {230, -50};
    float charges[2];
    unsigned char priced[2];
    if (tariff_price(10, 230, &charge) != 1 || tariff_format(charge, text) != 7 ||
        strcmp(text, "1372.00") != 0) {
        fprintf(stderr, "the sample: %s\n", text);
        return 1;
    }
    if (tariff_price(10, -50, &charge) != 0) {
        fprintf(stderr, "a job with no row was priced\n");
        return 1;
    }
    if (tariff_price_many(2, w, d, charges, priced) != 1 || priced[0] != 1 || priced[1] != 0 ||
        charges[0] != 1372.0f || charges[1] == charges[1]) {
        fprintf(stderr, "the bulk call\n");
        return 1;
    }
    return strcmp(tariff_version(), TARIFF_VERSION_STRING) == 0 ? 0 : 1;
}
