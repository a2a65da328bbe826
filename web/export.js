// The page's "Price an export" part: a CSV file chosen or dropped, its w
// and d columns (and optionally stored charges) picked from its header,
// priced in a Web Worker (worker.js); a reconcile shows the tally in words
// and the first mismatching records. Where the browser has a save dialog
// for files (the File System Access API: Chrome, Edge), the outputs are
// written to the files the clerk chooses as they are priced, and removed
// if the export turns out bad; elsewhere each is offered for download once
// whole, its size stated. Neither way holds an export in memory.
const $ = (id) => document.getElementById(id);
const form = $("export-form");
const outcome = $("outcome");
let chosen = null;
let delimiter = ",";
let urls = [];
let names = [];
let running = false;

const canSave = () => typeof window.showSaveFilePicker === "function";
$("save-note").textContent = canSave()
  ? "You choose where the priced file goes; it is written there as it is priced, so an export of any size fits."
  : "The priced file is put together in the browser and offered for download, its size shown, once it is whole.";

// A column as the options name it: by its name where that names it alone
// (so that messages name it as the header does), else by its number.
function column(number) {
  const name = names[number - 1];
  const alone = names.indexOf(name) === names.lastIndexOf(name);
  return alone && name !== "" && !/^\d+$/.test(name) ? name : number;
}

// The first record of the text, split as a CSV reader would (quotes
// doubled inside quoted fields); only for showing names and records.
function records(text, delim, most) {
  const rows = [];
  let row = [];
  let field = "";
  let quoted = false;
  for (let i = 0; i < text.length && rows.length < most; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        field += '"';
        i++;
      } else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') quoted = true;
    else if (c === delim) {
      row.push(field);
      field = "";
    } else if (c === "\n" || c === "\r") {
      if (c === "\r" && text[i + 1] === "\n") i++;
      row.push(field);
      rows.push(row);
      row = [];
      field = "";
    } else field += c;
  }
  if (rows.length < most && (field !== "" || row.length > 0)) rows.push([...row, field]);
  return rows;
}

function option(select, value, text, selected) {
  const o = document.createElement("option");
  o.value = value;
  o.textContent = text;
  o.selected = selected;
  select.append(o);
}

// The column whose name says it, or none.
const guess = (names, pattern) => names.findIndex((n) => pattern.test(n.trim()));

async function choose(file) {
  chosen = file;
  clear();
  const head = new TextDecoder().decode(await file.slice(0, 65536).arrayBuffer()).replace(/^\ufeff/, "");
  const firstLine = head.split(/\r?\n/, 1)[0];
  // The delimiter the header uses most.
  delimiter = [",", ";", "\t"].reduce((best, d) => (firstLine.split(d).length > firstLine.split(best).length ? d : best));
  names = records(head, delimiter, 1)[0] ?? [];
  const w = guess(names, /^(w|width|weight)$/i);
  const d = guess(names, /^(d|distance|depth)$/i);
  const stored = guess(names, /^(charge|stored|billed|amount|price|total)$/i);
  for (const id of ["wcol", "dcol", "storedcol"]) $(id).replaceChildren();
  option($("storedcol"), "", "none: price only", stored < 0);
  names.forEach((name, i) => {
    const text = `${i + 1}: ${name}`;
    option($("wcol"), i + 1, text, i === (w < 0 ? 0 : w));
    option($("dcol"), i + 1, text, i === (d < 0 ? Math.min(1, names.length - 1) : d));
    option($("storedcol"), i + 1, text, i === stored);
  });
  $("columns").hidden = false;
  $("run").textContent = "Price the export";
}

// The worker: its module file beside the page, or in the single-file page
// its code, inlined as text, as a classic worker from a blob: URL (a page
// opened from disk may start no worker from a file, and Chromium no module
// worker from a blob: URL there).
function startWorker() {
  const inlined = document.getElementById("worker-source");
  if (inlined === null) return new Worker(new URL("worker.js", import.meta.url), { type: "module" });
  return new Worker(URL.createObjectURL(new Blob([inlined.textContent], { type: "text/javascript" })));
}

function clear() {
  for (const u of urls) URL.revokeObjectURL(u);
  urls = [];
  outcome.replaceChildren();
  $("second-file").hidden = true;
  $("progress-box").hidden = true;
  $("progress-text").textContent = "";
}

function element(tag, text, attributes = {}) {
  const e = document.createElement(tag);
  if (text !== undefined) e.textContent = text;
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  return e;
}

function download(blob, name, text) {
  const url = URL.createObjectURL(blob);
  urls.push(url);
  const a = element("a", `${text} (${name}, ${megabytes(blob.size)})`, { href: url, download: name, class: "download" });
  return element("p").appendChild(a).parentNode;
}

const megabytes = (n) => (n < 1e5 ? `${(n / 1e3).toFixed(1)} kB` : `${(n / 1e6).toFixed(n < 1e7 ? 2 : 1)} MB`);
const baseName = (name) => name.replace(/\.[^.]*$/, "");
const sayError = (text, id = "export-error") => outcome.append(element("p", text, { role: "alert", class: "error", id }));

// Counts with their thousands marked, and the tally in a clerk's words.
const count = (n) => n.toLocaleString("en-US");
const of = (n, one, many) => `${count(n)} ${n === 1 ? one : many}`;

// a - b in money, exact in cents (the worker sends each total's cents as
// a decimal string), as the tally of tariff-batch writes it; a total
// beyond 128 bits of cents has no amount.
function difference(a, b) {
  if (/^beyond/.test(a.text) || /^beyond/.test(b.text)) return "beyond 128 bits of cents";
  const d = BigInt(a.cents) - BigInt(b.cents);
  const size = d < 0n ? -d : d;
  return `${d < 0n ? "-" : ""}${size / 100n}.${String(size % 100n).padStart(2, "0")}`;
}

function tally(r) {
  const rule = (t) => (t === "even" ? "to even" : "away from zero");
  const recomputed = r.rule === "even" ? r.totals.even : r.totals.away;
  const lines = [
    `${of(r.records, "record", "records")} checked.`,
    `${of(r.asWritten, "stored charge is", "stored charges are")} exactly as the tariff writes them; ${of(r.sameAmount, "is", "are")} the right amount written another way.`,
    `${of(r.differentAmount, "is a different amount", "are a different amount")}; ${of(r.notAnAmount, "is", "are")} not an amount at all.`,
    `Stored total ${r.totals.stored.text}; recomputed total (ties ${rule(r.rule)}) ${recomputed.text}.`,
    `Difference, recomputed − stored: ${difference(recomputed, r.totals.stored)}.`,
  ];
  if (r.tieRecords > 0) {
    lines.push(
      `${of(r.tieRecords, "charge falls", "charges fall")} exactly halfway between two cents: ${count(r.tiesAgreeingEven)} stored as rounding to the even cent does, ${count(r.tiesAgreeingAway)} as rounding to the larger amount does.`,
      r.tiesAgreeingEven === r.tieRecords
        ? "So the stored charges round halves of a cent to the even cent (ties to even)."
        : r.tiesAgreeingAway === r.tieRecords
          ? "So the stored charges round halves of a cent to the larger amount (ties away from zero)."
          : "So the stored charges follow neither rule on every half cent.",
    );
  }
  lines.push(r.passed ? "Every stored charge agrees with the tariff." : "Not every stored charge agrees with the tariff.");
  return lines;
}

async function mismatchTable(blob, most) {
  const text = new TextDecoder().decode(await blob.arrayBuffer()).replace(/^\ufeff/, "");
  const rows = records(text, delimiter, most + 1);
  if (rows.length < 2) return element("p", "No mismatching records.");
  const table = element("table");
  table.append(element("caption", `The first ${rows.length - 1} mismatching records`));
  const head = element("tr");
  for (const name of rows[0]) head.append(element("th", name, { scope: "col" }));
  const thead = element("thead");
  thead.append(head);
  table.append(thead);
  const body = element("tbody");
  for (const row of rows.slice(1)) {
    const tr = element("tr");
    for (const cell of row) tr.append(element("td", cell));
    body.append(tr);
  }
  table.append(body);
  const wrap = element("div", undefined, { class: "table-wrap", tabindex: "0", role: "region", "aria-label": "Mismatching records" });
  wrap.append(table);
  return wrap;
}

// A file to save to, chosen in the browser's save dialog: its handle;
// "cancelled" when the clerk closed the dialog; null when the browser
// would not show it here, for a download instead.
async function pick(name) {
  try {
    return await window.showSaveFilePicker({
      suggestedName: name,
      types: [{ description: "CSV file", accept: { "text/csv": [".csv"] } }],
    });
  } catch (error) {
    if (error.name === "AbortError") return "cancelled";
    outcome.append(element("p", `The browser did not open its save dialog (${error.message}): the file will be offered for download instead.`));
    return null;
  }
}

// A second dialog needs a click of its own (the first used the click that
// started it): the clerk chooses where the mismatching records go, or
// reconciles without saving them.
function pickSecond(first, name) {
  $("second-file-text").textContent = `The priced export will be written to ${first}. Where should the mismatching records go?`;
  $("second-file").hidden = false;
  $("pick-mismatches").focus();
  return new Promise((resolve) => {
    $("pick-mismatches").onclick = async () => {
      $("second-file").hidden = true;
      resolve(await pick(name));
    };
    $("skip-mismatches").onclick = () => {
      $("second-file").hidden = true;
      resolve(null);
    };
  });
}

// Gives up on the chosen files after an error: what was written is thrown
// away (the browser writes to a file beside it until close), and the file
// the dialog made is removed, or the clerk told that it is no export.
async function abandon(files) {
  for (const f of Object.values(files)) {
    await f.writer?.abort().catch(() => {});
    try {
      if (typeof f.handle.remove !== "function") throw new Error("this browser cannot remove it");
      await f.handle.remove();
      outcome.append(element("p", `${f.handle.name} was removed: nothing was saved.`));
    } catch (error) {
      sayError(`${f.handle.name} could not be removed (${error.message}): it is not a priced export; delete it.`, "not-removed");
    }
  }
}

function settings() {
  const ties = document.querySelector("input[name=export-ties]:checked").value;
  const options = { w: column(Number($("wcol").value)), d: column(Number($("dcol").value)), ties, delimiter: delimiter === "\t" ? "tab" : delimiter };
  // The new column's name: one the header does not have already.
  const charge = ["charge", "tariff_charge", "recomputed_charge"].find((n) => !names.includes(n));
  if (charge !== undefined && charge !== "charge") options.charge = charge;
  const stored = $("storedcol").value === "" ? null : column(Number($("storedcol").value));
  return { options, stored };
}

function busy(on) {
  running = on;
  $("run").disabled = on;
  $("file").disabled = on;
}

async function run(event) {
  event.preventDefault();
  if (chosen === null || running) return;
  clear();
  const file = chosen;
  const { options, stored } = settings();
  busy(true); // until the worker ends, or the run is given up before it starts
  const files = {};
  try {
    if (canSave()) {
      const priced = await pick(`${baseName(file.name)}-priced.csv`);
      const second = stored !== null && priced !== null && priced !== "cancelled";
      const mismatches = second ? await pickSecond(priced.name, `${baseName(file.name)}-mismatches.csv`) : null;
      if (priced === "cancelled" || mismatches === "cancelled") {
        outcome.append(element("p", "Not started: no file was chosen to save to.", { role: "status" }));
        busy(false);
        return;
      }
      if (priced !== null) files.priced = { handle: priced };
      if (mismatches !== null) files.mismatches = { handle: mismatches };
    }
    for (const f of Object.values(files)) f.writer = (await f.handle.createWritable()).getWriter();
  } catch (error) {
    sayError(`The file could not be written: ${error.message}.`);
    await abandon(files);
    busy(false);
    return;
  }
  start(file, options, stored, files);
}

function start(file, options, stored, files) {
  busy(true);
  $("progress-box").hidden = false;
  $("progress").value = 0;
  $("progress-text").textContent = `Starting on ${file.name} (${megabytes(file.size)})…`;
  const worker = startWorker();
  const end = () => {
    worker.terminate();
    busy(false);
  };
  const failed = async (text, advice) => {
    end();
    sayError(text);
    outcome.append(element("p", `Nothing was priced for download: ${advice}.`));
    await abandon(files);
  };
  worker.onmessage = async ({ data }) => {
    if (data.ready) {
      const toFiles = { priced: "priced" in files, mismatches: "mismatches" in files };
      worker.postMessage({ file, options, stored, toFiles });
      return;
    }
    if (data.write) {
      // A piece for a chosen file; the worker waits to hear it is written.
      files[data.write].writer.write(data.piece).then(
        () => worker.postMessage({ written: data.write }),
        (error) => worker.postMessage({ failed: data.write, message: `${files[data.write].handle.name}: ${error.message}` }),
      );
      return;
    }
    if (data.progress) {
      const p = data.progress;
      $("progress").value = p.size === 0 ? 1 : p.bytes / p.size;
      $("progress-text").textContent = `${count(p.lines)} lines, ${megabytes(p.bytes)} of ${megabytes(p.size)} read; ${megabytes(p.out)} priced`;
      return;
    }
    if (data.error) {
      $("progress-text").textContent = data.error.line === null ? "Stopped." : "Stopped at a bad record.";
      const e = data.error;
      if (e.line === null) await failed(`The export could not be priced: ${e.message}`, "try again");
      else await failed(`Line ${e.line}: ${e.what}`, "fix that record and choose the file again");
      return;
    }
    const done = data.done;
    try {
      // Closing puts what was written in place of the chosen file.
      for (const f of Object.values(files)) await f.writer.close();
    } catch (error) {
      await failed(`The file could not be written: ${error.message}`, "try again");
      return;
    }
    const r = done.result;
    const mismatching = r !== undefined && r.records !== r.asWritten + r.sameAmount;
    const table = mismatching ? await mismatchTable(done.mismatchesHead, 20) : null;
    end();
    if (files.priced) {
      outcome.append(element("p", `Saved the priced export to ${files.priced.handle.name} (${megabytes(done.priced.size)}), written as it was priced.`, { class: "saved" }));
    } else {
      outcome.append(download(done.priced.blob, `${baseName(file.name)}-priced.csv`, "Download the priced export"));
    }
    if (r !== undefined) {
      outcome.append(element("h3", "Reconciled"));
      const list = element("ul", undefined, { id: "tally" });
      for (const line of tally(r)) list.append(element("li", line));
      outcome.append(list);
      const details = element("details");
      details.append(element("summary", "The tally as tariff-batch writes it"), element("pre", r.summary, { class: "tally", id: "summary" }));
      outcome.append(details);
      if (table !== null) outcome.append(table);
      if (files.mismatches) {
        const what = mismatching ? "the mismatching records" : "the mismatches file (no mismatching records: its header alone)";
        outcome.append(element("p", `Saved ${what} to ${files.mismatches.handle.name} (${megabytes(done.mismatches.size)}).`, { class: "saved" }));
      } else if (mismatching) {
        outcome.append(download(done.mismatches.blob, `${baseName(file.name)}-mismatches.csv`, "Download the mismatching records"));
      }
    }
    // Last, once all is shown: "Done" says the outcome is complete.
    $("progress").value = 1;
    $("progress-text").textContent = `Done: ${count(done.lines)} lines, ${megabytes(done.bytes)} read; the priced export is ${megabytes(done.priced.size)}.`;
  };
  worker.onerror = (e) => {
    e.preventDefault();
    failed(`The export could not be priced: ${e.message || "the worker did not start"}.`, "try again");
  };
}

$("file").addEventListener("change", () => {
  if ($("file").files.length > 0) choose($("file").files[0]);
});
const drop = $("drop");
drop.addEventListener("dragover", (e) => {
  e.preventDefault();
  drop.classList.add("over");
});
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
drop.addEventListener("drop", (e) => {
  e.preventDefault();
  drop.classList.remove("over");
  if (!running && e.dataTransfer.files.length > 0) choose(e.dataTransfer.files[0]);
});
form.addEventListener("submit", run);
