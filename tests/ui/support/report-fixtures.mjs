// Colour reports as the cockpit's RecordToJson writes them (cockpit/report/job_report.h), made by
// hand for the report view's tests: a two-side job (front 5 inks with the spot ink PANTONE 485 C
// outside its production variation on sheets 17 and 19, a tint of cyan off; the back printed by
// reverse perfecting, within), a job without an OK sheet, a one-sheet job; and a large one for
// the benchmark.
export const FRONT_INKS = ["black", "cyan", "magenta", "yellow", "PANTONE 485 C"];
const BACK_INKS = ["black", "cyan", "magenta", "yellow"];
const TIME = (sheet) => `2026-12-13T08:${String(sheet).padStart(2, "0")}:00Z`;

const tolerances = {
  source: "job-config", ok_delta_e_black: 5, ok_delta_e_cmy: 3.5, ok_delta_e_spot: 3.5, ok_density: 0.05,
  variation_delta_e_black: 5, variation_delta_e_cmy: 3.5, variation_delta_e_spot: 3.5, variation_required_share: 0.95,
  standard: "ISO 12647-2:2013", print_characteristic: "FOGRA51",
};

const lab = (L, a, b) => ({ L, a, b });
const okInk = (ink, de, verdict = "within") => ({
  ink, solids: 14, has_target_lab: true, target_lab: lab(50, 10, -20), measured_lab: lab(50.5, 10.2, -19.4),
  target_density: 1.45, measured_density: 1.47, delta_e00: de * 0.8, delta_e00_max: de, delta_e00_max_key: 7,
  density_difference: 0.02, tolerance: ink === "black" ? 5 : 3.5, verdict,
});

// The front's production sheets 13–20 against the OK sheet 12: per ink its ΔE00 on each.
const FRONT_DE = {
  black: [0.4, 0.5, 0.6, 0.5, 0.7, 0.6, 0.5, 0.4],
  cyan: [0.8, 0.9, 1.0, 1.1, 1.0, 0.9, 1.2, 1.0],
  magenta: [1.0, 1.1, 1.3, 1.2, 1.4, 1.3, 1.2, 1.1],
  yellow: [0.6, 0.7, 0.6, 0.8, 0.7, 0.6, 0.7, 0.8],
  "PANTONE 485 C": [1.5, 2.0, 2.6, 3.0, 4.1, 3.2, 3.9, 2.8],
};

const trendOf = (inks, first, ok, last, deOk) => {
  const out = [];
  for (let sheet = first; sheet <= last; sheet++) {
    const production = ok > 0 && sheet > ok;
    out.push({
      sheet, time: TIME(sheet), production,
      delta_e00_target: inks.map((_, i) => 1 + i * 0.2 + sheet * 0.01),
      delta_e00_ok: inks.map((ink) => (production ? deOk(ink, sheet - ok - 1) : sheet === ok ? 0 : -1)),
    });
  }
  return out;
};

const variationOf = (ink, values, firstSheet, tolerance) => {
  const sorted = values.slice().sort((a, b) => a - b);
  const rank = (p) => sorted[Math.ceil((p / 100) * sorted.length) - 1];
  const max = Math.max(...values);
  const outside = values.flatMap((de, i) => (de > tolerance ? [{ sheet: firstSheet + i, time: TIME(firstSheet + i), delta_e00: de }] : []));
  const within = values.length - outside.length;
  return {
    ink, sheets: values.length, delta_e00_mean: values.reduce((a, b) => a + b, 0) / values.length,
    delta_e00_p68: rank(68), delta_e00_p95: rank(95), delta_e00_max: max, delta_e00_max_sheet: firstSheet + values.indexOf(max),
    density_mean: 1.46, density_sd: 0.012, tolerance, within, within_share: within / values.length, required_share: 0.95,
    verdict: within / values.length >= 0.95 ? "within" : "out", outside,
  };
};

// Counts per bin of width 0.5 from 0.
const countsOf = (values, width = 0.5, bins = 10) => {
  const c = new Array(bins).fill(0);
  for (const v of values) c[Math.min(bins - 1, Math.floor(v / width))] += 1;
  return c;
};

const tint = (t, tvi, aim, verdict = "within") => ({
  tint: t, patches: 2, density: 0.3 + t / 100, has_tone: true, tone: t + tvi, tvi, aim, deviation: tvi - aim, tolerance: 4, verdict,
});
const printOf = (sheet, cyanOff) => ({
  sheet, grey_paper: "measured",
  tvi: [
    { ink: "cyan", solid_density: 1.47, tints: [tint(40, 13.0, 12.5), tint(50, cyanOff ? 18.2 : 13.4, 13, cyanOff ? "out" : "within"), tint(80, 9.0, 8.3)], verdict: cyanOff ? "out" : "within" },
    { ink: "black", solid_density: 1.78, tints: [tint(50, 16.9, 16)], verdict: "within" },
  ],
  grey: [{ tone: 50, patches: 1, a: 0.8, b: -1.4, aim_a: 0.5, aim_b: -2, da: 0.3, db: 0.6, dch: 0.67, tolerance: 1.5, verdict: "within" }],
  paper: { patches: 2, lab: lab(94.6, 0.9, -3.2), aim: lab(95, 1, -4), tolerance: lab(3, 2, 2), dl: -0.4, da: -0.1, db: 0.8, verdict: "within" },
  verdict: cyanOff ? "out" : "within",
});

export function twoSideReport() {
  const frontVariation = FRONT_INKS.map((ink) => variationOf(ink, FRONT_DE[ink], 13, ink === "black" ? 5 : 3.5));
  const backDe = (ink, i) => 0.5 + BACK_INKS.indexOf(ink) * 0.3 + (i % 3) * 0.1;
  const backValues = (ink) => Array.from({ length: 8 }, (_, i) => backDe(ink, i));
  return {
    type: "job-report", job_id: "ostrel-job-halden-20261213-080000-brochure-4711", name: "Brochure 4711 <b>spring</b>",
    customer: "Nordkap Verlag", press_id: "halden-1", press_name: "Halden 8 (perfector)", print_condition: "PSO Coated v3",
    paper: "Premium coated 135 g/m²", state: "ended", created: "2026-12-13T10:00:00Z",
    first_time: TIME(1), last_time: TIME(20), tolerances, verdict: "does_not_conform",
    reasons: [
      { code: "variation_out", side: "front", ink: "PANTONE 485 C", tint: 0, value: 0.75, limit: 0.95 },
      { code: "tvi_out", side: "front", ink: "cyan", tint: 50, value: 5.2, limit: 4 },
    ],
    sides: [
      {
        side: "front", sheets: 20, production_sheets: 8, first_time: TIME(1), last_time: TIME(20), inks: FRONT_INKS,
        ok_sheet: { number: 12, time: TIME(12), saved_by: "M. Berg", measured: true },
        ok_inks: FRONT_INKS.map((ink, i) => okInk(ink, 1 + i * 0.6)), ok_verdict: "within",
        variation: frontVariation, variation_verdict: "out", print: printOf(12, true),
        trend: trendOf(FRONT_INKS, 1, 12, 20, (ink, i) => FRONT_DE[ink][i]),
        distribution: { bin_width: 0.5, counts: FRONT_INKS.map((ink) => countsOf(FRONT_DE[ink])) },
      },
      {
        // Reverse perfecting: the back is printed with the front, its OK sheet the same sheet.
        side: "back", sheets: 20, production_sheets: 8, first_time: TIME(1), last_time: TIME(20), inks: BACK_INKS,
        ok_sheet: { number: 12, time: TIME(12), saved_by: "", measured: true },
        ok_inks: BACK_INKS.map((ink) => okInk(ink, 1.2)), ok_verdict: "within",
        variation: BACK_INKS.map((ink) => variationOf(ink, backValues(ink), 13, ink === "black" ? 5 : 3.5)), variation_verdict: "within",
        print: printOf(12, false), trend: trendOf(BACK_INKS, 1, 12, 20, backDe),
        distribution: { bin_width: 0.5, counts: BACK_INKS.map((ink) => countsOf(backValues(ink))) },
      },
    ],
  };
}

// A job whose operator saved no OK sheet: nothing to judge the sheets against.
export function noOkSheetReport() {
  return {
    type: "job-report", job_id: "ostrel-job-halden-20261212-140000-flyer", name: "Flyer", customer: "", press_id: "halden-1", press_name: "",
    print_condition: "", paper: "", state: "ended", created: "2026-12-12T16:00:00Z", first_time: TIME(1), last_time: TIME(5), tolerances,
    verdict: "not_assessed", reasons: [{ code: "no_ok_sheet", side: "front", ink: "", tint: 0, value: 0, limit: 0 }],
    sides: [{
      side: "front", sheets: 5, production_sheets: 0, first_time: TIME(1), last_time: TIME(5), inks: BACK_INKS,
      ok_sheet: { number: 0, time: "", saved_by: "", measured: false }, ok_inks: [], ok_verdict: "none", variation: [], variation_verdict: "none",
      print: printOf(5, false), trend: trendOf(BACK_INKS, 1, 0, 5, () => -1), distribution: { bin_width: 0.5, counts: [] },
    }],
  };
}

// One sheet, the OK sheet itself: no production to vary.
export function oneSheetReport() {
  return {
    ...noOkSheetReport(), job_id: "ostrel-job-halden-20261211-090000-proof", name: "Proof", verdict: "conforms", reasons: [],
    sides: [{
      side: "front", sheets: 1, production_sheets: 0, first_time: TIME(1), last_time: TIME(1), inks: ["black"],
      ok_sheet: { number: 1, time: TIME(1), saved_by: "A. Lund", measured: true }, ok_inks: [okInk("black", 1.1)], ok_verdict: "within",
      variation: [], variation_verdict: "none", print: { sheet: 1, grey_paper: "aim", tvi: [], grey: [], paper: { patches: 0 }, verdict: "none" },
      trend: trendOf(["black"], 1, 1, 1, () => 0), distribution: { bin_width: 0.5, counts: [[]] },
    }],
  };
}

// A long job for the benchmark: `sheets` per side, both sides with 8 inks on `keys` keys (a solid
// per key on the OK sheet), the OK sheet 10.
export function largeReport(sheets = 500, keys = 28) {
  const inks = ["black", "cyan", "magenta", "yellow", "PANTONE 485 C", "HKS 13", "Orange", "PANTONE Reflex Blue C"];
  const de = (ink, i) => 0.6 + inks.indexOf(ink) * 0.25 + Math.abs(Math.sin(i / 7 + inks.indexOf(ink))) * 2;
  const side = (name) => {
    const values = (ink) => Array.from({ length: sheets - 10 }, (_, i) => de(ink, i));
    return {
      side: name, sheets, production_sheets: sheets - 10, first_time: TIME(1), last_time: TIME(59), inks,
      ok_sheet: { number: 10, time: TIME(10), saved_by: "M. Berg", measured: true },
      ok_inks: inks.map((ink) => ({ ...okInk(ink, 1.4), solids: keys })), ok_verdict: "within",
      variation: inks.map((ink) => variationOf(ink, values(ink), 11, ink === "black" ? 5 : 3.5)), variation_verdict: "out",
      print: printOf(10, false), trend: trendOf(inks, 1, 10, sheets, de),
      distribution: { bin_width: 0.25, counts: inks.map((ink) => countsOf(values(ink), 0.25, 20)) },
    };
  };
  return { ...twoSideReport(), sides: [side("front"), side("back")] };
}
