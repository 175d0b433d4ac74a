// The values of scanned items: a number read from an ItemText and rounded to a 16-bit integer,
// and the string an ItemText holds.
#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "services/itemfile/itemfile.h"
#include "services/runtime/int16.h"

namespace mirval {
namespace {

constexpr std::size_t kNumberWindow = 255;      // characters of a number that are looked at
constexpr std::size_t kSignificantDigits = 18;  // decimal digits that count
// Any exponent beyond this over- or underflows whatever the digits; capping keeps it in range.
constexpr int64_t kExponentCap = 1'000'000;
// Based digits saturate here: every value of 33 bits or more is out of every range alike.
constexpr uint64_t kBeyond32Bits = uint64_t{1} << 32;

enum class Suffix : uint8_t {
  kNone,
  kInteger,  // "%": an integral value in -32768..32767
  kLong,     // "&": an integral value in the 32-bit signed range
  kSingle,   // "!": no condition
  kDouble,   // "#": no condition
};

// A number as it is read, before its suffix rules and rounding.
struct Number {
  bool has_digits = false;  // the number has at least one digit
  bool integral = false;    // digits only: no point, no exponent
  double value = 0;
  Suffix suffix = Suffix::kNone;
};

bool IsLeadingBlank(char character) {
  return character == ' ' || character == '\t' || character == '\n';
}

bool IsDecimalBlank(char character) {
  return IsLeadingBlank(character) || character == '\r';
}

bool IsDigit(char character) {
  return character >= '0' && character <= '9';
}

// The value of a digit of the base, or -1 for a character that is none.
int DigitValue(char character, int base) {
  int value = -1;
  if (IsDigit(character)) {
    value = character - '0';
  } else if (character >= 'A' && character <= 'F') {
    value = character - 'A' + 10;
  } else if (character >= 'a' && character <= 'f') {
    value = character - 'a' + 10;
  }
  return value < base ? value : -1;
}

Suffix SuffixOf(char character) {
  switch (character) {
    case '%':
      return Suffix::kInteger;
    case '&':
      return Suffix::kLong;
    case '!':
      return Suffix::kSingle;
    case '#':
      return Suffix::kDouble;
    default:
      return Suffix::kNone;
  }
}

// The characters of a number, read from the front.
class NumberText final {
 public:
  explicit NumberText(std::string_view text) : text_(text) {}

  bool AtEnd() const { return position_ == text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[position_]; }
  void Advance() { ++position_; }
  bool Accept(char upper, char lower) {
    if (AtEnd() || (Peek() != upper && Peek() != lower)) return false;
    Advance();
    return true;
  }
  // Decimal numbers ignore blanks anywhere inside them.
  void SkipDecimalBlanks() {
    while (!AtEnd() && IsDecimalBlank(Peek())) Advance();
  }
  bool AcceptSign(bool& negative) {
    if (Peek() != '+' && Peek() != '-') return false;
    negative = Peek() == '-';
    Advance();
    return true;
  }
  Suffix TakeSuffix() const { return AtEnd() ? Suffix::kNone : SuffixOf(Peek()); }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

// The decimal digits of a mantissa that count, without leading zeros.
class Significand final {
 public:
  bool empty() const { return size_ == 0; }
  bool full() const { return size_ == digits_.size(); }
  void Append(char digit) { digits_[size_++] = digit; }
  std::string_view digits() const { return {digits_.data(), size_}; }

 private:
  std::array<char, kSignificantDigits> digits_{};
  std::size_t size_ = 0;
};

// Digits that a double holds exactly (below 2^53), and the powers of ten that it holds exactly.
constexpr std::size_t kExactDigits = 15;
constexpr std::array<double, 23> kExactPowersOfTen{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The nearest double to digits x 10^exponent, the digits without leading zeros.
double NearestDouble(std::string_view digits, int64_t exponent, const CallSite& site) {
  if (digits.empty()) return 0;
  // Most numbers (every plain integer of a font) are exact digits times an exact power of ten:
  // one multiplication or division, rounded once, is the nearest double, as the general
  // conversion below gives it.
  const auto exact_powers = static_cast<int64_t>(kExactPowersOfTen.size());
  if (digits.size() <= kExactDigits && exponent > -exact_powers && exponent < exact_powers) {
    uint64_t mantissa = 0;
    for (const char digit : digits) mantissa = mantissa * 10 + static_cast<uint64_t>(digit - '0');
    const auto value = static_cast<double>(mantissa);
    const double power = kExactPowersOfTen[static_cast<std::size_t>(std::abs(exponent))];
    return exponent < 0 ? value / power : value * power;
  }
  std::array<char, kSignificantDigits + 32> canonical{};
  char* end = std::copy(digits.begin(), digits.end(), canonical.begin());
  *end++ = 'e';
  end = std::to_chars(end, canonical.end() - 1, exponent).ptr;
  *end = '\0';
  const double value = std::strtod(canonical.data(), nullptr);
  // Too small for a double gives 0; at or beyond the largest finite double overflows.
  if (!(value < DBL_MAX)) Raise(error::kOverflow, site);
  return value;
}

// decimal -> [sign] {digit} ["." {digit}] [("E" | "D") [sign] {digit}], blanks ignored
Number ReadDecimal(NumberText& text, const CallSite& site) {
  Number number;
  bool negative = false;
  text.SkipDecimalBlanks();
  text.AcceptSign(negative);

  // Mantissa: the first 18 significant digits count; later ones before the point still scale.
  Significand significant;
  int64_t scale = 0;
  bool has_point = false;
  for (text.SkipDecimalBlanks(); !text.AtEnd(); text.SkipDecimalBlanks()) {
    const char character = text.Peek();
    if (character == '.' && !has_point) {
      has_point = true;
    } else if (IsDigit(character)) {
      number.has_digits = true;
      const bool leading_zero = significant.empty() && character == '0';
      if (!leading_zero && !significant.full()) {
        significant.Append(character);
        if (has_point) --scale;
      } else if (leading_zero && has_point) {
        --scale;
      } else if (!leading_zero && !has_point) {
        ++scale;
      }
    } else {
      break;
    }
    text.Advance();
  }

  // Exponent: an E or D straight after the digits, its digits optional.
  bool has_exponent = false;
  int64_t exponent = 0;
  if (number.has_digits && (text.Accept('E', 'e') || text.Accept('D', 'd'))) {
    has_exponent = true;
    bool exponent_negative = false;
    text.SkipDecimalBlanks();
    text.AcceptSign(exponent_negative);
    for (text.SkipDecimalBlanks(); IsDigit(text.Peek()); text.SkipDecimalBlanks()) {
      exponent = std::min(exponent * 10 + (text.Peek() - '0'), kExponentCap);
      text.Advance();
    }
    if (exponent_negative) exponent = -exponent;
  }

  text.SkipDecimalBlanks();
  number.suffix = text.TakeSuffix();
  number.integral = number.has_digits && !has_point && !has_exponent;
  const double magnitude = NearestDouble(significant.digits(), exponent + scale, site);
  number.value = negative ? -magnitude : magnitude;
  return number;
}

// based -> "&" ("H" | "O" | ) [sign] {digit of the base}
Number ReadBased(NumberText& text) {
  Number number;
  text.Advance();  // the ampersand
  int base = 8;
  if (text.Accept('H', 'h')) {
    base = 16;
  } else {
    text.Accept('O', 'o');
  }
  bool negative = false;
  const bool has_sign = text.AcceptSign(negative);

  uint64_t magnitude = 0;
  for (int digit = DigitValue(text.Peek(), base); digit >= 0;
       digit = DigitValue(text.Peek(), base)) {
    number.has_digits = true;
    magnitude = std::min(magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit),
                         kBeyond32Bits);
    text.Advance();
  }

  number.suffix = text.TakeSuffix();
  number.integral = number.has_digits;
  // An unsigned 16-bit pattern is a two's-complement integer, unless it is asked to be long.
  if (!has_sign && number.suffix != Suffix::kLong && magnitude <= 0xFFFF) {
    number.value = Wrap16(magnitude);
  } else {
    const auto value = static_cast<double>(magnitude);
    number.value = negative ? -value : value;
  }
  return number;
}

bool IsWithin(double value, double lowest, double highest) {
  return value >= lowest && value <= highest;
}

double RoundHalfToEven(double value) {
  const double floor = std::floor(value);
  const double fraction = value - floor;
  if (fraction < 0.5) return floor;
  if (fraction > 0.5) return floor + 1;
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

// Where the text after its leading blanks begins. A loop: find_first_not_of asks the C library
// once for each character, which cost more than the rest of reading a short number.
std::size_t LeadingBlanks(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && IsLeadingBlank(text[start])) ++start;
  return start;
}

// The value of a number after its leading blanks, read in full. Never inlined: the short
// numbers' way then saves and restores none of the registers that this one needs.
[[gnu::noinline]] int16_t ReadIntegerValue(std::string_view number_text, const CallSite& site) {
  NumberText text(number_text.substr(0, kNumberWindow));
  const Number number = text.Peek() == '&' ? ReadBased(text) : ReadDecimal(text, site);

  switch (number.suffix) {
    case Suffix::kInteger:
      if (!number.integral || !IsWithin(number.value, INT16_MIN, INT16_MAX)) {
        Raise(error::kTypeMismatch, site);
      }
      break;
    case Suffix::kLong:
      if (!number.integral || !IsWithin(number.value, INT32_MIN, INT32_MAX)) {
        Raise(error::kTypeMismatch, site);
      }
      break;
    case Suffix::kNone:
    case Suffix::kSingle:
    case Suffix::kDouble:
      break;
  }

  const double rounded = RoundHalfToEven(number.value);
  if (!IsWithin(rounded, INT16_MIN, INT16_MAX)) Raise(error::kOverflow, site);
  return static_cast<int16_t>(rounded);  // in range, so exact
}

}  // namespace

std::optional<int16_t> ShortDecimal(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (negative || text.front() == '+')) text.remove_prefix(1);
  if (text.empty() || text.size() > 4) return std::nullopt;
  int value = 0;
  for (const char character : text) {
    if (!IsDigit(character)) return std::nullopt;
    value = value * 10 + (character - '0');
  }
  return static_cast<int16_t>(negative ? -value : value);
}

// integer-value -> {blank} (based | decimal) [suffix] {character}
int16_t IntegerValueOf(std::string_view item_text, CallSite site) {
  const std::string_view text = item_text.substr(LeadingBlanks(item_text));
  if (const std::optional<int16_t> value = ShortDecimal(text)) return *value;
  return ReadIntegerValue(text, site);
}

// string-value -> {blank} (DQ {character} [DQ] | {character} {SP})
std::string_view StringValueOf(std::string_view item_text) {
  std::string_view value = item_text.substr(LeadingBlanks(item_text));
  if (value.empty()) return {};
  if (value.front() == '"') {
    value.remove_prefix(1);
    return value.substr(0, value.find('"'));
  }
  const std::size_t last = value.find_last_not_of(' ');
  return value.substr(0, last + 1);
}

}  // namespace mirval
