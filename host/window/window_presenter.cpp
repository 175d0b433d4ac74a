// The window presenter: the PC's screen in a desktop window, drawn with SDL2.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/posix/readable_waker.h"
#include "host/presenter.h"
#include "host/window/window_keys.h"
#include "machine/font8x8.h"
#include "machine/pc.h"
#include "machine/picture_fit.h"

namespace host {
namespace {

// The default window shows the picture this many times its stored width, as 4:3.
constexpr int kDefaultScale = 3;
constexpr int kShownWidthPx = machine::GraphicsScreen::kWidthPx;
constexpr int kShownHeightPx = machine::ShownHeightOf(kShownWidthPx);
// Text cells are drawn from the 8 x 8 font, a screen pixel for each of its pixels.
constexpr int kCellPx = machine::kGlyphSizePx;
// The text cursor: the bottom two lines of its cell, as the PC's default cursor form.
constexpr int kCursorFirstRow = 6;

uint32_t Argb(machine::Rgb colour) {
  return 0xFF000000u | static_cast<uint32_t>(colour.red) << 16 |
         static_cast<uint32_t>(colour.green) << 8 | colour.blue;
}

class WindowPresenter final : public Presenter {
 public:
  WindowPresenter(SDL_Window* window, SDL_Renderer* renderer)
      : window_(window), renderer_(renderer) {
    Present();
  }
  ~WindowPresenter() override { GiveBack(); }
  WindowPresenter(const WindowPresenter&) = delete;
  WindowPresenter& operator=(const WindowPresenter&) = delete;

  void ShowGraphics(const machine::GraphicsScreen& screen) override {
    if (window_ == nullptr) return;
    std::vector<uint32_t>& frame = next_frame_;
    frame.resize(static_cast<size_t>(machine::GraphicsScreen::kWidthPx) *
                 machine::GraphicsScreen::kHeightPx);
    std::array<uint32_t, 16> argb{};
    for (int colour = 0; colour < 16; ++colour) {
      argb[static_cast<size_t>(colour)] = Argb(screen.ColourOf(static_cast<uint8_t>(colour)));
    }
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = argb[screen.pixels[i] & 15];
    Upload(machine::GraphicsScreen::kWidthPx, machine::GraphicsScreen::kHeightPx);
  }

  void ShowText(const machine::TextScreen& screen) override {
    if (window_ == nullptr || screen.width <= 0 || screen.height <= 0) return;
    const int width_px = screen.width * kCellPx;
    const int height_px = screen.height * kCellPx;
    std::vector<uint32_t>& frame = next_frame_;
    frame.resize(static_cast<size_t>(width_px) * static_cast<size_t>(height_px));
    for (int row = 1; row <= screen.height; ++row) {
      for (int column = 1; column <= screen.width; ++column) {
        const machine::TextCell& cell = screen.At(row, column);
        const bool cursor_here =
            screen.cursor_visible && row == screen.cursor_row && column == screen.cursor_column;
        DrawCell(cell, cursor_here, (column - 1) * kCellPx, (row - 1) * kCellPx, width_px, frame);
      }
    }
    // Whatever the text mode's cell count, the screen fills a 4:3 picture.
    Upload(width_px, height_px);
  }

  void PumpKeys(machine::TypeAheadBuffer& buffer, int wait_ms) override {
    if (window_ == nullptr) {
      // Nothing can arrive; waiting keeps a polling program from spinning.
      if (wait_ms != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms < 0 ? 1000 : wait_ms));
      return;
    }
    SDL_Event event;
    bool got = false;
    if (closed_ || wait_ms == 0) {
      got = SDL_PollEvent(&event) != 0;
    } else if (wait_ms < 0) {
      // Sleeps at the window system's connection until an event, or a Wake, comes.
      got = SDL_WaitEvent(&event) != 0;
    } else {
      got = SDL_WaitEventTimeout(&event, wait_ms) != 0;
    }
    bool repaint = false;
    while (got) {
      Handle(event, buffer, &repaint);
      got = SDL_PollEvent(&event) != 0;
    }
    if (repaint) Present();
  }

  // SDL waits for its own events only, and they come from more than the window system's
  // connection; so a thread waits at fd and ends the wait with an event (Wake). The thread is
  // kept from one wait to the next.
  void PumpKeysUntilReadable(machine::TypeAheadBuffer& buffer, int fd) override {
    if (window_ != nullptr && !closed_) {
      if (!input_waker_ || input_fd_ != fd) {
        input_waker_.reset();
        input_waker_ = std::make_unique<posix::ReadableWaker>(fd, [this] { Wake(); });
        input_fd_ = fd;
      } else {
        input_waker_->Read();
      }
    }
    PumpKeys(buffer, machine::kUntilSomethingHappens);
  }

  bool Closed() const override { return closed_; }
  bool IsWindow() const override { return true; }
  // An event of no meaning here ends the wait (SDL_PushEvent may be called from any thread).
  void Wake() override {
    SDL_Event wake{};
    wake.type = SDL_USEREVENT;
    SDL_PushEvent(&wake);
  }

  void GiveBack() override {
    if (window_ == nullptr) return;
    // No event is pushed once SDL is gone.
    input_waker_.reset();
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    SDL_Quit();
  }

 private:
  static void DrawCell(const machine::TextCell& cell, bool cursor_here, int left_px, int top_px,
                       int width_px, std::vector<uint32_t>& frame) {
    const machine::AttributeColours colours = machine::ColoursOf(cell.attribute);
    const uint32_t foreground = Argb(colours.foreground);
    const uint32_t background = Argb(colours.background);
    const auto glyph = machine::FontGlyph(cell.character);
    for (int y = 0; y < kCellPx; ++y) {
      const bool cursor_row = cursor_here && y >= kCursorFirstRow;
      const uint8_t bits = cursor_row ? 0xFF : glyph[static_cast<size_t>(y)];
      uint32_t* line = &frame[static_cast<size_t>(top_px + y) * static_cast<size_t>(width_px) +
                              static_cast<size_t>(left_px)];
      for (int x = 0; x < kCellPx; ++x)
        line[x] = (bits & (0x80 >> x)) != 0 ? foreground : background;
    }
  }

  // Shows the next frame unless it is the one already shown.
  void Upload(int width_px, int height_px) {
    if (texture_ != nullptr && width_px == texture_width_px_ && height_px == texture_height_px_ &&
        next_frame_ == shown_frame_) {
      return;
    }
    if (texture_ == nullptr || width_px != texture_width_px_ || height_px != texture_height_px_) {
      if (texture_ != nullptr) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   width_px, height_px);
      // Without a texture the window stays as it was; the program runs on regardless.
      if (texture_ == nullptr) return;
      texture_width_px_ = width_px;
      texture_height_px_ = height_px;
    }
    SDL_UpdateTexture(texture_, nullptr, next_frame_.data(),
                      width_px * static_cast<int>(sizeof(uint32_t)));
    std::swap(shown_frame_, next_frame_);
    Present();
  }

  // Draws the current picture letterboxed into the window as it is now.
  void Present() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (texture_ != nullptr) {
      int output_width_px = 0;
      int output_height_px = 0;
      SDL_GetRendererOutputSize(renderer_, &output_width_px, &output_height_px);
      const machine::Rect fit = machine::FitPicture(output_width_px, output_height_px);
      const SDL_Rect target{fit.x, fit.y, fit.width, fit.height};
      SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    }
    SDL_RenderPresent(renderer_);
  }

  void Handle(const SDL_Event& event, machine::TypeAheadBuffer& buffer, bool* repaint) {
    switch (event.type) {
      case SDL_QUIT:
        Close();
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) Close();
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          *repaint = true;
        }
        break;
      case SDL_KEYDOWN: {
        const SDL_Keysym& key = event.key.keysym;
        if (IsFullScreenToggle(key.sym, key.mod)) {
          if (event.key.repeat == 0) ToggleFullScreen();
        } else if (const std::optional<machine::Keystroke> keystroke =
                       WindowKeystroke(key.sym, key.mod)) {
          buffer.Put(*keystroke);
        }
        break;
      }
      default:
        break;
    }
  }

  // The person closed the window: it goes at once, the program ends when it next looks.
  void Close() {
    closed_ = true;
    SDL_HideWindow(window_);
  }

  void ToggleFullScreen() {
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
      SDL_GetWindowSize(window_, &windowed_width_px_, &windowed_height_px_);
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
      SDL_SetWindowFullscreen(window_, 0);
      // Not every desktop gives the window its old size back by itself.
      SDL_SetWindowSize(window_, windowed_width_px_, windowed_height_px_);
    }
  }

  SDL_Window* window_;  // null once given back
  SDL_Renderer* renderer_;
  SDL_Texture* texture_ = nullptr;  // the picture as last uploaded
  int texture_width_px_ = 0;
  int texture_height_px_ = 0;
  std::vector<uint32_t> shown_frame_;  // the texture's pixels, to skip unchanged frames
  std::vector<uint32_t> next_frame_;   // the frame being made, ARGB
  int windowed_width_px_ = 0;          // the window's size before it went full screen
  int windowed_height_px_ = 0;
  bool closed_ = false;
  // Wakes a wait for the input on input_fd_ (redirected standard input); null until one.
  std::unique_ptr<posix::ReadableWaker> input_waker_;
  int input_fd_ = -1;
};

// The window's first size: three times the 4:3 picture, or the largest whole multiple that
// fits the desktop, or the largest 4:3 size that does.
SDL_Rect FirstWindowSize(int display) {
  const SDL_Rect preferred{0, 0, kShownWidthPx * kDefaultScale, kShownHeightPx * kDefaultScale};
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return preferred;
  for (int scale = kDefaultScale; scale >= 1; --scale) {
    if (kShownWidthPx * scale <= usable.w && kShownHeightPx * scale <= usable.h) {
      return {0, 0, kShownWidthPx * scale, kShownHeightPx * scale};
    }
  }
  const machine::Rect fit = machine::FitPicture(usable.w, usable.h);
  return {0, 0, std::max(fit.width, 1), std::max(fit.height, 1)};
}

}  // namespace

std::unique_ptr<Presenter> MakeWindowPresenter(const std::string& title, std::string* why) {
  // SIGINT and SIGTERM keep their usual meaning: the process ends and the window goes with it.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Sharp pixels at every size.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  const auto fail = [&](const char* step) -> std::unique_ptr<Presenter> {
    if (why != nullptr) *why = std::string(step) + ": " + SDL_GetError();
    return nullptr;
  };
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail("no video");
  // The fallback drivers open windows that nobody can see.
  const char* driver_name = SDL_GetCurrentVideoDriver();
  const std::string driver = driver_name != nullptr ? driver_name : "";
  if (driver == "offscreen" || driver == "dummy") {
    SDL_Quit();
    if (why != nullptr) *why = "no desktop to show a window on";
    return nullptr;
  }
  const SDL_Rect size = FirstWindowSize(0);
  SDL_Window* window =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w,
                       size.h, SDL_WINDOW_RESIZABLE);
  if (window == nullptr) {
    auto failed = fail("no window");
    SDL_Quit();
    return failed;
  }
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  // A desktop without a graphics processor still draws in software.
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer == nullptr) {
    auto failed = fail("no renderer");
    SDL_DestroyWindow(window);
    SDL_Quit();
    return failed;
  }
  // Keys come as key presses; no text input method is needed.
  SDL_StopTextInput();
  return std::make_unique<WindowPresenter>(window, renderer);
}

}  // namespace host

// The entry point of the window module: the programs load it only when a window is asked for.
namespace {

// Standard error goes to the null device while it lives: the desktop's libraries speak there of
// their own while a window is opened, and the program's lines are the only ones it should hold.
class StandardErrorSilenced final {
 public:
  StandardErrorSilenced() : saved_(::dup(STDERR_FILENO)) {
    const int null_device = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null_device >= 0) ::dup2(null_device, STDERR_FILENO);
    if (null_device >= 0) ::close(null_device);
  }
  ~StandardErrorSilenced() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  StandardErrorSilenced(const StandardErrorSilenced&) = delete;
  StandardErrorSilenced& operator=(const StandardErrorSilenced&) = delete;

 private:
  int saved_;  // the standard error to put back
};

void NoLog(void*, int, SDL_LogPriority, const char*) {}

}  // namespace

extern "C" __attribute__((visibility("default"))) host::Presenter* MirvalMakeWindowPresenter(
    const char* title, std::string* why) {
  SDL_LogSetOutputFunction(NoLog, nullptr);
  const StandardErrorSilenced silenced;
  return host::MakeWindowPresenter(title, why).release();
}
