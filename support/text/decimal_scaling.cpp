// Scaling by powers of ten on an environment, and the normalization that formatting starts from.
#include "support/text/decimal_scaling.h"

#include "support/text/real_text.h"

namespace tenreals {

using namespace decimal_scaling;

Extended ScaleByPowerOfTen(Extended x, std::int32_t n, FloatEnv& env) {
  return Scale(x, n, EnvArithmetic{env});
}

NormalizedDecimal NormalizeDecimal(Extended x, FloatEnv& env) {
  const std::int32_t k = Normalize(x, EnvArithmetic{env});
  return NormalizedDecimal{k, x};
}

}  // namespace tenreals
