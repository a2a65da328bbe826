// The page's memory while it prices the 10-million-row benchmark export
// (bench/gen_export.py, 371 MB in, 484 MB out) in Debian's Chromium, both
// ways it writes: to a file as it goes (the save dialog stood in for by
// one that hands out files of the origin's private file system, on disk in
// a profile of its own) and as a Blob of parts for a download. The resident
// memory of the page's processes (renderers: the page and its worker) and,
// for the file, of the browser's own process, sampled every 100 ms and
// compared with the same processes idle with the file chosen.
// Targets: each grows by at most 256 MiB, well under the export's size,
// and the output is tariff-batch's size. Exits 1 when one is missed.
// Usage: node bench/page_memory.mjs SITE_DIR TARIFF_BATCH WORK_DIR   (web/node_modules installed)
import { spawnSync } from "node:child_process";
import { closeSync, existsSync, mkdtempSync, openSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const { chromium } = createRequire(join(here, "..", "web", "package.json"))("playwright-core");
const [site, batch, work] = process.argv.slice(2);
const rows = 10_000_000;
const input = join(work, `export-${rows}.csv`);
if (!existsSync(input)) {
  const fd = openSync(input, "w");
  const r = spawnSync("python3", [join(here, "gen_export.py"), String(rows)], { stdio: ["ignore", fd, "inherit"] });
  closeSync(fd);
  if (r.status !== 0) throw new Error("gen_export.py failed");
}
const size = statSync(input).size;
const fd = openSync(join(work, "page-memory.out"), "w");
spawnSync(batch, ["--csv", input], { stdio: ["ignore", fd, "inherit"] });
closeSync(fd);
const outSize = statSync(join(work, "page-memory.out")).size;
rmSync(join(work, "page-memory.out"));

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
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

// The resident bytes of the browser's process and of its renderers: the
// processes under the one started with this profile.
function resident(profile) {
  const procs = new Map();
  for (const pid of readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      const cmd = readFileSync(`/proc/${pid}/cmdline`, "utf8");
      const rss = Number(readFileSync(`/proc/${pid}/statm`, "utf8").split(" ")[1]) * 4096;
      procs.set(Number(pid), { ppid, cmd, rss });
    } catch {
      // gone meanwhile
    }
  }
  const root = [...procs].find(([, p]) => p.cmd.includes(profile) && !p.cmd.includes("--type="));
  const sums = { browser: root[1].rss, renderers: 0 };
  const under = new Set([root[0]]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, p] of procs) {
      if (!under.has(pid) && under.has(p.ppid)) {
        under.add(pid);
        grew = true;
        if (p.cmd.includes("--type=renderer")) sums.renderers += p.rss;
      }
    }
  }
  return sums;
}

const MiB = 2 ** 20;
let met = true;
console.log(`${rows} rows, ${(size / 1e6).toFixed(0)} MB in, ${(outSize / 1e6).toFixed(0)} MB out, Chromium at a phone's width:`);
for (const toFile of [true, false]) {
  const profile = mkdtempSync(join(tmpdir(), "tariff-page-memory-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.TARIFF_CHROMIUM ?? "/usr/bin/chromium",
    args: ["--no-sandbox"],
  });
  try {
    await context.addInitScript((stub) => {
      if (!stub) delete window.showSaveFilePicker;
      else window.showSaveFilePicker = async ({ suggestedName }) => (await navigator.storage.getDirectory()).getFileHandle(suggestedName, { create: true });
    }, toFile);
    const page = await context.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.locator("#file").setInputFiles(input);
    await page.getByLabel("Column of w").waitFor();
    await page.waitForTimeout(1000);
    const idle = resident(profile);
    const peak = { ...idle };
    const timer = setInterval(() => {
      const now = resident(profile);
      for (const k of Object.keys(peak)) peak[k] = Math.max(peak[k], now[k]);
    }, 100);
    const start = Date.now();
    await page.getByRole("button", { name: "Price the export" }).click();
    await page.locator("#progress-text").filter({ hasText: /^(Done|Stopped)/ }).waitFor({ timeout: 600000 });
    clearInterval(timer);
    const seconds = (Date.now() - start) / 1000;
    const text = await page.locator("#progress-text").textContent();
    const written = toFile
      ? await page.evaluate(async () => (await (await (await navigator.storage.getDirectory()).getFileHandle("export-10000000-priced.csv")).getFile()).size)
      : await page.evaluate(async () => (await (await fetch(document.querySelector("a[download]").href)).blob()).size);
    const growth = { renderers: peak.renderers - idle.renderers, browser: peak.browser - idle.browser };
    const judged = toFile ? ["renderers", "browser"] : ["renderers"];
    const ok = written === outSize && judged.every((k) => growth[k] <= 256 * MiB);
    met &&= ok;
    console.log(` ${toFile ? "to a chosen file, as it goes" : "as a Blob, for a download"}: ${seconds.toFixed(1)} s, ${(size / 1e6 / seconds).toFixed(0)} MB/s; ${text}`);
    console.log(`  output ${written} bytes (tariff-batch's: ${outSize})`);
    for (const k of ["renderers", "browser"]) {
      const target = judged.includes(k) ? "target at most 256 MiB" : "the browser's Blob store: not judged";
      console.log(`  ${k.padEnd(9)} ${(idle[k] / MiB).toFixed(0).padStart(5)} MiB idle, peak ${(peak[k] / MiB).toFixed(0).padStart(5)} MiB: +${(growth[k] / MiB).toFixed(0)} MiB (${target})`);
    }
    console.log(`  ${ok ? "met" : "MISSED"}`);
  } finally {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  }
}
server.close();
process.exit(met ? 0 : 1);
