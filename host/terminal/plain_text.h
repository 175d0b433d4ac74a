#pragma once
// The text screen as a teletype shows it: characters and line ends only, never an escape
// sequence, for a terminal that takes none (TERM=dumb). Pure: nothing here touches a terminal.
#include <string>

#include "machine/screen.h"

namespace host {

// Follows the screens given and returns what is new in each, in reading order: the cells from
// where the last left off up to the screen's last character that is not blank. A screen whose
// cells already written changed (cleared, scrolled, overwritten) is written again from its top,
// on a line of its own.
class PlainText {
 public:
  // utf8: the terminal takes UTF-8; else only ASCII is sent, with ASCII stand-ins for shades,
  // blocks and lines.
  explicit PlainText(bool utf8) : utf8_(utf8) {}
  std::string Update(const machine::TextScreen& screen);
  // The end: a line end when the last line is unfinished, so that the prompt starts a line.
  std::string Finish();

 private:
  bool WrittenUnchanged(const machine::TextScreen& screen) const;

  bool utf8_;
  machine::TextScreen written_;  // the screen as last written
  int row_ = 1, column_ = 1;     // the next cell to write
};

}  // namespace host
