// Documents as the cockpit sends them: a 6-ink perfecting job on a 28-key press.
export const KEYS = 28;
export const INKS = ["black", "cyan", "magenta", "yellow", "HKS 13", "Pantone 185 C"];
const RGB = {
  black: { R: 30, G: 30, B: 30 }, cyan: { R: 0, G: 158, B: 224 }, magenta: { R: 226, G: 0, B: 122 },
  yellow: { R: 255, G: 229, B: 0 }, "HKS 13": { R: 225, G: 0, B: 35 }, "Pantone 185 C": { R: 228, G: 0, B: 43 },
};
const TARGET = { black: 1.8, cyan: 1.45, magenta: 1.4, yellow: 1.0, "HKS 13": 1.3, "Pantone 185 C": 1.25 };

export function config(extra = {}) {
  return {
    _id: "config-cockpit", _rev: "3-abc", language: "en", style: "appbar", floating_left: 0, floating_top: 0,
    dpi_scaling_factor: 1, transparency: 65, orientation: "vertical",
    folders: [{ FolderPath: "/srv/scans/itx", ScanType: "SVF", ScanSubfolders: false }],
    buttons: [{ name: "Viewer", exe_path: "/opt/viewer/viewer", restore_title: "Viewer" }],
    active_monitor: 0, transfer_upper_text: "", transfer_lower_text: "", transfer_together_interval_ms: 2500,
    sheet_counter_enabled: true, sheet_counter_ip: "10.0.0.9", sheet_counter_interval: 1000,
    enable_press_sync: true, reverse_front: false, reverse_back: false, ...extra,
  };
}

export function press() {
  const unit = (u, name) => ({ unit: u, name, scanname: name, zonesettingsx: new Array(KEYS).fill(0) });
  return {
    _id: "press-halden", keys: KEYS, reverse_perfecting: false, currentjob_name: "Press job",
    timestamp: "2026-12-13T01:00:00",
    front: INKS.map((n, i) => unit(i + 1, n)),
    back: [unit(7, "black"), unit(8, "cyan"), unit(9, "empty")],
    inkkeys: { 1: new Array(KEYS).fill(1).map((v, i) => (i < 2 ? 0 : 1)) },
  };
}

export function status(name = "Job 4711 <b>brochure</b>") {
  return { _id: "status", name, most_recent_sheet: 12, sheet_counter_front: 12, sheet_counter_back: 0 };
}

export function okSheet() {
  const names = {};
  for (const ink of INKS) names[ink] = new Array(KEYS).fill(TARGET[ink]);
  return { _id: "oksheet", name: "Job 4711", density_names: { front: names, back: {} }, rgb: RGB, side: "front" };
}

// Deviation pattern: mostly on target, a few keys off either way.
export function measurement(number = 12, side = "Front", shift = 0) {
  const patches = [];
  let n = 1;
  for (let key = 1; key <= KEYS; key++) {
    INKS.forEach((ink, i) => {
      const wave = Math.sin((key + i * 5 + shift) / 3.1) * 0.16;
      patches.push({
        Number: n++, Key: key, UnitNumber: i + 1, InkName: ink, PatchType: i < 4 ? "Solid" : "Spot",
        IsValid: true, Density: Math.round((TARGET[ink] + wave) * 100) / 100, TargetDensity: TARGET[ink],
        RGB: RGB[ink], LAB: { L: 50 + wave * 10, a: 10, b: -20 }, TargetLAB: { L: 50, a: 10, b: -20 },
        DeltaE2000: Math.round(Math.abs(wave) * 25 * 100) / 100,
      });
    });
    patches.push({ Number: n++, Key: key, PatchType: "Paper", InkName: "paper", IsValid: true, Density: 0.05 });
  }
  return {
    _id: `measurement_${number}`, type: "measurement", JobName: "Job 4711", Inks: INKS, Number: number, Side: side,
    Timestamp: "2026-12-13T01:10:00", Mode: "Production", PressKeys: KEYS, Patches: patches,
  };
}

export function aliasDoc() {
  return {
    _id: "aliases", _rev: "1-x", CYAN: "cyan", "P 185": "Pantone 185 C",
    "-dynamic": { "SPOT |x| C": { prefix: "P", suffix: "C", fixed_result: "" } },
  };
}

// What InitialLoad sends (commit names and payload shapes of the cockpit).
export function initialLoad(cfg = config()) {
  return [
    { _commit: "setTexts", _value: { "Job information": "Info" } },
    { ...cfg, _commit: "cockpit/LoadSettings" },
    { _commit: "cockpit/LoadConfigHalden" },
    { ...aliasDoc(), _commit: "cockpit/LoadAlias" },
    { ...press(), _commit: "cockpit/LoadPress" },
    { ...status(), _commit: "cockpit/LoadStatus" },
    { ...okSheet(), _commit: "cockpit/LoadOKSheet" },
    { ...measurement(), _commit: "cockpit/LoadMeasurementFront" },
    { _commit: "cockpit/LoadMeasurementBack" },
    { _commit: "cockpit/SetSheetCounter", _value: '{"isError":false,"value":1234}' },
  ];
}

// The largest job the console is made for: 8 inks (four spot colours, one with a long name) on
// 40 keys, key 7 a dud, a wave of deviations and colour differences moving with `shift`.
export const BIG_INKS = ["black", "cyan", "magenta", "yellow", "PANTONE 485 C", "HKS 13", "Orange", "PANTONE Reflex Blue C"];
export function bigMeasurement(number, side = "Front", shift = 0) {
  const patches = [];
  for (let key = 1; key <= 40; key++) {
    BIG_INKS.forEach((ink, i) => {
      const wave = Math.sin((key + i * 5 + shift) / 3.1) * 0.14;
      patches.push({
        Key: key, UnitNumber: i + 1, InkName: ink, PatchType: i < 4 ? "Solid" : "Spot", IsValid: key !== 7,
        Density: 1.4 + wave, TargetDensity: 1.4, DeltaE2000: Math.abs(wave) * 30,
        LAB: { L: 50, a: 1, b: 2 }, TargetLAB: { L: 50, a: 0, b: 0 },
      });
    });
  }
  patches.push(...printPatches(BIG_INKS, 40, () => 1.4, shift));
  return { ...measurement(number, side, shift), Inks: BIG_INKS, PressKeys: 40, Patches: patches };
}

// A control strip's tint, grey and paper patches: per ink 40 % and 80 % tints on every 7th key
// whose tone values lie a wave and an ink's offset around the FOGRA51 aims (solid(ink): the ink's solid density, the
// densities paper-relative and rounded as a scan's); "Gray50-40-40" greys and paper patches with
// their L*a*b* on every 10th key.
export function printPatches(inks, keys, solid = (ink) => TARGET[ink], shift = 0) {
  const patches = [];
  for (let key = 1; key <= keys; key += 7) {
    inks.forEach((ink, i) => {
      const wave = Math.sin((key + i * 3 + shift) / 2.3) * 4 + ((i * 7) % 5 - 2) * 1.9;
      for (const tint of [40, 80]) {
        const aim = (ink.toLowerCase() === "black" ? 16 : 13) * 4 * (tint / 100) * (1 - tint / 100);
        const tone = Math.min(99, tint + aim + wave);
        const density = -Math.log10(1 - (tone / 100) * (1 - 10 ** -solid(ink)));
        patches.push({ Key: key, InkName: ink, PatchType: "TVI", TVIPosition: tint, IsValid: true, Density: Math.round(density * 100) / 100,
          LAB: { L: 70, a: 0, b: 0 } });
      }
    });
  }
  for (let key = 3; key <= keys; key += 10) {
    const wave = Math.sin((key + shift) / 3);
    patches.push(
      { Key: key, InkName: "cmy", PatchType: "Gray", PatchTypeOriginal: "Gray50-40-40", TVIPosition: 50, IsValid: true, Density: 0.52,
        LAB: { L: 58.5, a: 0.4 + wave, b: -1.6 - wave } },
      { Key: key + 1, InkName: "paper", PatchType: "Paper", TVIPosition: 0, IsValid: true, Density: 0, LAB: { L: 95.2, a: 0.8, b: -3.1 + wave / 2 } },
    );
  }
  return patches;
}

// An "ostrel-jobs" document as the cockpit keeps one per job: the n-th job's archive (newer with
// n, a day apart from 2026-09-01), ended, with the sample job's inks on the front.
export function jobDoc(n, extra = {}) {
  const id = `ostrel-job-halden-job-${n}-${(n * 2654435761 % 65536).toString(16).padStart(4, "0")}`;
  const start = new Date(Date.UTC(2026, 8, 1, 6, 0, 0) + n * 86400000);
  const verdicts = ["within", "close", "out"];
  return {
    _id: id, type: "job", database: id, press_id: "halden", name: `Job ${n}`, created: "",
    started: start.toISOString().replace(/\.000Z$/, "Z"), ended: new Date(start.getTime() + 3600000).toISOString().replace(/\.000Z$/, "Z"),
    state: "ended", sheets: { front: 10 + (n % 40), back: n % 3 ? 8 : 0 },
    ok_sheets: { front: { number: 3, time: "" }, back: { number: n % 3 ? 2 : 0, time: "" } },
    summary: {
      front: INKS.map((ink, i) => ({ ink, de_max: 1 + ((n + i) % 7) * 0.6, de_mean: 0.8, within_share: 0.9, sheets: 10 })),
      back: n % 3 ? [{ ink: "black", de_max: 1.5, de_mean: 0.7, within_share: 1, sheets: 8 }] : [],
    },
    verdict: { front: verdicts[n % 3], back: n % 3 ? "within" : "none" },
    ...extra,
  };
}

// What LoadJobs answers for `count` archived jobs, newest first: the newest is the running one.
export function jobsList(count) {
  const jobs = [];
  for (let n = count; n >= 1; n--) jobs.push(jobDoc(n));
  jobs[0] = { ...jobs[0], ended: "", state: "running" };
  return { _commit: "cockpit/LoadJobs", jobs, current: jobs[0]._id, removed: [] };
}
