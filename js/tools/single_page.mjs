// Writes the pricing page as one self-contained HTML file, which works
// when opened from disk (file://, where browsers refuse to load module
// files) and with no network: the styles, the page's modules and the
// package (its WebAssembly modules as base64) inlined, and the worker's
// code as text that the page starts from a blob: URL as a classic worker.
// Usage: node single_page.mjs WEB_DIR PACKAGE_DIR OUTPUT.html
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const [, , web, pkg, output] = process.argv;
const read = (dir, name) => readFileSync(join(dir, name), "utf8");

function replaceOnce(text, from, to, where) {
  const parts = text.split(from);
  if (parts.length !== 2) throw new Error(`${where} must hold exactly once: ${from}`);
  return parts.join(to);
}

// An embedded module (tariff-wasm.js) as an expression of its bytes.
function bytesOf(name) {
  const base64 = read(pkg, name).match(/^const base64 = "([A-Za-z0-9+/=]*)";$/m);
  if (!base64) throw new Error(`${name}: no base64 found`);
  return `Uint8Array.from(atob("${base64[1]}"), (c) => c.charCodeAt(0))`;
}

// The package as statements of the same module: its imports become the
// bytes, its exports plain declarations.
let library = read(pkg, "index.js");
library = replaceOnce(library, 'import wasmBytes from "./tariff-wasm.js";', `const wasmBytes = ${bytesOf("tariff-wasm.js")};`, "index.js");
library = replaceOnce(
  library,
  'import csvWasmBytes from "./tariff-csv-wasm.js";',
  `const csvWasmBytes = ${bytesOf("tariff-csv-wasm.js")};`,
  "index.js",
);
library = library.replace(/^export (function|const) /gm, "$1 ");
if (/^\s*(import|export)\b/m.test(library)) throw new Error("index.js: an import or export is left");

// A page module without its import of the package, in a block of its own
// so that its names do not meet the package's.
function part(name, importLine) {
  const text = importLine === null ? read(web, name) : replaceOnce(read(web, name), importLine, "", name);
  if (/^\s*(import|export)\b/m.test(text)) throw new Error(`${name}: an import or export is left`);
  return `// ${name}\n{\n${text}\n}\n`;
}
const main =
  library +
  part("page.js", 'import { priceText, working } from "./tariff-exact/index.js";\n') +
  part("export.js", null);
// The worker is a classic script, the kind Chromium starts from a blob: URL
// of a page opened from disk (a module worker it refuses there): its code
// in an async function, for the package's top-level await.
const worker =
  "(async () => {\n" +
  library +
  part("worker.js", 'import { priceCsv, checkCsv } from "./tariff-exact/index.js";\n') +
  "})().catch((error) => self.postMessage({ error: { message: String(error.message), line: null, what: null } }));\n";

// Inside a script element, "</script" would end it and "<!--" changes how
// it is read: refused rather than escaped, as no code here needs them.
for (const [name, text] of [["the page's code", main], ["the worker's code", worker]]) {
  if (/<\/script|<!--/i.test(text)) throw new Error(`${name} holds </script or <!--`);
}

let html = read(web, "index.html");
html = replaceOnce(html, '<link rel="stylesheet" href="page.css">', `<style>\n${read(web, "page.css")}</style>`, "index.html");
html = replaceOnce(html, '<script type="module" src="page.js"></script>\n', "", "index.html");
html = replaceOnce(
  html,
  '<script type="module" src="export.js"></script>',
  `<script type="text/plain" id="worker-source">\n${worker}</script>\n<script type="module">\n${main}</script>`,
  "index.html",
);
if (/\b(src|href)="(?!#|blob:)[^"]*"/.test(html.replace(/<script[\s\S]*?<\/script>/g, ""))) {
  throw new Error("index.html: a file is still linked");
}
writeFileSync(output, html);
