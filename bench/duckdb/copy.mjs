// DuckDB's COPY pricing an export, as a data engineer would write it: the
// tariff's steps and rows in SQL, read_csv with the options it needs on an
// export of mixed line ends, found by trial: its sniffer refuses them,
// strict_mode=false takes them, and on the 10-million-row export its
// parallel reader stops ("does not support a full read on this file")
// unless parallel=false. Prints the COPY's own microseconds.
// Usage: node bench/duckdb/copy.mjs EXPORT OUT
import { DuckDBInstance } from "@duckdb/node-api";

const [source, target] = process.argv.slice(2);
const quoted = (path) => `'${path.replaceAll("'", "''")}'`;
const query = `
COPY (
  SELECT * EXCLUDE (w2, d2),
    CASE WHEN d2 < 0 THEN NULL ELSE printf('%.2f', w2 * 0.5 * d2 *
      CASE WHEN d2 >= 2000 THEN 0.90 WHEN d2 >= 1000 THEN 0.92 WHEN d2 >= 500 THEN 0.95
           WHEN d2 >= 250 THEN 0.98 ELSE 1.0 END) END AS charge
  FROM (
    SELECT *, CASE WHEN w % 10 <> 0 THEN w + 10 ELSE w END AS w2, CASE WHEN d % 50 <> 0 THEN d + 50 ELSE d END AS d2
    FROM read_csv(${quoted(source)}, auto_detect = false, header = true, delim = ',', quote = '"', escape = '"',
                  strict_mode = false, parallel = false,
                  columns = {'job_id': 'VARCHAR', 'customer': 'VARCHAR', 'date': 'VARCHAR', 'w': 'BIGINT', 'd': 'BIGINT'})
  )
) TO ${quoted(target)} (HEADER)`;
const instance = await DuckDBInstance.create(":memory:");
const connection = await instance.connect();
const start = process.hrtime.bigint();
await connection.run(query);
console.log(Math.round(Number(process.hrtime.bigint() - start) / 1000));
