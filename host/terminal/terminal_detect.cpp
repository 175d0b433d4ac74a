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

std::string TerminalQueries(bool ask_kitty, bool ask_cell_size) {
  std::string queries;
  // A 1 x 1 RGB image sent directly (the payload is three zero bytes), only to be checked.
  if (ask_kitty) {
    queries += "\x1b_Gi=" + std::to_string(kKittyQueryImageId) + ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
  }
  if (ask_cell_size) queries += "\x1b[16t";
  queries += "\x1b[c";
  return queries;
}

// answer -> kitty_answer | device_attributes | cell_size
// kitty_answer -> ESC "_G" keys ";" message ESC "\"
// device_attributes -> ESC "[?" number (";" number)* "c"
// cell_size -> ESC "[6;" height ";" width "t"
TerminalAnswers::Match TerminalAnswers::MatchAnswer(std::string_view bytes, size_t& length) {
  if (bytes.size() < 3) {
    // "ESC", "ESC _" and "ESC [" may each begin one.
    if (bytes.size() == 1 || bytes[1] == '_' || bytes[1] == '[') return Match::kNeedMore;
    return Match::kNoAnswer;
  }
  const auto need_more = [&bytes] {
    return bytes.size() >= kLongestTerminalAnswer ? Match::kNoAnswer : Match::kNeedMore;
  };
  if (bytes[1] == '_') {
    if (bytes[2] != 'G') return Match::kNoAnswer;
    const size_t end = bytes.find("\x1b\\", 3);
    if (end == std::string_view::npos || end >= kLongestTerminalAnswer) return need_more();
    TakeKittyAnswer(bytes.substr(3, end - 3));
    length = end + 2;
    return Match::kAnswer;
  }
  if (bytes[1] != '[') return Match::kNoAnswer;
  if (bytes[2] == '?') {
    size_t end = 3;
    while (end < bytes.size() && (IsDigit(bytes[end]) || bytes[end] == ';')) ++end;
    if (end == bytes.size()) return need_more();
    if (bytes[end] != 'c') return Match::kNoAnswer;
    TakeDeviceAttributes(bytes.substr(3, end - 3));
    length = end + 1;
    return Match::kAnswer;
  }
  if (bytes[2] == '6') {
    if (bytes.size() == 3) return Match::kNeedMore;
    if (bytes[3] != ';') return Match::kNoAnswer;
    size_t end = 4;
    int separators = 0;
    for (; end < bytes.size(); ++end) {
      if (bytes[end] == ';' && separators == 0) {
        ++separators;
      } else if (!IsDigit(bytes[end])) {
        break;
      }
    }
    if (end == bytes.size()) return need_more();
    if (bytes[end] != 't' || separators != 1) return Match::kNoAnswer;
    TakeCellSize(bytes.substr(4, end - 4));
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
    if (keys.substr(0, comma) == own_id) ours = true;
    keys.remove_prefix(std::min(comma + 1, keys.size()));
  }
  if (ours && body.substr(separator + 1) == "OK") kitty_graphics_ = true;
}

void TerminalAnswers::TakeDeviceAttributes(std::string_view parameters) {
  device_attributes_answered_ = true;
  const auto numbers = ParseNumbers(parameters);
  if (!numbers) return;
  // The first number is the terminal's class; the features follow.
  for (size_t index = 1; index < numbers->size(); ++index) {
    if ((*numbers)[index] == 4) sixel_ = true;
  }
}

void TerminalAnswers::TakeCellSize(std::string_view parameters) {
  const auto numbers = ParseNumbers(parameters);
  if (!numbers || numbers->size() != 2) return;
  const int height = (*numbers)[0], width = (*numbers)[1];
  if (!SaneCellSize(width, height)) return;
  cell_height_px_ = height;
  cell_width_px_ = width;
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
      if (escape > 0 && static_cast<uint8_t>(pending_[escape - 1]) >= 0x80) {
        keys += pending_[escape];
        at = escape + 1;
        continue;
      }
      pending_.replace(escape, 1, "\x1b[");
    }
    size_t length = 0;
    const Match match = MatchAnswer(std::string_view(pending_).substr(escape), length);
    if (match == Match::kNeedMore) {
      at = escape;
      break;
    }
    if (match == Match::kAnswer) {
      at = escape + length;
    } else {
      keys += kEscape;
      at = escape + 1;
    }
  }
  pending_.erase(0, at);
  return keys;
}

void TerminalAnswers::Finish() {
  cut_answer_.swap(pending_);
  pending_.clear();
}

RasterForm ChooseRasterForm(TerminalGraphicsChoice choice, const TerminalAbilities& abilities) {
  if (!abilities.cell_size_known) return RasterForm::kBlocks;
  switch (choice) {
    case TerminalGraphicsChoice::kBlocks:
      return RasterForm::kBlocks;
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
