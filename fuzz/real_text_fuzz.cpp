// Fuzzes the real-number text conversions and checks what always holds for them.
//
// The first byte chooses the check:
//   even: the rest is a text for ParseReal;
//   odd:  the rest is an extended value (10 bytes), a width and a decimals count (4 bytes each)
//         for FormatReal, NormalizeDecimal and MakeDigitString.
// All floating-point conditions are masked, so nothing traps; the checked operations on the
// process's unit must agree with the plain ones on an environment, and both with the checked
// operations taken one by one. A token read in place and stored as a double must give the bits
// and flags of the general steps, and the short ways (a number of one word stored as a double, a
// double formatted) whenever they take a case; bit 1 of the first byte chooses whether the
// precision flag is already raised for them.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "support/text/decimal_scan.h"
#include "support/text/real_text.h"
#include "support/text/word_number.h"
#include "support/x87/double_transfer.h"
#include "support/x87/extended.h"
#include "support/x87/float_unit.h"

namespace tenreals {
namespace {

constexpr std::uint16_t kAllMasked = kDefaultFloatControlWord | kFloatAllExceptions;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "real_text_fuzz: %s\n", what);
  std::abort();
}

void Check(bool holds, const char* what) {
  if (!holds) Fail(what);
}

constexpr bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

FloatEnv FreshUnit() {
  FloatControlWord = kAllMasked;
  ResetFloatUnit();
  return FloatEnv{kAllMasked, 0};
}

void CheckParse(std::string_view text) {
  FloatEnv env = FreshUnit();
  const RealParse parsed = ParseReal(text);
  const RealParse plain = ParseReal(text, env);
  Check(parsed.value == plain.value && parsed.error_position == plain.error_position,
        "checked and plain ParseReal differ");
  Check(FloatUnit().status == env.status, "checked and plain ParseReal raise different flags");
  // The checked steps one by one, which ParseReal only falls back to when a condition would trap.
  ResetFloatUnit();
  const RealParse stepwise = ParseRealStepwise(text);
  Check(stepwise.value == plain.value && stepwise.error_position == plain.error_position,
        "ParseReal and its steps one by one differ");
  Check(FloatUnit().status == env.status, "ParseReal and its steps one by one raise other flags");

  const auto length = static_cast<std::int32_t>(text.size());
  const std::int32_t position = parsed.error_position;
  Check(position >= 0 && position <= length + 1, "error position out of range");
  Check(!IsNaN(parsed.value), "ParseReal gave a NaN");
  Check((env.status & (kFloatInvalid | kFloatZeroDivide)) == 0, "ParseReal raised invalid");

  std::size_t first = 0;
  while (first < text.size() && text[first] == ' ') ++first;
  if (position == 0) {
    const bool minus = first < text.size() && text[first] == '-';
    Check(SignBit(parsed.value) == minus, "sign of the value differs from the text's sign");
    return;
  }
  Check(!SignBit(parsed.value), "a failed conversion gave a negative accumulator");
  if (position <= length) {
    Check(!IsDigit(text[static_cast<std::size_t>(position - 1)]), "a digit was the offence");
    // The text before the offending character is either a number or a number cut short.
    const std::string_view prefix = text.substr(0, static_cast<std::size_t>(position - 1));
    FloatEnv prefix_env{kAllMasked, 0};
    const std::int32_t prefix_position = ParseReal(prefix, prefix_env).error_position;
    Check(prefix_position == 0 || prefix_position == position,
          "the error is not at the first character that breaks the syntax");
  } else {
    // Ended where more was required: empty, spaces, a sign, or an exponent letter or sign.
    const char last = length == 0 ? ' ' : text.back();
    Check(last == ' ' || last == '+' || last == '-' || last == 'e' || last == 'E',
          "ended early after a character that completes a number");
  }
}

// A token read where it stands in a reader's buffer, as a number line reads one that the word
// way does not take: scanned to its first blank within 64 characters, converted on the unit and
// stored as a double. The scan must end there, and the value, its error position and the flags
// must be those of ParseReal's general steps on those characters and the double store.
void CheckTokenInPlace(std::string_view text, std::uint16_t flags) {
  if (text.empty() || static_cast<unsigned char>(text[0]) <= ' ') return;
  const auto* first = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t limit = std::min(text.size(), kRealTokenCapacity);
  std::size_t length = 0;
  while (length<limit&& static_cast<unsigned char>(text[length])> ' ') ++length;
  const DecimalToken token = ScanDecimal<true>(first, first + limit);
  Check(token.length == length, "the token's scan does not end at its first blank or its limit");
  FreshUnit();
  FloatUnit().status = flags;
  const RealParse parsed = ConvertDecimalToken(token);
  FloatEnv store_env = FloatUnit();
  const double value = StoreDoubleOn(parsed.value, store_env);
  FloatEnv general_env{kAllMasked, flags};
  const RealParse general = ParseReal(text.substr(0, length), general_env);
  Check(parsed.value == general.value && parsed.error_position == general.error_position,
        "a token converted in place and its text converted by the general steps differ");
  const double stored = ExtendedToDouble(general.value, general_env);
  Check(std::bit_cast<std::uint64_t>(stored) == std::bit_cast<std::uint64_t>(value),
        "a token stored in place and by the general steps give other bits");
  Check(store_env.status == general_env.status,
        "a token stored in place and by the general steps raise other flags");
}

// The number of one word on the text as a reader's buffer holds it: when it takes the token at
// the text's start, the token must end at a blank inside the text and give the bits and flags
// of ParseReal and the double store, and the ending byte must be the text's.
void CheckWordNumber(std::string_view text, std::uint16_t flags) {
  if (text.empty()) return;
  const auto negative = static_cast<std::uint32_t>(text[0] == '-');
  std::uint64_t word = 0;
  std::memcpy(&word, text.data() + negative, std::min<std::size_t>(8, text.size() - negative));
  WordNumber number;
  const auto available = static_cast<std::uint32_t>(text.size());
  if (!TakeWordNumber(word, negative, available, number)) return;
  Check(number.length >= 1 + negative && number.length < text.size(),
        "the word way took a token that does not end inside the text");
  Check(static_cast<unsigned char>(text[number.length]) <= ' ' &&
            (number.ending & 0xFF) == static_cast<unsigned char>(text[number.length]),
        "the word way took a token that does not end at a blank");
  FloatEnv general_env{kDefaultFloatControlWord, flags};
  const RealParse parsed = ParseReal(text.substr(0, number.length), general_env);
  Check(parsed.error_position == 0, "the word way took a malformed token");
  const double stored = ExtendedToDouble(parsed.value, general_env);
  Check(std::bit_cast<std::uint64_t>(stored) == std::bit_cast<std::uint64_t>(number.value),
        "the word way and the general one give other bits");
  Check((flags | number.raised) == general_env.status,
        "the word way and the general one raise other flags");
}

// The short way of a double formatted: when it gives a text, FormatReal of the double widened to
// extended gives the same text and flags.
void CheckShortFormat(double value, std::int32_t width, std::int32_t decimals,
                      std::uint16_t flags) {
  constexpr char kUntouched = '\x7f';
  char out[2 * kShortFieldCapacity];
  std::memset(out, kUntouched, sizeof out);
  FloatEnv short_env{kDefaultFloatControlWord, flags};
  const std::uint32_t length = FormatDoubleShort(value, width, decimals, short_env, out);
  if (length == 0) return;
  Check(length <= kShortFieldCapacity, "the short format way wrote past its field");
  for (std::size_t i = length; i < sizeof out; ++i) {
    Check(out[i] == kUntouched, "the short format way wrote past its text");
  }
  FloatEnv general_env{kDefaultFloatControlWord, flags};
  const RealText text =
      FormatReal(ExtendedFromDouble(value, general_env), width, decimals, general_env);
  Check(text.view() == std::string_view(out, length),
        "the short format way and the general one give other texts");
  Check(short_env.status == general_env.status,
        "the short format way and the general one raise other flags");
}

std::int32_t ReadInt(const std::uint8_t* bytes) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return static_cast<std::int32_t>(value);
}

void CheckFormat(Extended value, std::int32_t width, std::int32_t decimals) {
  FloatEnv env = FreshUnit();
  const RealText text = FormatReal(value, width, decimals);
  const RealText plain = FormatReal(value, width, decimals, env);
  Check(text.view() == plain.view(), "checked and plain FormatReal differ");
  Check(FloatUnit().status == env.status, "checked and plain FormatReal raise different flags");
  ResetFloatUnit();
  const RealText stepwise = FormatRealStepwise(value, width, decimals);
  Check(stepwise.view() == plain.view(), "FormatReal and its steps one by one differ");
  Check(FloatUnit().status == env.status, "FormatReal and its steps one by one raise other flags");
  Check((env.status & (kFloatInvalid | kFloatZeroDivide | kFloatOverflow)) == 0,
        "FormatReal raised a trapping condition");

  const std::string_view view = text.view();
  Check(!view.empty() && view.size() <= kRealTextCapacity, "text length out of range");
  const std::int32_t field = width < 0 ? 0 : (width > 255 ? 255 : width);
  Check(static_cast<std::int32_t>(view.size()) >= field, "text narrower than the field");

  // The padding, then the text itself.
  std::size_t start = 0;
  while (start < view.size() && view[start] == ' ') ++start;
  Check(start < view.size(), "text of blanks only");
  std::string_view body = view.substr(start);
  const bool exponent_form = body.find('E') != std::string_view::npos;
  if (exponent_form && start > 0 && body[0] != '-') {
    body = view.substr(start - 1);  // the blank in the sign position belongs to the text
  }
  const std::size_t padding = view.size() - body.size();
  Check(padding == 0 || static_cast<std::int32_t>(view.size()) == field,
        "blanks before a text that already fills its field");

  if (body == "+Inf" || body == "-Inf" || body == "Nan") {
    Check(IsSpecial(value) || body == "Nan", "infinity text for a finite value");
    Check(body != "+Inf" || (IsInfinity(value) && !SignBit(value)), "+Inf for another value");
    Check(body != "-Inf" || (IsInfinity(value) && SignBit(value)), "-Inf for another value");
    return;
  }
  Check(!IsSpecial(value), "a number text for an infinity or NaN");
  Check((body[0] == '-') == SignBit(value), "sign of the text differs from the value's");

  if (exponent_form) {
    std::int32_t n = field - 8;
    if (n < 2) n = 2;
    if (n > 18) n = 18;
    Check(body.size() == static_cast<std::size_t>(n) + 8, "exponent form of the wrong length");
    Check(IsDigit(body[1]) && body[2] == '.', "exponent form without d.");
    for (std::int32_t i = 0; i < n - 1; ++i) {
      Check(IsDigit(body[static_cast<std::size_t>(3 + i)]), "exponent form digit");
    }
    const std::string_view tail = body.substr(static_cast<std::size_t>(n) + 2);
    Check(tail[0] == 'E' && (tail[1] == '+' || tail[1] == '-'), "exponent form without E+/-");
    for (std::size_t i = 2; i < 6; ++i) Check(IsDigit(tail[i]), "exponent digit");
    Check(body[1] != '0' || IsZero(Abs(value)), "exponent form of a non-zero value starts with 0");
  } else {
    Check(decimals >= 0, "fixed form for a negative decimals count");
    const std::string_view digits = body.substr(body[0] == '-' ? 1 : 0);
    const std::size_t point = digits.find('.');
    const std::int32_t shown = decimals > 216 ? 216 : decimals;
    if (shown == 0) {
      Check(point == std::string_view::npos, "a point without decimals");
    } else {
      Check(point != std::string_view::npos &&
                digits.size() - point - 1 == static_cast<std::size_t>(shown),
            "wrong number of decimals");
    }
    const std::size_t integer_digits = point == std::string_view::npos ? digits.size() : point;
    Check(integer_digits >= 1 && integer_digits <= 37, "integer digits out of range");
    for (std::size_t i = 0; i < digits.size(); ++i) {
      Check(i == point || IsDigit(digits[i]), "fixed form character");
    }
    Check(integer_digits == 1 || digits[0] != '0', "leading zero in the integer digits");
    // The fixed form does not depend on the width.
    FloatEnv bare_env{kAllMasked, 0};
    Check(FormatReal(value, 0, decimals, bare_env).view() == body, "width changed the digits");
  }

  // Whatever is written reads back as a number of the same sign.
  FloatEnv read_env{kAllMasked, 0};
  const RealParse back = ParseReal(view, read_env);
  Check(back.error_position == 0, "a formatted number does not read back");
  Check(SignBit(back.value) == SignBit(value), "a formatted number reads back with another sign");
}

void CheckDigits(Extended value, std::int32_t n) {
  if (IsSpecial(value) || IsUnsupported(value)) return;
  FloatEnv env{kAllMasked, 0};
  const NormalizedDecimal normalized = NormalizeDecimal(Abs(value), env);
  if (IsZero(value)) {
    Check(normalized.k == 0 && IsZero(normalized.x), "zero did not normalize to (0, 0)");
  } else {
    const int e = BiasedExponent(normalized.x) - kExtendedExponentBias;
    Check(e >= 0 && e <= 3, "normalized value outside [1, 16)");
    Check(normalized.k >= -4951 && normalized.k <= 4932, "decimal exponent out of range");
  }
  const DigitString digits = MakeDigitString(normalized.x, n, env);
  std::int32_t expected = n < 1 ? 1 : (n > 252 ? 252 : n);
  Check(digits.length == static_cast<std::uint32_t>(expected) + 1, "digit string length");
  Check(digits.chars[0] == '0' || digits.chars[0] == '1', "lead character");
  for (std::uint32_t i = 1; i < digits.length; ++i) Check(IsDigit(digits.chars[i]), "digit");
  for (std::uint32_t i = 19; i < digits.length; ++i) {
    Check(digits.chars[i] == '0', "digit past the 18th");
  }
  Check((env.status & (kFloatInvalid | kFloatZeroDivide | kFloatOverflow)) == 0,
        "digits raised a trapping condition");
}

}  // namespace
}  // namespace tenreals

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tenreals;
  if (size == 0) return 0;
  const std::uint16_t short_flags = (data[0] & 2) != 0 ? kFloatPrecision : 0;
  if ((data[0] & 1) == 0) {
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    CheckParse(text);
    CheckTokenInPlace(text, short_flags);
    CheckWordNumber(text, short_flags);
    return 0;
  }
  if (size < 1 + 10 + 8) return 0;
  Extended value;
  std::memcpy(&value.significand, data + 1, 8);
  std::memcpy(&value.sign_exponent, data + 9, 2);
  // Widths mostly near the interesting range, sometimes anything.
  std::int32_t width = ReadInt(data + 11);
  std::int32_t decimals = ReadInt(data + 15);
  if ((data[0] & 2) == 0) {
    width = static_cast<std::int8_t>(width) + 8;
    decimals = static_cast<std::int16_t>(decimals) % 300;
  }
  CheckFormat(value, width, decimals);
  CheckDigits(value, decimals);
  // The significand's bits as a double, mostly with few decimals and a narrow field.
  const auto as_double = std::bit_cast<double>(value.significand);
  CheckShortFormat(as_double, width, decimals, short_flags);
  if (std::isfinite(as_double)) {
    CheckShortFormat(as_double, width & 15, decimals & 7, short_flags);
    // A value of few decimals, whose digits end in ties of the half-up rounding.
    CheckShortFormat(
        std::ldexp(static_cast<double>(value.significand >> 40), -(value.sign_exponent & 15)),
        width & 15, decimals & 7, short_flags);
  }
  return 0;
}
