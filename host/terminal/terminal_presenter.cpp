// The terminal presenter: the PC's screens drawn on the controlling terminal, its keys read
// from it in raw mode.
#include "host/terminal/terminal_presenter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "host/posix/posix.h"
#include "host/terminal/control_sequences.h"
#include "host/terminal/terminal_bounds.h"
#include "host/terminal/terminal_detect.h"
#include "host/terminal/terminal_graphics.h"
#include "host/terminal/terminal_hold.h"
#include "host/terminal/terminal_render.h"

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
constexpr std::string_view kClearHome = "\x1b[H\x1b[2J";

class TerminalPresenter final : public Presenter {
 public:
  // keys_from_terminal: the terminal is the key source; else standard input is redirected, and
  // the terminal keeps its own input modes (only echo goes off) and gives no keys.
  TerminalPresenter(int fd, bool graphic_program, bool keys_from_terminal,
                    TerminalGraphicsChoice graphics)
      : fd_(fd),
        graphic_program_(graphic_program),
        keys_from_terminal_(keys_from_terminal),
        graphics_choice_(graphics),
        surroundings_(SurroundingsOf([](const char* name) { return std::getenv(name); })),
        writer_(surroundings_.colour_depth, surroundings_.utf8),
        keys_(fd) {}
  ~TerminalPresenter() override {
    GiveBack();
    close(fd_);
  }
  TerminalPresenter(const TerminalPresenter&) = delete;
  TerminalPresenter& operator=(const TerminalPresenter&) = delete;

  // Takes the terminal: its modes, cursor hidden, line wrap off, and the signal handlers that
  // give it back; then, for a graphic program, chooses how its raster is shown. False when it
  // cannot be held.
  bool Take();

  void ShowText(const machine::TextScreen& screen) override;
  void ShowGraphics(const machine::GraphicsScreen& screen) override;
  void PumpKeys(machine::TypeAheadBuffer& buffer, int wait_ms) override;
  void PumpKeysUntilReadable(machine::TypeAheadBuffer& buffer, int fd) override;
  void GiveBack() override;
  std::string EndNote() const override { return end_note_; }
  bool TerminalLost() const override { return lost_ || keys_.lost(); }

 private:
  enum class Showing { kNothing, kText, kGraphics };

  void Write(std::string_view bytes);
  void ChooseGraphicsForm();
  std::string Ask(std::string_view queries, TerminalAnswers& answers);
  bool Drawable() const { return hold_.held() && !hold_.given_back_for_stop(); }
  void TakeScreen();
  void PrepareShow(Showing showing);
  void DrawText();
  void DrawGraphics();
  void Redraw();
  std::string RestoreBytes() const;
  void PublishRestoreBytes();

  int fd_;                                  // the controlling terminal, opened for the presenter
  bool graphic_program_;                    // graphic programs draw on the alternate screen
  bool keys_from_terminal_;                 // the keys come from the terminal (raw mode)
  TerminalGraphicsChoice graphics_choice_;  // how the raster is to be shown
  bool alternate_screen_ = false;           // the alternate screen is entered
  bool lost_ = false;                       // a write found the terminal hung up
  Showing showing_ = Showing::kNothing;     // what the terminal shows
  Showing latest_ = Showing::kNothing;      // the kind of screen last given to show
  int columns_ = 0, rows_ = 0;              // terminal size at the last frame
  // Its cell size in pixels, as its size last told or as it answered at start; 0: unknown.
  int cell_width_px_ = 0, cell_height_px_ = 0;
  TerminalSurroundings surroundings_;  // what the environment says of the terminal
  FrameWriter writer_;
  std::string end_note_;  // a line for standard error after the give-back
  // The raster in the terminal's pixels (kitty or sixel); null: in half-block cells.
  std::unique_ptr<PixelPresenter> pixels_;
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
    if (!posix::WriteSome(fd_, bytes)) {
      if (errno == EIO) lost_ = true;  // the terminal hung up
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
  if (graphic_program_) ChooseGraphicsForm();
  PublishRestoreBytes();
  return true;
}

// Writes the queries and reads until the last one is answered or the wait is over; returns the
// bytes that are not answers, the keys typed meanwhile.
std::string TerminalPresenter::Ask(std::string_view queries, TerminalAnswers& answers) {
  Write(queries);
  std::string keys;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  while (!answers.device_attributes_answered()) {
    // An answer begun in time may finish a little later.
    const auto until = answers.unfinished()
                           ? deadline + std::chrono::milliseconds(kUnfinishedAnswerWaitMs)
                           : deadline;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd input{fd_, POLLIN, 0};
    const int ready = poll(&input, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0 && (input.revents & POLLIN) == 0 && (input.revents & (POLLHUP | POLLERR)) != 0) {
      lost_ = true;  // the terminal hung up
      break;
    }
    if (ready <= 0 || (input.revents & POLLIN) == 0) break;
    std::array<char, 512> chunk;
    const ssize_t got = read(fd_, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got == 0 || (got < 0 && errno == EIO)) lost_ = true;  // the terminal hung up
    if (got <= 0) break;
    keys += answers.Feed(std::string_view(chunk.data(), static_cast<size_t>(got)));
  }
  answers.Finish();
  return keys;
}

// Asks the terminal what it shows, where the setting leaves that open or the cell size is not
// known otherwise, and sets up the form the raster is shown in. With redirected input the
// terminal's answers could not be read apart from its own input: it is not asked then. Inside a
// multiplexer the kitty query is not sent: it would become the title there.
void TerminalPresenter::ChooseGraphicsForm() {
  winsize size{};
  const bool size_known = ioctl(fd_, TIOCGWINSZ, &size) == 0 && SaneCells(size.ws_col, size.ws_row);
  const bool size_has_pixels =
      size_known && SaneCellSize(size.ws_xpixel / std::max<int>(size.ws_col, 1),
                                 size.ws_ypixel / std::max<int>(size.ws_row, 1));
  const bool pixels_wanted = graphics_choice_ != TerminalGraphicsChoice::kBlocks;
  TerminalQuestions questions;
  questions.kitty = (graphics_choice_ == TerminalGraphicsChoice::kAuto ||
                     graphics_choice_ == TerminalGraphicsChoice::kKitty) &&
                    surroundings_.multiplexer == Multiplexer::kNone;
  questions.cell_size = !size_has_pixels;
  questions.sixel_limit = graphics_choice_ == TerminalGraphicsChoice::kAuto ||
                          graphics_choice_ == TerminalGraphicsChoice::kSixel;
  questions.true_colour =
      writer_.depth() != ColourDepth::kTrueColour && surroundings_.may_ask_true_colour;
  // Half blocks in palette entries show the PC's colours exactly where entries 0..15 have them.
  // Not inside screen, which hands the question on badly, nor on the Linux console.
  questions.palette = questions.true_colour;
  TerminalAnswers answers;
  if (keys_from_terminal_ && (questions.kitty || questions.true_colour || questions.palette ||
                              (pixels_wanted && questions.cell_size))) {
    const std::string keys = Ask(TerminalQueries(questions), answers);
    keys_.FeedEarly(keys, answers.cut_answer());
  }
  if (answers.true_colour()) writer_.SetDepth(ColourDepth::kTrueColour);
  writer_.SetLowPalette(answers.palette());
  if (size_has_pixels) {
    cell_width_px_ = size.ws_xpixel / size.ws_col;
    cell_height_px_ = size.ws_ypixel / size.ws_row;
  } else if (answers.cell_width_px() && answers.cell_height_px()) {
    cell_width_px_ = *answers.cell_width_px();
    cell_height_px_ = *answers.cell_height_px();
  } else if (size_known && answers.text_width_px() && answers.text_height_px() &&
             SaneCellSize(*answers.text_width_px() / size.ws_col,
                          *answers.text_height_px() / size.ws_row)) {
    // Only the text area's pixels: the cells divide it.
    cell_width_px_ = *answers.text_width_px() / size.ws_col;
    cell_height_px_ = *answers.text_height_px() / size.ws_row;
  }
  if (!pixels_wanted) return;
  TerminalAbilities abilities;
  abilities.kitty_graphics = answers.kitty_graphics();
  abilities.sixel = answers.sixel();
  abilities.cell_size_known = cell_width_px_ > 0 && cell_height_px_ > 0;
  std::string why;  // a build without libsixel said why as it was built
  // Its images are a few cells tall: only the width limit matters.
  std::unique_ptr<PixelEncoder> sixel =
      MakeSixelEncoder(&why, answers.sixel_width_px().value_or(0));
  abilities.sixel_built = sixel != nullptr;
  const RasterForm form = ChooseRasterForm(graphics_choice_, abilities);
  switch (form) {
    case RasterForm::kKitty:
      pixels_ = std::make_unique<PixelPresenter>(MakeKittyEncoder());
      break;
    case RasterForm::kSixel:
      pixels_ = std::make_unique<PixelPresenter>(std::move(sixel));
      break;
    case RasterForm::kBlocks:
      break;
  }
  end_note_ = ForcedFormNote(graphics_choice_, abilities, form, keys_from_terminal_);
}

// The screen settings of the presenter, at the start and again after a stop.
void TerminalPresenter::TakeScreen() {
  std::string bytes;
  if (alternate_screen_) bytes += kEnterAlternateScreen;
  bytes += kHideCursor;
  bytes += kWrapOff;
  Write(bytes);
  writer_.Forget();
  if (pixels_) pixels_->Forget();
}

// The bytes that give the screen back as it stands: colours reset, line wrap and cursor on,
// and either the alternate screen left or the cursor where the text screen has it.
std::string TerminalPresenter::RestoreBytes() const {
  std::string bytes(kResetColours);
  if (alternate_screen_) {
    // Images stay on a screen until taken off; they are taken off before it is left. The screen
    // is cleared and the cursor put home first: a terminal without an alternate screen (screen's
    // default) is then left blank with the prompt at the start of a line, and one with it
    // returns to its own screen and cursor all the same.
    if (pixels_) bytes += pixels_->RemoveBytes();
    bytes += kClearHome;
    bytes += kLeaveAlternateScreen;
  } else if (showing_ == Showing::kText) {
    AppendCursorTo(std::clamp(text_.cursor_row, 1, std::max(rows_, 1)) - 1,
                   std::clamp(text_.cursor_column, 1, std::max(columns_, 1)) - 1, bytes);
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
    // Given back as entered before it is entered: a signal at any point, or a drawing that
    // fails, still leaves it.
    alternate_screen_ = true;
    PublishRestoreBytes();
    Write(kEnterAlternateScreen);
    writer_.Forget();
    if (pixels_) pixels_->Forget();
  }
  if (showing != showing_) {
    writer_.Forget();
    if (pixels_) {
      // The picture's images would stay over the text.
      if (showing_ == Showing::kGraphics) Write(pixels_->RemoveBytes());
      pixels_->Forget();
    }
  }
  showing_ = showing;
  TerminalHold::TakeResized();
  winsize size{};
  int columns = 80, rows = 24;
  // A size beyond belief counts as none (80 x 24).
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && SaneCells(size.ws_col, size.ws_row)) {
    columns = size.ws_col, rows = size.ws_row;
    // The pixels may include a border around the cells. A size without them, or with cells
    // beyond belief, keeps the cell size known before.
    if (SaneCellSize(size.ws_xpixel / size.ws_col, size.ws_ypixel / size.ws_row)) {
      cell_width_px_ = size.ws_xpixel / size.ws_col;
      cell_height_px_ = size.ws_ypixel / size.ws_row;
    }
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
  if (pixels_) {
    Write(pixels_->Update(*graphics_,
                          TerminalGeometry{columns_, rows_, cell_width_px_, cell_height_px_}));
  } else {
    CellShape shape;
    shape.pixel_rows = writer_.utf8() ? 2 : 1;
    shape.width_px = cell_width_px_;
    shape.height_px = cell_height_px_;
    Write(writer_.Update(GraphicsFrame(*graphics_, columns_, rows_, shape)));
  }
  PublishRestoreBytes();
}

void TerminalPresenter::ShowText(const machine::TextScreen& screen) {
  if (!hold_.held()) return;
  text_ = screen;
  latest_ = Showing::kText;
  // Given back for a stop, the screen is kept and drawn once the terminal is taken again.
  if (Drawable()) DrawText();
}

void TerminalPresenter::ShowGraphics(const machine::GraphicsScreen& screen) {
  if (!hold_.held()) return;
  if (!graphics_) graphics_ = std::make_unique<machine::GraphicsScreen>();
  *graphics_ = screen;
  latest_ = Showing::kGraphics;
  if (Drawable()) DrawGraphics();
}

// Draws the screen last given, also one given while the terminal was away for a stop.
void TerminalPresenter::Redraw() {
  if (latest_ == Showing::kText) DrawText();
  if (latest_ == Showing::kGraphics) DrawGraphics();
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
  } else if (wait_ms != 0) {
    // No keys come from here; the wait still keeps a polling program from spinning, and a
    // resize or a continue ends it.
    WaitForTerminal(-1, wait_ms);
  }
  if (TerminalHold::TakeResized() && Drawable()) Redraw();
}

// Standard input is redirected: the terminal gives no keys, and a signal (a resize, a continue)
// or the input ends the wait. One that came before it ends it at once, and the pump then redraws.
void TerminalPresenter::PumpKeysUntilReadable(machine::TypeAheadBuffer& buffer, int fd) {
  WaitForTerminal(fd, -1);
  PumpKeys(buffer, 0);
}

void TerminalPresenter::GiveBack() {
  hold_.GiveBack();
}

}  // namespace

std::unique_ptr<Presenter> MakeTerminalPresenter(bool graphic_program, bool keys_from_terminal,
                                                 TerminalGraphicsChoice graphics) {
  const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  auto presenter =
      std::make_unique<TerminalPresenter>(fd, graphic_program, keys_from_terminal, graphics);
  // Not a terminal, or one held already (the signal record has room for one).
  if (!presenter->Take()) return nullptr;
  return presenter;
}

}  // namespace host
