// Splits a fuzzer input into numeric arguments and NUL-terminated texts, and checks results.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace spectrel_fuzz {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  int Int(int lo, int hi) {  // small ints around the valid ranges, sometimes extreme
    const std::uint8_t b = Byte();
    if (b == 0xFF) return INT32_MIN;
    if (b == 0xFE) return INT32_MAX;
    return lo + b % (hi - lo + 1);
  }
  double Real() {  // any bit pattern: nan, inf, subnormals included
    double v = 0;
    std::uint8_t bytes[8] = {};
    for (auto& b : bytes)
      b = Byte();
    std::memcpy(&v, bytes, sizeof v);
    return v;
  }
  // The rest of the input as `count` texts separated by the byte 0x01.
  std::vector<std::string> Texts(std::size_t count) {
    std::vector<std::string> texts(count);
    std::size_t t = 0;
    for (; pos_ < size_; ++pos_) {
      const char c = static_cast<char>(data_[pos_]);
      if (c == '\x01' && t + 1 < count) {
        ++t;
      } else if (c != '\0') {
        texts[t].push_back(c);
      }
    }
    return texts;
  }

 private:
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// No result may hold a non-number.
inline void Check(const char* result) {
  if (result == nullptr) return;
  if (std::strstr(result, "nan") != nullptr || std::strstr(result, "inf") != nullptr) std::abort();
}

}  // namespace spectrel_fuzz
