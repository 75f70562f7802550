#!/usr/bin/env python3
"""Writes the sample scan files of this folder: a five-ink job (CMYK + PANTONE 485 C) on a
28-key press, as X-Rite SVF/TVF/TDF text, X-Rite XML and ExPresso / pressSIGN JMF, plus broken
variants. Spectra are modelled from simple absorption bands; Lab values are computed from them
(CIE D50, 2 degree observer, 10 nm) and densities with ISO 5-3 status E weights, so the numbers
of one patch agree with each other the way an instrument's would.

Run: python3 make_samples.py   (deterministic; rewrites the files)
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
CIE = os.path.join(HERE, "..", "cie")
KEYS = 28
WL = list(range(400, 701, 10))


def read_csv(name):
    rows = {}
    with open(os.path.join(CIE, name)) as f:
        next(f)
        for line in f:
            parts = line.strip().split(",")
            rows[int(float(parts[0]))] = [float(p) for p in parts[1:]]
    return rows


CMF = read_csv("cie1931_2deg_cmf_5nm.csv")
D50 = read_csv("illuminant_D50_5nm.csv")


def lab_of(spectrum):
    """CIE 15 tristimulus (10 nm sums, D50, 2 degree) and CIELAB against the D50 white."""
    X = Y = Z = N = 0.0
    for w, r in zip(WL, spectrum):
        s = D50[w][0]
        xb, yb, zb = CMF[w]
        X += s * xb * r
        Y += s * yb * r
        Z += s * zb * r
        N += s * yb
    X, Y, Z = X / N, Y / N, Z / N
    Xn = sum(D50[w][0] * CMF[w][0] for w in WL) / N
    Zn = sum(D50[w][0] * CMF[w][2] for w in WL) / N

    def f(t):
        return t ** (1 / 3) if t > (6 / 29) ** 3 else t / (3 * (6 / 29) ** 2) + 4 / 29

    return (116 * f(Y) - 16, 500 * (f(X / Xn) - f(Y)), 200 * (f(Y) - f(Z / Zn)))


VISUAL = [1e-05, 0.00021, 0.00082, 0.0028, 0.00647, 0.0123, 0.02218, 0.03819, 0.06577, 0.1099,
          0.1888, 0.32584, 0.5035, 0.66834, 0.80353, 0.90573, 0.97499, 1, 0.97499, 0.90365,
          0.79799, 0.67143, 0.53827, 0.39174, 0.27102, 0.17298, 0.10304, 0.0561, 0.0309,
          0.01542, 0.00796]
RED = [0] * 17 + [0.0006, 0.0045, 0.29992, 1, 0.84918, 0.54954, 0.25003, 0.1, 0.05, 0.015,
                  0.005, 0.003, 0.0015, 0.0005]
GREEN = [0] * 8 + [0.01, 0.05, 0.29992, 0.68077, 0.92045, 1, 0.87902, 0.66069, 0.41976, 0.21979,
                   0.08995, 0.025, 0.007, 0.0009, 0.0001] + [0] * 8
BLUE = [0.13002, 0.29992, 0.59979, 0.82035, 1, 0.90991, 0.76033, 0.46989, 0.17989, 0.05998,
        0.008, 0.0005, 0.0001, 1e-05, 1e-05] + [0] * 16


def density(spectrum, weights, paper=None):
    s = sum(w * r for w, r in zip(weights, spectrum))
    d = -math.log10(s / sum(weights))
    if paper is not None:
        d -= density(paper, weights)
    return d


def densities(spectrum, paper):
    """V, C, M, Y densities minus paper (ISO 5-3 status E)."""
    return [max(0.0, density(spectrum, w, None) - density(paper, w, None))
            for w in (VISUAL, RED, GREEN, BLUE)]


def band(center, width, depth):
    return [depth * math.exp(-((w - center) / width) ** 2) for w in WL]


PAPER = [0.80 + 0.08 * min(1, (w - 400) / 60) for w in WL]


def ink(absorptions):
    """Reflectance of an ink film on paper from absorption bands (optical density per band)."""
    total = [sum(a[i] for a in absorptions) for i in range(len(WL))]
    return [p * 10 ** (-t) for p, t in zip(PAPER, total)]


INKS = {
    "Black": ink([[1.75] * 31]),
    "Cyan": ink([band(650, 80, 1.55), band(700, 60, 0.4), band(420, 40, 0.15)]),
    "Magenta": ink([band(540, 45, 1.5), band(470, 50, 0.25)]),
    "Yellow": ink([band(430, 45, 1.35), band(400, 30, 0.3)]),
    "PANTONE 485 C": ink([band(520, 70, 1.6), band(440, 60, 1.2)]),
}
TARGET_DENSITY = {"Black": 1.80, "Cyan": 1.45, "Magenta": 1.40, "Yellow": 1.30,
                  "PANTONE 485 C": 1.50}
CHANNEL = {"Black": "V", "Cyan": "C", "Magenta": "M", "Yellow": "Y", "PANTONE 485 C": "M"}
UNIT = {"Black": 1, "Cyan": 2, "Magenta": 3, "Yellow": 4, "PANTONE 485 C": 5}
ORDER = ["Black", "Cyan", "Magenta", "Yellow", "PANTONE 485 C"]


def film(name, thickness):
    """The ink printed thicker or thinner: absorption scaled by `thickness`."""
    return [p * (r / p) ** thickness for p, r in zip(PAPER, INKS[name])]


def tint(spectrum, coverage):
    # Yule-Nielsen n = 2 mixing of ink and paper.
    return [((coverage * r ** 0.5 + (1 - coverage) * p ** 0.5)) ** 2
            for r, p in zip(spectrum, PAPER)]


def overprint(*spectra):
    out = list(PAPER)
    for s in spectra:
        out = [o * r / p for o, r, p in zip(out, s, PAPER)]
    return out


def variation(key, seed):
    """Deterministic press variation across the sheet: ink film thickness 0.9 .. 1.1."""
    return 1 + 0.08 * math.sin(key / 4.0 + seed) + 0.02 * math.cos(key * 1.7 + seed * 3)


def fmt(v, digits=2):
    return f"{v:.{digits}f}"


def comma(v, digits=2):
    return fmt(v, digits).replace(".", ",")


def patch_list():
    """(key, type, unit text, channel, spectrum, target spectrum, ink) for the whole bar."""
    patches = []
    extras = ["Gray50-40-40", "Paper", "Overprint", "Overprint", "3overprint", "Paper",
              "Overprint"]
    overprints = [("2+3", "Cyan", "Magenta"), ("3+4", "Magenta", "Yellow"),
                  ("4+2", "Yellow", "Cyan")]
    for key in range(1, KEYS + 1):
        for n, name in enumerate(ORDER):
            if name == "PANTONE 485 C" and not 3 <= key <= 26:
                continue
            spectrum = film(name, variation(key, n))
            patches.append((key, "Solid", str(UNIT[name]), CHANNEL[name], spectrum, INKS[name],
                            name))
        tint_ink = ORDER[key % 4]
        level = 40 if key % 2 else 80
        t = tint(film(tint_ink, variation(key, 7)), level / 100 + 0.13)
        patches.append((key, f"Tint{level}", str(UNIT[tint_ink]), CHANNEL[tint_ink], t,
                        tint(INKS[tint_ink], level / 100 + 0.12), tint_ink))
        extra = extras[key % len(extras)]
        if extra == "Paper":
            patches.append((key, "Paper", "0", "V", PAPER, PAPER, None))
        elif extra == "Overprint":
            units, a, b = overprints[key % 3]
            s = overprint(film(a, variation(key, 1)), film(b, variation(key, 2)))
            patches.append((key, "Overprint" + units, units, "V", s,
                            overprint(INKS[a], INKS[b]), None))
        else:
            parts = [tint(film(c, variation(key, 3)), cov)
                     for c, cov in (("Cyan", 0.55), ("Magenta", 0.45), ("Yellow", 0.45))]
            target = [tint(INKS[c], cov) for c, cov in
                      (("Cyan", 0.55), ("Magenta", 0.44), ("Yellow", 0.44))]
            patches.append((key, extra, "2+3+4", "V", overprint(*parts), overprint(*target),
                            None))
    return patches


def sheet_lines(mode, sheet, side, date, time, status="ISO_E", polarization="No",
                ill_obs="D50/2"):
    return [
        "[Sheet Information]",
        "ProjectName:\tSpring Catalogue 2016",
        "JobName:\tJ16-0815 Catalogue",
        f"SheetNumber:\t{sheet}",
        f"ScanDate:\t{date}",
        f"ScanTime:\t{time}",
        f"Mode:\t{mode}",
        "SheetSize (mm):\t1020 x 720",
        f"DenStatus:\t{status}",
        "MinusPaper:\tYes",
        f"Ill_Obs:\t{ill_obs}",
        f"Polarization:\t{polarization}",
        f"Scanside:\t{side}",
        "PressName:\tSpeedmaster XL 106-5",
        f"NumberKeys:\t{KEYS}",
        "NumberPrintingUnits:\t5",
        "KeySize (mm):\t36,4",
        "",
    ]


def write(name, lines, newline="\r\n", encoding="utf-8"):
    with open(os.path.join(HERE, name), "w", encoding=encoding, newline="") as f:
        f.write(newline.join(lines) + newline)


def svf():
    lines = sheet_lines("Makeready", 12, "Top", "05/20/2016", "2:03:09 PM")
    lines += ["[Colorbar Information]", "NumberOfInks:\t5",
              "PrintingUnit:\t" + "\t".join(str(UNIT[n]) for n in ORDER),
              "InkNames:\t" + "\t".join(f"{n}(1.{UNIT[n]})" for n in ORDER), "",
              "[Patch Information]"]
    heading = ["Patch", "Key", "Dist", "Type", "Unit", "Dud", "Channel", "Den Diff",
               "Target Density", "", "", "", "Meas. Density", "", "", "", "Target Color", "",
               "", "Meas. Color", "", "", "Meas. Spectral"] + [""] * 30
    lines.append("\t".join(heading))
    lines.append("\t".join([""] * 8 + ["V", "C", "M", "Y"] * 2 + ["L", "a", "b"] * 2 +
                           [str(w) for w in WL]))
    for number, (key, ptype, unit, channel, s, target, name) in enumerate(patch_list(), 1):
        measured = densities(s, PAPER)
        wanted = densities(target, PAPER)
        if ptype == "Solid":
            # Targets as the operator set them, not as the model gives them.
            index = "VCMY".index(channel)
            wanted[index] = TARGET_DENSITY[name]
        lab, target_lab = lab_of(s), lab_of(target)
        dud = "True" if number in (17, 101) else "False"
        dist = 6.0 + (number - 1) * 5.2
        row = [str(number), str(key), comma(dist, 1) if number % 9 == 0 else fmt(dist, 1),
               ptype, unit, dud, channel, fmt(measured["VCMY".index(channel)] -
                                              wanted["VCMY".index(channel)])]
        row += [fmt(v) for v in wanted] + [fmt(v) for v in measured]
        row += [fmt(v) for v in target_lab] + [fmt(v) for v in lab]
        row += [fmt(100 * r) for r in s]
        lines.append("\t".join(row))
    write("job_front.svf", lines)
    return lines


def targets(name, side_text, position, unit_prefix, with_patches, mode="Reference"):
    lines = sheet_lines(mode, 12, side_text, "2016-05-20 08:15:00", "08:15:00")
    lines += ["[Colorbar Information]", "NumberOfBars:\t1",
              "ColorbarName:\tFOGRA CMYK+1 6 mm", f"ColorbarPos:\t{position}", "",
              "[Ink Information]", "Unit\tInk\tType\tV\tC\tM\tY\tL\ta\tb"]
    for n in ORDER:
        t = ["--"] * 4
        t["VCMY".index(CHANNEL[n])] = comma(TARGET_DENSITY[n]) if n == "Yellow" else fmt(
            TARGET_DENSITY[n])
        lab = lab_of(INKS[n])
        label = "Spot 485" if n == "PANTONE 485 C" else n
        lines.append("\t".join([str(UNIT[n]), f"{label}({unit_prefix}.{UNIT[n]})",
                                "Spot" if n.startswith("PANTONE") else "Process"] + t +
                               [fmt(v) for v in lab]))
    if with_patches:
        lines += ["", "[Patch Information]",
                  "Patch\tKey\tDist\tType\tUnit\tDud\tChannel\tV\tC\tM\tY"]
        number = 0
        for key in range(1, KEYS + 1):
            for n in ORDER:
                if n == "PANTONE 485 C" and not 3 <= key <= 26:
                    continue
                number += 1
                d = [0.0] * 4
                # Heavier black in the image area of keys 10..18.
                value = TARGET_DENSITY[n] + (0.05 if n == "Black" and 10 <= key <= 18 else 0)
                d["VCMY".index(CHANNEL[n])] = value
                lines.append("\t".join([str(number), str(key), fmt(6 + number * 5.2, 1), "Solid",
                                        str(UNIT[n]), "False", CHANNEL[n]] + [fmt(v) for v in d]))
            number += 1
            lines.append("\t".join([str(number), str(key), fmt(6 + number * 5.2, 1), "Tint40",
                                    "2", "False", "C", "0.00", "0.52", "0.00", "0.00"]))
    write(name, lines)


def best_match(name, key):
    return TARGET_DENSITY[name] + 0.04 * math.sin(key / 3.0 + UNIT[name])


def xrite_xml():
    x = ['<?xml version="1.0" encoding="UTF-8"?>', "<PostScan>", "  <SheetInformation>",
         "    <ProjectName>Spring Catalogue 2016</ProjectName>",
         "    <JobName>J16-0815 Catalogue</JobName>", "    <Mode>Print</Mode>",
         "    <DensityStatus>StatusT</DensityStatus>", "    <MinusPaper>Yes</MinusPaper>",
         "    <Ill_Obs>D65_10</Ill_Obs>", "    <ScanDate>2016-05-20</ScanDate>",
         "    <ScanTime>14:21:40</ScanTime>", "    <SheetSize>1020 x 720</SheetSize>",
         "    <SheetNumber>240</SheetNumber>", "    <Scanside></Scanside>",
         "  </SheetInformation>", "  <PressInformation>",
         "    <PressName>Speedmaster XL 106-5</PressName>", f"    <NumberKeys>{KEYS}</NumberKeys>",
         "    <NumberPrintingUnits>5</NumberPrintingUnits>", "    <KeySize>36,4</KeySize>",
         "  </PressInformation>", "  <InkInformation>", "    <NumberOfInks>5</NumberOfInks>"]
    for n in ORDER:
        x += ["    <Ink>", f"      <InkName>{n}(2.{UNIT[n]})</InkName>",
              f"      <PrintingUnit>{UNIT[n]}</PrintingUnit>", "    </Ink>"]
    x += ["  </InkInformation>", "  <BestMatchInformation>"]
    for n in ORDER:
        x += ["    <Ink>", f"      <InkName>{n}(2.{UNIT[n]})</InkName>"]
        for key in range(1, KEYS + 1):
            # Zone 7 of the black is written with a leading zero: it never matches key 7.
            zone = "07" if (n == "Black" and key == 7) else str(key)
            x.append(f"      <Zone><ZoneNum>{zone}</ZoneNum>"
                     f"<RequiredDensity>{fmt(best_match(n, key))}</RequiredDensity></Zone>")
        x.append("    </Ink>")
    x += ["    <Note><ZoneNum>1</ZoneNum><RequiredDensity>9.99</RequiredDensity></Note>",
          "  </BestMatchInformation>", "  <PatchInformation>", "    <Colorbar>",
          "      <Patches>"]
    number = 0
    for key, ptype, unit, channel, s, target, name in patch_list():
        if ptype not in ("Solid", "Paper") and not ptype.startswith("Tint"):
            continue
        number += 1
        measured, wanted = densities(s, PAPER), densities(target, PAPER)
        lab, target_lab = lab_of(s), lab_of(target)
        x.append("        <Patch>")
        x.append(f"          <PatchNumber>{number}</PatchNumber><Key>{key}</Key>"
                 f"<Dist>{fmt(6 + number * 5.2, 1)}</Dist><Type>{ptype}</Type>"
                 f"<PrintingUnit>{unit}</PrintingUnit><Dud>false</Dud>"
                 f"<Channel>{channel}</Channel>")
        x.append("          <TargetDensity>" + "".join(
            f"<{c}>{fmt(v)}</{c}>" for c, v in zip("VCMY", wanted)) + "</TargetDensity>")
        x.append("          <MeasuredDensity>" + "".join(
            f"<{c}>{fmt(v)}</{c}>" for c, v in zip("VCMY", measured)) + "</MeasuredDensity>")
        x.append("          <MeasuredColor>" + "".join(
            f"<{c}>{fmt(v)}</{c}>" for c, v in zip("Lab", lab)) + "</MeasuredColor>")
        x.append("          <TargetColor>" + "".join(
            f"<{c}>{fmt(v)}</{c}>" for c, v in zip("Lab", target_lab)) + "</TargetColor>")
        x.append("          <MeasuredSpectral>" + "".join(
            f"<V{w}>{fmt(100 * r)}</V{w}>" for w, r in zip(WL, s)) + "</MeasuredSpectral>")
        x.append("        </Patch>")
    x += ["      </Patches>", "    </Colorbar>", "  </PatchInformation>", "</PostScan>"]
    write("job_back.xml", x, newline="\n")


# Bracketed spectra in the forms pressSIGN writes, blanks around the brackets or not.
BRACKETS = ["[{}]", "[ {} ]", "  [{}]  ", "[{} ]"]


def jmf(name, sender, separations, filters, sheet, mode, side, polarization, bracketed=False):
    x = ['<?xml version="1.0" encoding="UTF-8"?>',
         f'<JMF xmlns="http://www.CIP4.org/JDFSchema_1_1" SenderID="{sender}" '
         'TimeStamp="2023-10-16T13:05:09+02:00" Version="1.3">',
         '  <Command ID="M231016130509" Type="Resource" Time="2023-10-16T13:05:09">',
         '    <ResourceCmdParams JobID="J23-4711 Folder" ResourceName="ColorantControl">',
         '      <ColorantControl Class="Parameter" ID="CC_1" Status="Available">',
         '        <ColorantControl PartIDKeys="SheetName Side">',
         '          <ColorantControl SheetName="S1">',
         f'            <ColorantControl Side="{side}">',
         "              <ColorantOrder>"]
    x += [f'                <SeparationSpec Name="{s}"/>' for s in separations]
    x += ["              </ColorantOrder>", "            </ColorantControl>",
          "          </ColorantControl>", "        </ColorantControl>",
          "      </ColorantControl>", "      <PrintCondition>",
          '        <ColorMeasurementConditions Illumination="D50" Observer="2" '
          f'Colorimetric_Polarization_Filter="{polarization}" Density_Filter="ISO_T"/>',
          f'        <OstrelCalculationParams Zones="{KEYS}"/>',
          f'        <ZoneDetails SheetNumber="{sheet}" Mode="{mode}">']
    number = 0
    models = dict(zip(separations, ["Cyan", "Magenta", "Yellow", "Black", "PANTONE 485 C"]))
    for key in range(1, KEYS + 1):
        for sep in separations:
            number += 1
            model = models[sep]
            s = film(model, variation(key, UNIT[model]))
            d = densities(s, PAPER)
            cmyk = [d[1], d[2], d[3], d[0]]
            lab, target = lab_of(s), lab_of(INKS[model])
            attrs = [f'Patch="{number}"', f'Center="{fmt(6 + number * 6.5, 1)}"',
                     f'Separation="{sep}"', f'Key="{key}"']
            if key % 5 != 0:
                attrs.append('PatchType="SD"')
            attrs.append(f'TargetFilter="{filters[sep]}"')
            attrs.append('Density="' + " ".join(fmt(v) for v in cmyk) + '"')
            attrs.append('Screen="100"')
            attrs.append(f'TargetDensity="{fmt(TARGET_DENSITY[model])}"')
            attrs.append('Lab="' + " ".join(fmt(v) for v in lab) + '"')
            attrs.append('TargetLab="' + " ".join(fmt(v) for v in target) + '"')
            if key % 4 == 1:
                spectrum = " ".join(f"{r:.4f}" for r in s)
                if bracketed:
                    spectrum = BRACKETS[number % len(BRACKETS)].format(spectrum)
                attrs.append('RemissionColorimetric="' + spectrum + '"')
            x.append("          <Patch " + " ".join(attrs) + "/>")
        # One tint per key: screen of the key's process ink at 40 or 80 %.
        number += 1
        channel = key % 4
        screen = ["0"] * 4
        screen[channel] = "40" if key % 2 else "80"
        model = ["Cyan", "Magenta", "Yellow", "Black"][channel]
        t = tint(film(model, variation(key, 5)), int(screen[channel]) / 100 + 0.13)
        d = densities(t, PAPER)
        cmyk = [d[1], d[2], d[3], d[0]]
        x.append(f'          <Patch Patch="{number}" Center="{fmt(6 + number * 6.5, 1)}" '
                 f'Separation="{[s for s in separations if models[s] == model][0]}" Key="{key}" '
                 f'PatchType="DP" TargetFilter="{model}" '
                 'Density="' + " ".join(fmt(v) for v in cmyk) + '" Screen="' + " ".join(screen) +
                 '"/>')
    x += ["        </ZoneDetails>", "      </PrintCondition>", "    </ResourceCmdParams>",
          "  </Command>", "</JMF>"]
    write(name, x, newline="\n")
    return x


def broken(svf_lines):
    write("broken_ink_label.svf", [l.replace("Black(1.1)", "Black") for l in svf_lines])
    write("broken_more_ink_names.svf",
          [l + "\tExtra(1.6)" if l.startswith("InkNames:") else l for l in svf_lines])
    write("broken_no_meas_density.svf",
          [l.replace("Meas. Density", "Density") for l in svf_lines])
    cut = next(i for i, l in enumerate(svf_lines) if l.startswith("40\t"))
    write("broken_truncated.svf", svf_lines[:cut] + [svf_lines[cut][:40]])
    write("broken_short.svf", svf_lines[:6])
    write("broken_unit_text.svf",
          [l.replace("\tSolid\t2\t", "\tSolid\tu2\t") if l.startswith("2\t") else l
           for l in svf_lines])
    wide = svf_lines[:40] + ["\t".join(["7"] * 10000)] + svf_lines[40:]
    write("wide_columns.svf", wide)
    write("broken_short_ink_line.tvf", [
        *sheet_lines("Reference", 1, "Top", "2016-05-20", "08:15:00"),
        "[Ink Information]", "1\tBlack(1.1)\tProcess\t1.80\t--"])
    write("broken_not_well_formed.xml",
          ['<?xml version="1.0"?>', "<PostScan>", "  <SheetInformation>",
           "    <JobName>Cut off</JobName>", "  </SheetInfo>", "</PostScan>"], newline="\n")
    write("broken_integer.xml",
          ["<PostScan>", "  <PressInformation>", "    <NumberKeys>28.0</NumberKeys>",
           "  </PressInformation>", "</PostScan>"], newline="\n")
    write("xml_bomb.xml", [
        '<?xml version="1.0"?>', "<!DOCTYPE lolz [", '  <!ENTITY lol "lol">',
        '  <!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">',
        '  <!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">',
        '  <!ENTITY lol4 "&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;">',
        "]>", "<PostScan><SheetInformation><JobName>&lol4;</JobName></SheetInformation>"
        "</PostScan>"], newline="\n")
    write("broken_no_zones.jmf", [
        '<JMF SenderID="Color Measurement System"><Command Time="2023-10-16T13:05:09">',
        '<ResourceCmdParams JobID="J1"><ColorantControl Side="Front"><ColorantOrder>'
        '<SeparationSpec Name="Cyan"/></ColorantOrder></ColorantControl>',
        '<PrintCondition><ZoneDetails SheetNumber="1"/></PrintCondition>',
        "</ResourceCmdParams></Command></JMF>"], newline="\n")
    with open(os.path.join(HERE, "empty.svf"), "w") as f:
        pass
    # Deterministic bytes that are neither text nor XML (a linear congruential sequence).
    data, x = bytearray(), 12345
    for _ in range(2048):
        x = (x * 1103515245 + 12345) % (1 << 31)
        data.append(x >> 23)
    with open(os.path.join(HERE, "binary_garbage.svf"), "wb") as f:
        f.write(bytes(data))
    # Windows-1252 text as the instrument PC writes it: "Grün" in the job name.
    write("job_front_cp1252.svf",
          [l.replace("J16-0815 Catalogue", "J16-0815 Grün") for l in svf_lines][:60],
          encoding="cp1252")


def main():
    lines = svf()
    targets("job_front.tvf", "FRONT", "Bar 1/Front", 1, True)
    targets("job_back.tdf", "", "Bar 2/Back", 2, False)
    xrite_xml()
    jmf("expresso.jmf", "Color Measurement System", ["Cyan", "Magenta", "Yellow", "Black",
        "PANTONE 485 C"], {"Cyan": "Cyan", "Magenta": "Magenta", "Yellow": "Yellow",
        "Black": "Black", "PANTONE 485 C": ""}, 7, "Print", "Front", "N")
    jmf("presssign.jmf", "pressSIGN", ["Process Cyan", "Process Magenta", "Process Yellow",
        "Process Black", "Orange 021"], {"Process Cyan": "Cyan", "Process Magenta": "Magenta",
        "Process Yellow": "Yellow", "Process Black": "Black", "Orange 021": "Orange 021"}, 9,
        "Makeready", "Back", "Y")
    jmf("presssign_bracketed.jmf", "pressSIGN", ["Process Cyan", "Process Magenta",
        "Process Yellow", "Process Black", "Orange 021"], {"Process Cyan": "Cyan",
        "Process Magenta": "Magenta", "Process Yellow": "Yellow", "Process Black": "Black",
        "Orange 021": "Orange 021"}, 9, "Makeready", "Back", "Y", bracketed=True)
    broken(lines)


if __name__ == "__main__":
    main()
