// Prices or reconciles an export off the page's thread, so that the page
// never freezes: the file's bytes through the package's CSV streams (the
// engine of tariff-batch), with progress as they go.
import { priceCsv, checkCsv } from "./tariff-exact/index.js";

// The bytes of a stream, as a Blob of its parts: the browser may keep
// them on disk rather than in this worker's memory.
async function collect(stream) {
  const parts = [];
  for await (const part of stream) parts.push(part);
  return new Blob(parts, { type: "text/csv" });
}

self.onmessage = async ({ data: { file, options, stored } }) => {
  let bytes = 0;
  let lines = 0;
  let last = 0;
  const counted = file.stream().pipeThrough(
    new TransformStream({
      transform(chunk, controller) {
        bytes += chunk.length;
        for (let at = chunk.indexOf(10); at !== -1; at = chunk.indexOf(10, at + 1)) lines += 1;
        const now = Date.now();
        if (now - last > 100) {
          last = now;
          self.postMessage({ progress: { bytes, lines, size: file.size } });
        }
        controller.enqueue(chunk);
      },
    }),
  );
  try {
    if (stored === null) {
      const priced = await collect(counted.pipeThrough(priceCsv(options)));
      self.postMessage({ done: { priced, bytes, lines } });
    } else {
      const [a, b] = counted.tee();
      const { charge, ...common } = options; // the check appends no column
      const check = checkCsv({ ...common, stored });
      const [priced, mismatches] = await Promise.all([
        collect(a.pipeThrough(priceCsv(options))),
        collect(b.pipeThrough(check)),
      ]);
      const result = await check.result;
      // BigInts do not cross postMessage in every browser: the texts do.
      for (const total of Object.values(result.totals)) total.cents = String(total.cents);
      self.postMessage({ done: { priced, mismatches, result, bytes, lines } });
    }
  } catch (error) {
    self.postMessage({ error: { message: error.message, line: error.line ?? null, what: error.what ?? null } });
  }
};

// The package compiles its modules before this one runs: a message sent
// before then would find no handler, so the page waits for this.
self.postMessage({ ready: true });
