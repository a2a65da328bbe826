// The pricing page: the charge as tariff writes it, updated as the user
// types, with the working a person would check by hand. A field that is not
// a whole number in range shows why next to it, and no charge is shown.
import { priceText } from "./tariff-exact/index.js";

// The tariff's rows, for showing the working only; the charge itself comes
// from the library.
const ROWS = [
  { from: 2000, label: "2000 and above", factor: "0.90" },
  { from: 1000, label: "1000 to 1999", factor: "0.92" },
  { from: 500, label: "500 to 999", factor: "0.95" },
  { from: 250, label: "250 to 499", factor: "0.98" },
  { from: 0, label: "0 to 249", factor: "1 (no discount)" },
];

const $ = (id) => document.getElementById(id);

// A whole number in the signed 32-bit range, or the reason it is not.
function read(name) {
  const text = $(name).value.trim();
  if (!/^[+-]?\d+$/.test(text)) return { error: `${name} must be a whole number, such as 230` };
  const value = Number(text);
  if (value < -2147483648 || value > 2147483647) {
    return { error: `${name} must be between -2147483648 and 2147483647` };
  }
  return { value };
}

function show(name, result) {
  $(`${name}-error`).textContent = result.error ?? "";
  $(name).setAttribute("aria-invalid", result.error ? "true" : "false");
}

function update() {
  const w = read("w");
  const d = read("d");
  show("w", w);
  show("d", d);
  const working = ["aw", "ad", "row", "formula"];
  if (w.error || d.error) {
    $("charge").textContent = "";
    for (const id of working) $(id).textContent = "";
    return;
  }
  const ties = document.querySelector("input[name=ties]:checked").value;
  const aw = w.value % 10 !== 0 ? w.value + 10 : w.value;
  const ad = d.value % 50 !== 0 ? d.value + 50 : d.value;
  $("aw").textContent = aw === w.value ? `${aw} (a multiple of 10)` : `${w.value} + 10 = ${aw}`;
  $("ad").textContent = ad === d.value ? `${ad} (a multiple of 50)` : `${d.value} + 50 = ${ad}`;
  const row = ROWS.find((r) => ad >= r.from);
  const text = priceText(w.value, d.value, { ties });
  if (text === null) {
    $("row").textContent = "none: adjusted d is negative";
    $("formula").textContent = "no charge";
    $("charge").textContent = "No tariff row applies";
    return;
  }
  $("row").textContent = `${row.label}, factor ${row.factor}`;
  $("formula").textContent = `${aw} × 0.5 × ${ad} × ${row.factor.split(" ")[0]}, in 64-bit precision, stored as single precision: ${text}`;
  $("charge").textContent = text;
}

$("job").addEventListener("input", update);
$("job").addEventListener("submit", (event) => event.preventDefault());
update();
