-- The tariff extension, version 1.0.
\echo Use "CREATE EXTENSION tariff" to load this file. \quit

CREATE FUNCTION tariff_charge(w integer, d integer) RETURNS real
    AS 'MODULE_PATHNAME', 'pg_tariff_charge'
    LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE LEAKPROOF;
COMMENT ON FUNCTION tariff_charge(integer, integer) IS
    'The charge of job (w, d) as a real, exactly as the tariff program computes it; NULL when no tariff row applies';

CREATE FUNCTION tariff_text(w integer, d integer) RETURNS text
    AS 'MODULE_PATHNAME', 'pg_tariff_text'
    LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE LEAKPROOF;
COMMENT ON FUNCTION tariff_text(integer, integer) IS
    'The charge of job (w, d) as the tariff program writes it (''1372.00''), two-decimal ties to even; NULL when no tariff row applies';

-- With the tie rule: not leak-proof, as an unknown rule is an error.
CREATE FUNCTION tariff_text(w integer, d integer, ties text) RETURNS text
    AS 'MODULE_PATHNAME', 'pg_tariff_text'
    LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION tariff_text(integer, integer, text) IS
    'The charge of job (w, d) as the tariff program writes it, two-decimal ties ''even'' or ''away'' from zero (see man 3 tariff); NULL when no tariff row applies';

CREATE FUNCTION tariff_format(charge real) RETURNS text
    AS 'MODULE_PATHNAME', 'pg_tariff_format'
    LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE LEAKPROOF;
COMMENT ON FUNCTION tariff_format(real) IS
    'A charge written with two decimals as the tariff program writes it, ties to even; zero writes 0.00, and infinities and NaN inf, -inf, nan';

CREATE FUNCTION tariff_format(charge real, ties text) RETURNS text
    AS 'MODULE_PATHNAME', 'pg_tariff_format'
    LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION tariff_format(real, text) IS
    'A charge written with two decimals as the tariff program writes it, two-decimal ties ''even'' or ''away'' from zero';

-- A bigint (a bigint column, or a literal too large for integer) is
-- priced if it fits, and fails with PostgreSQL's own "integer out of
-- range" if it does not: it never wraps. numeric has no such function, so
-- that a fraction is never rounded into a job.
CREATE FUNCTION tariff_charge(w bigint, d bigint) RETURNS real
    LANGUAGE SQL IMMUTABLE STRICT PARALLEL SAFE
    RETURN tariff_charge(w::integer, d::integer);
COMMENT ON FUNCTION tariff_charge(bigint, bigint) IS
    'tariff_charge(integer, integer) for bigint arguments; an argument outside the integer range is an error';

CREATE FUNCTION tariff_text(w bigint, d bigint) RETURNS text
    LANGUAGE SQL IMMUTABLE STRICT PARALLEL SAFE
    RETURN tariff_text(w::integer, d::integer);
COMMENT ON FUNCTION tariff_text(bigint, bigint) IS
    'tariff_text(integer, integer) for bigint arguments; an argument outside the integer range is an error';

CREATE FUNCTION tariff_text(w bigint, d bigint, ties text) RETURNS text
    LANGUAGE SQL IMMUTABLE STRICT PARALLEL SAFE
    RETURN tariff_text(w::integer, d::integer, ties);
COMMENT ON FUNCTION tariff_text(bigint, bigint, text) IS
    'tariff_text(integer, integer, text) for bigint arguments; an argument outside the integer range is an error';
