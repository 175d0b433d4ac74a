// The terminal presenter: the PC's screens drawn on the controlling terminal, its keys read
// from it in raw mode.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "host/presenter.h"
#include "host/terminal_hold.h"
#include "host/terminal_render.h"

namespace host {
namespace {

// Escape sequences the presenter writes.
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kWrapOff = "\x1b[?7l";  // so that the last column never scrolls
constexpr std::string_view kWrapOn = "\x1b[?7h";
constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";
constexpr std::string_view kLeaveAlternateScreen = "\x1b[?1049l";
constexpr std::string_view kResetColours = "\x1b[0m";

std::string CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

class TerminalPresenter final : public Presenter {
 public:
  // keys_from_terminal: the terminal is the key source; else standard input is redirected, and
  // the terminal keeps its own input modes (only echo goes off) and gives no keys.
  TerminalPresenter(int fd, bool graphic_program, bool keys_from_terminal)
      : fd_(fd),
        graphic_program_(graphic_program),
        keys_from_terminal_(keys_from_terminal),
        writer_(ColourDepthFor(std::getenv("COLORTERM"))),
        keys_(fd) {}
  ~TerminalPresenter() override {
    GiveBack();
    close(fd_);
  }
  TerminalPresenter(const TerminalPresenter&) = delete;
  TerminalPresenter& operator=(const TerminalPresenter&) = delete;

  // Takes the terminal: its modes, cursor hidden, line wrap off, and the signal handlers that
  // give it back. False when it cannot be held.
  bool Take();

  void ShowText(const machine::TextScreen& screen) override;
  void ShowGraphics(const machine::GraphicsScreen& screen) override;
  void PumpKeys(machine::TypeAheadBuffer& buffer, int wait_ms) override;
  void GiveBack() override;

 private:
  enum class Showing { kNothing, kText, kGraphics };

  void Write(std::string_view bytes);
  bool Drawable() const { return hold_.held() && !hold_.given_back_for_stop(); }
  void TakeScreen();
  void PrepareShow(Showing showing);
  void DrawText();
  void DrawGraphics();
  void Redraw();
  std::string RestoreBytes() const;
  void PublishRestoreBytes();

  int fd_;                         // the controlling terminal, opened for the presenter
  bool graphic_program_;           // graphic programs draw on the alternate screen
  bool keys_from_terminal_;        // the keys come from the terminal (raw mode)
  bool alternate_screen_ = false;  // the alternate screen is entered
  Showing showing_ = Showing::kNothing;
  int columns_ = 0, rows_ = 0;  // terminal size at the last frame
  FrameWriter writer_;
  TerminalHold hold_;
  TerminalKeyReader keys_;
  // The screen last shown, redrawn when the terminal is resized or continued after a stop.
  machine::TextScreen text_;
  std::unique_ptr<machine::GraphicsScreen> graphics_;
};

// Writes all the bytes, however the terminal takes them; gives up on a terminal gone, and on
// one given back for a stop (the whole picture is drawn again once it is taken back).
void TerminalPresenter::Write(std::string_view bytes) {
  while (!bytes.empty() && !hold_.given_back_for_stop()) {
    const ssize_t written = write(fd_, bytes.data(), bytes.size());
    if (written >= 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd output{fd_, POLLOUT, 0};
      poll(&output, 1, 100);
    } else if (errno != EINTR) {
      return;
    }
  }
}

bool TerminalPresenter::Take() {
  if (!hold_.Take(fd_, keys_from_terminal_ ? TerminalModes::kRaw : TerminalModes::kEchoOff)) {
    return false;
  }
  PublishRestoreBytes();
  TakeScreen();
  return true;
}

// The screen settings of the presenter, at the start and again after a stop.
void TerminalPresenter::TakeScreen() {
  std::string bytes;
  if (alternate_screen_) bytes += kEnterAlternateScreen;
  bytes += kHideCursor;
  bytes += kWrapOff;
  Write(bytes);
  writer_.Forget();
}

// The bytes that give the screen back as it stands: colours reset, line wrap and cursor on,
// and either the alternate screen left or the cursor where the text screen has it.
std::string TerminalPresenter::RestoreBytes() const {
  std::string bytes(kResetColours);
  if (alternate_screen_) {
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
  hold_.PublishRestoreBytes(RestoreBytes());
}

// Before a frame: enters the alternate screen when due, and notes what makes the next frame a
// full one (another kind of screen, another terminal size).
void TerminalPresenter::PrepareShow(Showing showing) {
  const bool enter_alternate =
      !alternate_screen_ && (graphic_program_ || showing == Showing::kGraphics);
  if (enter_alternate) {
    Write(kEnterAlternateScreen);
    alternate_screen_ = true;
    writer_.Forget();
  }
  if (showing != showing_) writer_.Forget();
  showing_ = showing;
  TerminalHold::TakeResized();
  winsize size{};
  int columns = 80, rows = 24;
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns = size.ws_col, rows = size.ws_row;
  }
  if (columns != columns_ || rows != rows_) writer_.Forget();
  columns_ = columns, rows_ = rows;
}

void TerminalPresenter::DrawText() {
  PrepareShow(Showing::kText);
  Write(writer_.Update(TextFrame(text_, columns_, rows_)));
  PublishRestoreBytes();
}

void TerminalPresenter::DrawGraphics() {
  PrepareShow(Showing::kGraphics);
  Write(writer_.Update(GraphicsFrame(*graphics_, columns_, rows_)));
  PublishRestoreBytes();
}

void TerminalPresenter::ShowText(const machine::TextScreen& screen) {
  if (!hold_.held()) return;
  text_ = screen;
  // Given back for a stop, the screen is kept and drawn once the terminal is taken again.
  if (Drawable()) DrawText();
}

void TerminalPresenter::ShowGraphics(const machine::GraphicsScreen& screen) {
  if (!hold_.held()) return;
  if (!graphics_) graphics_ = std::make_unique<machine::GraphicsScreen>();
  *graphics_ = screen;
  if (Drawable()) DrawGraphics();
}

void TerminalPresenter::Redraw() {
  if (showing_ == Showing::kText) DrawText();
  if (showing_ == Showing::kGraphics) DrawGraphics();
}

void TerminalPresenter::PumpKeys(machine::TypeAheadBuffer& buffer, int wait_ms) {
  if (!hold_.held()) return;
  // Continued after a stop: the terminal is taken again and the whole picture drawn anew.
  if (hold_.TakeAgainIfContinued()) {
    TakeScreen();
    Redraw();
  }
  if (keys_from_terminal_ && Drawable()) {
    keys_.Pump(buffer, wait_ms);
  } else if (wait_ms > 0) {
    // No keys come from here; the wait still keeps a polling program from spinning.
    poll(nullptr, 0, wait_ms);
  }
  if (TerminalHold::TakeResized() && Drawable()) Redraw();
}

void TerminalPresenter::GiveBack() {
  hold_.GiveBack();
}

}  // namespace

std::unique_ptr<Presenter> MakeTerminalPresenter(bool graphic_program, bool keys_from_terminal) {
  const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  auto presenter = std::make_unique<TerminalPresenter>(fd, graphic_program, keys_from_terminal);
  // Not a terminal, or one held already (the signal record has room for one).
  if (!presenter->Take()) return nullptr;
  return presenter;
}

}  // namespace host
