#pragma once
// The end of a run: thrown where it is found, so that everything unwinds to the entry, which alone
// ends the process.
#include <exception>

namespace machine {

class RunEnded final : public std::exception {
 public:
  // The program's end, after a failure report too: the process exits with the code.
  static RunEnded WithExitCode(int exit_code) { return RunEnded(exit_code, 0); }
  // The way out from outside the program (Ctrl+C typed again while one waits unread, the terminal
  // gone): once everything is given back, the process ends as that signal does.
  static RunEnded AsSignal(int signal_number) { return RunEnded(0, signal_number); }

  int exit_code() const { return exit_code_; }
  int signal_number() const { return signal_number_; }  // 0 when not ended by a signal
  bool by_signal() const { return signal_number_ != 0; }
  const char* what() const noexcept override {
    return by_signal() ? "interrupted" : "the program ended";
  }

 private:
  RunEnded(int exit_code, int signal_number)
      : exit_code_(exit_code), signal_number_(signal_number) {}

  int exit_code_;
  int signal_number_;
};

}  // namespace machine
