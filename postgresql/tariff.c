/* The tariff extension: the exact charges of tariff in SQL, over the
 * library's C interface. Every function is pure and never errs on its
 * numbers, so the planner may run it in parallel workers, index it and use
 * it in generated columns. */
/* The server's headers need postgres.h first. */
// clang-format off
#include "postgres.h"
#include "fmgr.h"
#include "utils/builtins.h"
// clang-format on

#include <tariff.h>

PG_MODULE_MAGIC;

/* The tie rule named by argument n, ties to even when there is none. */
static int tie_rule(FunctionCallInfo fcinfo, int n) {
    text *name;
    int rule;
    if (PG_NARGS() <= n) return TARIFF_TIES_TO_EVEN;
    name = PG_GETARG_TEXT_PP(n);
    rule = tariff_ties_named(VARDATA_ANY(name), VARSIZE_ANY_EXHDR(name));
    if (rule < 0) {
        ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                        errmsg("invalid tie rule: \"%s\"", text_to_cstring(name)),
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
