// Prices or reconciles an export off the page's thread, so that the page
// never freezes: the file's bytes through the package's CSV streams (the
// engine of tariff-batch), with progress as they go. Nothing holds the
// whole export: the file is read a piece at a time, and each output goes
// either to a file the clerk chose (the page writes each piece there and
// says when it has, so that no more is priced than the disk has taken),
// or into a Blob of parts for a download, which the browser may keep on
// disk rather than in this worker's memory.
import { priceCsv, checkCsv } from "./tariff-exact/index.js";

// The page's answers about pieces written to a chosen file: one pending
// piece at most per output, as a WritableStream writes one at a time.
const written = {};

// An output sent to the page, piece by piece, for the file chosen for it.
function pageSink(which) {
  const sink = { size: 0 };
  sink.writable = new WritableStream({
    write(chunk) {
      sink.size += chunk.length;
      // The package hands out pieces of their own buffer: moved, not copied.
      const piece = chunk.byteOffset === 0 && chunk.byteLength === chunk.buffer.byteLength ? chunk : chunk.slice();
      return new Promise((resolve, reject) => {
        written[which] = { resolve, reject };
        self.postMessage({ write: which, piece }, [piece.buffer]);
      });
    },
  });
  sink.finish = () => ({ size: sink.size });
  return sink;
}

// An output as a Blob: its pieces gathered into Blobs of some megabytes
// as they come, which the browser stores as it sees fit (on disk when they
// are large), and the Blob of those at the end.
function blobSink() {
  const sink = { size: 0 };
  const blobs = [];
  let parts = [];
  let pending = 0;
  sink.writable = new WritableStream({
    write(chunk) {
      sink.size += chunk.length;
      parts.push(chunk);
      pending += chunk.length;
      if (pending >= 1 << 23) {
        blobs.push(new Blob(parts));
        parts = [];
        pending = 0;
      }
    },
  });
  sink.finish = () => ({ size: sink.size, blob: new Blob([...blobs, ...parts], { type: "text/csv" }) });
  return sink;
}

// The first mebibyte of an output, kept for the page's table of the first
// mismatching records, whichever way the output goes.
function keepHead(kept) {
  return new TransformStream({
    transform(chunk, controller) {
      const room = (1 << 20) - kept.size;
      if (room > 0) {
        kept.parts.push(chunk.slice(0, room));
        kept.size += Math.min(room, chunk.length);
      }
      controller.enqueue(chunk);
    },
  });
}

async function run({ file, options, stored, toFiles }) {
  const outputs = [{ name: "priced", stream: priceCsv(options) }];
  let check = null;
  if (stored !== null) {
    const { charge, ...common } = options; // the check appends no column
    check = checkCsv({ ...common, stored });
    outputs.push({ name: "mismatches", stream: check });
  }
  const head = { parts: [], size: 0 };
  for (const o of outputs) {
    o.sink = toFiles[o.name] ? pageSink(o.name) : blobSink();
    const readable = o.name === "mismatches" ? o.stream.readable.pipeThrough(keepHead(head)) : o.stream.readable;
    o.piped = readable.pipeTo(o.sink.writable);
    o.piped.catch(() => {}); // its error is the stream's, thrown by write or close below
    o.writer = o.stream.writable.getWriter();
  }
  // One read feeds every output, each piece written to all before the
  // next is read: a slower output holds the reading back, and nothing
  // queues up behind it.
  const reader = file.stream().getReader();
  let bytes = 0;
  let lines = 0;
  let last = 0;
  const progress = () => {
    const out = outputs[0].sink.size;
    self.postMessage({ progress: { bytes, lines, size: file.size, out } });
  };
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      bytes += value.length;
      for (let at = value.indexOf(10); at !== -1; at = value.indexOf(10, at + 1)) lines += 1;
      await Promise.all(outputs.map((o) => o.writer.write(value)));
      const now = Date.now();
      if (now - last > 100) {
        last = now;
        progress();
      }
    }
    await Promise.all(outputs.map((o) => o.writer.close()));
    await Promise.all(outputs.map((o) => o.piped));
  } catch (error) {
    reader.cancel().catch(() => {});
    for (const o of outputs) o.writer.abort(error).catch(() => {});
    throw error;
  }
  progress();
  const done = { bytes, lines, priced: outputs[0].sink.finish() };
  if (check !== null) {
    done.mismatches = outputs[1].sink.finish();
    done.mismatchesHead = new Blob(head.parts);
    const result = await check.result;
    // BigInts do not cross postMessage in every browser: the texts do.
    for (const total of Object.values(result.totals)) total.cents = String(total.cents);
    done.result = result;
  }
  return done;
}

self.onmessage = async ({ data }) => {
  if (data.written !== undefined) {
    written[data.written].resolve();
    return;
  }
  if (data.failed !== undefined) {
    written[data.failed].reject(new Error(data.message));
    return;
  }
  try {
    self.postMessage({ done: await run(data) });
  } catch (error) {
    self.postMessage({ error: { message: error.message, line: error.line ?? null, what: error.what ?? null } });
  }
};

// The package compiles its modules before this one runs: a message sent
// before then would find no handler, so the page waits for this.
self.postMessage({ ready: true });
