// A clerk's export of 200,000 records through the page's "Price an export"
// in Debian's Chromium, the single file opened from disk and the site
// served from a loopback port: the export (generated here from a fixed
// seed: a byte-order mark, names quoted with commas, quotes and line ends,
// CRLF and LF mixed, stored charges written several ways) priced under
// both tie rules and reconciled, each output byte for byte the native
// tariff-batch's, and the tally its --check --csv's; the same export with
// a bad record at line 150,001 shows that record's message and offers
// nothing. Where the page saves through the browser's save dialog, the
// dialog is stood in for by one that hands out files of the origin's
// private file system, which the page writes as it would a chosen file;
// where the browser has no such dialog (the dialog removed), the page
// offers downloads. Every request is routed: one that leaves the page's
// own origin fails the test.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, test } from "node:test";
import { chromium } from "playwright-core";

const site = process.env.TARIFF_SITE;
const batch = process.env.TARIFF_BATCH_EXE;
const dir = mkdtempSync(join(tmpdir(), "tariff-clerk-"));
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
const RECORDS = 200_000;
const BAD_LINE = 150_001;
let server;
let served;
let browser;

before(async () => {
  server = createServer(async (request, response) => {
    const path = normalize(join(site, decodeURIComponent(new URL(request.url, "http://x").pathname)));
    try {
      const body = await readFile(path.endsWith("/") ? join(path, "index.html") : path);
      response.writeHead(200, { "content-type": types[extname(path) || ".html"] ?? "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  served = `http://127.0.0.1:${server.address().port}/`;
  browser = await chromium.launch({ executablePath: process.env.TARIFF_CHROMIUM, args: ["--no-sandbox"] });
});

after(async () => {
  await browser?.close();
  server?.close();
});

// A seeded generator, so that a failure comes back on the next run.
function generator(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const below = (n) => Math.floor(next() * n);
  return { below, pick: (list) => list[below(list.length)] };
}

// tariff-batch's charges of the jobs, one text each ("" where no row).
function charges(jobs, ties) {
  const r = spawnSync(batch, [`--ties=${ties}`], { input: jobs.map(([w, d]) => `${w} ${d}\n`).join(""), maxBuffer: 1 << 26 });
  assert.equal(r.status, 0, r.stderr.toString());
  return r.stdout.toString().split("\n");
}

// The export as a billing system writes one. With badLine, the record
// that starts on that line has a d that is no number; records before it
// keep their line ends out of the names near it, so that one starts there.
function clerkExport(badLine = null) {
  const rng = generator(35);
  const people = ["Acme", "Brown", "Lee", "Ng", "O'Hara", "Ortiz", "Smith", "Tan", "Young", "Żak"];
  const jobs = [];
  for (let i = 0; i < RECORDS; i++) {
    const kind = rng.below(10);
    // Typical jobs; small ones, where exact half cents (ties) are common;
    // a few with no tariff row.
    jobs.push(
      kind < 6 ? [1 + rng.below(20000), rng.below(6000)] : kind < 9 ? [1 + rng.below(1000), 250 + rng.below(4750)] : [rng.below(100), -50 - rng.below(500)],
    );
  }
  const even = charges(jobs, "even");
  const away = charges(jobs, "away");
  const grouped = (text) => {
    const [whole, cents] = text.replace("-", "").split(".");
    return `"${text.startsWith("-") ? "-" : ""}${whole.replace(/\B(?=(\d{3})+$)/g, ",")}.${cents}"`;
  };
  let text = "\ufeffjob,customer,width,distance,billed\r\n";
  let line = 2;
  for (let i = 0; i < RECORDS; i++) {
    const [a, b] = [rng.pick(people), rng.pick(people)];
    const names = [`"${a}, ${b} & Co"`, `"${a} ""The"" Firm"`, a, b, `"${a}\r\n${b}"`, `"${a},\n""${b}"""`];
    let name = rng.pick(names);
    if (badLine !== null && line < badLine && line + name.split("\n").length - 1 >= badLine) name = a;
    const [w, d] = jobs[i];
    let billed = even[i];
    const r = rng.below(100);
    if (even[i] !== "") {
      if (r < 8) billed = grouped(even[i]); // as a spreadsheet saves it
      else if (r < 13) billed = away[i]; // by the other tie rule
      else if (r < 16) billed = even[i].replace(/\.00$/, "");
      else if (r < 19) billed = (Number(even[i]) + 0.01).toFixed(2); // a cent off
    }
    if (r >= 97) billed = rng.pick(["n/a", "", "tbc"]);
    const fields = [`J${i + 1}`, name, rng.below(5) === 0 ? `"${w}"` : w, d, billed];
    if (line === badLine) fields[3] = "1O0";
    text += fields.join(",") + (rng.below(3) === 0 ? "\n" : "\r\n");
    line += name.split("\n").length; // its line ends, and the record's own
  }
  return Buffer.from(text);
}

// The exports, and what tariff-batch makes of them.
const good = clerkExport();
const goodFile = join(dir, "march.csv");
const badFile = join(dir, "april.csv");
writeFileSync(goodFile, good);
writeFileSync(badFile, clerkExport(BAD_LINE));
const columns = ["--w=width", "--d=distance"];
const native = (...args) => spawnSync(batch, args, { maxBuffer: 1 << 26 });
const priced = Object.fromEntries(["even", "away"].map((ties) => [ties, native("--csv", ...columns, `--ties=${ties}`, goodFile).stdout]));
const mismatchesFile = join(dir, "mismatches.csv");
const check = native("--check", "--csv", "--tally-only", ...columns, "--stored=billed", `--mismatches=${mismatchesFile}`, goodFile);
const mismatches = readFileSync(mismatchesFile);
const badMessage = native("--csv", ...columns, badFile).stderr.toString();

const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");

test("the generated export is what the scenario needs", () => {
  assert.ok(good.length > 8e6, `${good.length} bytes`);
  assert.equal(good.subarray(0, 3).toString("latin1"), "\xef\xbb\xbf");
  const text = good.toString();
  for (const part of ['"O\'Hara, ', '""The"" Firm"', '\r\nTan"', ',\n""']) assert.ok(text.includes(part), part);
  assert.ok(/[^\r]\n/.test(text) && text.includes("\r\n"));
  assert.ok(!priced.even.equals(priced.away), "some charges are ties");
  assert.equal(check.status, 1, "some stored charges disagree");
  assert.match(check.stdout.toString(), new RegExp(`^records checked: ${RECORDS}\n`));
  assert.equal(badMessage, `tariff-batch: ${badFile}:${BAD_LINE}: column "distance": expected a whole number, found "1O0"\n`);
});

// A page of a fresh context, every request routed: one that leaves the
// page's origin is aborted and kept in `left`. `picker`: the page keeps
// the browser's save dialog, stood in for as the file says above;
// otherwise the page runs as in a browser that has none.
async function open(url, picker) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, acceptDownloads: true, serviceWorkers: "block" });
  const own = url.startsWith("file:") ? (u) => u === url : (u) => u.startsWith(url);
  const left = [];
  const errors = [];
  await context.route("**/*", (route) => {
    const target = route.request().url();
    if (own(target) || target.startsWith("blob:")) return route.continue();
    left.push(target);
    return route.abort();
  });
  await context.routeWebSocket(/.*/, (ws) => {
    left.push(ws.url());
    return ws.close();
  });
  context.on("request", (r) => {
    if (!own(r.url()) && !r.url().startsWith("blob:") && !r.url().startsWith("data:")) left.push(r.url());
  });
  await context.addInitScript((stub) => {
    if (!stub) {
      delete window.showSaveFilePicker;
      return;
    }
    window.picked = [];
    window.showSaveFilePicker = async ({ suggestedName }) => {
      window.picked.push(suggestedName);
      return (await navigator.storage.getDirectory()).getFileHandle(suggestedName, { create: true });
    };
  }, picker);
  const page = await context.newPage();
  page.on("pageerror", (e) => errors.push(e.message));
  let downloads = 0;
  page.on("download", () => (downloads += 1));
  await page.goto(url);
  await page.locator("#charge").filter({ hasText: "1372.00" }).waitFor();
  return { page, context, left, errors, downloads: () => downloads };
}

async function choose(page, name) {
  await page.getByLabel("CSV file", { exact: false }).setInputFiles(join(dir, name));
  await page.getByLabel("Column of w").waitFor();
  assert.equal(await page.getByLabel("Column of w").inputValue(), "3");
  assert.equal(await page.getByLabel("Column of d").inputValue(), "4");
}

async function runAndWait(page) {
  await page.getByRole("button", { name: "Price the export" }).press("Enter");
  await page.locator("#progress-text").filter({ hasText: /^(Done|Stopped)/ }).waitFor({ timeout: 60000 });
}

async function downloaded(page, linkText) {
  const [d] = await Promise.all([page.waitForEvent("download"), page.getByText(linkText, { exact: false }).click()]);
  return { name: d.suggestedFilename(), bytes: readFileSync(await d.path()) };
}

// A file of the origin's private file system: its size and digest, or
// null when there is none of that name.
const savedFile = (page, name) =>
  page.evaluate(async (name) => {
    const root = await navigator.storage.getDirectory();
    const handle = await root.getFileHandle(name).catch(() => null);
    if (handle === null) return null;
    const bytes = await (await handle.getFile()).arrayBuffer();
    const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
    return { size: bytes.byteLength, sha256: [...digest].map((b) => b.toString(16).padStart(2, "0")).join("") };
  }, name);

const ways = [
  ["the single file from disk, downloads", () => pathToFileURL(join(site, "tariff.html")).href, false],
  ["the served site, downloads", () => served, false],
  ["the served site, saved as it goes", () => served, true],
];

for (const [name, url, picker] of ways) {
  test(`${name}: 200,000 records priced under both tie rules, reconciled, and a bad record`, async () => {
    const { page, context, left, errors, downloads } = await open(url(), picker);
    await choose(page, "march.csv");
    await page.getByLabel("Stored charges", { exact: false }).selectOption("");
    for (const ties of ["even", "away"]) {
      await page.locator(`input[name=export-ties][value=${ties}]`).check();
      await runAndWait(page);
      assert.match(await page.locator("#progress-text").textContent(), /^Done: \d{3},\d{3} lines, \d\.\d\d MB read; the priced export is \d+\.\d MB\.$/);
      if (picker) {
        assert.match(await page.locator(".saved").textContent(), /^Saved the priced export to march-priced\.csv \(\d+\.\d MB\)/);
        assert.deepEqual(await savedFile(page, "march-priced.csv"), { size: priced[ties].length, sha256: sha256(priced[ties]) }, ties);
      } else {
        const got = await downloaded(page, "Download the priced export");
        assert.equal(got.name, "march-priced.csv");
        assert.ok(got.bytes.equals(priced[ties]), `ties ${ties}: the download differs from tariff-batch --csv`);
      }
    }

    // Reconciled: the tally is --check --csv's, and the mismatches file.
    await page.locator("input[name=export-ties][value=even]").check();
    await page.getByLabel("Stored charges", { exact: false }).selectOption("5");
    if (picker) {
      await page.getByRole("button", { name: "Price the export" }).press("Enter");
      // The second dialog takes a click of its own, which the keyboard gives.
      await page.getByRole("button", { name: "Choose where to save the mismatching records" }).waitFor();
      assert.equal(await page.evaluate(() => document.activeElement.id), "pick-mismatches");
      await page.keyboard.press("Enter");
    } else {
      await page.getByRole("button", { name: "Price the export" }).press("Enter");
    }
    await page.locator("#tally").waitFor({ timeout: 60000 });
    assert.equal(await page.locator("#summary").textContent(), check.stdout.toString());
    assert.match(await page.locator("#tally").textContent(), /^200,000 records checked\..*Not every stored charge agrees/);
    assert.equal(await page.locator("table tbody tr").count(), 20);
    // The table scrolls in its own region: the page stays a phone's width.
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));
    if (picker) {
      assert.deepEqual(await savedFile(page, "march-mismatches.csv"), { size: mismatches.length, sha256: sha256(mismatches) });
      assert.deepEqual(await page.evaluate(() => window.picked), ["march-priced.csv", "march-priced.csv", "march-priced.csv", "march-mismatches.csv"]);
    } else {
      const got = await downloaded(page, "Download the mismatching records");
      assert.equal(got.name, "march-mismatches.csv");
      assert.ok(got.bytes.equals(mismatches), "the mismatches file differs from tariff-batch's");
    }

    // The bad record: its line, its column and what was found; nothing
    // offered, and a file being saved removed.
    const before = downloads();
    await choose(page, "april.csv");
    await page.getByLabel("Stored charges", { exact: false }).selectOption("");
    await runAndWait(page);
    const [, line, what] = badMessage.match(/:(\d+): (.*)\n$/);
    assert.equal(await page.locator("#export-error").textContent(), `Line ${line}: ${what}`);
    assert.equal(await page.locator("#progress-text").textContent(), "Stopped at a bad record.");
    assert.equal(await page.locator("a[download]").count(), 0);
    assert.equal(await page.locator(".saved").count(), 0);
    assert.equal(downloads(), before);
    if (picker) {
      await page.getByText("april-priced.csv was removed: nothing was saved.").waitFor();
      assert.equal(await savedFile(page, "april-priced.csv"), null, "the partly written file is gone");
    }
    assert.deepEqual(left, [], "requests left the page's origin");
    assert.deepEqual(errors, []);
    await context.close();
  });
}
