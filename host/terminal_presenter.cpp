// The terminal presenter: the PC's screens drawn on the controlling terminal, its keys read
// from it in raw mode.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "host/presenter.h"
#include "host/terminal_detect.h"
#include "host/terminal_graphics.h"
#include "host/terminal_keys.h"
#include "host/terminal_render.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

// Escape sequences the presenter writes.
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kWrapOff = "\x1b[?7l";  // so that the last column never scrolls
constexpr std::string_view kWrapOn = "\x1b[?7h";
constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";
constexpr std::string_view kLeaveAlternateScreen = "\x1b[?1049l";
constexpr std::string_view kResetColours = "\x1b[0m";

// The signals that end the program and after which the terminal must still be given back.
constexpr std::array<int, 3> kEndingSignals{SIGINT, SIGTERM, SIGHUP};

// A signal handler can reach only process-wide state, so what it needs to give the terminal
// back is kept here, filled while a terminal presenter holds the terminal. The presenter
// changes it only with the ending signals blocked.
struct TerminalSignalRecord {
  volatile sig_atomic_t held = 0;  // a presenter holds the terminal; the rest is valid
  int fd = -1;                     // the controlling terminal
  termios saved{};                 // its modes before the presenter took it
  // Bytes that undo the presenter's screen settings: at most about 45 (kitty's image removal,
  // leaving the alternate screen, line wrap and cursor on).
  char restore[96] = {};
  size_t restore_length = 0;
  volatile sig_atomic_t resized = 0;  // SIGWINCH came since the presenter last looked
};
TerminalSignalRecord signal_record;

void GiveBackOnSignal(int signal_number) {
  if (signal_record.held) {
    if (write(signal_record.fd, signal_record.restore, signal_record.restore_length) < 0) {
      // Nothing more can be done for a terminal that is gone.
    }
    tcsetattr(signal_record.fd, TCSAFLUSH, &signal_record.saved);
    signal_record.held = 0;
  }
  // End with the signal's usual status: it is delivered again, to the default action, once
  // this handler returns.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  raise(signal_number);
}

void NoteResize(int) {
  signal_record.resized = 1;
}

// Blocks the ending signals for as long as it lives.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked() {
    sigset_t block;
    sigemptyset(&block);
    for (int signal_number : kEndingSignals) sigaddset(&block, signal_number);
    sigprocmask(SIG_BLOCK, &block, &previous_);
  }
  ~EndingSignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// Writes all the bytes, however the terminal takes them; gives up only on a terminal gone.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written >= 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd output{fd, POLLOUT, 0};
      poll(&output, 1, 100);
    } else if (errno != EINTR) {
      return;
    }
  }
}

// Raw mode: every byte as typed, no echo, no signals from keys (Ctrl+C is a keystroke), no
// flow control, and no output processing (the presenter positions the cursor itself).
termios RawModes(const termios& cooked) {
  termios raw = cooked;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  // A read returns what is there at once; waiting is done with poll().
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return raw;
}

std::string CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

class TerminalPresenter final : public Presenter {
 public:
  TerminalPresenter(int fd, const termios& saved, bool graphic_program,
                    TerminalGraphicsChoice graphics)
      : fd_(fd),
        saved_(saved),
        graphic_program_(graphic_program),
        graphics_choice_(graphics),
        writer_(ColourDepthFor(std::getenv("COLORTERM"))) {}
  ~TerminalPresenter() override {
    GiveBack();
    close(fd_);
  }
  TerminalPresenter(const TerminalPresenter&) = delete;
  TerminalPresenter& operator=(const TerminalPresenter&) = delete;

  // Takes the terminal: raw mode, cursor hidden, line wrap off, and the signal handlers that
  // give it back; then, for a graphic program, chooses how its raster is shown.
  void Take();

  void ShowText(const machine::TextScreen& screen) override;
  void ShowGraphics(const machine::GraphicsScreen& screen) override;
  void PumpKeys(machine::TypeAheadBuffer& buffer, int wait_ms) override;
  void GiveBack() override;

 private:
  enum class Showing { kNothing, kText, kGraphics };

  void ChooseGraphicsForm();
  std::string Ask(std::string_view queries, TerminalAnswers& answers);
  void PrepareShow(Showing showing);
  void DrawText();
  void DrawGraphics();
  void Redraw();
  void ReadKeys(machine::TypeAheadBuffer& buffer);
  void Put(const std::vector<machine::Keystroke>& keystrokes, machine::TypeAheadBuffer& buffer);
  std::string RestoreBytes() const;
  void PublishRestoreBytes();

  int fd_;                                  // the controlling terminal, opened for the presenter
  termios saved_;                           // its modes before the presenter took it
  bool graphic_program_;                    // graphic programs draw on the alternate screen
  TerminalGraphicsChoice graphics_choice_;  // how the raster is to be shown
  bool held_ = false;                       // the terminal is taken and not yet given back
  bool alternate_screen_ = false;           // the alternate screen is entered
  bool terminal_lost_ = false;              // the terminal hung up; no more keys can come
  Showing showing_ = Showing::kNothing;
  int columns_ = 0, rows_ = 0;  // terminal size at the last frame
  // Its cell size in pixels, as its size last told or as it answered at start; 0: unknown.
  int cell_width_px_ = 0, cell_height_px_ = 0;
  FrameWriter writer_;
  // The raster in the terminal's pixels (kitty or sixel); null: in half-block cells.
  std::unique_ptr<PixelPresenter> pixels_;
  TerminalKeyDecoder decoder_;
  // Keys typed while the terminal's answers were awaited, for the next PumpKeys.
  std::vector<machine::Keystroke> early_keys_;
  // The screen last shown, redrawn when the terminal is resized while the program waits.
  machine::TextScreen text_;
  std::unique_ptr<machine::GraphicsScreen> graphics_;
  std::array<struct sigaction, kEndingSignals.size()> previous_ending_{};
  struct sigaction previous_resize_ {};
};

void TerminalPresenter::Take() {
  // The record and the handlers come first, so that a signal at any later point finds what to
  // give back.
  {
    EndingSignalsBlocked blocked;
    signal_record.fd = fd_;
    signal_record.saved = saved_;
    signal_record.resized = 0;
    PublishRestoreBytes();
    signal_record.held = 1;
  }
  struct sigaction ending {};
  ending.sa_handler = GiveBackOnSignal;
  sigemptyset(&ending.sa_mask);
  for (int signal_number : kEndingSignals) sigaddset(&ending.sa_mask, signal_number);
  for (size_t index = 0; index < kEndingSignals.size(); ++index) {
    sigaction(kEndingSignals[index], &ending, &previous_ending_[index]);
  }
  // No SA_RESTART: a resize interrupts the key wait, so that the picture is redrawn at once.
  struct sigaction resize {};
  resize.sa_handler = NoteResize;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, &previous_resize_);
  held_ = true;
  const termios raw = RawModes(saved_);
  tcsetattr(fd_, TCSANOW, &raw);
  WriteAll(fd_, std::string(kHideCursor) + std::string(kWrapOff));
  if (graphic_program_) ChooseGraphicsForm();
}

// Writes the queries and reads until the last one is answered or the wait is over; returns the
// bytes that are not answers, the keys typed meanwhile.
std::string TerminalPresenter::Ask(std::string_view queries, TerminalAnswers& answers) {
  WriteAll(fd_, queries);
  std::string keys;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::milliseconds(kAnswerWaitMs);
  while (!answers.device_attributes_answered()) {
    // An answer begun in time may finish a little later.
    const auto until = answers.unfinished()
                           ? deadline + std::chrono::milliseconds(kUnfinishedAnswerWaitMs)
                           : deadline;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) break;
    pollfd input{fd_, POLLIN, 0};
    const int ready = poll(&input, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (input.revents & POLLIN) == 0) break;
    std::array<char, 512> chunk;
    const ssize_t got = read(fd_, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    keys += answers.Feed(std::string_view(chunk.data(), static_cast<size_t>(got)));
  }
  keys += answers.Finish();
  return keys;
}

// Asks the terminal what it shows, where the setting leaves that open or the cell size is not
// known otherwise, and sets up the form the raster is shown in.
void TerminalPresenter::ChooseGraphicsForm() {
  if (graphics_choice_ == TerminalGraphicsChoice::kBlocks) return;
  winsize size{};
  const bool size_has_pixels = ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
                               size.ws_row > 0 && size.ws_xpixel >= size.ws_col &&
                               size.ws_ypixel >= size.ws_row;
  const bool ask_kitty = graphics_choice_ == TerminalGraphicsChoice::kAuto;
  TerminalAnswers answers;
  if (ask_kitty || !size_has_pixels) {
    const std::string keys = Ask(TerminalQueries(ask_kitty, !size_has_pixels), answers);
    early_keys_ = decoder_.Feed(keys, Clock::now());
  }
  if (size_has_pixels) {
    cell_width_px_ = size.ws_xpixel / size.ws_col;
    cell_height_px_ = size.ws_ypixel / size.ws_row;
  } else if (answers.cell_width_px() && answers.cell_height_px()) {
    cell_width_px_ = *answers.cell_width_px();
    cell_height_px_ = *answers.cell_height_px();
  }
  TerminalAbilities abilities;
  abilities.kitty_graphics = answers.kitty_graphics();
  abilities.sixel = answers.sixel();
  abilities.cell_size_known = cell_width_px_ > 0 && cell_height_px_ > 0;
  std::string why;  // a build without libsixel said why as it was built
  std::unique_ptr<PixelEncoder> sixel = MakeSixelEncoder(&why);
  abilities.sixel_built = sixel != nullptr;
  switch (ChooseRasterForm(graphics_choice_, abilities)) {
    case RasterForm::kKitty:
      pixels_ = std::make_unique<PixelPresenter>(MakeKittyEncoder());
      break;
    case RasterForm::kSixel:
      pixels_ = std::make_unique<PixelPresenter>(std::move(sixel));
      break;
    case RasterForm::kBlocks:
      break;
  }
}

// The bytes that give the screen back as it stands: colours reset, line wrap and cursor on,
// and either the alternate screen left or the cursor where the text screen has it.
std::string TerminalPresenter::RestoreBytes() const {
  std::string bytes(kResetColours);
  if (alternate_screen_) {
    // Images stay on a screen until taken off; they are taken off before it is left.
    if (pixels_) bytes += pixels_->RemoveBytes();
    bytes += kLeaveAlternateScreen;
  } else if (showing_ == Showing::kText) {
    bytes += CursorTo(std::clamp(text_.cursor_row, 1, std::max(rows_, 1)),
                      std::clamp(text_.cursor_column, 1, std::max(columns_, 1)));
  }
  bytes += kWrapOn;
  bytes += kShowCursor;
  return bytes;
}

void TerminalPresenter::PublishRestoreBytes() {
  const std::string bytes = RestoreBytes();
  EndingSignalsBlocked blocked;
  signal_record.restore_length = std::min(bytes.size(), sizeof signal_record.restore);
  std::memcpy(signal_record.restore, bytes.data(), signal_record.restore_length);
}

// Before a frame: enters the alternate screen when due, and notes what makes the next frame a
// full one (another kind of screen, another terminal size).
void TerminalPresenter::PrepareShow(Showing showing) {
  const bool enter_alternate =
      !alternate_screen_ && (graphic_program_ || showing == Showing::kGraphics);
  if (enter_alternate) {
    WriteAll(fd_, kEnterAlternateScreen);
    alternate_screen_ = true;
    writer_.Forget();
    if (pixels_) pixels_->Forget();
  }
  if (showing != showing_) {
    writer_.Forget();
    if (pixels_) {
      // The picture's images would stay over the text.
      if (showing_ == Showing::kGraphics) WriteAll(fd_, pixels_->RemoveBytes());
      pixels_->Forget();
    }
  }
  showing_ = showing;
  signal_record.resized = 0;
  winsize size{};
  int columns = 80, rows = 24;
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns = size.ws_col, rows = size.ws_row;
    // The pixels may include a border around the cells. A size without them keeps the cell
    // size known before.
    if (size.ws_xpixel >= size.ws_col && size.ws_ypixel >= size.ws_row) {
      cell_width_px_ = size.ws_xpixel / size.ws_col;
      cell_height_px_ = size.ws_ypixel / size.ws_row;
    }
  }
  if (columns != columns_ || rows != rows_) writer_.Forget();
  columns_ = columns, rows_ = rows;
}

void TerminalPresenter::DrawText() {
  PrepareShow(Showing::kText);
  WriteAll(fd_, writer_.Update(TextFrame(text_, columns_, rows_)));
  PublishRestoreBytes();
}

void TerminalPresenter::DrawGraphics() {
  PrepareShow(Showing::kGraphics);
  if (pixels_) {
    WriteAll(fd_, pixels_->Update(*graphics_, TerminalGeometry{columns_, rows_, cell_width_px_,
                                                               cell_height_px_}));
  } else {
    WriteAll(fd_, writer_.Update(GraphicsFrame(*graphics_, columns_, rows_)));
  }
  PublishRestoreBytes();
}

void TerminalPresenter::ShowText(const machine::TextScreen& screen) {
  if (!held_) return;
  text_ = screen;
  DrawText();
}

void TerminalPresenter::ShowGraphics(const machine::GraphicsScreen& screen) {
  if (!held_) return;
  if (!graphics_) graphics_ = std::make_unique<machine::GraphicsScreen>();
  *graphics_ = screen;
  DrawGraphics();
}

void TerminalPresenter::Redraw() {
  if (showing_ == Showing::kText) DrawText();
  if (showing_ == Showing::kGraphics) DrawGraphics();
}

void TerminalPresenter::Put(const std::vector<machine::Keystroke>& keystrokes,
                            machine::TypeAheadBuffer& buffer) {
  // A keystroke arriving at a full buffer is lost, as on the PC.
  for (const machine::Keystroke& keystroke : keystrokes) buffer.Put(keystroke);
}

// Reads every byte waiting at the terminal and decodes it.
void TerminalPresenter::ReadKeys(machine::TypeAheadBuffer& buffer) {
  std::string bytes;
  std::array<char, 512> chunk;
  for (;;) {
    const ssize_t got = read(fd_, chunk.data(), chunk.size());
    if (got > 0) {
      bytes.append(chunk.data(), static_cast<size_t>(got));
      if (static_cast<size_t>(got) == chunk.size()) continue;
    } else if (got < 0 && errno == EINTR) {
      continue;
    }
    break;
  }
  Put(decoder_.Feed(bytes, Clock::now()), buffer);
}

void TerminalPresenter::PumpKeys(machine::TypeAheadBuffer& buffer, int wait_ms) {
  if (!held_) return;
  Put(early_keys_, buffer);
  early_keys_.clear();
  if (terminal_lost_) {
    // No key can come; the wait still keeps a polling program from spinning.
    if (wait_ms > 0) poll(nullptr, 0, wait_ms);
    return;
  }
  pollfd input{fd_, POLLIN, 0};
  int timeout_ms = std::max(wait_ms, 0);
  // An unfinished sequence is decided when its wait is over; the poll must not sleep past it.
  if (const auto deadline = decoder_.Deadline()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    timeout_ms = std::clamp(static_cast<int>(left.count()), 0, timeout_ms);
  }
  const int ready = poll(&input, 1, timeout_ms);
  if (ready > 0 && (input.revents & POLLIN) != 0) {
    ReadKeys(buffer);
  } else if (ready > 0) {
    terminal_lost_ = true;  // hung up or closed without a byte to read
  }
  Put(decoder_.Expire(Clock::now()), buffer);
  if (signal_record.resized) Redraw();
}

void TerminalPresenter::GiveBack() {
  if (!held_) return;
  held_ = false;
  EndingSignalsBlocked blocked;
  WriteAll(fd_, RestoreBytes());
  tcsetattr(fd_, TCSAFLUSH, &saved_);
  signal_record.held = 0;
  for (size_t index = 0; index < kEndingSignals.size(); ++index) {
    sigaction(kEndingSignals[index], &previous_ending_[index], nullptr);
  }
  sigaction(SIGWINCH, &previous_resize_, nullptr);
}

}  // namespace

std::unique_ptr<Presenter> MakeTerminalPresenter(bool graphic_program,
                                                 TerminalGraphicsChoice graphics) {
  // One presenter at a time can hold the terminal: the signal record has room for one.
  if (signal_record.held) return nullptr;
  const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  termios saved{};
  if (isatty(fd) == 0 || tcgetattr(fd, &saved) != 0) {
    close(fd);
    return nullptr;
  }
  auto presenter = std::make_unique<TerminalPresenter>(fd, saved, graphic_program, graphics);
  presenter->Take();
  return presenter;
}

}  // namespace host
