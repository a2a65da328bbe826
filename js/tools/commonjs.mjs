// Writes the package's CommonJS entry (index.cjs) from its ES module, so
// that require() works in every Node version: the same code, with the
// WebAssembly module compiled synchronously instead of by top-level await,
// which require() cannot wait for. Browsers keep the ES module, as some
// refuse to compile a large module synchronously on the main thread.
// Usage: node commonjs.mjs index.js OUTPUT.cjs
import { readFileSync, writeFileSync } from "node:fs";

const [, , input, output] = process.argv;
let source = readFileSync(input, "utf8");

function replaceOnce(from, to) {
  const parts = source.split(from);
  if (parts.length !== 2) throw new Error(`${input} must hold exactly once: ${from}`);
  source = parts.join(to);
}
replaceOnce('import wasmBytes from "./tariff-wasm.js";', 'const wasmBytes = require("./tariff-wasm.cjs");');
replaceOnce('import csvWasmBytes from "./tariff-csv-wasm.js";', 'const csvWasmBytes = require("./tariff-csv-wasm.cjs");');
replaceOnce("const csvModule = await WebAssembly.compile(csvWasmBytes);", "const csvModule = new WebAssembly.Module(csvWasmBytes);");
replaceOnce(
  "const { instance } = await WebAssembly.instantiate(wasmBytes, {});",
  "const instance = new WebAssembly.Instance(new WebAssembly.Module(wasmBytes), {});",
);
const names = [];
source = source.replace(/^export (function|const) (\w+)/gm, (_, kind, name) => {
  names.push(name);
  return `${kind} ${name}`;
});
// Anything else of a module's syntax would be a syntax error in CommonJS,
// or a change in meaning: refused here rather than shipped.
const left = source.match(/^\s*(import|export)\b.*$|\bawait\b.*$|\bimport\.meta\b.*$/m);
if (left) throw new Error(`${input}: no CommonJS form for: ${left[0]}`);
if (names.length === 0) throw new Error(`${input} exports nothing`);
writeFileSync(
  output,
  `// Generated from ${input.split("/").pop()} by tools/commonjs.mjs; do not edit.\n"use strict";\n` +
    source +
    `\nmodule.exports = { ${names.join(", ")} };\n`,
);
