/*
 * Writes the questions for a terminal as one string, parts the bytes that come back into answers
 * and keys, and turns what was learned into a way to show the raster. Feed() gathers bytes in
 * pending_ and offers each possible start to MatchAnswer(), which finds the answer's end and gives
 * its body to a Take function that sets the fields. A body that does not parse or lies out of
 * bounds leaves the sizes and abilities as they were. Finish() belongs after the last Feed(), as
 * it empties pending_. The free functions after the class keep no state: they judge the
 * environment, choose the raster's form and word the note about a forced one.
 */
#include "host/terminal/terminal_detect.h"

#include <algorithm>
#include <vector>

#include "host/terminal/control_sequences.h"
#include "host/terminal/terminal_bounds.h"

namespace host {
namespace {

// The bytes an answer begins with: ESC, or the 8-bit CSI.
constexpr char kAnswerStarts[] = {kEscape, static_cast<char>(kEightBitCsi), 0};

bool IsDigit(char byte) {
  return byte >= '0' && byte <= '9';
}

}  // namespace

std::string TerminalQueries(const TerminalQuestions& questions) {
  std::string queries;
  // A 1 x 1 RGB image sent directly (the payload is three zero bytes), only to be checked.
  if (questions.kitty) {
    queries += "\x1b_Gi=" + std::to_string(kKittyQueryImageId) + ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
  }
  // The first is answered with "6;height;width t", the second with "4;height;width t"; TakeSize()
  // tells them apart by that leading digit.
  if (questions.cell_size) queries += "\x1b[16t\x1b[14t";
  if (questions.sixel_limit) queries += "\x1b[?2;1;0S";
  if (questions.true_colour) {
    // The final reset matters: without it the probe's background would stay in the pen and colour
    // whatever is written next.
    queries += "\x1b[48;2;" + std::to_string(kTrueColourProbe.red) + ";" +
               std::to_string(kTrueColourProbe.green) + ";" +
               std::to_string(kTrueColourProbe.blue) + "m\x1bP$qm\x1b\\\x1b[0m";
  }
  queries += "\x1b[c";
  return queries;
}

// answer -> kitty_answer | settings | device_attributes | graphics_attributes | size
// kitty_answer -> ESC "_G" keys ";" message ESC "\"
// settings -> ESC "P" ("0" | "1") "$r" text ESC "\"
// device_attributes -> ESC "[?" number (";" number)* "c"
// graphics_attributes -> ESC "[?" item ";" status ";" width ";" height "S"
// size -> ESC "[" ("6" | "4") ";" height ";" width "t"
TerminalAnswers::Match TerminalAnswers::MatchAnswer(std::string_view bytes, size_t& length) {
  // The caller passes bytes that begin with ESC, so they are never empty, and the size test comes
  // first to keep bytes[1] in range. A lone Esc key is therefore held too, until another byte or
  // Finish() settles it.
  if (bytes.size() < 3) {
    // "ESC", "ESC _", "ESC P" and "ESC [" may each begin one.
    if (bytes.size() == 1 || bytes[1] == '_' || bytes[1] == 'P' || bytes[1] == '[') {
      return Match::kNeedMore;
    }
    return Match::kNoAnswer;
  }
  // Bounds what is held: once this many bytes have come without an end, they count as keys, so a
  // sequence that never closes cannot hold back the typing for good.
  const auto need_more = [&bytes] {
    return bytes.size() >= kLongestTerminalAnswer ? Match::kNoAnswer : Match::kNeedMore;
  };
  if (bytes[1] == '_' || bytes[1] == 'P') {
    if (bytes[1] == '_' && bytes[2] != 'G') return Match::kNoAnswer;
    if (bytes[1] == 'P' && bytes[2] != '0' && bytes[2] != '1') return Match::kNoAnswer;
    const size_t end = bytes.find("\x1b\\", 3);
    if (end == std::string_view::npos || end >= kLongestTerminalAnswer) return need_more();
    if (bytes[1] == '_') {
      // The kitty body begins after ESC _ G, but the settings body keeps its leading 0 or 1, which
      // TakeSettings() checks.
      TakeKittyAnswer(bytes.substr(3, end - 3));
    } else {
      TakeSettings(bytes.substr(2, end - 2));
    }
    length = end + 2;
    return Match::kAnswer;
  }
  if (bytes[1] != '[') return Match::kNoAnswer;
  if (bytes[2] == '?') {
    // For ESC [?62;4c the scan stops at index 7, the "c": the parameters are "62;4" and the length
    // is 8.
    size_t end = 3;
    while (end < bytes.size() && (IsDigit(bytes[end]) || bytes[end] == ';')) ++end;
    if (end == bytes.size()) return need_more();
    if (bytes[end] == 'c') {
      TakeDeviceAttributes(bytes.substr(3, end - 3));
    } else if (bytes[end] == 'S') {
      TakeGraphicsAttributes(bytes.substr(3, end - 3));
    } else {
      return Match::kNoAnswer;
    }
    length = end + 1;
    return Match::kAnswer;
  }
  // Keys begin like this as well: Page Down is ESC [6~ and fails at the ";" test, while Ctrl+Page
  // Down, ESC [6;5~, passes it and fails at the final "t". Both then go back as keys.
  if (bytes[2] == '6' || bytes[2] == '4') {
    if (bytes.size() == 3) return Match::kNeedMore;
    if (bytes[3] != ';') return Match::kNoAnswer;
    size_t end = 4;
    int separators = 0;
    for (; end < bytes.size(); ++end) {
      // A second ";" fails this test and is no digit either, so it ends the scan and the sequence
      // is refused.
      if (bytes[end] == ';' && separators == 0) {
        ++separators;
      } else if (!IsDigit(bytes[end])) {
        break;
      }
    }
    if (end == bytes.size()) return need_more();
    if (bytes[end] != 't' || separators != 1) return Match::kNoAnswer;
    TakeSize(bytes[2], bytes.substr(4, end - 4));
    length = end + 1;
    return Match::kAnswer;
  }
  return Match::kNoAnswer;
}

void TerminalAnswers::TakeKittyAnswer(std::string_view body) {
  const size_t separator = body.find(';');
  if (separator == std::string_view::npos) return;
  // The keys "k=v,k=v" name the image the answer is about.
  const std::string own_id = "i=" + std::to_string(kKittyQueryImageId);
  std::string_view keys = body.substr(0, separator);
  bool ours = false;
  while (!keys.empty()) {
    const size_t comma = std::min(keys.find(','), keys.size());
    // The whole key is compared, so "i=310" is not taken for image 31.
    if (keys.substr(0, comma) == own_id) ours = true;
    // The last key has no comma after it; the limit keeps remove_prefix() within the view.
    keys.remove_prefix(std::min(comma + 1, keys.size()));
  }
  if (ours && body.substr(separator + 1) == "OK") kitty_graphics_ = true;
}

void TerminalAnswers::TakeDeviceAttributes(std::string_view parameters) {
  // Set before parsing, so that even a list that cannot be read counts as answered.
  device_attributes_answered_ = true;
  const auto numbers = ParseNumbers(parameters);
  if (!numbers) return;
  // The first number is the terminal's class; the features follow.
  for (size_t index = 1; index < numbers->size(); ++index) {
    if ((*numbers)[index] == 4) sixel_ = true;
  }
}

void TerminalAnswers::TakeSize(char kind, std::string_view parameters) {
  const auto numbers = ParseNumbers(parameters);
  if (!numbers || numbers->size() != 2) return;
  // The height comes first in these answers: "6;20;10" is a cell 10 wide and 20 high.
  const int height = (*numbers)[0], width = (*numbers)[1];
  if (kind == '6') {
    if (!SaneCellSize(width, height)) return;
    cell_height_px_ = height;
    cell_width_px_ = width;
  } else {
    if (width < 1 || height < 1 || width > kMostPicturePx || height > kMostPicturePx) return;
    text_height_px_ = height;
    text_width_px_ = width;
  }
}

void TerminalAnswers::TakeGraphicsAttributes(std::string_view parameters) {
  const auto numbers = ParseNumbers(parameters);
  // Item 2 (the sixel geometry), status 0 (done), then the width and height.
  if (!numbers || numbers->size() != 4 || (*numbers)[0] != 2 || (*numbers)[1] != 0) return;
  if ((*numbers)[2] < 1 || (*numbers)[3] < 1) return;
  if ((*numbers)[2] > kMostPicturePx || (*numbers)[3] > kMostPicturePx) return;
  sixel_width_px_ = (*numbers)[2];
  sixel_height_px_ = (*numbers)[3];
}

void TerminalAnswers::TakeSettings(std::string_view body) {
  // "1$r" then the pen's settings as SGR parameters ending in "m"; "0$r": not understood.
  if (!body.starts_with("1$r") || !body.ends_with("m")) return;
  // Four characters go, "1$r" and the "m". The shortest body that gets here is "1$rm", so the
  // subtraction cannot wrap; it leaves an empty text.
  body = body.substr(3, body.size() - 4);
  // The parameters, separated by ";" or ":", looked through for 48 2 [colour space] R G B.
  std::vector<std::string_view> items;
  // Empty items are kept, since an empty colour space still takes a place: "48:2::12:34:56" gives
  // six items, the third empty.
  while (true) {
    const size_t end = std::min(body.find_first_of(";:"), body.size());
    items.push_back(body.substr(0, end));
    if (end == body.size()) break;
    body.remove_prefix(end + 1);
  }
  const std::string red = std::to_string(kTrueColourProbe.red);
  const std::string green = std::to_string(kTrueColourProbe.green);
  const std::string blue = std::to_string(kTrueColourProbe.blue);
  for (size_t at = 0; at + 4 < items.size(); ++at) {
    if (items[at] != "48" || items[at + 1] != "2") continue;
    size_t rgb = at + 2;
    // Steps over a colour space only when green and blue then fall into place. With
    // "48:2::12:34:56" rgb moves from 2 to 3; with "48;2;12;34;56" there is no sixth item and it
    // stays at 2.
    if (items.size() > rgb + 3 && items[rgb + 3] == blue && items[rgb + 2] == green) ++rgb;
    if (rgb + 2 < items.size() && items[rgb] == red && items[rgb + 1] == green &&
        items[rgb + 2] == blue) {
      true_colour_ = true;
    }
  }
}

std::string TerminalAnswers::Feed(std::string_view bytes) {
  pending_.append(bytes);
  std::string keys;
  size_t at = 0;
  while (at < pending_.size()) {
    const size_t escape = pending_.find_first_of(kAnswerStarts, at);
    if (escape == std::string::npos) {
      keys.append(pending_, at, std::string::npos);
      at = pending_.size();
      break;
    }
    keys.append(pending_, at, escape - at);
    // The 8-bit CSI is read as ESC [, unless it continues a UTF-8 character typed meanwhile.
    if (static_cast<uint8_t>(pending_[escape]) == kEightBitCsi) {
      // The letter U+011B, for one, is C4 9B in UTF-8, and its second byte equals the 8-bit CSI.
      // With both bytes in pending_, the byte before shows that it belongs to a character.
      if (escape > 0 && static_cast<uint8_t>(pending_[escape - 1]) >= 0x80) {
        keys += pending_[escape];
        at = escape + 1;
        continue;
      }
      // Rewritten in pending_ itself, so that the match length counts the two-byte form and a held
      // start is already ESC [ at the next call. If it proves to be no answer, the keys get the
      // two-byte form.
      pending_.replace(escape, 1, "\x1b[");
    }
    size_t length = 0;
    // The view points into pending_, which must not change until the Take functions have copied
    // out what they need.
    const Match match = MatchAnswer(std::string_view(pending_).substr(escape), length);
    if (match == Match::kNeedMore) {
      // Everything from this ESC on stays held, later keys included, so that the keys keep their
      // order.
      at = escape;
      break;
    }
    if (match == Match::kAnswer) {
      at = escape + length;
    } else {
      // Only the ESC is given up and the search goes on right behind it: after an Esc key, the
      // answer in ESC ESC [?62c is still found.
      keys += kEscape;
      at = escape + 1;
    }
  }
  pending_.erase(0, at);
  return keys;
}

void TerminalAnswers::Finish() {
  // The swap replaces any earlier cut answer, so a second call with nothing held leaves it empty.
  cut_answer_.swap(pending_);
  pending_.clear();
}

RasterForm ChooseRasterForm(TerminalGraphicsChoice choice, const TerminalAbilities& abilities) {
  if (!abilities.cell_size_known) return RasterForm::kBlocks;
  switch (choice) {
    case TerminalGraphicsChoice::kBlocks:
      return RasterForm::kBlocks;
    // Taken on the setting's word, without looking at kitty_graphics; ForcedFormNote() speaks up
    // when the terminal did not confirm it. Only auto requires the terminal's own answer.
    case TerminalGraphicsChoice::kKitty:
      return RasterForm::kKitty;
    case TerminalGraphicsChoice::kSixel:
      return abilities.sixel_built ? RasterForm::kSixel : RasterForm::kBlocks;
    case TerminalGraphicsChoice::kAuto:
      break;
  }
  if (abilities.kitty_graphics) return RasterForm::kKitty;
  if (abilities.sixel && abilities.sixel_built) return RasterForm::kSixel;
  return RasterForm::kBlocks;
}

}  // namespace host

namespace host {
namespace {

bool StartsWith(const char* text, std::string_view prefix) {
  // An unset variable arrives as null and matches no prefix.
  return text != nullptr && std::string_view(text).starts_with(prefix);
}

bool NamesUtf8(std::string_view locale) {
  std::string lower;
  for (char byte : locale)
    lower += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

}  // namespace

TerminalSurroundings SurroundingsOf(const std::function<const char*(const char*)>& getenv) {
  TerminalSurroundings surroundings;
  const char* term = getenv("TERM");
  const char* tmux = getenv("TMUX");
  const char* screen = getenv("STY");
  // TMUX is looked at before TERM because tmux often sets TERM to a "screen" name, which would
  // otherwise be read as screen. TERM decides alone where neither TMUX nor STY is set, as is usual
  // after a remote login.
  if (tmux != nullptr && *tmux != 0) {
    surroundings.multiplexer = Multiplexer::kTmux;
  } else if ((screen != nullptr && *screen != 0) || StartsWith(term, "screen")) {
    surroundings.multiplexer = Multiplexer::kScreen;
  } else if (StartsWith(term, "tmux")) {
    surroundings.multiplexer = Multiplexer::kTmux;
  }
  const bool in_screen = surroundings.multiplexer == Multiplexer::kScreen;
  surroundings.colour_depth =
      in_screen ? ColourDepth::kPalette256 : ColourDepthFor(getenv("COLORTERM"));
  // The first of the locale's variables that is set and not empty names the character set.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = getenv(name);
    if (value == nullptr || *value == 0) continue;
    surroundings.utf8 = NamesUtf8(value);
    // The first one set decides even when it names no UTF-8: LC_ALL=C with LANG=en_US.UTF-8 leaves
    // utf8 false.
    break;
  }
  // Judged apart from dumb: with no TERM and no multiplexer both come out true, so this flag alone
  // does not mean that the terminal takes escape sequences.
  surroundings.may_ask_true_colour = !in_screen && !StartsWith(term, "linux");
  surroundings.dumb = term == nullptr || *term == 0 || std::string_view(term) == "dumb";
  return surroundings;
}

std::string ForcedFormNote(TerminalGraphicsChoice choice, const TerminalAbilities& abilities,
                           RasterForm form, bool asked) {
  std::string name;
  bool answered = false;
  if (choice == TerminalGraphicsChoice::kKitty) {
    name = "kitty", answered = abilities.kitty_graphics;
  } else if (choice == TerminalGraphicsChoice::kSixel) {
    name = "sixel", answered = abilities.sixel;
  } else {
    return {};
  }
  const std::string setting = "MIRVAL_TERMINAL_GRAPHICS=" + name + ": ";
  if (form == RasterForm::kBlocks) {
    // Tested first, as in ChooseRasterForm(): without a cell size each form falls back to blocks.
    // With one, only a sixel choice in a build without the encoder does.
    if (!abilities.cell_size_known) {
      return setting + "the terminal did not tell its cell size in pixels; shown in half blocks";
    }
    return setting + "this build cannot send it; shown in half blocks";
  }
  if (answered) return {};
  return setting +
         (asked ? "the terminal did not answer that it shows these graphics"
                : "the terminal could not be asked whether it shows these graphics") +
         "; the picture may not have been visible";
}

}  // namespace host
