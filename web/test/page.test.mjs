// The pricing page in Debian's Chromium, headless, served from a loopback
// port: typed jobs show the charge tariff writes and the working, bad input
// shows its reason and no charge, and the page fits a phone's width.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import { extname, join, normalize } from "node:path";
import { after, before, test } from "node:test";
import { chromium } from "playwright-core";

const root = process.env.TARIFF_SITE;
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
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

test("the page prices what is typed, and refuses what is not a job", async () => {
  const page = await browser.newPage({ viewport: { width: 390, height: 844 } }); // a phone
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  page.on("request", (r) => assert.ok(r.url().startsWith(url), `no request leaves the page's server: ${r.url()}`));
  await page.goto(url);
  const charge = page.locator("#charge");
  await assert.doesNotReject(charge.filter({ hasText: "1372.00" }).waitFor());
  assert.equal(await page.locator("#row").textContent(), "250 to 499, factor 0.98");

  await page.getByLabel("w (whole number)").fill("710600213");
  await page.getByLabel("d (whole number)").fill("342195348");
  assert.equal(await charge.textContent(), "109423861052735488.00");
  assert.match(await page.locator("#row").textContent(), /2000 and above, factor 0\.90/);
  assert.match(await page.locator("#ad").textContent(), /342195348 \+ 50 = 342195398/);

  await page.getByLabel("w (whole number)").fill("8197");
  await page.getByLabel("d (whole number)").fill("306");
  assert.equal(await charge.textContent(), "1431629.12");
  await page.getByLabel("away from zero", { exact: false }).check();
  assert.equal(await charge.textContent(), "1431629.13");

  await page.getByLabel("d (whole number)").fill("-50");
  assert.equal(await charge.textContent(), "No tariff row applies");

  await page.getByLabel("w (whole number)").fill("12x");
  assert.equal(await page.locator("#w-error").textContent(), "w must be a whole number, such as 230");
  assert.equal(await charge.textContent(), "");
  assert.equal(await page.getByLabel("w (whole number)").getAttribute("aria-invalid"), "true");
  await page.getByLabel("w (whole number)").fill("3000000000");
  assert.match(await page.locator("#w-error").textContent(), /between -2147483648 and 2147483647/);
  assert.equal(await charge.textContent(), "");

  // Keyboard only: Tab reaches the fields, typing prices.
  await page.getByLabel("w (whole number)").fill("10");
  await page.getByLabel("w (whole number)").focus();
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "d");
  await page.keyboard.press("Control+A");
  await page.keyboard.type("230");
  assert.equal(await charge.textContent(), "1372.00");

  // Nothing wider than the phone's screen, also at 200% zoom.
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));
  await page.evaluate(() => (document.body.style.zoom = "2"));
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth + 1));
  await page.evaluate(() => (document.body.style.zoom = "1"));

  await page.getByLabel("w (whole number)").fill("710600213");
  await page.getByLabel("d (whole number)").fill("342195348");
  await page.screenshot({ path: process.env.TARIFF_SCREENSHOT, fullPage: true });
  assert.deepEqual(errors, []);
});
