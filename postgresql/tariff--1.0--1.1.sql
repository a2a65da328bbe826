-- Update of the tariff extension from 1.0 to 1.1.
\echo Use "ALTER EXTENSION tariff UPDATE TO '1.1'" to load this file. \quit

-- w and d become bigint alone, so that a smallint, integer or bigint
-- column, or an untyped literal, resolves to one function without a cast
-- (with integer and bigint functions both, smallint matched neither
-- better). A value outside the integer range fails with "integer out of
-- range", as the cast of 1.0 did: it never wraps. numeric has no implicit
-- cast to bigint, so a fraction is never rounded into a job. Not
-- LEAKPROOF, as they can fail.
CREATE OR REPLACE FUNCTION tariff_charge(w bigint, d bigint) RETURNS real
    AS 'MODULE_PATHNAME', 'pg_tariff_charge_int8'
    LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION tariff_charge(bigint, bigint) IS
    'The charge of job (w, d) as a real, exactly as the tariff program computes it, for arithmetic (write tariff_text); NULL when no tariff row applies';

CREATE OR REPLACE FUNCTION tariff_text(w bigint, d bigint) RETURNS text
    AS 'MODULE_PATHNAME', 'pg_tariff_text_int8'
    LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION tariff_text(bigint, bigint) IS
    'The charge of job (w, d) as the tariff program writes it (''1372.00''), two-decimal ties to even; NULL when no tariff row applies';

CREATE OR REPLACE FUNCTION tariff_text(w bigint, d bigint, ties text) RETURNS text
    AS 'MODULE_PATHNAME', 'pg_tariff_text_int8'
    LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION tariff_text(bigint, bigint, text) IS
    'The charge of job (w, d) as the tariff program writes it, two-decimal ties ''even'' or ''away'' from zero (see man 3 tariff); NULL when no tariff row applies';

-- The integer functions go once nothing of the extension uses them. A view
-- or generated column of the user's that uses them must be dropped first
-- (the update then fails, and 1.0 stays).
DROP FUNCTION tariff_charge(integer, integer);
DROP FUNCTION tariff_text(integer, integer);
DROP FUNCTION tariff_text(integer, integer, text);
-- A charge is a real. Other numbers are taken only when a real holds them
-- exactly, and are an error otherwise: an implicit cast to real would
-- format a value nobody passed (0.1, 123456789.125, 16777217). Each
-- numeric type has its own function so that none is cast on the way in;
-- smallint, integer and untyped literals resolve to double precision,
-- which holds them exactly.
CREATE FUNCTION tariff_format(charge double precision) RETURNS text
    AS 'MODULE_PATHNAME', 'pg_tariff_format_exact'
    LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION tariff_format(double precision) IS
    'tariff_format(real) for a double precision that a real holds exactly; any other is an error';

CREATE FUNCTION tariff_format(charge double precision, ties text) RETURNS text
    AS 'MODULE_PATHNAME', 'pg_tariff_format_exact'
    LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION tariff_format(double precision, text) IS
    'tariff_format(real, text) for a double precision that a real holds exactly; any other is an error';

CREATE FUNCTION tariff_format(charge numeric) RETURNS text
    AS 'MODULE_PATHNAME', 'pg_tariff_format_exact'
    LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION tariff_format(numeric) IS
    'tariff_format(real) for a numeric that a real holds exactly; any other is an error';

CREATE FUNCTION tariff_format(charge numeric, ties text) RETURNS text
    AS 'MODULE_PATHNAME', 'pg_tariff_format_exact'
    LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION tariff_format(numeric, text) IS
    'tariff_format(real, text) for a numeric that a real holds exactly; any other is an error';

CREATE FUNCTION tariff_format(charge bigint) RETURNS text
    AS 'MODULE_PATHNAME', 'pg_tariff_format_exact'
    LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION tariff_format(bigint) IS
    'tariff_format(real) for a bigint that a real holds exactly; any other is an error';

CREATE FUNCTION tariff_format(charge bigint, ties text) RETURNS text
    AS 'MODULE_PATHNAME', 'pg_tariff_format_exact'
    LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION tariff_format(bigint, text) IS
    'tariff_format(real, text) for a bigint that a real holds exactly; any other is an error';
