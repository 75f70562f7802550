// libFuzzer target: the tone value increase exports.
#include "fuzz_input.h"
#include "spectrel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  spectrel_fuzz::Input in(data, size);
  // With a count of 1, a 0x01 byte is kept as text rather than splitting, so the whole remaining
  // input becomes the one text.
  const auto t = in.Texts(1);
  using spectrel_fuzz::Check;
  Check(Spectrel_DensityToDotGain(t[0].c_str()));
  Check(Spectrel_LabToDotGain(t[0].c_str()));
  Check(Spectrel_LabToDotGainSCTV(t[0].c_str()));
  return 0;
}
