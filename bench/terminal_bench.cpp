// What the terminal presenter writes for one block step of the title's second move (the maker's
// line sliding down, the largest block) in a terminal of 160 columns: the bytes that turn the card
// before the step into the card after it, through the pure frame builder.
//
// The same for the raster in pixels, kitty and sixel beside the half-block cells, at 80 x 24 and
// 200 x 60 cells of 10 x 20 pixels: the bytes of one step, of the whole paced card, and the time
// each frame takes to make (a step's, and a whole picture's).
//
// The cards come from the real program: the 16-colour title sequence runs paced with a presenter
// that keeps every picture it is shown, as the terminal presenter would be shown them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/font_directory.h"
#include "host/session.h"
#include "host/terminal/terminal_graphics.h"
#include "host/terminal/terminal_render.h"
#include "services/runtime/runtime.h"
#include "title/title_program.h"

namespace {

// A terminal of 160 columns whose height lets the 4:3 picture fill every column.
constexpr int kColumns = 160;
constexpr int kRows = 60;

// The title's block moves in pictures shown: one a step (its two placements are one change). Move
// 2 has 16 steps; the moves after it 18, 37, 24 and 12.
constexpr int kMoveTwoSteps = 16;
constexpr int kStepsFromMoveTwo = kMoveTwoSteps + 18 + 37 + 24 + 12;
// Move 2's block: x 50..280, 21 rows, stepping down by 10 from y = 10.
constexpr int kMoveTwoLeft = 50;
constexpr int kMoveTwoRight = 280;
constexpr int kMoveTwoHeight = 21;
constexpr int kMoveTwoStartY = 10;
constexpr int kMoveTwoStepY = 10;

using Pictures = std::vector<machine::GraphicsScreen>;

class KeepingPresenter final : public host::Presenter {
 public:
  explicit KeepingPresenter(Pictures& pictures) : pictures_(pictures) {}
  void ShowText(const machine::TextScreen&) override {}
  void ShowGraphics(const machine::GraphicsScreen& screen) override { pictures_.push_back(screen); }
  void PumpKeys(machine::TypeAheadBuffer&, int) override {}
  void PumpKeysUntilReadable(machine::TypeAheadBuffer&, int) override {}
  void GiveBack() override {}
  // No person looks: the pace's clock chooses the pictures without waiting for it.
  bool ShowsNothing() const override { return true; }

 private:
  Pictures& pictures_;
};

// Every picture the 16-colour title sequence shows, paced so that no block placement is left out.
Pictures ShownPictures() {
  Pictures pictures;
  const bench::FontDirectory font = bench::FindFontDirectory();
  const bench::InFontDirectory in_font_directory(font);
  host::Settings settings = host::HeadlessSettings();
  settings.paced = true;
  settings.speed = 0.5;  // a step every 44 ms of pace time: each is a frame of its own
  host::OffscreenPc offscreen(settings, std::make_unique<KeepingPresenter>(pictures), false, false);
  machine::Pc& pc = offscreen.pc;
  const mirval::DisplayVariant& variant = mirval::kSixteenColourVariant;
  mirval::Runtime runtime(pc, mirval::ModuleRecord{variant.module_name, {}});
  mirval::TitleProgram program(variant, runtime);
  try {
    program.DrawCard();
  } catch (const mirval::Failure&) {
    return {};  // no card to measure
  }
  return pictures;
}

// True when the two pictures differ only inside the rows [top, bottom] of move 2's columns.
bool DifferOnlyWithin(const machine::GraphicsScreen& a, const machine::GraphicsScreen& b, int top,
                      int bottom) {
  for (int y = 0; y < machine::GraphicsScreen::kHeightPx; ++y) {
    for (int x = 0; x < machine::GraphicsScreen::kWidthPx; ++x) {
      const bool inside = x >= kMoveTwoLeft && x <= kMoveTwoRight && y >= top && y <= bottom;
      if (!inside && a.At(x, y) != b.At(x, y)) return false;
    }
  }
  return true;
}

// One step of move 2: the picture before it and after it.
struct Step {
  const machine::GraphicsScreen* before;
  const machine::GraphicsScreen* after;
};

// Move 2's steps among the pictures, checked against its geometry; empty when they do not fit
// (a picture left out, or a changed sequence).
std::vector<Step> MoveTwoSteps(const Pictures& pictures) {
  const auto first = static_cast<std::ptrdiff_t>(pictures.size()) - kStepsFromMoveTwo;
  if (first < 1) return {};
  std::vector<Step> steps;
  for (int k = 0; k < kMoveTwoSteps; ++k) {
    const auto at = static_cast<size_t>(first + k);
    const Step step{&pictures[at - 1], &pictures[at]};
    const int old_top = kMoveTwoStartY + kMoveTwoStepY * k;
    const int new_top = old_top + kMoveTwoStepY;
    if (!DifferOnlyWithin(*step.before, *step.after, old_top, new_top + kMoveTwoHeight - 1) ||
        step.before->pixels == step.after->pixels) {
      return {};
    }
    steps.push_back(step);
  }
  return steps;
}

// The bytes of the update from `from` to `to`, the terminal showing `from` already.
size_t UpdateBytes(host::ColourDepth depth, const machine::GraphicsScreen& from,
                   const machine::GraphicsScreen& to) {
  host::FrameWriter writer(depth);
  writer.Update(host::GraphicsFrame(from, kColumns, kRows));
  return writer.Update(host::GraphicsFrame(to, kColumns, kRows)).size();
}

void TerminalBlockStep(benchmark::State& state, const std::vector<Step>& steps) {
  if (steps.empty()) {
    state.SkipWithError("move 2's steps were not found among the pictures shown");
    return;
  }
  // The largest step of the move, in both colour depths.
  size_t largest = 0, largest_palette = 0, total = 0;
  const Step* largest_step = &steps.front();
  for (const Step& step : steps) {
    const size_t bytes = UpdateBytes(host::ColourDepth::kTrueColour, *step.before, *step.after);
    if (bytes > largest) {
      largest = bytes;
      largest_step = &step;
    }
    total += bytes;
    largest_palette = std::max(
        largest_palette, UpdateBytes(host::ColourDepth::kPalette256, *step.before, *step.after));
  }
  // Timed: the frame builder turning the largest step's pictures into terminal bytes, back and
  // forth, each time from the picture the terminal shows.
  host::FrameWriter writer(host::ColourDepth::kTrueColour);
  writer.Update(host::GraphicsFrame(*largest_step->before, kColumns, kRows));
  bool forth = true;
  for (auto _ : state) {
    const machine::GraphicsScreen& next = forth ? *largest_step->after : *largest_step->before;
    benchmark::DoNotOptimize(writer.Update(host::GraphicsFrame(next, kColumns, kRows)).size());
    forth = !forth;
  }
  state.counters["bytes"] = static_cast<double>(largest);
  state.counters["bytes_mean"] = static_cast<double>(total) / static_cast<double>(steps.size());
  state.counters["bytes_256"] = static_cast<double>(largest_palette);
}

// One way the terminal presenter shows the raster, at one terminal size.
class RasterSender {
 public:
  virtual ~RasterSender() = default;
  virtual std::string Update(const machine::GraphicsScreen& screen) = 0;
  virtual void Forget() = 0;
  virtual int whole_pictures() const { return 0; }
};

class BlocksSender final : public RasterSender {
 public:
  BlocksSender(int columns, int rows) : columns_(columns), rows_(rows) {}
  std::string Update(const machine::GraphicsScreen& screen) override {
    return writer_.Update(host::GraphicsFrame(screen, columns_, rows_));
  }
  void Forget() override { writer_.Forget(); }

 private:
  int columns_, rows_;
  host::FrameWriter writer_{host::ColourDepth::kTrueColour};
};

class PixelSender final : public RasterSender {
 public:
  PixelSender(std::unique_ptr<host::PixelEncoder> encoder, host::TerminalGeometry geometry)
      : presenter_(std::move(encoder)), geometry_(geometry) {}
  std::string Update(const machine::GraphicsScreen& screen) override {
    return presenter_.Update(screen, geometry_);
  }
  void Forget() override { presenter_.Forget(); }
  int whole_pictures() const override { return presenter_.whole_pictures(); }

 private:
  host::PixelPresenter presenter_;
  host::TerminalGeometry geometry_;
};

enum class Form { kBlocks, kKitty, kSixel };

// A sender of the form at the size; null when the build has no such form.
std::unique_ptr<RasterSender> MakeSender(Form form, int columns, int rows) {
  const host::TerminalGeometry geometry{columns, rows, 10, 20};
  std::string why;
  switch (form) {
    case Form::kBlocks:
      return std::make_unique<BlocksSender>(columns, rows);
    case Form::kKitty:
      return std::make_unique<PixelSender>(host::MakeKittyEncoder(), geometry);
    case Form::kSixel:
      if (auto encoder = host::MakeSixelEncoder(&why)) {
        return std::make_unique<PixelSender>(std::move(encoder), geometry);
      }
      return nullptr;
  }
  return nullptr;
}

// The bytes of the update from `from` to `to`, the terminal showing `from` already.
size_t SentBytes(RasterSender& sender, const machine::GraphicsScreen& from,
                 const machine::GraphicsScreen& to) {
  sender.Forget();
  sender.Update(from);
  return sender.Update(to).size();
}

void RasterBlockStep(benchmark::State& state, Form form, int columns, int rows,
                     const Pictures& pictures, const std::vector<Step>& steps) {
  std::unique_ptr<RasterSender> sender = MakeSender(form, columns, rows);
  if (!sender) {
    state.SkipWithError("this build has no sixel encoder");
    return;
  }
  if (steps.empty()) {
    state.SkipWithError("move 2's steps were not found among the pictures shown");
    return;
  }
  // The largest step of the move and the mean.
  size_t largest = 0, total = 0;
  const Step* largest_step = &steps.front();
  for (const Step& step : steps) {
    const size_t bytes = SentBytes(*sender, *step.before, *step.after);
    if (bytes > largest) largest = bytes, largest_step = &step;
    total += bytes;
  }
  // The whole paced card: every picture shown, from the cleared screen to the last block step.
  sender->Forget();
  size_t card = 0;
  const int wholes_before = sender->whole_pictures();
  for (const machine::GraphicsScreen& picture : pictures) card += sender->Update(picture).size();
  const int card_wholes = sender->whole_pictures() - wholes_before;
  // The finished card sent whole, to a terminal that shows nothing yet.
  sender->Forget();
  const size_t whole = sender->Update(pictures.back()).size();
  // Timed: the largest step's update, back and forth, each from the picture the terminal shows.
  sender->Forget();
  sender->Update(*largest_step->before);
  bool forth = true;
  for (auto _ : state) {
    const machine::GraphicsScreen& next = forth ? *largest_step->after : *largest_step->before;
    benchmark::DoNotOptimize(sender->Update(next).size());
    forth = !forth;
  }
  state.counters["bytes"] = static_cast<double>(largest);
  state.counters["bytes_mean"] = static_cast<double>(total) / static_cast<double>(steps.size());
  state.counters["card_bytes"] = static_cast<double>(card);
  state.counters["whole_bytes"] = static_cast<double>(whole);
  state.counters["card_frames"] = static_cast<double>(pictures.size());
  state.counters["card_wholes"] = static_cast<double>(card_wholes);
}

// The time of the whole paced card, every picture shown, from a terminal that shows nothing.
void RasterPacedCard(benchmark::State& state, Form form, int columns, int rows,
                     const Pictures& pictures) {
  std::unique_ptr<RasterSender> sender = MakeSender(form, columns, rows);
  if (!sender) {
    state.SkipWithError("this build has no sixel encoder");
    return;
  }
  for (auto _ : state) {
    sender->Forget();
    for (const machine::GraphicsScreen& picture : pictures) {
      benchmark::DoNotOptimize(sender->Update(picture).size());
    }
  }
  state.counters["frames"] = static_cast<double>(pictures.size());
}

// The time of a whole picture: the finished card sent to a terminal that shows nothing yet.
void RasterWholeFrame(benchmark::State& state, Form form, int columns, int rows,
                      const Pictures& pictures) {
  std::unique_ptr<RasterSender> sender = MakeSender(form, columns, rows);
  if (!sender) {
    state.SkipWithError("this build has no sixel encoder");
    return;
  }
  if (pictures.empty()) {
    state.SkipWithError("no card to measure");
    return;
  }
  for (auto _ : state) {
    sender->Forget();
    benchmark::DoNotOptimize(sender->Update(pictures.back()).size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const Pictures pictures = ShownPictures();
  const std::vector<Step> steps = MoveTwoSteps(pictures);
  benchmark::RegisterBenchmark("BM_TerminalBlockStep", [&steps](benchmark::State& state) {
    TerminalBlockStep(state, steps);
  })->Unit(benchmark::kMicrosecond);
  struct Size {
    int columns, rows;
  };
  for (const auto& [form, name] :
       {std::pair{Form::kKitty, "Kitty"}, std::pair{Form::kSixel, "Sixel"},
        std::pair{Form::kBlocks, "Blocks"}}) {
    for (const Size size : {Size{80, 24}, Size{200, 60}}) {
      const std::string suffix =
          std::string(name) + "/" + std::to_string(size.columns) + "x" + std::to_string(size.rows);
      const Form chosen = form;
      benchmark::RegisterBenchmark(("BM_RasterBlockStep" + suffix).c_str(),
                                   [chosen, size, &pictures, &steps](benchmark::State& state) {
                                     RasterBlockStep(state, chosen, size.columns, size.rows,
                                                     pictures, steps);
                                   })
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("BM_RasterPacedCard" + suffix).c_str(),
                                   [chosen, size, &pictures](benchmark::State& state) {
                                     RasterPacedCard(state, chosen, size.columns, size.rows,
                                                     pictures);
                                   })
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("BM_RasterWholeFrame" + suffix).c_str(),
                                   [chosen, size, &pictures](benchmark::State& state) {
                                     RasterWholeFrame(state, chosen, size.columns, size.rows,
                                                      pictures);
                                   })
          ->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
