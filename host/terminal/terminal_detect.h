#pragma once
// Asking a terminal at start what it can show: the queries to write, and reading the answers out
// of what comes back, where they arrive mixed with whatever keys the person typed meanwhile.
// Pure: nothing here touches a terminal.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/settings.h"
#include "host/terminal/terminal_render.h"
#include "machine/screen.h"

namespace host {

// How long to wait for the answers at most. Every terminal answers the device attributes, and
// answers in the order asked, so that answer, asked last, ends the wait early; a terminal busy
// drawing, or one far away, may take a few tenths of a second.
inline constexpr int kAnswerWaitMs = 400;
// How much longer to wait for the rest of an answer whose first bytes came in time.
inline constexpr int kUnfinishedAnswerWaitMs = 50;

// What to ask the terminal at start.
struct TerminalQuestions {
  bool kitty = false;        // whether it has the kitty graphics protocol
  bool cell_size = false;    // its cell size in pixels, and its text area's as a second answer
  bool sixel_limit = false;  // the largest sixel image it takes
  bool true_colour = false;  // whether it keeps a 24-bit colour set in its pen
};

// The queries, in the order they are written: the kitty graphics query (a 1 x 1 image the
// terminal checks and answers about but does not keep), the cell size in pixels and the text
// area's size in pixels (for the terminals that answer only that), the sixel geometry limit, a
// 24-bit background colour set and the pen's settings asked back (then reset), and always the
// primary device attributes, whose answer lists 4 when the terminal shows sixel graphics.
std::string TerminalQueries(const TerminalQuestions& questions);

// The colour the true-colour question sets; an answer that repeats it shows the terminal keeps it.
inline constexpr machine::Rgb kTrueColourProbe{12, 34, 56};

// The image number the kitty query uses; the answer names it.
inline constexpr int kKittyQueryImageId = 31;

// Takes the answers to the queries out of the bytes read from the terminal and hands back the
// rest, the keys, in order. Bytes that may begin an answer are held until the next bytes show
// whether they do; at Finish() they are an answer cut short, whose rest comes later (and is no
// keys either). The 8-bit CSI counts as ESC [.
class TerminalAnswers {
 public:
  // The bytes read next; returns those that are not part of an answer.
  std::string Feed(std::string_view bytes);
  // No more bytes will be looked at: what is held is the head of an answer cut short.
  void Finish();
  const std::string& cut_answer() const { return cut_answer_; }

  bool device_attributes_answered() const { return device_attributes_answered_; }
  bool unfinished() const { return !pending_.empty(); }
  bool kitty_graphics() const { return kitty_graphics_; }  // the kitty query was answered OK
  bool sixel() const { return sixel_; }                    // the device attributes list 4
  // The cell size the terminal gave, in pixels.
  std::optional<int> cell_width_px() const { return Told(cell_width_px_); }
  std::optional<int> cell_height_px() const { return Told(cell_height_px_); }
  // The text area's size the terminal gave, in pixels.
  std::optional<int> text_width_px() const { return Told(text_width_px_); }
  std::optional<int> text_height_px() const { return Told(text_height_px_); }
  // The largest sixel image the terminal takes, in pixels.
  std::optional<int> sixel_width_px() const { return Told(sixel_width_px_); }
  std::optional<int> sixel_height_px() const { return Told(sixel_height_px_); }
  // The terminal repeated the 24-bit colour set in its pen.
  bool true_colour() const { return true_colour_; }

 private:
  static std::optional<int> Told(int value) {
    return value > 0 ? std::optional<int>(value) : std::nullopt;
  }
  enum class Match { kAnswer, kNeedMore, kNoAnswer };
  Match MatchAnswer(std::string_view bytes, size_t& length);
  void TakeKittyAnswer(std::string_view body);
  void TakeDeviceAttributes(std::string_view parameters);
  void TakeSize(char kind, std::string_view parameters);
  void TakeGraphicsAttributes(std::string_view parameters);
  void TakeSettings(std::string_view body);

  std::string pending_;     // bytes that may begin an answer
  std::string cut_answer_;  // at Finish(): the bytes of an answer whose rest had not come
  bool device_attributes_answered_ = false;
  bool kitty_graphics_ = false;
  bool sixel_ = false;
  int cell_width_px_ = 0;    // 0: not told
  int cell_height_px_ = 0;   // 0: not told
  int text_width_px_ = 0;    // 0: not told
  int text_height_px_ = 0;   // 0: not told
  int sixel_width_px_ = 0;   // 0: not told
  int sixel_height_px_ = 0;  // 0: not told
  bool true_colour_ = false;
};

// What the environment tells of the terminal the program runs in, before anything is asked.
enum class Multiplexer { kNone, kTmux, kScreen };
struct TerminalSurroundings {
  Multiplexer multiplexer = Multiplexer::kNone;
  // COLORTERM's word, except inside screen, which shows no 24-bit colours whatever it says.
  ColourDepth colour_depth = ColourDepth::kPalette256;
  bool utf8 = false;  // the locale's character set is UTF-8
  // A 24-bit colour may be set and asked back: not inside screen (which hands the question to
  // the terminal outside it) and not on the Linux console (which shows the question as text).
  bool may_ask_true_colour = false;
  // No TERM, or TERM=dumb: the terminal takes no escape sequence at all.
  bool dumb = false;
};
// From the environment's variables (getenv gives null for one that is unset).
TerminalSurroundings SurroundingsOf(const std::function<const char*(const char*)>& getenv);

// How the raster is shown in the terminal.
enum class RasterForm { kBlocks, kKitty, kSixel };

// What the terminal told at start, and what this build can send.
struct TerminalAbilities {
  bool kitty_graphics = false;   // it answered the kitty graphics query
  bool sixel = false;            // its device attributes list sixel graphics
  bool cell_size_known = false;  // its cell size in pixels is known
  bool sixel_built = false;      // this build has a sixel encoder
};

// The form the setting and the terminal give: the one asked for, or in auto the kitty protocol
// before sixel, as it shows the exact colours. Pictures in pixels need the cell size; without
// it, and for a form the build cannot send, the raster is shown in blocks.
RasterForm ChooseRasterForm(TerminalGraphicsChoice choice, const TerminalAbilities& abilities);

// The line for standard error after the run when the form asked for by name is not one the
// terminal answered for (the picture may not have been visible), or could not be shown; empty
// otherwise. asked: the terminal was asked at all.
std::string ForcedFormNote(TerminalGraphicsChoice choice, const TerminalAbilities& abilities,
                           RasterForm form, bool asked);

}  // namespace host
