/* Spectrel: colorimetry for press-side colour control.
 *
 * Every function takes its colours, spectra and measurement sets as JSON text and answers JSON
 * text (or a bare number as text). A result text belongs to the library: it stays valid until
 * the calling thread calls into the library again; copy it at once and never free it. A null
 * result is to be read as an empty text. Rejected input gives {"type":"error","reason":"..."}.
 * Functions may be called from any thread; no function throws or keeps state between calls.
 *
 * Conventions: Lab is CIELAB (L 0..100, a and b -128..128), XYZ is scaled so that the ideal white
 * has Y = 100, a spectrum is {"values":[...]} with 31 reflectance factors 400..700 nm by 10 nm
 * as fractions. Illuminant index: 0 A, 1 D65, 2 C, 3 D50, 4 D55, 5 D75, 6 F2, 7 F7, 8 F11.
 * Observer: 2 (CIE 1931 2 deg) or 10 (CIE 1964 10 deg). Density filter set 0 or 1; channel
 * 0 visual, 1 red (cyan ink), 2 green (magenta), 3 blue (yellow).
 */
#ifndef SPECTREL_H
#define SPECTREL_H

#if defined(SPECTREL_BUILDING)
#define SPECTREL_API __attribute__((visibility("default")))
#else
#define SPECTREL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Colour differences: measured Lab first, reference Lab second. Result "%.2f" or error. */
SPECTREL_API const char* Spectrel_DeltaE76(const char* measured_lab, const char* reference_lab);
SPECTREL_API const char* Spectrel_DeltaE94(const char* measured_lab, const char* reference_lab);
SPECTREL_API const char* Spectrel_DeltaE2000(const char* measured_lab, const char* reference_lab);
/* CMC(l:c); l = 0 means 2 and c = 0 means 1. "0" when either a is exactly 0. */
SPECTREL_API const char* Spectrel_DeltaE_CMC(const char* measured_lab, const char* reference_lab,
                                             double l, double c);

/* List forms: [{"labMeasured":{..},"labTarget":{..}}, ...] (CMC also "factorLforDeltaECMC",
 * "factorCforDeltaECMC"). Result: a JSON array of strings, one per non-null element. */
SPECTREL_API const char* Spectrel_MultipleDeltaE76(const char* pairs);
SPECTREL_API const char* Spectrel_MultipleDeltaE94(const char* pairs);
SPECTREL_API const char* Spectrel_MultipleDeltaE2000(const char* pairs);
SPECTREL_API const char* Spectrel_MultipleDeltaE_CMC(const char* pairs);

/* Colour space conversions. */
SPECTREL_API const char* Spectrel_XYZToLab(const char* xyz);
SPECTREL_API const char* Spectrel_LabToXYZ(const char* lab);
SPECTREL_API const char* Spectrel_LabToLCh(const char* lab);    /* hue in radians */
SPECTREL_API const char* Spectrel_LabToLChDeg(const char* lab); /* hue in degrees */
SPECTREL_API const char* Spectrel_XYZToRGB(const char* xyz);

/* Spectral conversions and densities. */
SPECTREL_API const char* Spectrel_SpectrumToXYZ(const char* spectrum, int illuminant, int observer);
/* Writes X, Y, Z; 5.0 to each on rejected input or failure. */
SPECTREL_API void Spectrel_SpectrumToXYZParam(const char* spectrum, int illuminant, int observer,
                                              double* x, double* y, double* z);
SPECTREL_API const char* Spectrel_SpectrumTo_CMYKDensity(const char* spectrum, int filter_set,
                                                         int channel);
SPECTREL_API const char* Spectrel_SpectrumTo_SpectralDensity(const char* spectrum);
SPECTREL_API const char* Spectrel_MultipleSpectrumTo_MultipleCMYKDensity(const char* spectra,
                                                                         int filter_set,
                                                                         int channel);
SPECTREL_API const char* Spectrel_MultipleSpectrumTo_MultipleSpectralDensity(const char* spectra);
SPECTREL_API const char* Spectrel_calculatePaperwhiteRelatedRemissions(const char* spectrum,
                                                                       const char* paper_spectrum,
                                                                       int mode);

/* Tone value increase (dot gain). */
SPECTREL_API const char* Spectrel_DensityToDotGain(const char* density_set);
SPECTREL_API const char* Spectrel_LabToDotGain(const char* colour_set);
SPECTREL_API const char* Spectrel_LabToDotGainSCTV(const char* colour_set);

/* Best match: solid and paper spectra, a Lab text (read, not used), density channel 0..4
 * (4 = spectral density), illuminant, observer, filter set, target L, a, b, and 1 to take the
 * density relative to paper (0 absolute). */
SPECTREL_API const char* Spectrel_BestMatch(const char* solid_spectrum, const char* paper_spectrum,
                                            const char* lab, int channel, int illuminant,
                                            int observer, int filter_set, double target_l,
                                            double target_a, double target_b,
                                            int relative_to_paper);
SPECTREL_API double Spectrel_BestMatchDbl(const char* solid_spectrum, const char* paper_spectrum,
                                          const char* lab, int channel, int illuminant,
                                          int observer, int filter_set, double target_l,
                                          double target_a, double target_b, int relative_to_paper);
SPECTREL_API const char* Spectrel_BM_Expected_DeltaE(const char* solid_spectrum,
                                                     const char* paper_spectrum, const char* lab,
                                                     int channel, int illuminant, int observer,
                                                     int filter_set, double target_l,
                                                     double target_a, double target_b,
                                                     int relative_to_paper);

/* Ink-key numbers per colour-bar patch; widths in one unit (e.g. millimetres). */
SPECTREL_API const char* AddKeyToPatch(int key_count, double key_width, int patch_count,
                                       double patch_width, int reverse);
SPECTREL_API const char* AddKeyToPatchShifted(int key_count, double key_width, int patch_count,
                                              double patch_width, int first_key, double shift);

/* Aim colour of a solid corrected from the reference paper to the paper printed on. */
SPECTREL_API const char* Spectrel_SubstrateCorrectedColAim(const char* aim_lab,
                                                           const char* reference_paper_lab,
                                                           const char* real_paper_lab);

/* Returns first + second ("{}" when both are empty): a round trip of texts. */
SPECTREL_API const char* Spectrel_StringToString(const char* first, const char* second);

#ifdef __cplusplus
}
#endif

#endif /* SPECTREL_H */
