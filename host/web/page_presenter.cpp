#include "host/web/page_presenter.h"

#include <array>
#include <optional>

#include "host/web/page_bridge.h"
#include "host/web/page_keys.h"
#include "machine/pc.h"
#include "machine/text_picture.h"

namespace host {
namespace {

// The longest text and code a key event has that names a PC key ("NumpadSubtract").
constexpr int kKeyNameSize = 32;

void PutRgba(machine::Rgb colour, uint8_t* out) {
  out[0] = colour.red;
  out[1] = colour.green;
  out[2] = colour.blue;
  out[3] = 0xFF;
}

class PagePresenter final : public Presenter {
 public:
  void ShowGraphics(const machine::GraphicsScreen& screen) override { Show(PictureOf(screen)); }
  void ShowText(const machine::TextScreen& screen) override { Show(PictureOf(screen)); }

  void PumpKeys(machine::TypeAheadBuffer& buffer, int wait_ms) override {
    mirval_page_wait(wait_ms);
    std::array<char, kKeyNameSize> text{};
    std::array<char, kKeyNameSize> code{};
    for (;;) {
      const int states = mirval_page_take_key(text.data(), kKeyNameSize, code.data(), kKeyNameSize);
      if (states < 0) break;
      const machine::PcModifiers modifiers{(states & kPageShift) != 0, (states & kPageCtrl) != 0,
                                           (states & kPageAlt) != 0, (states & kPageCapsLock) != 0,
                                           (states & kPageNumLock) != 0};
      // A keystroke arriving at a full buffer is lost, as on the PC.
      if (const auto keystroke = PageKeystroke(text.data(), code.data(), modifiers)) {
        buffer.Put(*keystroke);
      }
    }
  }

  // The page has no standard input: nothing but its own events can end the wait.
  void PumpKeysUntilReadable(machine::TypeAheadBuffer& buffer, int) override {
    PumpKeys(buffer, machine::kUntilSomethingHappens);
  }

  // The canvas stays as it is: the page shows the end's picture over it.
  void GiveBack() override {}

 private:
  // Sends the picture unless it is the one the canvas shows.
  void Show(PagePicture picture) {
    if (picture.width_px == shown_.width_px && picture.height_px == shown_.height_px &&
        picture.rgba == shown_.rgba) {
      return;
    }
    shown_ = std::move(picture);
    mirval_page_show(shown_.rgba.data(), shown_.width_px, shown_.height_px);
  }

  PagePicture shown_;  // what the canvas shows
};

}  // namespace

PagePicture PictureOf(const machine::GraphicsScreen& screen) {
  PagePicture picture{machine::GraphicsScreen::kWidthPx, machine::GraphicsScreen::kHeightPx, {}};
  picture.rgba.resize(screen.pixels.size() * 4);
  for (size_t at = 0; at < screen.pixels.size(); ++at) {
    PutRgba(screen.ColourOf(screen.pixels[at]), &picture.rgba[4 * at]);
  }
  return picture;
}

PagePicture PictureOf(const machine::TextScreen& screen) {
  const machine::TextPicture text = machine::DrawTextScreen(screen);
  PagePicture picture{text.width_px, text.height_px, {}};
  picture.rgba.resize(text.colours.size() * 4);
  for (size_t at = 0; at < text.colours.size(); ++at) {
    PutRgba(machine::kStandardColours[text.colours[at] & 15], &picture.rgba[4 * at]);
  }
  return picture;
}

std::unique_ptr<Presenter> MakePagePresenter() {
  return std::make_unique<PagePresenter>();
}

}  // namespace host
