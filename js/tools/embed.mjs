// Writes a module whose default export is the bytes of a .wasm file, so
// that the package loads its module with no file or network access: an ES
// module, or a CommonJS one (module.exports) when OUTPUT ends in .cjs.
// Usage: node embed.mjs MODULE.wasm OUTPUT.js|OUTPUT.cjs
import { readFileSync, writeFileSync } from "node:fs";

const [, , input, output] = process.argv;
const base64 = readFileSync(input).toString("base64");
const exported = output.endsWith(".cjs") ? "module.exports =" : "export default";
writeFileSync(
  output,
  `// Generated from ${input.split("/").pop()}; do not edit.\n` +
    `const base64 = "${base64}";\n` +
    `${exported} Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));\n`,
);
