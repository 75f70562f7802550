// libFuzzer target: Lab, LCh, XYZ and RGB conversions and the substrate-corrected aim.
#include "fuzz_input.h"
#include "spectrel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  spectrel_fuzz::Input in(data, size);
  const auto t = in.Texts(3);
  using spectrel_fuzz::Check;
  Check(Spectrel_XYZToLab(t[0].c_str()));
  Check(Spectrel_LabToXYZ(t[0].c_str()));
  Check(Spectrel_LabToLCh(t[0].c_str()));
  Check(Spectrel_LabToLChDeg(t[0].c_str()));
  Check(Spectrel_XYZToRGB(t[0].c_str()));
  Check(Spectrel_SubstrateCorrectedColAim(t[0].c_str(), t[1].c_str(), t[2].c_str()));
  (void)Spectrel_StringToString(t[1].c_str(), t[2].c_str());  // echoes its input
  return 0;
}
