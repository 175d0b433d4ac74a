/*
 * Checks how terminal input bytes become PC keystrokes, each a pair of character and scan code.
 * Most tests hand a table to ExpectDecodes, which runs each entry through Decode: one Feed with
 * all the bytes, then one Expire at the end of the wait. The others drive a decoder by hand, since
 * they depend on what it holds between reads: a sequence, a UTF-8 character or a terminal's answer
 * cut in pieces. Time is passed in as an argument, so no test sleeps and the limits of the wait
 * can be met to the millisecond.
 */
#include "host/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/control_sequences.h"

namespace host {

// Both parts are printed as numbers, because characters such as 27 or 0 would be unreadable in a
// failure message.
void PrintTo(const machine::Keystroke& key, std::ostream* out) {
  *out << "(" << int{key.character} << ", " << int{key.scan} << ")";
}

namespace {

using Clock = TerminalKeyDecoder::Clock;
using std::chrono::milliseconds;
using Keys = std::vector<machine::Keystroke>;

const Clock::time_point kStart{};
// The first moment at which held bytes expire; one millisecond earlier they are still held.
const Clock::time_point kWaitOver = kStart + TerminalKeyDecoder::kSequenceWait;

// The keystrokes a decoder gives for bytes read at once, left alone until the wait is over.
Keys Decode(const std::string& bytes) {
  // A fresh decoder for each call, so bytes left pending by one case cannot change the next.
  TerminalKeyDecoder decoder;
  Keys keys = decoder.Feed(bytes, kStart);
  const Keys expired = decoder.Expire(kWaitOver);
  // Keys from Feed go first to keep typing order. For a lone Esc, Feed gives nothing and the key
  // comes from Expire alone.
  keys.insert(keys.end(), expired.begin(), expired.end());
  return keys;
}

struct Case {
  const char* what;
  std::string bytes;
  Keys keys;
};

void ExpectDecodes(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.what;
}

// Control characters carry the scan code of the key pressed with Ctrl: Ctrl+C is character 3 with
// the 46 of C. The null byte needs the counted string constructor, as a plain literal would end at
// it and give an empty string.
TEST(TerminalKeys, OrdinaryAndControlCharacters) {
  ExpectDecodes({
      {"letter", "a", {{'a', 30}}},
      {"capital letter", "M", {{'M', 50}}},
      {"digit", "1", {{'1', 2}}},
      {"shifted digit", ")", {{')', 11}}},
      {"punctuation", "/", {{'/', 53}}},
      {"tilde", "~", {{'~', 41}}},
      {"space", " ", {{' ', 57}}},
      {"carriage return is Enter", "\r", {{13, 28}}},
      {"line feed is Enter", "\n", {{13, 28}}},
      {"Tab", "\t", {{9, 15}}},
      {"DEL is Backspace", "\x7f", {{8, 14}}},
      {"Ctrl+H is Backspace", "\b", {{8, 14}}},
      {"Ctrl+C", "\x03", {{3, 46}}},
      {"Ctrl+A", "\x01", {{1, 30}}},
      {"Ctrl+Z", "\x1a", {{26, 44}}},
      {"Ctrl+Space is the null keystroke", std::string(1, '\0'), {{0, 3}}},
      {"several keys at once", "ab\r", {{'a', 30}, {'b', 48}, {13, 28}}},
  });
}

// Alt with a key gives character 0, so the scan code alone tells the key. Esc O and Esc _ also
// begin longer sequences, so at the end of a read they become Alt keys only once the wait is over.
// Literals such as "\x1b" "1" are split because the hex escape would otherwise take in the digit.
TEST(TerminalKeys, EscapeAndAlt) {
  ExpectDecodes({
      {"lone Esc", "\x1b", {{27, 1}}},
      {"Esc twice", "\x1b\x1b", {{27, 1}, {27, 1}}},
      {"Alt+q", "\x1bq", {{0, 16}}},
      {"Alt+Shift+m", "\x1bM", {{0, 50}}},
      {"Alt+1",
       "\x1b"
       "1",
       {{0, 120}}},
      {"Alt+0",
       "\x1b"
       "0",
       {{0, 129}}},
      {"Alt+minus", "\x1b-", {{0, 130}}},
      {"Alt+equals", "\x1b=", {{0, 131}}},
      {"Alt+O, not yet a sequence when the wait is over", "\x1bO", {{0, 24}}},
      {"Alt+Backspace", "\x1b\x7f", {{0, 14}}},
      {"Alt+letter then a letter", "\x1bxy", {{0, 45}, {'y', 21}}},
      {"Alt+_ (Alt+minus), not yet an answer string when the wait is over", "\x1b_", {{0, 130}}},
      {"Alt+_ then keys", "\x1b_xy", {{0, 130}, {'x', 45}, {'y', 21}}},
  });
}

// The parameter after the semicolon holds the modifiers: 5 is Ctrl, which turns Left from 75 into
// 115, while 2 is Shift, which leaves Up at 72.
TEST(TerminalKeys, CursorAndEditingKeys) {
  ExpectDecodes({
      {"Up", "\x1b[A", {{0, 72}}},
      {"Down", "\x1b[B", {{0, 80}}},
      {"Left", "\x1b[D", {{0, 75}}},
      {"Right", "\x1b[C", {{0, 77}}},
      {"Up, application mode", "\x1bOA", {{0, 72}}},
      {"Home", "\x1b[H", {{0, 71}}},
      {"End", "\x1bOF", {{0, 79}}},
      {"Home, tilde form", "\x1b[1~", {{0, 71}}},
      {"End, tilde form", "\x1b[4~", {{0, 79}}},
      {"Insert", "\x1b[2~", {{0, 82}}},
      {"Delete", "\x1b[3~", {{0, 83}}},
      {"PgUp", "\x1b[5~", {{0, 73}}},
      {"PgDn", "\x1b[6~", {{0, 81}}},
      {"Shift+Tab", "\x1b[Z", {{0, 15}}},
      {"Ctrl+Left", "\x1b[1;5D", {{0, 115}}},
      {"Ctrl+Right", "\x1b[1;5C", {{0, 116}}},
      {"Ctrl+End", "\x1b[1;5F", {{0, 117}}},
      {"Ctrl+PgDn", "\x1b[6;5~", {{0, 118}}},
      {"Ctrl+Home", "\x1b[1;5H", {{0, 119}}},
      {"Ctrl+PgUp", "\x1b[5;5~", {{0, 132}}},
      {"Shift+Up is Up", "\x1b[1;2A", {{0, 72}}},
  });
}

// The modifier parameter is one more than a sum of Shift 1, Alt 2 and Ctrl 4. So 7 is Alt and Ctrl
// together, and F1 then gives the 104 of Alt+F1, not the 94 of Ctrl+F1.
TEST(TerminalKeys, FunctionKeys) {
  ExpectDecodes({
      {"F1", "\x1bOP", {{0, 59}}},
      {"F4", "\x1bOS", {{0, 62}}},
      {"F1, Linux console", "\x1b[[A", {{0, 59}}},
      {"F5", "\x1b[15~", {{0, 63}}},
      {"F6", "\x1b[17~", {{0, 64}}},
      {"F10", "\x1b[21~", {{0, 68}}},
      {"F11", "\x1b[23~", {{0, 133}}},
      {"F12", "\x1b[24~", {{0, 134}}},
      {"Shift+F1", "\x1b[1;2P", {{0, 84}}},
      {"Shift+F10", "\x1b[21;2~", {{0, 93}}},
      {"Ctrl+F1", "\x1b[1;5P", {{0, 94}}},
      {"Ctrl+F10", "\x1b[21;5~", {{0, 103}}},
      {"Alt+F1", "\x1b[1;3P", {{0, 104}}},
      {"Alt+F9", "\x1b[20;3~", {{0, 112}}},
      {"Shift+F11", "\x1b[23;2~", {{0, 135}}},
      {"Shift+F12", "\x1b[24;2~", {{0, 136}}},
      {"Ctrl+F11", "\x1b[23;5~", {{0, 137}}},
      {"Ctrl+F12", "\x1b[24;5~", {{0, 138}}},
      {"Alt+F11", "\x1b[23;3~", {{0, 139}}},
      {"Alt+F12", "\x1b[24;3~", {{0, 140}}},
      {"Ctrl+Alt+F1: Alt wins", "\x1b[1;7P", {{0, 104}}},
  });
}

// Characters beyond ASCII come as their code page code with scan code 0. The bytes E0 83 A9 would
// also work out to E9, e acute, but in three bytes where two are enough, so they give no key.
TEST(TerminalKeys, NonAsciiCharacters) {
  ExpectDecodes({
      {"e acute", "\xc3\xa9", {{130, 0}}},
      {"light shade", "\xe2\x96\x91", {{176, 0}}},
      {"euro sign, not in the code page", "\xe2\x82\xac", {}},
      {"overlong form of e acute", "\xe0\x83\xa9", {}},
  });
}

// The x at the end of most cases shows where decoding resumes: a decoder that drops too much loses
// it, one that drops too little gives keys before it. A control byte inside a sequence ends it and
// still counts as a key.
TEST(TerminalKeys, GarbageIsDroppedAndWhatFollowsDecoded) {
  ExpectDecodes({
      {"unknown tilde key", "\x1b[99~x", {{'x', 45}}},
      {"mouse report", "\x1b[<0;12;5Mx", {{'x', 45}}},
      {"device attributes reply", "\x1b[?1;2cx", {{'x', 45}}},
      {"cell size reply", "\x1b[6;20;10tx", {{'x', 45}}},
      {"graphics reply", "\x1b_Gi=31;OK\x1b\\x", {{'x', 45}}},
      {"stray continuation byte", "\x80x", {{'x', 45}}},
      {"UTF-8 lead without continuation", "\xc3x", {{'x', 45}}},
      {"sequence cut by a control byte", "\x1b[1;\x03", {{3, 46}}},
      {"unfinished sequence when the wait is over", "\x1b[1;5", {}},
      {"unfinished character when the wait is over", "\xe2\x96", {}},
  });
}

TEST(TerminalKeys, SequenceSplitOverReadsIsJoined) {
  const std::vector<std::vector<std::string>> splits{
      {"\x1b", "[1;5C"}, {"\x1b[", "1;5C"}, {"\x1b[1;5", "C"}, {"\x1b[1", ";", "5C"}};
  for (const auto& reads : splits) {
    TerminalKeyDecoder decoder;
    Keys keys;
    Clock::time_point now = kStart;
    for (const std::string& bytes : reads) {
      // Each part comes within the wait of the one before.
      Keys got = decoder.Feed(bytes, now);
      keys.insert(keys.end(), got.begin(), got.end());
      now += milliseconds(10);
      // Expire runs between the parts as well, and must not let go of a sequence whose wait is
      // still running.
      got = decoder.Expire(now);
      keys.insert(keys.end(), got.begin(), got.end());
    }
    // Exactly one Ctrl+Right: an Esc released too early would stand before it as a key of its own.
    EXPECT_EQ(keys, (Keys{{0, 116}})) << testing::PrintToString(reads);
  }
  TerminalKeyDecoder decoder;
  EXPECT_EQ(decoder.Feed("\xc3", kStart), Keys{});
  EXPECT_EQ(decoder.Feed("\xa9", kStart + milliseconds(5)), (Keys{{130, 0}}));
}

TEST(TerminalKeys, LoneEscIsEscOnlyAfterTheWait) {
  TerminalKeyDecoder decoder;
  EXPECT_EQ(decoder.Feed("\x1b", kStart), Keys{});
  // A deadline exists while the Esc is held and is gone once Expire has released it.
  ASSERT_TRUE(decoder.Deadline().has_value());
  EXPECT_EQ(*decoder.Deadline(), kWaitOver);
  EXPECT_EQ(decoder.Expire(kWaitOver - milliseconds(1)), Keys{});
  EXPECT_EQ(decoder.Expire(kWaitOver), (Keys{{27, 1}}));
  EXPECT_FALSE(decoder.Deadline().has_value());
  // The bytes after it are keys of their own.
  EXPECT_EQ(decoder.Feed("[A", kWaitOver + milliseconds(5)), (Keys{{'[', 26}, {'A', 30}}));
}

TEST(TerminalKeys, AnswerStringSplitOverReadsIsDroppedAndTooLongOneIsKeys) {
  TerminalKeyDecoder decoder;
  EXPECT_EQ(decoder.Feed("\x1b_Gi=31;", kStart), Keys{});
  // The Esc at the end of this read may be the first half of the answer's terminator, so it is
  // held until the backslash arrives in the next.
  EXPECT_EQ(decoder.Feed(std::string(40, 'A') + "\x1b", kStart + milliseconds(5)), Keys{});
  EXPECT_EQ(decoder.Feed("\\y", kStart + milliseconds(10)), (Keys{{'y', 21}}));
  const Keys long_run =
      decoder.Feed("\x1b_" + std::string(kLongestTerminalAnswer, 'z'), kStart + milliseconds(15));
  // With no terminator within the limit the run is typing after all. Esc and the underscore make
  // one Alt key and each z one more, hence the limit plus one, all from Feed without waiting.
  ASSERT_EQ(long_run.size(), kLongestTerminalAnswer + 1);
  EXPECT_EQ(long_run.front(), (machine::Keystroke{0, 130}));
  EXPECT_EQ(long_run.back(), (machine::Keystroke{'z', 44}));
}

TEST(TerminalKeys, OverlongSequenceIsDroppedWithItsTail) {
  TerminalKeyDecoder decoder;
  // Two bytes over the limit, counting the Esc and the bracket.
  const std::string overlong = "\x1b[" + std::string(TerminalKeyDecoder::kLongestSequence, '1');
  EXPECT_EQ(decoder.Feed(overlong, kStart), Keys{});
  // The tail is skipped up to its final byte, the tilde; otherwise 1, ; and 2 would turn up as
  // keys.
  EXPECT_EQ(decoder.Feed("1;2~x", kStart + milliseconds(1)), (Keys{{'x', 45}}));
  EXPECT_FALSE(decoder.Deadline().has_value());
  EXPECT_EQ(decoder.Feed("\x1b[A", kStart + milliseconds(2)), (Keys{{0, 72}}));
}

// A terminal's answer that comes in pieces far apart is no keys however late its rest: the wait
// that tells a lone Esc from a sequence is over long before.
TEST(TerminalKeys, AnAnswersRestComingLateIsNoKeys) {
  struct Late {
    const char* what;
    std::vector<std::string> reads;  // each 400 ms after the one before
  };
  const Late cases[] = {
      {"device attributes", {"\x1b[?6", "2;4c"}},
      {"device attributes, a byte at a time", {"\x1b[?", "6", "2", ";", "4", "c"}},
      {"cell size", {"\x1b[6;2", "0;10t"}},
      {"graphics answer", {"\x1b_Gi=31;", "OK\x1b", "\\"}},
      {"8-bit CSI", {"\x9b?6", "2c"}},
      {"a long answer cut past the longest key", {"\x1b[?64;1;2;4;6;9;15;18", ";21;22c"}},
  };
  for (const Late& c : cases) {
    TerminalKeyDecoder decoder;
    Keys keys;
    Clock::time_point now = kStart;
    for (const std::string& bytes : c.reads) {
      Keys got = decoder.Feed(bytes, now);
      keys.insert(keys.end(), got.begin(), got.end());
      now += milliseconds(400);
      // Expire must give no keys here, yet the decoder must still know it is inside an answer, or
      // a late "2;4c" would be read as four typed characters.
      got = decoder.Expire(now);
      keys.insert(keys.end(), got.begin(), got.end());
    }
    EXPECT_EQ(keys, Keys{}) << c.what;
    // A key after it is a key again.
    EXPECT_EQ(decoder.Feed("x", now), (Keys{{'x', 45}})) << c.what;
  }
}

// The detection at start took an answer's first bytes: its rest is passed over, and what is no
// part of it is decoded.
TEST(TerminalKeys, TheRestOfAnAnswerBegunAtStartIsNoKeys) {
  // The head is only told to the decoder, not fed. In the last case the rest does not continue an
  // answer, so x is a plain key and not Alt+x.
  const std::pair<std::string, std::string> cases[] = {
      {"\x1b", "[?62;4cx"},
      {"\x1b[?6", "2cx"},
      {"\x1b_Gi=31;O", "K\x1b\\x"},
      {"\x1b", "x"},
  };
  for (const auto& [head, rest] : cases) {
    TerminalKeyDecoder decoder;
    decoder.ExpectAnswerRest(head);
    EXPECT_EQ(decoder.Feed(rest, kStart), (Keys{{'x', 45}})) << head << rest;
  }
}

// The byte 9B opens a sequence only where a character could start. In E2 95 9B it is the last byte
// of U+255B, code BE in the code page.
TEST(TerminalKeys, EightBitCsiIsReadAsItsSevenBitForm) {
  ExpectDecodes({
      {"cursor up",
       "\x9b"
       "A",
       {{0, 72}}},
      {"page down",
       "\x9b"
       "6~",
       {{0, 81}}},
      {"a character whose UTF-8 holds the byte", "\xe2\x95\x9b", {{0xBE, 0}}},
  });
}

}  // namespace
}  // namespace host
