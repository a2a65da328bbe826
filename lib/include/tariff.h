/* tariff: the exact charge of a job by the fixed tariff, as a C library.
 *
 * Every function here is pure: it allocates nothing, keeps no global or
 * thread-local state and neither reads nor changes the floating-point
 * environment, so any number of threads may call any of them at once, and
 * no compiler flag or rounding mode of the caller changes a result. The
 * results are the same on every platform, bit for bit and character for
 * character.
 *
 * Valid C99 and C++. */
#ifndef TARIFF_H
#define TARIFF_H

#include <stddef.h>
#include <stdint.h>

/* The release; the build reads its version from these lines. */
#define TARIFF_VERSION_MAJOR 1
#define TARIFF_VERSION_MINOR 2
#define TARIFF_VERSION_PATCH 0
#define TARIFF_VERSION_STRING "1.2.0"
/* MAJOR * 10000 + MINOR * 100 + PATCH, for comparisons in #if. */
#define TARIFF_VERSION_NUMBER \
    (TARIFF_VERSION_MAJOR * 10000 + TARIFF_VERSION_MINOR * 100 + TARIFF_VERSION_PATCH)

/* Room for the text of any float with its terminating NUL: the longest,
 * -FLT_MAX, has a sign, 39 digits, the point and two decimals. */
#define TARIFF_TEXT_SIZE 48

/* TARIFF_STATICLIB is defined for users of the static library (the build files
 * say so), which on Windows must not import from a DLL. */
#if defined(TARIFF_STATICLIB)
#define TARIFF_API
#elif defined(_WIN32)
#ifdef TARIFF_BUILDING_DLL
#define TARIFF_API __declspec(dllexport)
#else
#define TARIFF_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define TARIFF_API __attribute__((visibility("default")))
#else
#define TARIFF_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Prices the job (w, d) exactly as the tariff program does. Returns 1 and
 * stores the charge in *charge when a tariff row applies; returns 0 and
 * leaves *charge untouched when none does. The charge is never -0 and never
 * wraps at the 32-bit limits. charge may be NULL to ask only whether a row
 * applies. */
TARIFF_API int tariff_price(int32_t w, int32_t d, float *charge);

/* Writes charge with two decimals and a terminating NUL into text, which has
 * room for TARIFF_TEXT_SIZE bytes; returns the length without the NUL. For a
 * finite value the text is what a conforming C library's printf("%.2f")
 * writes (the exact value rounded, ties to even), except that zero of
 * either sign writes "0.00"; infinities and NaN write "inf", "-inf" and
 * "nan". For a charge this is the tariff program's output. */
TARIFF_API size_t tariff_format(float charge, char text[TARIFF_TEXT_SIZE]);

/* The rules for writing a value exactly halfway between two two-decimal
 * results, such as 0.125 or 543839.125, which is the C run-time library's own
 * rule in printf("%.2f"). This is the one statement of which library
 * follows which rule; every other interface names the rules "even" and
 * "away" and refers here:
 * - TARIFF_TIES_TO_EVEN: the even last digit (0.125 writes 0.12), as a
 *   conforming C library writes it: glibc, and Microsoft's Universal
 *   CRT from Windows 10 version 2004 on. tariff_format's rule.
 * - TARIFF_TIES_AWAY_FROM_ZERO: the larger magnitude (0.125 writes 0.13,
 *   -0.125 writes -0.13), as Microsoft's C run-time libraries before that,
 *   and programs built with them, write it.
 * Only exact ties are written differently. */
#define TARIFF_TIES_TO_EVEN 0
#define TARIFF_TIES_AWAY_FROM_ZERO 1

/* tariff_format with the tie rule ties (TARIFF_TIES_TO_EVEN or
 * TARIFF_TIES_AWAY_FROM_ZERO). For any other value of ties it writes an
 * empty text and returns 0, which no value's text has as its length.
 * Since 1.1. */
TARIFF_API size_t tariff_format_ties(float charge, int ties, char text[TARIFF_TEXT_SIZE]);

/* The tie rule named by the length bytes at name: "even" gives
 * TARIFF_TIES_TO_EVEN, "away" gives TARIFF_TIES_AWAY_FROM_ZERO, and any
 * other bytes (another case, a NUL, blanks, a prefix) give -1. These are
 * the names every interface of tariff takes. name may be NULL when length
 * is 0. Since 1.2. */
TARIFF_API int tariff_ties_named(const char *name, size_t length);

/* Prices n jobs: job i is (w[i], d[i]). charges[i] receives its charge, or
 * a quiet NaN when no tariff row applies; priced[i], unless priced is NULL,
 * receives 1 or 0 as tariff_price would return. Returns how many jobs were
 * priced. The output arrays must not overlap the input arrays. */
TARIFF_API size_t tariff_price_many(size_t n, const int32_t *w, const int32_t *d, float *charges,
                                    unsigned char *priced);

/* The library's version as TARIFF_VERSION_STRING has it, which may differ
 * from the header's when a program runs with a newer shared library. */
TARIFF_API const char *tariff_version(void);

#ifdef __cplusplus
}
#endif

#endif /* TARIFF_H */
