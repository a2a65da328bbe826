/* The tariff extension: the exact charges of tariff in SQL, over the
 * library's C interface. Every function is pure, so the planner may run it
 * in parallel workers, index it and use it in generated columns. */
/* The server's headers need postgres.h first. */
// clang-format off
#include "postgres.h"
#include "fmgr.h"
#include "lib/stringinfo.h"
#include "mb/pg_wchar.h"
#include "utils/builtins.h"
#include "utils/lsyscache.h"
#include "catalog/pg_type_d.h"
// clang-format on

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tariff.h>

PG_MODULE_MAGIC;

/* A wrong tie rule as the message shows it: quoted, on one line (control
 * characters, backslashes and quotes escaped, so that a log line is one
 * line and says what was passed), and its first 64 bytes only. */
static char *shown_rule(const char *s, int length) {
    const int shown = pg_mbcliplen(s, length, 64);
    StringInfoData out;
    int i;
    initStringInfo(&out);
    appendStringInfoChar(&out, '"');
    for (i = 0; i < shown; ++i) {
        const unsigned char c = (unsigned char)s[i];
        if (c == '\\' || c == '"') {
            appendStringInfoChar(&out, '\\');
            appendStringInfoChar(&out, (char)c);
        } else if (c == '\n') {
            appendStringInfoString(&out, "\\n");
        } else if (c == '\r') {
            appendStringInfoString(&out, "\\r");
        } else if (c == '\t') {
            appendStringInfoString(&out, "\\t");
        } else if (c < 0x20 || c == 0x7f) {
            appendStringInfo(&out, "\\x%02x", c);
        } else {
            appendStringInfoChar(&out, (char)c);
        }
    }
    appendStringInfoChar(&out, '"');
    if (shown < length) appendStringInfo(&out, "... (%d bytes)", length);
    return out.data;
}

/* The tie rule named by argument n, ties to even when there is none. */
static int tie_rule(FunctionCallInfo fcinfo, int n) {
    text *name;
    int rule;
    if (PG_NARGS() <= n) return TARIFF_TIES_TO_EVEN;
    name = PG_GETARG_TEXT_PP(n);
    rule = tariff_ties_named(VARDATA_ANY(name), VARSIZE_ANY_EXHDR(name));
    if (rule < 0) {
        ereport(ERROR,
                (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                 errmsg("invalid tie rule: %s", shown_rule(VARDATA_ANY(name), (int)VARSIZE_ANY_EXHDR(name))),
                 errhint("The rule is 'even' (the default) or 'away'.")));
    }
    return rule;
}

static text *charge_text(float charge, int rule) {
    char buffer[TARIFF_TEXT_SIZE];
    const size_t n = tariff_format_ties(charge, rule, buffer);
    return cstring_to_text_with_len(buffer, (int)n);
}

PG_FUNCTION_INFO_V1(pg_tariff_charge);
Datum pg_tariff_charge(PG_FUNCTION_ARGS) {
    float charge;
    if (!tariff_price(PG_GETARG_INT32(0), PG_GETARG_INT32(1), &charge)) PG_RETURN_NULL();
    PG_RETURN_FLOAT4(charge);
}

PG_FUNCTION_INFO_V1(pg_tariff_text);
Datum pg_tariff_text(PG_FUNCTION_ARGS) {
    const int rule = tie_rule(fcinfo, 2);
    float charge;
    if (!tariff_price(PG_GETARG_INT32(0), PG_GETARG_INT32(1), &charge)) PG_RETURN_NULL();
    PG_RETURN_TEXT_P(charge_text(charge, rule));
}

PG_FUNCTION_INFO_V1(pg_tariff_format);
Datum pg_tariff_format(PG_FUNCTION_ARGS) {
    PG_RETURN_TEXT_P(charge_text(PG_GETARG_FLOAT4(0), tie_rule(fcinfo, 1)));
}

/* A job's number from a bigint argument: one outside the integer range is
 * the error a cast to integer gives, never a wrapped value. */
static int32_t job_number(FunctionCallInfo fcinfo, int n) {
    const int64 v = PG_GETARG_INT64(n);
    if (v < PG_INT32_MIN || v > PG_INT32_MAX) {
        ereport(ERROR, (errcode(ERRCODE_NUMERIC_VALUE_OUT_OF_RANGE), errmsg("integer out of range")));
    }
    return (int32_t)v;
}

PG_FUNCTION_INFO_V1(pg_tariff_charge_int8);
Datum pg_tariff_charge_int8(PG_FUNCTION_ARGS) {
    float charge;
    if (!tariff_price(job_number(fcinfo, 0), job_number(fcinfo, 1), &charge)) PG_RETURN_NULL();
    PG_RETURN_FLOAT4(charge);
}

PG_FUNCTION_INFO_V1(pg_tariff_text_int8);
Datum pg_tariff_text_int8(PG_FUNCTION_ARGS) {
    const int32_t w = job_number(fcinfo, 0);
    const int32_t d = job_number(fcinfo, 1);
    const int rule = tie_rule(fcinfo, 2);
    float charge;
    if (!tariff_price(w, d, &charge)) PG_RETURN_NULL();
    PG_RETURN_TEXT_P(charge_text(charge, rule));
}

/* A decimal text with its trailing zeros (and a bare point) removed, and
 * -0 as 0, so that equal values compare equal as text. */
static void canonical_decimal(char *s) {
    char *end;
    if (strchr(s, '.') != NULL) {
        end = s + strlen(s);
        while (end[-1] == '0') *--end = '\0';
        if (end[-1] == '.') end[-1] = '\0';
    }
    if (strcmp(s, "-0") == 0) strcpy(s, "0");
}

/* Whether the numeric's value, as numeric_out writes it, is exactly that of
 * a real, which is then stored in *out. The nearest double to the text is
 * narrowed to a real, whose exact decimal value (glibc's printf writes
 * every digit; a real's has at most 149 decimals) must be the text. */
static bool numeric_as_real(const char *text, float *out) {
    char exact[256];
    char given[256];
    double x;
    float f;
    if (strcmp(text, "NaN") == 0 || strcmp(text, "Infinity") == 0 || strcmp(text, "-Infinity") == 0) {
        *out = (float)strtod(text, NULL);
        return true;
    }
    if (strlen(text) >= sizeof given) return false; /* longer than any real's exact text */
    strcpy(given, text);
    x = strtod(given, NULL);
    f = (float)x;
    if (!isfinite(f) || (double)f != x) return false;
    snprintf(exact, sizeof exact, "%.150f", (double)f);
    canonical_decimal(exact);
    canonical_decimal(given);
    *out = f;
    return strcmp(exact, given) == 0;
}

/* tariff_format for a double precision, numeric or bigint that a real
 * holds exactly; any other value is an error rather than a charge nobody
 * passed. */
PG_FUNCTION_INFO_V1(pg_tariff_format_exact);
Datum pg_tariff_format_exact(PG_FUNCTION_ARGS) {
    const Oid type = get_fn_expr_argtype(fcinfo->flinfo, 0);
    const int rule = tie_rule(fcinfo, 1);
    float charge = 0;
    bool exact;
    char *shown;
    if (type == FLOAT8OID) {
        const double x = PG_GETARG_FLOAT8(0);
        charge = (float)x;
        exact = isnan(x) || (double)charge == x;
        shown = exact ? NULL : DatumGetCString(DirectFunctionCall1(float8out, Float8GetDatum(x)));
    } else if (type == INT8OID) {
        const int64 v = PG_GETARG_INT64(0);
        uint64 magnitude = v < 0 ? 0 - (uint64)v : (uint64)v;
        while (magnitude != 0 && (magnitude & 1) == 0) magnitude >>= 1;
        exact = magnitude < ((uint64)1 << 24); /* 24 significant bits at most */
        charge = (float)v;
        shown = exact ? NULL : DatumGetCString(DirectFunctionCall1(int8out, Int64GetDatum(v)));
    } else if (type == NUMERICOID) {
        shown = DatumGetCString(DirectFunctionCall1(numeric_out, PG_GETARG_DATUM(0)));
        exact = numeric_as_real(shown, &charge);
    } else {
        ereport(ERROR, (errcode(ERRCODE_INTERNAL_ERROR),
                        errmsg("tariff_format called with an argument of type %u", type)));
    }
    if (!exact) {
        ereport(ERROR,
                (errcode(ERRCODE_NUMERIC_VALUE_OUT_OF_RANGE), errmsg("charge %s is not a real value", shown),
                 errhint("Charges are real: pass tariff_charge(w, d), or cast to real (charge::real) to "
                         "round on purpose.")));
    }
    PG_RETURN_TEXT_P(charge_text(charge, rule));
}
