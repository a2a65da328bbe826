/* The baselines: the job as plainly as C does it, with scanf and printf.
   Built twice: as the one-shot program (start-up), and with BATCH as the
   loop a C programmer writes first to price many jobs. Exact on x86-64,
   where long double is the x87 format; elsewhere only here to be timed. */
#include <stdio.h>

/* 1 and the charge when a tariff row applies; 0 when none does. */
static int charge(long long w, long long d, float *c) {
    if (w % 10 != 0) w += 10;
    if (d % 50 != 0) d += 50;
    if (d < 0) return 0;
    long double x = (long double)w * 0.5L * d;
    if (d > 1999) {
        x *= 0.90;
    } else if (d > 999) {
        x *= 0.92;
    } else if (d > 499) {
        x *= 0.95;
    } else if (d > 249) {
        x *= 0.98;
    }
    *c = (float)x + 0.0f; /* + 0: a zero charge is written 0.00, not -0.00 */
    return 1;
}

int main(void) {
    float c = 0;
#ifdef BATCH
    long long w = 0, d = 0;
    while (scanf("%lld%lld", &w, &d) == 2) {
        if (charge(w, d, &c)) {
            printf("%.2f\n", (double)c);
        } else {
            printf("\n");
        }
    }
#else
    int w = 0, d = 0;
    if (scanf("%d%d", &w, &d) != 2) return 1;
    if (charge(w, d, &c)) printf("%.2f", (double)c);
#endif
    return 0;
}
