#pragma once
// The one failure of the system: a numbered error raised where it is found, reported once at the
// program's top.
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#if __has_include(<source_location>)
#include <source_location>
#endif
#include <string>
#include <type_traits>
#include <utility>

namespace mirval {

// Only kRunTime is raised; the report still formats the others and the end gives their exit codes.
enum class FailureClass : uint8_t {
  kRunTime,   // numbered run-time errors 1..255
  kFatal,     // "String space corrupt", "Out of stack space"
  kStartup,   // "Requires DOS 2.10 or later", start-up "Out of memory"
  kLowLevel,  // R6000, R6002, R6003
};

struct FailureCode {
  FailureClass failure_class = FailureClass::kRunTime;
  uint16_t number = 0;  // run-time error number, or the index within its class
  friend bool operator==(const FailureCode&, const FailureCode&) = default;
};

// The run-time errors the services raise, by number.
namespace error {
inline constexpr FailureCode kIllegalFunctionCall{FailureClass::kRunTime, 5};
inline constexpr FailureCode kOverflow{FailureClass::kRunTime, 6};
inline constexpr FailureCode kOutOfMemory{FailureClass::kRunTime, 7};
inline constexpr FailureCode kTypeMismatch{FailureClass::kRunTime, 13};
inline constexpr FailureCode kOutOfStringSpace{FailureClass::kRunTime, 14};
inline constexpr FailureCode kBadFileNameOrNumber{FailureClass::kRunTime, 52};
inline constexpr FailureCode kFileNotFound{FailureClass::kRunTime, 53};
inline constexpr FailureCode kFileAlreadyOpen{FailureClass::kRunTime, 55};
inline constexpr FailureCode kDeviceIoError{FailureClass::kRunTime, 57};
inline constexpr FailureCode kInputPastEndOfFile{FailureClass::kRunTime, 62};
inline constexpr FailureCode kBadFileName{FailureClass::kRunTime, 64};
inline constexpr FailureCode kDeviceUnavailable{FailureClass::kRunTime, 68};
inline constexpr FailureCode kPermissionDenied{FailureClass::kRunTime, 70};
inline constexpr FailureCode kPathFileAccessError{FailureClass::kRunTime, 75};
inline constexpr FailureCode kPathNotFound{FailureClass::kRunTime, 76};
}  // namespace error

// Where in the program's own code a failing operation was called: the segment names the source
// file, the offset is the line of the call. Stable for one build.
struct FailureLocation {
  uint16_t segment = 0;
  uint16_t offset = 0;
  friend bool operator==(const FailureLocation&, const FailureLocation&) = default;
};

// The call site in the program's code. Service operations take it as a defaulted last argument,
// so the site is the program's call even when the failure is found deep inside a service.
#if defined(__cpp_lib_source_location)
using CallSite = std::source_location;
#else
// The same two facts from the compiler's builtins, where the standard library cannot offer
// std::source_location (clang 14, which the fuzz build uses, with libstdc++; the browser build's
// libc++).
class CallSite final {
 public:
  static constexpr CallSite current(const char* file = __builtin_FILE(),
                                    uint_least32_t line = __builtin_LINE()) noexcept {
    CallSite site;
    site.file_ = file;
    site.line_ = line;
    return site;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr uint_least32_t line() const noexcept { return line_; }

 private:
  const char* file_ = "";
  uint_least32_t line_ = 0;
};
#endif

FailureLocation LocationOf(const CallSite& site);

// What a failure was about, in the terms a person knows: the file and its line, or a glyph.
// Filled in on the way up by whoever knows it; the report itself never shows it.
struct FailureSubject {
  std::string file;            // the name of the file being opened or read
  uint32_t line = 0;           // its line, counted from 1; 0 when not reading it
  std::optional<int> glyph;    // the glyph being drawn: its record's character code
  uint8_t character = 0;       // the text's character that glyph drew
  std::string system_reason;   // the host's words when the system, not the file, failed the open
  std::string directory_note;  // a directory of the drive that could not be looked in, and why
};

class Failure final : public std::exception {
 public:
  Failure(FailureCode code, FailureLocation location) : code_(code), location_(location) {}
  FailureCode code() const { return code_; }
  FailureLocation location() const { return location_; }
  const FailureSubject& subject() const { return subject_; }
  FailureSubject& subject() { return subject_; }
  const char* what() const noexcept override;

 private:
  FailureCode code_;
  FailureLocation location_;
  FailureSubject subject_;
};

// Raises the failure at the given call site.
[[noreturn]] void Raise(FailureCode code, const CallSite& site);

// Runs work; a lack of memory in it is the failure `code`, raised at `where` (a call site, or a
// location). The one place where std::bad_alloc becomes a failure.
template <typename Where, typename Work>
decltype(auto) FailingOnMemory(FailureCode code, const Where& where, Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (const std::bad_alloc&) {
    if constexpr (std::is_same_v<Where, FailureLocation>) {
      throw Failure(code, where);
    } else {
      Raise(code, where);
    }
  }
}

}  // namespace mirval
