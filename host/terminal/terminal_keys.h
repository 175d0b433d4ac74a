#pragma once
// Bytes typed at a terminal turned into the PC keystrokes of the same keys.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/keys.h"

namespace host {

// Decodes the byte stream of a terminal in raw mode: ASCII and control bytes, UTF-8 characters
// that code page 437 holds, and the usual escape sequences of cursor, editing and function keys
// with their modifiers. Each key becomes the PC key and the shift states it was typed with, which
// the PC keyboard's table (machine/keyboard.h) turns into the keystroke. A key's bytes may arrive
// split over several reads, so an unfinished sequence is kept until its next bytes come or it times
// out. Anything not understood is dropped, and so are the terminal's answers to queries (device
// attributes, sizes, graphics).
class TerminalKeyDecoder final {
 public:
  using Clock = std::chrono::steady_clock;
  // How long an unfinished sequence waits for its next byte; a lone Esc key is told from the
  // start of a sequence only by this pause.
  static constexpr std::chrono::milliseconds kSequenceWait{30};
  // No key sends a longer sequence; a longer unfinished one is garbage and dropped.
  static constexpr size_t kLongestSequence = 16;

  // Decodes the bytes read at `now`. Bytes read together continue an unfinished sequence
  // however long ago it began: they were waiting while nobody read.
  std::vector<machine::Keystroke> Feed(std::string_view bytes, Clock::time_point now);
  // Ends an unfinished sequence whose wait is over: Esc alone is the Esc key, Esc and one
  // character an Alt key, anything else is dropped.
  std::vector<machine::Keystroke> Expire(Clock::time_point now);
  // When the unfinished sequence's wait is over; nullopt when nothing waits.
  std::optional<Clock::time_point> Deadline() const;
  // The first bytes of a terminal's answer were taken elsewhere (the detection at start, whose
  // wait ended): the rest of it, whenever it comes, is no keys.
  void ExpectAnswerRest(std::string_view head);

 private:
  // What is left of a terminal's answer whose first bytes came long before the rest: an answer
  // is never keys, however slowly it arrives.
  enum class AnswerRest {
    kNone,
    kAfterEscape,      // ESC came: "[" or "_" goes on with an answer
    kControlSequence,  // parameters and intermediate bytes up to a final byte
    kAnswerString,     // bytes up to ESC "\"
  };

  void Drain(bool no_more_bytes, std::vector<machine::Keystroke>& keystrokes);
  // Passes over the front of the bytes that belong to the answer's rest; how many.
  size_t SkipAnswerRest(std::string_view bytes);

  std::string pending_;          // bytes of a sequence still unfinished
  Clock::time_point last_byte_;  // when its last byte was read
  bool skipping_ = false;        // dropping the rest of an overlong control sequence
  AnswerRest answer_rest_ = AnswerRest::kNone;
  size_t answer_rest_bytes_ = 0;     // passed over so far; an answer string has a bound
  bool answer_rest_escape_ = false;  // an answer string's last byte was ESC
};

}  // namespace host
