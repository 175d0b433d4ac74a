#include "messages.h"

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

// Run-time error messages by number.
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

}  // namespace

std::string_view MessageOf(FailureCode code) {
  switch (code.failure_class) {
    case FailureClass::kRunTime:
      for (const auto& entry : kRunTimeMessages) {
        if (entry.number == code.number) return entry.text;
      }
      return "Unprintable error";
    case FailureClass::kFatal:
      return code == error::kStringSpaceCorrupt ? "String space corrupt" : "Out of stack space";
    case FailureClass::kStartup:
      return code == error::kRequiresDos210 ? "Requires DOS 2.10 or later" : "Out of memory";
    case FailureClass::kLowLevel:
      if (code == error::kR6000) return "R6000";
      if (code == error::kR6002) return "R6002";
      return "R6003";
  }
  return "Unprintable error";
}

std::string_view LowLevelDashLine(FailureCode code) {
  if (code == error::kR6000) return "- stack overflow";
  if (code == error::kR6002) return "- floating point not loaded";
  return "- integer divide by 0";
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
