// The demo's random numbers: a SplitMix64 sequence with its own range
// functions, so that one seed gives the same installation on every machine
// and with every standard library (std:: distributions differ between them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kebank::demo {

class DemoRandom {
 public:
  explicit DemoRandom(uint64_t seed) : state_(seed) {}

  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 <= result < n (n > 0), by multiply-and-shift.
  uint32_t below(uint32_t n) {
    return static_cast<uint32_t>(((next() >> 32) * static_cast<uint64_t>(n)) >> 32);
  }
  // lo <= result <= hi.
  int64_t between(int64_t lo, int64_t hi) {
    return lo + static_cast<int64_t>(next() % static_cast<uint64_t>(hi - lo + 1));
  }
  // True with the chance of perMille / 1000.
  bool chance(uint32_t perMille) { return below(1000) < perMille; }

  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[below(static_cast<uint32_t>(items.size()))];
  }
  std::string digits(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += static_cast<char>('0' + below(10));
    return s;
  }

  // An independent sequence for one purpose (one employee, one table), so that
  // a change in how one part is drawn does not shift every later part.
  DemoRandom fork(uint64_t salt) const { return DemoRandom(state_ ^ (salt * 0xD1B54A32D192ED03ull)); }

 private:
  uint64_t state_;
};

}  // namespace kebank::demo
