// Throughput of the real-number conversions, side by side with the C library's strtold and
// snprintf on the same inputs in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/text/real_text.h"
#include "support/x87/extended.h"
#include "support/x87/float_unit.h"

namespace tenreals {
namespace {

const char* const kTokens[] = {"3.5",        "-1.25",
                               "123456.789", "12345678901234567890",
                               "1e300",      "1234567890123456789012345678.901234567890"};

void ResetUnit() {
  FloatControlWord = kDefaultFloatControlWord;
  ResetFloatUnit();
}

void BM_ParseReal(benchmark::State& state) {
  ResetUnit();
  const std::string token = kTokens[state.range(0)];
  state.SetLabel(token);
  for (auto _ : state) {
    const RealParse parsed = ParseReal(token);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_strtold(benchmark::State& state) {
  const std::string token = kTokens[state.range(0)];
  state.SetLabel(token);
  for (auto _ : state) {
    char* end = nullptr;
    const long double value = std::strtold(token.c_str(), &end);
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(end);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ParseReal)->DenseRange(0, 5);
BENCHMARK(BM_strtold)->DenseRange(0, 5);

// Values as the dialogues hand them over: doubles widened to extended.
const double kValues[] = {3.5, -1.25, 123456.789, 0.005, -12.345, 9.999, 1e17, 1e300, -7.5e28};

std::string Label(double value) {
  char label[32];
  std::snprintf(label, sizeof label, "%g", value);
  return label;
}

Extended Widened(double value) {
  FloatEnv env;
  return ExtendedFromDouble(value, env);
}

// FormatReal(x, width, decimals) on a value as the dialogues hand it over.
void BM_FormatReal(benchmark::State& state, int width, int decimals) {
  ResetUnit();
  const double value = kValues[state.range(0)];
  const Extended x = Widened(value);
  state.SetLabel(Label(value));
  for (auto _ : state) {
    const RealText text = FormatReal(x, width, decimals);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}

// The C library's formatting of the same value.
void BM_snprintf(benchmark::State& state, const char* format) {
  const double value = kValues[state.range(0)];
  state.SetLabel(Label(value));
  char buffer[400];  // %f of the largest double
  for (auto _ : state) {
    const int length = std::snprintf(buffer, sizeof buffer, format, value);
    benchmark::DoNotOptimize(length);
    benchmark::DoNotOptimize(buffer);
  }
  state.SetItemsProcessed(state.iterations());
}

// Up to 123456.789: the values a dialogue meets in the fixed form; 1e17 and 1e300 show the
// longer fixed form and the exponent form the same call takes.
BENCHMARK_CAPTURE(BM_FormatReal, 5_2, 5, 2)->DenseRange(0, 8);
BENCHMARK_CAPTURE(BM_snprintf, 5_2f, "%5.2f")->DenseRange(0, 8);

// The exponent form: a negative decimal count.
BENCHMARK_CAPTURE(BM_FormatReal, exponent, 12, -1)->DenseRange(0, 8);
BENCHMARK_CAPTURE(BM_snprintf, exponent, "%12.3E")->DenseRange(0, 8);

// --- the token mix ---
// The numbers of the whole-program benchmark's input (bench/whole_program/make_input.c, the same
// kinds in the same shares): short decimals, integers, small fractions, two-decimal amounts, long
// digit strings and exponents, 40 % negative. The benchmarks below cycle through them, so that
// branches and caches see what a run sees, not one repeated token.
class MixGenerator {
 public:
  std::string Token() {
    std::string t;
    const unsigned kind = Below(100);
    if (kind < 28) {
      Sign(t, 40);
      Digits(t, 1 + Below(3), true);
      t += '.';
      Digits(t, 1 + Below(3), false);
    } else if (kind < 46) {
      Sign(t, 40);
      Digits(t, 1 + Below(5), true);
    } else if (kind < 56) {
      Sign(t, 30);
      t += "0.";
      if (Below(2) != 0) t += '0';
      Digits(t, 1 + Below(3), false);
    } else if (kind < 66) {
      Sign(t, 20);
      Digits(t, 1 + Below(4), true);
      t += '.';
      Digits(t, 2, false);
    } else if (kind < 76) {
      Sign(t, 30);
      const unsigned count = 17 + Below(24);
      const unsigned point = Below(3) == 0 ? 1 + Below(count - 1) : count;
      for (unsigned i = 0; i < count; ++i) {
        if (i == point) t += '.';
        Digits(t, 1, i == 0);
      }
    } else {
      Sign(t, 35);
      Digits(t, 1, true);
      if (Below(3) != 0) {
        t += '.';
        Digits(t, 1 + Below(4), false);
      }
      t += Below(4) != 0 ? 'e' : 'E';
      const unsigned magnitude = Below(4) != 0 ? Below(40) : Below(300);
      if (Below(2) != 0) {
        t += '-';
      } else if (Below(4) == 0) {
        t += '+';
      }
      t += std::to_string(magnitude);
    }
    return t;
  }

 private:
  std::uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  unsigned Below(unsigned n) { return static_cast<unsigned>((Next() >> 11) % n); }
  void Digits(std::string& t, unsigned count, bool leading_nonzero) {
    for (unsigned i = 0; i < count; ++i) {
      unsigned d = Below(10);
      if (i == 0 && leading_nonzero && count > 1 && d == 0) d = 1 + Below(9);
      t += static_cast<char>('0' + d);
    }
  }
  void Sign(std::string& t, unsigned minus_percent) {
    if (Below(100) < minus_percent) t += '-';
  }
  std::uint64_t state_ = 0x9E3779B97F4A7C15ULL ^ 1;
};

constexpr std::size_t kMixSize = 4096;

const std::vector<std::string>& MixTokens() {
  static const std::vector<std::string> tokens = [] {
    MixGenerator generator;
    std::vector<std::string> t;
    for (std::size_t i = 0; i < kMixSize; ++i) t.push_back(generator.Token());
    return t;
  }();
  return tokens;
}

// What the dialogues format on that input: for each ten numbers, kelvarn's two smallest
// magnitudes and their sum, pindrel's largest, smallest and their mean.
const std::vector<double>& MixValues() {
  static const std::vector<double> values = [] {
    std::vector<double> v;
    const auto& tokens = MixTokens();
    for (std::size_t first = 0; first + 10 <= tokens.size(); first += 10) {
      double e[10];
      for (int i = 0; i < 10; ++i) e[i] = std::strtod(tokens[first + i].c_str(), nullptr);
      double smallest = std::fabs(e[0]);
      for (double x : e) smallest = std::min(smallest, std::fabs(x));
      double second = smallest;
      bool found = false;
      for (double x : e) {
        const double m = std::fabs(x);
        if (m != smallest && (!found || m < second)) {
          second = m;
          found = true;
        }
      }
      const double largest = *std::max_element(e, e + 10);
      const double least = *std::min_element(e, e + 10);
      v.insert(v.end(),
               {smallest, second, smallest + second, largest, least, (largest + least) / 2});
    }
    return v;
  }();
  return values;
}

void BM_ParseRealMix(benchmark::State& state) {
  ResetUnit();
  const auto& tokens = MixTokens();
  std::size_t i = 0;
  for (auto _ : state) {
    const RealParse parsed = ParseReal(tokens[i]);
    benchmark::DoNotOptimize(parsed);
    i = (i + 1) % tokens.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_strtoldMix(benchmark::State& state) {
  const auto& tokens = MixTokens();
  std::size_t i = 0;
  for (auto _ : state) {
    char* end = nullptr;
    const long double value = std::strtold(tokens[i].c_str(), &end);
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(end);
    i = (i + 1) % tokens.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FormatRealMix(benchmark::State& state) {
  ResetUnit();
  std::vector<Extended> values;
  for (double value : MixValues()) values.push_back(Widened(value));
  std::size_t i = 0;
  for (auto _ : state) {
    const RealText text = FormatReal(values[i], 5, 2);
    benchmark::DoNotOptimize(text);
    i = (i + 1) % values.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_snprintfMix(benchmark::State& state) {
  const auto& values = MixValues();
  char buffer[400];  // %f of the largest double
  std::size_t i = 0;
  for (auto _ : state) {
    const int length = std::snprintf(buffer, sizeof buffer, "%5.2f", values[i]);
    benchmark::DoNotOptimize(length);
    benchmark::DoNotOptimize(buffer);
    i = (i + 1) % values.size();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ParseRealMix);
BENCHMARK(BM_strtoldMix);
BENCHMARK(BM_FormatRealMix);
BENCHMARK(BM_snprintfMix);

}  // namespace
}  // namespace tenreals
