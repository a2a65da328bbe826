// The single-file page (tariff.html) opened from disk in Debian's
// Chromium, as a clerk double-clicks it: a job priced, an export priced in
// the worker and downloaded with tariff-batch's bytes, and no request but
// for the file itself and the page's own blob: URLs. The multi-file site
// opened from disk says on the page why it cannot work.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, test } from "node:test";
import { chromium } from "playwright-core";

const site = process.env.TARIFF_SITE;
const batch = process.env.TARIFF_BATCH_EXE;
const dir = mkdtempSync(join(tmpdir(), "tariff-single-"));
let browser;

before(async () => {
  browser = await chromium.launch({ executablePath: process.env.TARIFF_CHROMIUM, args: ["--no-sandbox"] });
});
after(async () => {
  await browser?.close();
});

async function open(name) {
  const page = await browser.newPage({ viewport: { width: 390, height: 844 }, acceptDownloads: true });
  const url = pathToFileURL(join(site, name)).href;
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  page.on("request", (r) => {
    if (r.url() !== url && !r.url().startsWith("blob:")) errors.push(`a request left the file: ${r.url()}`);
  });
  // A browser with no save dialog for files: the page offers downloads
  // (clerk.test.mjs tries the dialog).
  await page.addInitScript(() => delete window.showSaveFilePicker);
  await page.goto(url);
  return { page, errors };
}

test("tariff.html from disk prices a job and an export, with no other request", async () => {
  const { page, errors } = await open("tariff.html");
  await page.locator("#charge").filter({ hasText: "1372.00" }).waitFor();
  const bytes = Buffer.from('\ufeffname,w,d\r\n"Smith, J",10,230\n"O""Brien\r\nLtd",8197,306\r\nlast,-8993,321');
  const file = join(dir, "may.csv");
  writeFileSync(file, bytes);
  await page.getByLabel("CSV file", { exact: false }).setInputFiles(file);
  await page.locator("input[name=export-ties][value=away]").check();
  await page.getByRole("button", { name: "Price the export" }).click();
  const [download] = await Promise.all([
    page.waitForEvent("download"),
    page.getByText("Download the priced export", { exact: false }).click(),
  ]);
  assert.equal(download.suggestedFilename(), "may-priced.csv");
  const want = spawnSync(batch, ["--csv", "--ties=away"], { input: bytes }).stdout;
  assert.ok(readFileSync(await download.path()).equals(want));
  assert.equal(await page.locator("#unsupported").isHidden(), true);
  assert.deepEqual(errors, []);
});

test("the multi-file page from disk says why it cannot work, not a blank charge", async () => {
  const { page } = await open("index.html");
  const message = page.locator("#unsupported");
  await message.waitFor({ timeout: 10000 });
  assert.match(await message.textContent(), /Opened from disk.*tariff\.html/);
});
