// Throughput of the real-number conversions, side by side with the C library's strtold and
// snprintf on the same inputs in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/fpu/float_unit.h"
#include "support/real/extended.h"
#include "support/real/real_text.h"

namespace tenreals {
namespace {

const char* const kTokens[] = {"3.5", "-1.25", "123456.789", "12345678901234567890", "1e300"};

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

BENCHMARK(BM_ParseReal)->DenseRange(0, 4);
BENCHMARK(BM_strtold)->DenseRange(0, 4);

// Values as the dialogues hand them over: doubles widened to extended.
const double kValues[] = {3.5, -1.25, 123456.789, 0.005, -12.345, 9.999, 1e17, 1e300};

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
BENCHMARK_CAPTURE(BM_FormatReal, 5_2, 5, 2)->DenseRange(0, 7);
BENCHMARK_CAPTURE(BM_snprintf, 5_2f, "%5.2f")->DenseRange(0, 7);

// The exponent form: a negative decimal count.
BENCHMARK_CAPTURE(BM_FormatReal, exponent, 12, -1)->DenseRange(0, 7);
BENCHMARK_CAPTURE(BM_snprintf, exponent, "%12.3E")->DenseRange(0, 7);

}  // namespace
}  // namespace tenreals
