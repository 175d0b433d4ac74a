#include "fonttool/preview.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "fonttool/check.h"
#include "fonttool/font_file.h"
#include "host/display.h"
#include "host/posix/posix.h"
#include "host/session.h"
#include "host/settings.h"
#include "host/shown_text.h"
#include "services/runtime/runtime.h"
#include "title/renderer.h"
#include "title/title_program.h"

namespace mirval::fonttool {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long one wait for keys lasts before the file is looked at again: a save is seen within it.
constexpr int kLookEveryMs = 100;
// A save is read once the file has stayed unchanged this long, not while it is being written.
constexpr auto kSettled = std::chrono::milliseconds(40);
constexpr int kSettleLookMs = 10;

constexpr uint8_t kEscape = 27;
constexpr uint8_t kCtrlC = 3;

// What a save changes about a file, seen from outside; an editor's write-and-rename too, as the
// new file has a time of its own.
struct FileLook {
  bool exists = false;
  fs::file_time_type written{};
  std::uintmax_t size = 0;
  friend bool operator==(const FileLook&, const FileLook&) = default;
};

FileLook LookAt(const fs::path& path) {
  std::error_code error;
  FileLook look;
  look.exists = fs::is_regular_file(path, error);
  if (!look.exists) return look;
  look.written = fs::last_write_time(path, error);
  look.size = fs::file_size(path, error);
  return look;
}

// One line on standard error, safe to show on a terminal.
void ErrorLine(const std::string& text) {
  std::fprintf(stderr, "mirvalfont: %s\n", host::Shown(text).c_str());
}

bool Defined(const GlyphTable& glyphs, int glyph) {
  const auto index = static_cast<size_t>(glyph);
  if (glyphs.advance[index] != 0) return true;
  for (size_t slot = 0; slot < kStrokeSlots; ++slot) {
    if (!glyphs.strokes.Text(index, slot).empty()) return true;
  }
  return false;
}

// Every glyph the font defines, as a text of them all draws them: the glyphs of the plain bank,
// then on a new line those of 128 on (the alternate bank's), each in a colour of the card.
void DrawAllGlyphs(Raster& raster, const GlyphTable& glyphs, const DisplayVariant& variant) {
  constexpr int kAlternateStart = 128;
  StrokeInterpreter strokes(raster);
  TextPen pen;
  pen.screen_width = kScreenWidthPx;
  pen.box_colour = kNoBox;
  TextRenderer renderer(raster, strokes, glyphs, pen);
  for (int glyph = 1; glyph < kGlyphCount; ++glyph) {
    if (glyph == ' ' || !Defined(glyphs, glyph)) continue;
    if (glyph == kAlternateStart && pen.x != 0) {
      pen.x = 0;
      pen.y = static_cast<int16_t>(pen.y + glyphs.line_step);
    }
    // The colours of the card's title and of its "Presenterar", which differ in both modes.
    pen.draw_colour = variant.text_colours[glyph < kAlternateStart ? 3 : 2];
    const char code = static_cast<char>(glyph);
    try {
      renderer.RenderText(std::string_view(&code, 1));
    } catch (const Failure&) {
      // check's lines name it; the others are still worth seeing.
    }
  }
}

// One drawing of the font: a title program of its own on the PC, whose screen it is until the
// next drawing's is.
class Drawing {
 public:
  Drawing(machine::Pc& pc, const DisplayVariant& variant)
      : variant_(variant),
        module_{variant.module_name, {}},
        runtime_(pc, module_),
        program_(variant, runtime_) {}

  // False when it failed: the failure report is then on the screen, as the program shows it.
  bool Draw(bool sheet) {
    try {
      if (sheet) {
        EnterTitleMode(program_.raster(), variant_);
        program_.LoadFont();
        DrawAllGlyphs(program_.raster(), program_.glyphs(), variant_);
      } else {
        program_.DrawCard();
      }
      return true;
    } catch (const Failure& failure) {
      runtime_.WriteConsole(ComposeReport(failure.code(), failure.location(), module_));
      return false;
    }
  }

 private:
  const DisplayVariant& variant_;
  ModuleRecord module_;
  Runtime runtime_;
  TitleProgram program_;
};

class Preview {
 public:
  Preview(const PreviewRequest& request, host::Session& session, machine::Pc& pc)
      : request_(request),
        session_(session),
        pc_(pc),
        name_(request.font.string()),
        hold_lines_(!session.display().is_window() && !session.display().shows_nothing() &&
                    host::posix::StandardErrorIsTheTerminal()) {}

  // Until a key or the window ends it; then the snapshot asked for is taken and the display given
  // back, while the last drawing's screen still stands. True when Ctrl+C came twice.
  bool Run() {
    bool interrupted = false;
    try {
      Show();
    } catch (const machine::RunEnded& end) {
      if (!end.by_signal()) throw;
      interrupted = true;
    }
    pc_.BeginEndSequence();
    session_.Finish();
    for (const std::string& line : held_) ErrorLine(line);
    return interrupted;
  }

 private:
  void Show() {
    FileLook seen = LookAt(request_.font);
    if (!Redraw()) return;
    for (;;) {
      session_.PumpKeys(pc_.type_ahead(), kLookEveryMs);
      if (Ended()) return;
      if (LookAt(request_.font) == seen) continue;
      seen = Settle();
      if (!Redraw()) return;
    }
  }

  // True when q, Esc or Ctrl+C was typed or the window closed.
  bool Ended() {
    if (session_.closed()) return true;
    while (const std::optional<machine::Keystroke> key = pc_.type_ahead().Take()) {
      const uint8_t character = key->character;
      if (character == 'q' || character == 'Q' || character == kEscape || character == kCtrlC) {
        return true;
      }
    }
    return false;
  }

  // Waits until the file stays as it is for a while; keys typed meanwhile wait their turn.
  FileLook Settle() {
    FileLook settled = LookAt(request_.font);
    Clock::time_point since = Clock::now();
    while (Clock::now() - since < kSettled) {
      session_.PumpKeys(pc_.type_ahead(), kSettleLookMs);
      const FileLook again = LookAt(request_.font);
      if (again != settled) {
        settled = again;
        since = Clock::now();
      }
    }
    return settled;
  }

  // Draws the font afresh; false when the window was closed meanwhile.
  bool Redraw() {
    auto next = std::make_unique<Drawing>(pc_, *request_.variant);
    bool drawn = false;
    try {
      drawn = next->Draw(request_.sheet);
    } catch (const machine::RunEnded& end) {
      if (end.by_signal()) throw;
      return false;  // the display was closed while drawing
    }
    // The drawing before goes only now, as its screen was the PC's until the new one's was.
    shown_ = std::move(next);
    session_.display().ShowPendingFrame();
    std::vector<std::string> lines;
    bool problems = !drawn;
    for (const Finding& finding : CheckFont(request_.font)) {
      lines.push_back(FormatFinding(name_, finding));
      problems = problems || finding.kind == Finding::Kind::kProblem;
    }
    if (!drawn && lines.empty()) lines.push_back(name_ + " cannot be drawn");
    if (!problems) lines.clear();
    if (!problems && broken_) lines.push_back(name_ + " is sound again");
    broken_ = problems;
    // Lines written to the terminal the picture is drawn on would land in the picture: they wait
    // for the give-back there, the last drawing's only.
    if (hold_lines_) {
      held_ = broken_ ? lines : std::vector<std::string>{};
      return true;
    }
    for (const std::string& line : lines) ErrorLine(line);
    std::fflush(stderr);
    return true;
  }

  const PreviewRequest& request_;
  host::Session& session_;
  machine::Pc& pc_;
  std::string name_;
  std::unique_ptr<Drawing> shown_;
  bool broken_ = false;            // the last drawing had problems
  bool hold_lines_;                // standard error is where the picture is drawn
  std::vector<std::string> held_;  // check's lines of the last drawing, for after the give-back
};

}  // namespace

PreviewOutcome RunPreview(const PreviewRequest& request) {
  host::Settings settings =
      host::ReadSettings([](const char* variable) { return std::getenv(variable); },
                         host::SettingsFor::kGraphicProgram);
  // Every save is to be seen at once.
  settings.paced = false;
  host::Session session(settings, "mirvalfont", host::ProgramKind::kGraphic);
  if (session.shows_nothing()) {
    throw ToolError("the preview needs a window or a terminal to show the font in");
  }
  PreviewOutcome outcome;
  ReadAsDriveC(request.font, [&](machine::Disk& disk) {
    machine::Pc pc(session, disk, settings.text_width, settings.text_height);
    outcome.interrupted = Preview(request, session, pc).Run();
  });
  if (!session.end_file_problem().empty()) {
    ErrorLine(session.end_file_problem());
    outcome.exit_code = 1;
  }
  return outcome;
}

}  // namespace mirval::fonttool
