// libFuzzer target: best match, expected colour difference and key assignment.
#include <cmath>

#include "fuzz_input.h"
#include "spectrel.h"

// Every parameter is drawn from the input in a fixed order, so the same bytes always repeat the
// same calls. The same three texts feed all three best-match exports, and flag serves as reverse
// for AddKeyToPatch and as first_key for AddKeyToPatchShifted.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  spectrel_fuzz::Input in(data, size);
  const int channel = in.Int(-1, 5), illuminant = in.Int(-1, 9), observer = in.Int(1, 11);
  const int filter_set = in.Int(-1, 2), relative = in.Int(-1, 2);
  const double l = in.Real(), a = in.Real(), b = in.Real();
  const int keys = in.Int(-2, 40), patches = in.Int(-2, 200), flag = in.Int(-2, 3);
  const double key_width = in.Real(), patch_width = in.Real(), shift = in.Real();
  const auto t = in.Texts(3);
  using spectrel_fuzz::Check;
  Check(Spectrel_BestMatch(t[0].c_str(), t[1].c_str(), t[2].c_str(), channel, illuminant, observer,
                           filter_set, l, a, b, relative));
  Check(Spectrel_BM_Expected_DeltaE(t[0].c_str(), t[1].c_str(), t[2].c_str(), channel, illuminant,
                                    observer, filter_set, l, a, b, relative));
  // This export returns a double, not text, so instead of Check a NaN or infinite result traps,
  // which the fuzzer records as a crash.
  if (!std::isfinite(Spectrel_BestMatchDbl(t[0].c_str(), t[1].c_str(), t[2].c_str(), channel,
                                           illuminant, observer, filter_set, l, a, b, relative)))
    __builtin_trap();
  Check(AddKeyToPatch(keys, key_width, patches, patch_width, flag));
  Check(AddKeyToPatchShifted(keys, key_width, patches, patch_width, flag, shift));
  return 0;
}
