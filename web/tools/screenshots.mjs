// The screenshots of the export part in docs/, one for each state a clerk
// sees: empty, running, priced, reconciled and stopped at a bad record,
// taken in Debian's Chromium at a phone's width from the built site, in a
// browser with no save dialog for files (the download path, whose sizes
// are stated); then, where the browser has the dialog, the question of
// where the mismatching records go and the files saved (the dialog stood
// in for by one that hands out files of the origin's private file system,
// as headless Chromium shows none). The running one prices some 100 MB,
// so that there is time to catch it.
// Usage: node web/tools/screenshots.mjs SITE_DIR OUT_DIR   (web/node_modules installed)
import { mkdtempSync, writeFileSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

const [site, out] = process.argv.slice(2);
const dir = mkdtempSync(join(tmpdir(), "tariff-shots-"));
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

// Records as a billing system writes them, with a column of charges
// stored by a legacy program: most as the tariff writes them, some
// written another way, by the other tie rule, a cent off, or no amount.
const { priceText } = await import(pathToFileURL(join(site, "tariff-exact", "index.js")).href);
function records(from, count) {
  const names = ['"Smith, J"', '"O""Brien Ltd"', "Lee", '"Tan, Ng & Co"', "Young"];
  const cents = { minimumFractionDigits: 2, maximumFractionDigits: 2 };
  let text = "";
  for (let i = from; i < from + count; i++) {
    const w = 1 + ((i * 7919) % 20000);
    const d = ((i * 104729) % 6000) - 50;
    let stored = priceText(w, d) ?? ""; // nothing stored where no row applies
    if (stored !== "") {
      if (i % 41 === 0) stored = (Number(stored) + 0.01).toFixed(2);
      else if (i % 29 === 0) stored = `"${Number(stored).toLocaleString("en-US", cents)}"`;
      else if (i % 97 === 0) stored = "n/a";
      else if (i % 13 === 0) stored = priceText(w, d, { ties: "away" });
    }
    text += `J${i},${names[i % names.length]},${w},${d},${stored}${i % 3 === 0 ? "\n" : "\r\n"}`;
  }
  return text;
}
const header = "\ufeffjob,customer,width,distance,billed\r\n";
const block = records(1, 5000);
writeFileSync(join(dir, "march.csv"), header + records(1, 2000));
writeFileSync(join(dir, "year.csv"), header + block.repeat(400));
writeFileSync(join(dir, "april.csv"), `${header + records(1, 1199)}J1200,"Smith, J",10,23O,1372.00\r\n${records(1201, 50)}`);

const server = createServer(async (request, response) => {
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
const browser = await chromium.launch({ executablePath: process.env.TARIFF_CHROMIUM ?? "/usr/bin/chromium", args: ["--no-sandbox"] });
try {
  const page = await browser.newPage({ viewport: { width: 390, height: 844 } });
  await page.addInitScript(() => delete window.showSaveFilePicker);
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.locator("#charge").filter({ hasText: "1372.00" }).waitFor();
  const part = page.locator("#export");
  const shot = (name) => part.screenshot({ path: join(out, `page-export-${name}.png`) });
  const choose = (name) => page.getByLabel("CSV file", { exact: false }).setInputFiles(join(dir, name));
  const stored = page.getByLabel("Stored charges", { exact: false });
  const run = () => page.getByRole("button", { name: "Price the export" }).click();
  const done = () => page.locator("#progress-text").filter({ hasText: /^(Done|Stopped)/ }).waitFor({ timeout: 120000 });

  await shot("empty");

  await choose("year.csv");
  await stored.selectOption("");
  await run();
  await page.waitForFunction(() => document.getElementById("progress").value > 0.3, null, { timeout: 60000 });
  await shot("running");
  await done();
  await shot("priced");

  await choose("march.csv");
  await run();
  await done();
  await shot("reconciled");

  await choose("april.csv");
  await stored.selectOption("");
  await run();
  await done();
  await shot("error");

  const saving = await browser.newPage({ viewport: { width: 390, height: 844 } });
  await saving.addInitScript(() => {
    window.showSaveFilePicker = async ({ suggestedName }) =>
      (await navigator.storage.getDirectory()).getFileHandle(suggestedName, { create: true });
  });
  await saving.goto(`http://127.0.0.1:${server.address().port}/`);
  await saving.getByLabel("CSV file", { exact: false }).setInputFiles(join(dir, "march.csv"));
  await saving.getByRole("button", { name: "Price the export" }).click();
  await saving.getByRole("button", { name: "Choose where to save the mismatching records" }).waitFor();
  await saving.locator("#export").screenshot({ path: join(out, "page-export-second-file.png") });
  await saving.getByRole("button", { name: "Choose where to save the mismatching records" }).click();
  await saving.locator("#progress-text").filter({ hasText: /^Done/ }).waitFor();
  await saving.locator("#export").screenshot({ path: join(out, "page-export-saved.png") });
} finally {
  await browser.close();
  server.close();
}
