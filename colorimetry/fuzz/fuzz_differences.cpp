// libFuzzer target: the colour-difference exports, single and list forms.
#include "fuzz_input.h"
#include "spectrel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  spectrel_fuzz::Input in(data, size);
  // The CMC factors are read before Texts, which takes every remaining byte. They can hold any bit
  // pattern, including NaN, infinities and zero.
  const double l = in.Real(), c = in.Real();
  const auto t = in.Texts(2);
  using spectrel_fuzz::Check;
  Check(Spectrel_DeltaE76(t[0].c_str(), t[1].c_str()));
  Check(Spectrel_DeltaE94(t[0].c_str(), t[1].c_str()));
  Check(Spectrel_DeltaE2000(t[0].c_str(), t[1].c_str()));
  Check(Spectrel_DeltaE_CMC(t[0].c_str(), t[1].c_str(), l, c));
  // The list forms get only the first text, which is parsed as an array of pairs. Check aborts
  // whenever an answer contains "nan" or "inf".
  Check(Spectrel_MultipleDeltaE76(t[0].c_str()));
  Check(Spectrel_MultipleDeltaE94(t[0].c_str()));
  Check(Spectrel_MultipleDeltaE2000(t[0].c_str()));
  Check(Spectrel_MultipleDeltaE_CMC(t[0].c_str()));
  return 0;
}
