// Device names and path resolution: from a name as the program gives it to the full upper-case
// DOS path of the file.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "services/itemfile/itemfile.h"

namespace mirval {
namespace {

// The devices a name can start with; only disk files can be opened.
constexpr std::array<std::string_view, 9> kDeviceNames{"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                                       "LPT1", "LPT2", "LPT3", "PIPE"};

constexpr std::size_t kPathLimit = 129;     // characters of a full path
constexpr std::size_t kBaseNameLength = 8;  // characters of a name before its point
constexpr std::string_view kForbiddenPunctuation = "\"+,:;<=>[]|";
constexpr std::size_t kRootLength = 3;  // drive, colon, backslash

bool IsSeparator(char character) {
  return character == '\\' || character == '/';
}

bool IsForbidden(char character) {
  const auto code = static_cast<unsigned char>(character);
  return code < 0x20 || code >= 0x7F ||
         kForbiddenPunctuation.find(character) != std::string_view::npos;
}

bool IsAllPoints(std::string_view text) {
  return text.find_first_not_of('.') == std::string_view::npos;
}

// A full path being put together a character at a time, with the component being appended.
class PathBuilder final {
 public:
  PathBuilder(char drive, std::string_view current_directory, const CallSite& site) : site_(site) {
    path_ = {drive, ':', '\\'};
    if (!current_directory.empty()) {
      path_ += current_directory;
      if (path_.back() != '\\') path_ += '\\';
    }
    CheckLength();
    component_start_ = path_.size();
  }

  // name-character -> separator | point | character
  void Append(char character) {
    if (IsSeparator(character)) return AppendSeparator();
    if (IsForbidden(character)) Fail();
    if (character == '.') return AppendPoint();
    AppendCharacter(UpperCase(character));
  }

  // The path once the name is used up.
  std::string Finish() {
    EndComponent();
    // Wildcards belong to directory searches, never to a file to open.
    const std::size_t final_name = path_.rfind('\\') + 1;
    if (path_.find_first_of("*?", final_name) != std::string::npos) Fail();
    return path_;
  }

 private:
  std::string_view Component() const { return std::string_view(path_).substr(component_start_); }

  void AppendSeparator() {
    EndComponent();
    // A separator straight after another, or after the root, adds nothing.
    if (path_.back() != '\\') Put('\\');
    StartComponent();
  }

  void AppendPoint() {
    const std::string_view component = Component();
    // "." and ".." are point components; three points are none.
    if (IsAllPoints(component)) {
      if (component.size() == 2) Fail();
    } else if (has_point_) {
      Fail();
    }
    has_point_ = true;
    Put('.');
  }

  void AppendCharacter(char character) {
    // Nothing may follow two points.
    if (Component() == "..") Fail();
    // A name of eight characters goes on as its extension.
    if (!has_point_ && base_length_ == kBaseNameLength) {
      has_point_ = true;
      Put('.');
    }
    if (!has_point_) ++base_length_;
    Put(character);
  }

  // component -> "." (dropped) | ".." (dropped with the one before) | name
  void EndComponent() {
    const std::string_view component = Component();
    if (component == ".") {
      path_.resize(component_start_);
    } else if (component == "..") {
      path_.resize(component_start_);
      if (path_.size() == kRootLength) Fail();  // nothing before it to drop
      path_.resize(path_.rfind('\\', path_.size() - 2) + 1);
    }
    StartComponent();
  }

  void StartComponent() {
    component_start_ = path_.size();
    has_point_ = false;
    base_length_ = 0;
  }

  void Put(char character) {
    path_ += character;
    CheckLength();
  }

  void CheckLength() const {
    if (path_.size() > kPathLimit) Fail();
  }

  [[noreturn]] void Fail() const { Raise(error::kBadFileName, site_); }

  const CallSite& site_;
  std::string path_;             // drive, colon, backslash, components so far
  std::size_t component_start_;  // where the component being appended starts in path_
  bool has_point_ = false;       // the component has its point, given or inserted
  std::size_t base_length_ = 0;  // characters of the component before its point
};

}  // namespace

bool NamesDevice(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return false;
  std::string letters;
  for (const char character : name.substr(0, 4)) letters += UpperCase(character);
  for (const std::string_view device : kDeviceNames) {
    if (letters == device) return true;
  }
  return false;
}

std::string ResolveItemPath(std::string_view name, std::string_view current_directory,
                            CallSite site) {
  // Drive: given before a colon, or the current one.
  char drive = kCurrentDrive;
  if (name.size() >= 2 && name[1] == ':') {
    drive = UpperCase(name[0]);
    name.remove_prefix(2);
  }
  // Directory: a name that does not start at the root goes on from the current directory, which
  // only the current drive has.
  const bool from_root = !name.empty() && IsSeparator(name.front());
  if (!from_root && drive != kCurrentDrive) Raise(error::kDeviceUnavailable, site);
  PathBuilder builder(drive, from_root ? std::string_view() : current_directory, site);
  for (const char character : name) builder.Append(character);
  return builder.Finish();
}

}  // namespace mirval
