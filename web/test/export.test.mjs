// The page's "Price an export" part in Debian's Chromium, served from a
// loopback port: a small export (a byte-order mark, quoted names with
// commas, quotes and line ends, CRLF and LF) priced in the worker under
// both tie rules, downloaded, and compared byte for byte with the native
// tariff-batch --csv; a reconcile's tally with --check --csv's; a bad
// record's message with no download offered. No request leaves the
// page's own server.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { after, before, test } from "node:test";
import { chromium } from "playwright-core";

const root = process.env.TARIFF_SITE;
const batch = process.env.TARIFF_BATCH_EXE;
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
const dir = mkdtempSync(join(tmpdir(), "tariff-page-"));
let server;
let browser;
let url;

before(async () => {
  server = createServer(async (request, response) => {
    const path = normalize(join(root, decodeURIComponent(new URL(request.url, "http://x").pathname)));
    try {
      const body = await readFile(path.endsWith("/") ? join(path, "index.html") : path);
      response.writeHead(200, { "content-type": types[extname(path) || ".html"] ?? "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  url = `http://127.0.0.1:${server.address().port}/`;
  browser = await chromium.launch({ executablePath: process.env.TARIFF_CHROMIUM, args: ["--no-sandbox"] });
});

after(async () => {
  await browser?.close();
  server?.close();
});

// An export as a billing system writes one, with a stored charge column:
// some right, one written otherwise, one wrong, one exact tie stored by
// the other rule.
function exportFile(records) {
  let text = '\ufeffcustomer,Width,distance,billed\r\n';
  const names = ['"Smith, J"', '"O""Brien\r\nLtd"', "plain", '"a\nb"'];
  const jobs = [[10, 230, "1372.00"], [8197, 306, "1431629.13"], [3, 100, "650"], [-8993, 321, "-1633019.62"], [1, 1, "9.99"]];
  for (let i = 0; i < records; i++) {
    const [w, d, stored] = jobs[i % jobs.length];
    text += `${names[i % names.length]},${w + i},${d},${stored}${i % 3 === 0 ? "\n" : "\r\n"}`;
  }
  return Buffer.from(text);
}

async function openPage({ saveDialog = false } = {}) {
  const page = await browser.newPage({ viewport: { width: 390, height: 844 }, acceptDownloads: true });
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.route("**/*", (route) => {
    const target = route.request().url();
    if (!target.startsWith(url) && !target.startsWith("blob:")) errors.push(`a request left the page: ${target}`);
    return target.startsWith(url) || target.startsWith("blob:") ? route.continue() : route.abort();
  });
  // Unless asked for, a browser with no save dialog for files: the page
  // offers downloads (clerk.test.mjs tries the dialog with files).
  if (!saveDialog) await page.addInitScript(() => delete window.showSaveFilePicker);
  await page.goto(url);
  return { page, errors };
}

async function choose(page, name, bytes) {
  const file = join(dir, name);
  writeFileSync(file, bytes);
  await page.getByLabel("CSV file", { exact: false }).setInputFiles(file);
  await page.getByLabel("Column of w").waitFor();
}

async function downloaded(page, linkText) {
  const [d] = await Promise.all([page.waitForEvent("download"), page.getByText(linkText, { exact: false }).click()]);
  return { name: d.suggestedFilename(), bytes: readFileSync(await d.path()) };
}

test("an export priced under both tie rules: the download is tariff-batch's bytes", async () => {
  const { page, errors } = await openPage();
  const bytes = exportFile(200);
  await choose(page, "march.csv", bytes);
  // The columns are guessed from the header by name.
  assert.equal(await page.getByLabel("Column of w").inputValue(), "2");
  assert.equal(await page.getByLabel("Column of d").inputValue(), "3");
  await page.getByLabel("Stored charges", { exact: false }).selectOption("");
  for (const ties of ["even", "away"]) {
    await page.locator(`input[name=export-ties][value=${ties}]`).check();
    // Keyboard: the button is reached and pressed with the keyboard.
    await page.getByRole("button", { name: "Price the export" }).focus();
    await page.keyboard.press("Enter");
    const got = await downloaded(page, "Download the priced export");
    assert.equal(got.name, "march-priced.csv");
    const want = spawnSync(batch, ["--csv", "--w=Width", "--d=distance", `--ties=${ties}`], { input: bytes }).stdout;
    assert.ok(got.bytes.equals(want), `ties ${ties}`);
    assert.match(await page.locator("#progress-text").textContent(), /^Done: \d+ lines/);
  }
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));
  await page.locator("#export").screenshot({ path: join(process.env.TARIFF_SITE, "..", "page-priced.png") });
  assert.deepEqual(errors, []);
});

test("a reconcile shows the tally, the first mismatching records and their file", async () => {
  const { page, errors } = await openPage();
  const bytes = exportFile(50);
  await choose(page, "april.csv", bytes);
  assert.equal(await page.getByLabel("Stored charges", { exact: false }).inputValue(), "4");
  await page.getByRole("button", { name: "Price the export" }).click();
  await page.locator("#tally").waitFor();
  const file = join(dir, "mismatches.csv");
  const want = spawnSync(batch, ["--check", "--csv", "--tally-only", "--w=Width", "--d=distance", "--stored=billed",
    `--mismatches=${file}`], { input: bytes });
  assert.equal(await page.locator("#summary").textContent(), want.stdout.toString());
  assert.match(await page.locator("#tally").textContent(), /50 records checked\./);
  // The difference in the clerk's words is the one tariff-batch's tally states.
  const difference = want.stdout.toString().match(/^difference, recomputed - stored: (.*)$/m)[1];
  assert.ok((await page.locator("#tally").textContent()).includes(`Difference, recomputed − stored: ${difference}.`));
  assert.match(await page.locator("#tally").textContent(), /Not every stored charge agrees/);
  assert.ok((await page.locator("table tbody tr").count()) > 0);
  const got = await downloaded(page, "Download the mismatching records");
  assert.equal(got.name, "april-mismatches.csv");
  assert.ok(got.bytes.equals(readFileSync(file)));
  await page.screenshot({ path: join(process.env.TARIFF_SITE, "..", "page-reconciled.png"), fullPage: true });
  assert.deepEqual(errors, []);
});

test("a bad record shows its line, column and what was found, and no download", async () => {
  const { page, errors } = await openPage();
  const bytes = Buffer.concat([exportFile(30), Buffer.from("x,12,twelve,1.00\r\n"), exportFile(3).subarray(3 + 34)]);
  await choose(page, "bad.csv", bytes);
  await page.getByRole("button", { name: "Price the export" }).click();
  const message = page.locator("#export-error");
  await message.waitFor();
  const native = spawnSync(batch, ["--csv", "--w=Width", "--d=distance"], { input: bytes }).stderr.toString();
  const [, line, what] = native.match(/:(\d+): (.*)\n$/);
  assert.equal(await message.textContent(), `Line ${line}: ${what}`);
  assert.match(what, /column "distance"/);
  assert.equal(await page.locator("a[download]").count(), 0);
  await page.locator("#export").screenshot({ path: join(process.env.TARIFF_SITE, "..", "page-error.png") });
  assert.deepEqual(errors, []);
});

test("a save dialog closed with no file chosen starts nothing", async () => {
  // Chromium's own dialog, which headless Chromium closes at once, as a
  // clerk who presses Escape.
  const { page, errors } = await openPage({ saveDialog: true });
  assert.match(await page.locator("#save-note").textContent(), /You choose where the priced file goes/);
  await choose(page, "june.csv", exportFile(10));
  await page.getByRole("button", { name: "Price the export" }).press("Enter");
  await page.getByText("Not started: no file was chosen to save to.").waitFor();
  assert.equal(await page.locator("#progress-box").isHidden(), true);
  assert.equal(await page.locator("a[download], .saved").count(), 0);
  assert.equal(await page.getByRole("button", { name: "Price the export" }).isEnabled(), true);
  assert.deepEqual(errors, []);
});
