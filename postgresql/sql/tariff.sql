CREATE EXTENSION tariff;

-- The worked examples, no row (NULL), the 32-bit limits, the double
-- rounding case, and zero.
SELECT w, d, tariff_charge(w, d), tariff_text(w, d)
FROM (VALUES (10, 230), (3, 100), (-15, 100), (-15, 0), (10, -50), (10, 30),
             (2147483647, 2147483647), (-2147483648, 2147483647), (2147483647, -2147483648),
             (710600213, 342195348)) AS jobs (w, d);

-- NULL in, NULL out.
SELECT tariff_charge(NULL, 230) IS NULL AS w_null, tariff_text(10, NULL) IS NULL AS d_null,
       tariff_format(NULL) IS NULL AS charge_null, tariff_text(10, 230, NULL) IS NULL AS ties_null;

-- The charge as real is the binary32 value: its text is the same.
SELECT tariff_format(tariff_charge(710600213, 342195348)) AS formatted,
       tariff_charge(710600213, 342195348)::float8 AS widened;

-- Both tie rules, both signs; only exact ties differ.
SELECT w, d, tariff_text(w, d) AS even, tariff_text(w, d, 'even') AS also_even, tariff_text(w, d, 'away') AS away
FROM (VALUES (8197, 306), (-8993, 321), (10, 230)) AS jobs (w, d);
SELECT tariff_format(0.125::real) AS even, tariff_format(-0.125::real, 'away') AS away,
       tariff_format('-0'::real) AS zero, tariff_format('Infinity'::real) AS inf, tariff_format('NaN'::real) AS nan;
SELECT tariff_text(10, 230, 'up');
SELECT tariff_text(10, 230, 'even ');
-- A wrong rule is shown on one line as it was passed: control characters,
-- backslashes and quotes escaped, a long one cut short on a character.
SELECT tariff_text(1, 2, E'a\nb');
SELECT tariff_format(0.125::real, E'\teven\r\x01\x7f"\\');
SELECT tariff_format(0.125, E'away\n');
SELECT tariff_text(10, 230, repeat('é', 40));

-- A charge that is not a real value is an error, never rounded into one
-- nobody passed; one that a real holds exactly is formatted, whatever its
-- type.
SELECT tariff_format(123456789.125);
SELECT tariff_format(0.1);
SELECT tariff_format(16777217);
SELECT tariff_format('0.1');
SELECT tariff_format(9007199254740993);
SELECT tariff_format(0.1::float8);
SELECT tariff_format(1.00000000000000000000000000000001);
SELECT tariff_format(123456792.0) AS numeric_exact, tariff_format(0.125, 'away') AS numeric_tie,
       tariff_format(16777216) AS integer_exact, tariff_format(-9007199254740992) AS bigint_exact,
       tariff_format(0.375::float8) AS float8_exact, tariff_format('1431629.125') AS untyped,
       tariff_format('NaN'::numeric) AS nan, tariff_format(0.000000000000000000000000000000000000000000001401298464324817070923729583289916131280261941876515771757068283889791082685860601486638188362121582031250) AS smallest,
       tariff_format(-2::smallint) AS small;

-- Any whole-number column or an untyped literal prices without a cast:
-- each name has one function of bigint arguments.
CREATE TABLE small (w smallint, d smallint, wi integer, db bigint);
INSERT INTO small VALUES (10, 230, 8197, 306), (3, 100, -8993, 321);
SELECT tariff_text(w, d) AS smallint_columns, tariff_charge(w, d) AS charge, tariff_text(wi, db, 'away') AS mixed,
       tariff_text(w, db) AS small_and_big
FROM small;
SELECT tariff_charge('10', '230') AS untyped, tariff_text('8197', '306', 'away') AS untyped_text;

-- Numbers outside the 32-bit range never reach the functions: a bigint
-- fails as a cast to integer fails, a numeric finds no function.
SELECT tariff_charge(2147483648, 230);
SELECT tariff_text(10, -2147483649::bigint, 'away');
SELECT tariff_charge(10, 3000000000::numeric);
SELECT tariff_charge(10, 2.5);
SELECT tariff_charge(10::bigint, 230::bigint) AS fits, tariff_text(10::bigint, -50::bigint) IS NULL AS no_row,
       tariff_text(8197::bigint, 306::bigint, 'away') AS away;

-- What \df shows.
SELECT p.oid::regprocedure AS function, p.provolatile, p.proisstrict, p.proparallel, p.proleakproof,
       obj_description(p.oid, 'pg_proc') IS NOT NULL AS commented
FROM pg_proc p JOIN pg_depend dep ON dep.objid = p.oid AND dep.deptype = 'e'
JOIN pg_extension e ON e.oid = dep.refobjid AND e.extname = 'tariff'
ORDER BY p.oid::regprocedure::text COLLATE "C";

-- An install of 1.0 updates to 1.1 (the functions above are 1.1's). 1.0's
-- own functions first, with a tie rule too: pg_tariff_text is bound by 1.0 alone.
CREATE SCHEMA old;
DROP EXTENSION tariff;
CREATE EXTENSION tariff VERSION '1.0' SCHEMA old;
SELECT old.tariff_text(10::integer, 230::integer) AS before_update,
       old.tariff_text(8197::integer, 306::integer, 'away') AS away_before_update;
ALTER EXTENSION tariff UPDATE TO '1.1';
SELECT old.tariff_text(10::smallint, 230::smallint) AS after_update,
       (SELECT count(*) FROM pg_proc WHERE proname = 'tariff_text' AND pronamespace = 'old'::regnamespace) AS tariff_texts;
DROP EXTENSION tariff;
DROP SCHEMA old;
CREATE EXTENSION tariff;

-- A million jobs, priced in parallel workers.
SELECT setseed(0.5);
CREATE TABLE jobs AS
SELECT i AS id,
       ((random() * 2147483647)::bigint >> (random() * 31)::int)::int * (CASE WHEN random() < 0.1 THEN -1 ELSE 1 END) AS w,
       CASE WHEN random() < 0.5 THEN (random() * 2600)::int - 100 ELSE (random() * 2147483647)::int END AS d
FROM generate_series(1, 1000000) AS i;
ANALYZE jobs;
SET parallel_setup_cost = 0;
SET parallel_tuple_cost = 0;
SET min_parallel_table_scan_size = 0;
SET max_parallel_workers_per_gather = 2;
EXPLAIN (COSTS OFF) SELECT sum(tariff_charge(w, d)) FROM jobs;
CREATE FUNCTION workers_launched(query text) RETURNS int LANGUAGE plpgsql AS $$
DECLARE plan json;
BEGIN
    EXECUTE 'EXPLAIN (ANALYZE, FORMAT JSON) ' || query INTO plan;
    RETURN (plan -> 0 -> 'Plan' -> 'Plans' -> 0 ->> 'Workers Launched')::int;
END $$;
SELECT workers_launched('SELECT sum(tariff_charge(w, d)) FROM jobs') > 0 AS ran_in_parallel;
SELECT count(*) AS jobs, count(tariff_charge(w, d)) AS priced FROM jobs;
