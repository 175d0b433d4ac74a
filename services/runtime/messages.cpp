#include "services/runtime/messages.h"

#include <array>
#include <cstdio>
#include <string>
#include <utility>

namespace mirval {
namespace {

struct NumberedMessage {
  uint16_t number;
  std::string_view text;
};

// The whole store, by class and number. It keeps the texts of failures no service raises (11,
// 54 and the other classes' members), so that the table stays whole and a number raised later
// reads its own message rather than "Unprintable error".
constexpr std::array<NumberedMessage, 17> kRunTimeMessages{{
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {11, "Division by zero"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {62, "Input past end of file"},
    {64, "Bad file name"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {75, "Path/File access error"},
    {76, "Path not found"},
}};
constexpr std::array<NumberedMessage, 2> kFatalMessages{{
    {1, "String space corrupt"},
    {2, "Out of stack space"},
}};
constexpr std::array<NumberedMessage, 2> kStartupMessages{{
    {1, "Requires DOS 2.10 or later"},
    {2, "Out of memory"},
}};
// Low-level failures: the code is the number, and the dash line follows it.
struct LowLevelMessage {
  uint16_t number;
  std::string_view text;
  std::string_view dash_line;
};
constexpr std::array<LowLevelMessage, 3> kLowLevelMessages{{
    {6000, "R6000", "- stack overflow"},
    {6002, "R6002", "- floating point not loaded"},
    {6003, "R6003", "- integer divide by 0"},
}};

constexpr std::string_view kUnprintable = "Unprintable error";

// The entry of the number in the table, or nullptr.
template <typename Entry, size_t size>
const Entry* Find(const std::array<Entry, size>& table, uint16_t number) {
  for (const Entry& entry : table) {
    if (entry.number == number) return &entry;
  }
  return nullptr;
}

template <typename Entry, size_t size>
std::string_view TextOf(const std::array<Entry, size>& table, uint16_t number) {
  const Entry* entry = Find(table, number);
  return entry != nullptr ? entry->text : kUnprintable;
}

}  // namespace

std::string_view MessageOf(FailureCode code) {
  switch (code.failure_class) {
    case FailureClass::kRunTime:
      return TextOf(kRunTimeMessages, code.number);
    case FailureClass::kFatal:
      return TextOf(kFatalMessages, code.number);
    case FailureClass::kStartup:
      return TextOf(kStartupMessages, code.number);
    case FailureClass::kLowLevel:
      return TextOf(kLowLevelMessages, code.number);
  }
  return kUnprintable;
}

std::string_view LowLevelDashLine(FailureCode code) {
  const LowLevelMessage* entry = Find(kLowLevelMessages, code.number);
  return entry != nullptr ? entry->dash_line : std::string_view();
}

FailureLocation LocationOf(const CallSite& site) {
  // The segment is a stable 16-bit hash (FNV-1a folded) of the source file's base name.
  std::string_view file = site.file_name();
  if (const auto slash = file.find_last_of("/\\"); slash != std::string_view::npos) {
    file.remove_prefix(slash + 1);
  }
  uint32_t hash = 2166136261u;
  for (const char c : file) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  const auto segment = static_cast<uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
  return {segment, static_cast<uint16_t>(site.line())};
}

const char* Failure::what() const noexcept {
  return MessageOf(code_).data();
}

void Raise(FailureCode code, const CallSite& site) {
  throw Failure(code, LocationOf(site));
}

}  // namespace mirval
