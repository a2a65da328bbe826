// The pricing page: the charge as tariff writes it, updated as the user
// types, with the working a person would check by hand. A field that is not
// a whole number in range shows why next to it, and no charge is shown.
import { priceText, working } from "./tariff-exact/index.js";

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
  const fields = ["aw", "ad", "row", "formula"];
  if (w.error || d.error) {
    $("charge").textContent = "";
    for (const id of fields) $(id).textContent = "";
    return;
  }
  const ties = document.querySelector("input[name=ties]:checked").value;
  // The working comes from the library, as the charge does.
  const job = working(w.value, d.value);
  $("aw").textContent = job.w === w.value ? `${job.w} (a multiple of 10)` : `${w.value} + ${job.w - w.value} = ${job.w}`;
  $("ad").textContent = job.d === d.value ? `${job.d} (a multiple of 50)` : `${d.value} + ${job.d - d.value} = ${job.d}`;
  const text = priceText(w.value, d.value, { ties });
  if (job.row === null || text === null) {
    $("row").textContent = "none: adjusted d is negative";
    $("formula").textContent = "no charge";
    $("charge").textContent = "No tariff row applies";
    return;
  }
  const { from, to, factor } = job.row;
  const factorText = factor.toFixed(2);
  $("row").textContent = `${to === null ? `${from} and above` : `${from} to ${to}`}, factor ${factorText}${factor === 1 ? " (no discount)" : ""}`;
  $("formula").textContent = `${job.w} × 0.5 × ${job.d} × ${factorText}, in 64-bit precision, stored as single precision: ${text}`;
  $("charge").textContent = text;
}

$("job").addEventListener("input", update);
$("job").addEventListener("submit", (event) => event.preventDefault());
update();
// The page works: the classic script's message, if it came too soon, goes.
document.documentElement.dataset.ready = "yes";
if ($("unsupported").dataset.late === "yes") $("unsupported").hidden = true;
