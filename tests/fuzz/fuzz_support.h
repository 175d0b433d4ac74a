#pragma once
// One input of each fuzz target, run the way the target runs it, for the targets and for the
// test that replays the inputs they found at fault. Each run says what the input did wrong: a
// failure the code under test is not documented to raise, or a broken invariant. Sanitizer
// reports and crashes speak for themselves.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/disk.h"
#include "host/session.h"
#include "host/settings.h"
#include "services/itemfile/itemfile.h"
#include "services/raster/raster.h"
#include "services/runtime/failure.h"
#include "services/runtime/runtime.h"
#include "services/strokes/strokes.h"
#include "title/display_variant.h"
#include "title/title_program.h"

namespace fuzz {

// What one input did wrong, or nothing.
using Problem = std::optional<std::string>;

// A private working directory that stands in for drive C:: each input is written into it as the
// file the code under test opens by name. Made once per process, removed when it exits normally.
class WorkDirectory {
 public:
  WorkDirectory() {
    // Memory-backed when the host has it: every input is written to a file.
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? "/dev/shm"
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "mirval-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Die("cannot make a working directory");
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~WorkDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(path_.parent_path(), ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  WorkDirectory(const WorkDirectory&) = delete;
  WorkDirectory& operator=(const WorkDirectory&) = delete;

  // Replaces the file's content with the bytes.
  void Write(const std::string& name, std::span<const uint8_t> bytes) const {
    const int file = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) Die("cannot write the input file");
    for (size_t written = 0; written < bytes.size();) {
      const ssize_t count = ::write(file, bytes.data() + written, bytes.size() - written);
      if (count <= 0) Die("cannot write the input file");
      written += static_cast<size_t>(count);
    }
    ::close(file);
  }

 private:
  [[noreturn]] static void Die(const char* why) {
    std::fprintf(stderr, "fuzz: %s\n", why);
    std::abort();
  }

  std::filesystem::path path_;
};

// The one working directory of the process.
inline WorkDirectory& Work() {
  static WorkDirectory directory;
  return directory;
}

inline Problem UnlessExpected(const mirval::Failure& failure,
                              std::initializer_list<mirval::FailureCode> expected) {
  for (const mirval::FailureCode& code : expected) {
    if (failure.code() == code) return std::nullopt;
  }
  return "unexpected failure class " +
         std::to_string(static_cast<int>(failure.code().failure_class)) + " number " +
         std::to_string(failure.code().number);
}

// Whatever was drawn, every pixel holds a colour of the mode.
inline Problem UnlessColoursOfTheMode(const mirval::Raster& raster) {
  const uint8_t highest = raster.mode()->highest_colour;
  for (const uint8_t pixel : raster.screen().pixels) {
    if (pixel > highest) return "pixel colour " + std::to_string(pixel) + " beyond the mode";
  }
  return std::nullopt;
}

// The item reader over any file content. The first input byte chooses the mix of integer and
// string reads (its low five bits, one a read, 1 a string) and the record length (its high three
// bits); the rest is the file. Reads go on until one fails, which the end of the file makes
// happen, as every read takes at least one byte.
inline Problem RunItemReaderInput(std::span<const uint8_t> input) {
  using namespace mirval::error;
  constexpr char kFileName[] = "FUZZ.TXT";
  constexpr int16_t kFile = 1;
  constexpr int kPatternReads = 5;
  // The default buffer, and lengths that put the buffer's end everywhere.
  constexpr std::array<int16_t, 8> kRecordLengths{-1, 1, 2, 3, 5, 64, 511, 512};
  if (input.empty()) return std::nullopt;
  const uint8_t mix = input[0];
  Work().Write(kFileName, input.subspan(1));

  host::DirectoryDisk disk;  // drive C: is the working directory
  mirval::ItemReader reader(disk);
  reader.OpenItemFile(kFileName, kFile, kRecordLengths[mix >> kPatternReads],
                      mirval::kSequentialInput);
  Problem problem;
  std::string text;
  int16_t number = 0;
  try {
    for (int read = 0;; read = (read + 1) % kPatternReads) {
      reader.BeginItemStatement(kFile);
      if ((mix >> read) & 1) {
        reader.ReadStringItem(text);
        if (text.size() > mirval::kItemTextLimit) return "a string item beyond the limit";
      } else {
        reader.ReadIntegerItem(number);
      }
      reader.EndItemStatement();
    }
  } catch (const mirval::Failure& failure) {
    problem = UnlessExpected(failure, {kInputPastEndOfFile, kIllegalFunctionCall, kOutOfStringSpace,
                                       kOverflow, kTypeMismatch});
  }
  const int16_t closing[] = {kFile};
  reader.CloseItemFile(closing);
  return problem;
}

// The stroke interpreter over any strings, on a fresh raster. The first input byte chooses the
// mode (bit 0: the 16-colour one) and a tiny fill queue (bit 1); the rest is split at line feeds
// into strings run one after another, so that the pen, colour, scale and rotation carry over
// from call to call as they do between a glyph's strings, also after a failing one.
inline Problem RunStrokesInput(std::span<const uint8_t> input) {
  using namespace mirval::error;
  constexpr size_t kTinyFillQueue = 8;
  if (input.empty()) return std::nullopt;
  const uint8_t choice = input[0];
  const mirval::DisplayMode& mode =
      (choice & 1) ? mirval::kSixteenColourMode : mirval::kFourColourMode;

  host::OffscreenPc offscreen(host::HeadlessSettings(), host::MakeNonePresenter(), false, false);
  machine::Pc& pc = offscreen.pc;
  mirval::Raster raster(pc);
  raster.SetDisplayMode(mode.selector, 0);
  mirval::StrokeInterpreter strokes(
      raster, (choice & 2) ? kTinyFillQueue : mirval::FillQueue::kDefaultCapacity);

  std::string_view rest(reinterpret_cast<const char*>(input.data() + 1), input.size() - 1);
  for (bool more = true; more;) {
    const size_t end = rest.find('\n');
    try {
      strokes.RunStrokes(rest.substr(0, end));
    } catch (const mirval::Failure& failure) {
      if (Problem problem =
              UnlessExpected(failure, {kIllegalFunctionCall, kTypeMismatch, kOutOfMemory})) {
        return problem;
      }
    }
    more = end != std::string_view::npos;
    if (more) rest.remove_prefix(end + 1);
  }
  return UnlessColoursOfTheMode(raster);
}

// The whole graphic title program over a font file in one display variant: start-up as the
// driver does it, LoadFont, then TitleSequence. The key wait and the end are left out, as they
// end the process.
inline Problem RunTitleVariant(const mirval::DisplayVariant& variant) {
  using namespace mirval::error;
  host::OffscreenPc offscreen(host::HeadlessSettings(), host::MakeNonePresenter(), false, false);
  machine::Pc& pc = offscreen.pc;
  mirval::Runtime runtime(pc, mirval::ModuleRecord{variant.module_name, {}});
  mirval::TitleProgram program(variant, runtime);
  mirval::Raster& raster = program.raster();
  mirval::EnterTitleMode(raster, variant);
  try {
    program.LoadFont();
    program.TitleSequence();
  } catch (const mirval::Failure& failure) {
    if (Problem problem =
            UnlessExpected(failure, {kInputPastEndOfFile, kIllegalFunctionCall, kOutOfStringSpace,
                                     kOverflow, kTypeMismatch, kOutOfMemory})) {
      return problem;
    }
  }
  return UnlessColoursOfTheMode(raster);
}

// The whole program over any font file, in both display variants.
inline Problem RunTitleInput(std::span<const uint8_t> input) {
  Work().Write(std::string(mirval::kFontFileName), input);
  if (Problem problem = RunTitleVariant(mirval::kFourColourVariant)) return problem;
  return RunTitleVariant(mirval::kSixteenColourVariant);
}

// The body of a fuzz target: a problem ends the process, so that the fuzzer keeps the input.
inline int RunOrAbort(Problem (*run)(std::span<const uint8_t>), const uint8_t* data, size_t size) {
  if (const Problem problem = run(std::span(data, size))) {
    std::fprintf(stderr, "fuzz: %s\n", problem->c_str());
    std::abort();
  }
  return 0;
}

}  // namespace fuzz
