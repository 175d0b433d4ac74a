#pragma once
// The program's standard input and output: whether each is redirected, the bytes read from the
// one and written to the other.
#include <optional>
#include <string_view>

namespace host {

class StandardStreams final {
 public:
  // Whether each stream is redirected, for tests; OfThisProcess finds it out.
  StandardStreams(bool input_redirected, bool output_redirected)
      : input_redirected_(input_redirected), output_redirected_(output_redirected) {}
  // Standard input counts as redirected unless it is a terminal, or the null device while the
  // display has a keyboard of its own (a desktop launcher gives that: the window's keys count).
  static StandardStreams OfThisProcess(bool display_has_keyboard);

  bool input_redirected() const { return input_redirected_; }
  bool output_redirected() const { return output_redirected_; }

  static constexpr int kInputFd = 0;  // standard input's descriptor

  // The next byte of standard input, -1 at its end or when it fails; the wait sleeps until input
  // comes.
  int ReadByte();
  // As ReadByte, without waiting: none while nothing has come.
  std::optional<int> ReadByteIfThere();
  // Output that cannot be written is lost, as on a full disk.
  void Write(std::string_view bytes);

 private:
  bool input_redirected_;
  bool output_redirected_;
};

}  // namespace host
