/*
 * Expands a message format in one left-to-right pass over its characters. FormatMessageText
 * chooses each conversion, the decimal and hexadecimal helpers build digits in a local array, and
 * all output passes through BoundedText. Once the buffer is full the scan still runs on, but
 * further characters are dropped. Finish has to come last, because it alone writes the closing
 * NUL.
 */
#include "support/text/message_format.h"

#include "support/base/digits.h"

namespace tenreals {

namespace {

// Appends to a fixed buffer, dropping whatever does not fit before the closing NUL byte.
class BoundedText {
 public:
  // Capacity must be at least 1: a 0 would wrap limit_ to the largest size and disable the bound.
  BoundedText(char* buffer, std::size_t capacity) : buffer_(buffer), limit_(capacity - 1) {}

  void Append(std::string_view text) {
    for (char c : text) Append(c);
  }
  void Append(char c) {
    if (length_ < limit_) buffer_[length_++] = c;
  }
  std::size_t Finish() {
    buffer_[length_] = '\0';
    return length_;
  }

 private:
  char* buffer_;
  std::size_t limit_;
  std::size_t length_ = 0;
};

void AppendDecimal(BoundedText& out, std::int64_t value) {
  // Twenty digits hold any 64-bit magnitude; the sign is appended separately.
  char digits[20];
  // Work on the magnitude as unsigned so that the most negative value needs no special case.
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const std::uint32_t count = WriteDecimal(digits, magnitude);
  if (value < 0) out.Append('-');
  out.Append(std::string_view(digits, count));
}

void AppendHex(BoundedText& out, std::uint64_t value, std::size_t min_digits) {
  char digits[16];
  const std::size_t count = WriteHex(digits, value, min_digits);
  out.Append(std::string_view(digits, count));
}

}  // namespace

std::size_t FormatMessageText(std::string_view format, const MessageArg* args,
                              std::size_t arg_count, char* buffer, std::size_t capacity) {
  if (capacity == 0) return 0;
  BoundedText out(buffer, capacity);
  std::size_t next_arg = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%' || i + 1 == format.size()) {
      out.Append(c);
      continue;
    }
    const char conversion = format[i + 1];
    if (conversion == '%') {
      out.Append('%');
      ++i;
      continue;
    }
    const bool known =
        conversion == 's' || conversion == 'd' || conversion == 'x' || conversion == 'p';
    if (!known || next_arg == arg_count) {
      // Only the % is consumed, so the next pass copies the following character as plain text, and
      // no argument is used up.
      out.Append(c);  // the directive stays as it stands
      continue;
    }
    ++i;
    const MessageArg& arg = args[next_arg++];
    if (arg.kind == MessageArg::Kind::kText) {
      out.Append(arg.text);
      continue;
    }
    // Negative numbers show their two's complement bits in hexadecimal: -1 under %x gives sixteen
    // F digits.
    const auto bits = static_cast<std::uint64_t>(arg.number);
    switch (conversion) {
      case 'x':
        AppendHex(out, bits, 1);
        break;
      case 'p':
        // 0xFFFFFFFF still takes eight digits, while 0x100000000 becomes 0000000100000000.
        AppendHex(out, bits, bits > 0xFFFFFFFFu ? 16 : 8);
        break;
      default:  // 's', 'd'
        AppendDecimal(out, arg.number);
        break;
    }
  }
  return out.Finish();
}

}  // namespace tenreals
