#pragma once
// Asking a terminal at start what it can show: the queries to write, and reading the answers out
// of what comes back, where they arrive mixed with whatever keys the person typed meanwhile.
// Pure: nothing here touches a terminal.
#include <optional>
#include <string>
#include <string_view>

#include "host/settings.h"

namespace host {

// How long to wait for the answers at most. Every terminal answers the device attributes, and
// answers in the order asked, so that answer, asked last, ends the wait early.
inline constexpr int kAnswerWaitMs = 100;
// How much longer to wait for the rest of an answer whose first bytes came in time.
inline constexpr int kUnfinishedAnswerWaitMs = 50;

// The queries, in the order they are written: the kitty graphics query (a 1 x 1 image the
// terminal checks and answers about but does not keep) when ask_kitty, the cell size in pixels
// when ask_cell_size, and always the primary device attributes, whose answer lists 4 when the
// terminal shows sixel graphics.
std::string TerminalQueries(bool ask_kitty, bool ask_cell_size);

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
  std::optional<int> cell_width_px() const { return cell_width_px_; }
  std::optional<int> cell_height_px() const { return cell_height_px_; }

 private:
  enum class Match { kAnswer, kNeedMore, kNoAnswer };
  Match MatchAnswer(std::string_view bytes, size_t& length);
  void TakeKittyAnswer(std::string_view body);
  void TakeDeviceAttributes(std::string_view parameters);
  void TakeCellSize(std::string_view parameters);

  std::string pending_;     // bytes that may begin an answer
  std::string cut_answer_;  // at Finish(): the bytes of an answer whose rest had not come
  bool device_attributes_answered_ = false;
  bool kitty_graphics_ = false;
  bool sixel_ = false;
  std::optional<int> cell_width_px_;
  std::optional<int> cell_height_px_;
};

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

}  // namespace host
