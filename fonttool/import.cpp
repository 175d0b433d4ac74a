#include "fonttool/import.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <system_error>

#include "fonttool/card_fit.h"
#include "fonttool/check.h"
#include "fonttool/font_file.h"
#include "host/capture/snapshot.h"
#include "machine/cp437.h"

namespace mirval::fonttool {
namespace {

constexpr int kFirstCode = 32;  // a `.jhf` font holds the codes from the space on, in order
constexpr int kLastCode = 126;
constexpr int kAlternateBankStart = 128;
// The screen's pixels stand 1.2 times as tall as they are wide: glyphs are drawn that much
// wider in pixels to keep the shapes of the source.
constexpr double kPixelAspect = 1.2;
// A line of text takes the font's whole body, highest stroke to lowest, and a tenth more.
constexpr double kLineSpacing = 1.1;
// A font whose H has no height of its own: the usual height of a Hershey capital.
constexpr int kUsualCapitalUnits = 21;
constexpr int kUsualCapitalTop = -12;

// The card's machine line draws these alternate glyphs, which the shipped font gives letters.
constexpr std::array<std::pair<int, char>, 3> kCardLetters{{{251, 'V'}, {253, 'B'}, {254, 'K'}}};
constexpr int kCardQuote = '"';

// Accents in pixels for capitals of the shipped height, from their bottom centre, y down.
enum class Accent { kAcute, kGrave, kCircumflex, kDiaeresis, kRing };
const std::vector<PixelStroke>& AccentStrokes(Accent accent) {
  static const std::vector<PixelStroke> kAcute{{{-1, 0}, {1, -2}}};
  static const std::vector<PixelStroke> kGrave{{{1, 0}, {-1, -2}}};
  static const std::vector<PixelStroke> kCircumflex{{{-2, 0}, {0, -2}, {2, 0}}};
  static const std::vector<PixelStroke> kDiaeresis{{{-2, 0}, {-2, -1}}, {{2, 0}, {2, -1}}};
  static const std::vector<PixelStroke> kRing{
      {{-1, 0}, {1, 0}, {2, -1}, {2, -2}, {1, -3}, {-1, -3}, {-2, -2}, {-2, -1}, {-1, 0}}};
  switch (accent) {
    case Accent::kAcute:
      return kAcute;
    case Accent::kGrave:
      return kGrave;
    case Accent::kCircumflex:
      return kCircumflex;
    case Accent::kDiaeresis:
      return kDiaeresis;
    case Accent::kRing:
      break;
  }
  return kRing;
}

// The code page 437 letters composed, each from its base letter. Only codes below the alternate
// bank's glyphs of printable characters (160 on: 160 would be the alternate space), which they
// would take.
struct Composed {
  int code;
  char base;
  Accent accent;
};
constexpr std::array<Composed, 20> kComposed{{
    {129, 'u', Accent::kDiaeresis},  {130, 'e', Accent::kAcute},
    {131, 'a', Accent::kCircumflex}, {132, 'a', Accent::kDiaeresis},
    {133, 'a', Accent::kGrave},      {134, 'a', Accent::kRing},
    {136, 'e', Accent::kCircumflex}, {137, 'e', Accent::kDiaeresis},
    {138, 'e', Accent::kGrave},      {142, 'A', Accent::kDiaeresis},
    {143, 'A', Accent::kRing},       {144, 'E', Accent::kAcute},
    {147, 'o', Accent::kCircumflex}, {148, 'o', Accent::kDiaeresis},
    {149, 'o', Accent::kGrave},      {150, 'u', Accent::kCircumflex},
    {151, 'u', Accent::kGrave},      {152, 'y', Accent::kDiaeresis},
    {153, 'O', Accent::kDiaeresis},  {154, 'U', Accent::kDiaeresis},
}};

int Round(double value) {
  return static_cast<int>(std::lround(value));
}

// A glyph as drawn: its strokes in pixels from its corner, and its advance.
struct PixelGlyph {
  std::vector<PixelStroke> strokes;
  int advance = 0;
};

// One source font scaled so that its capitals are the asked height, their top at the shipped
// font's row.
class FontScale {
 public:
  FontScale(const std::vector<HersheyGlyph>& glyphs, int capital_px) : capital_px_(capital_px) {
    int top = kUsualCapitalTop;
    int units = kUsualCapitalUnits;
    if (const HersheyGlyph* h = Find(glyphs, 'H'); h && h->has_ink()) {
      const auto [low, high] = Extent(*h);
      if (high > low) {
        top = low;
        units = high - low;
      }
    }
    capital_top_ = top;
    down_ = static_cast<double>(capital_px - 1) / units;
    across_ = down_ * kPixelAspect;
    for (size_t index = 0; index < glyphs.size() && index <= kLastCode - kFirstCode; ++index) {
      const HersheyGlyph& glyph = glyphs[index];
      if (!glyph.has_ink()) continue;
      const auto [low, high] = Extent(glyph);
      body_top_ = std::min(body_top_.value_or(low), low);
      body_bottom_ = std::max(body_bottom_.value_or(high), high);
    }
    // The highest stroke of the font on the box's top row: a glyph draws below and right of its
    // corner, and the card's moving blocks carry what is in the box.
    rows_above_ = std::max(0, Round((capital_top_ - body_top_.value_or(capital_top_)) * down_));
  }

  static const HersheyGlyph* Find(const std::vector<HersheyGlyph>& glyphs, int code) {
    const auto index = static_cast<size_t>(code - kFirstCode);
    return code >= kFirstCode && index < glyphs.size() ? &glyphs[index] : nullptr;
  }

  PixelGlyph Scale(const HersheyGlyph& glyph) const {
    PixelGlyph scaled;
    scaled.advance = std::max(0, Round((glyph.right - glyph.left) * across_));
    for (const auto& stroke : glyph.strokes) {
      PixelStroke& pixels = scaled.strokes.emplace_back();
      for (const HersheyPoint& point : stroke) {
        pixels.push_back({Round((point.x - glyph.left) * across_),
                          Round((point.y - capital_top_) * down_) + rows_above_});
      }
    }
    return scaled;
  }

  // Every glyph's height: its box reaches the lowest stroke of the font.
  int GlyphHeight() const {
    const int foot = rows_above_ + capital_px_;
    if (!body_bottom_) return foot;
    return std::max(foot, Round((*body_bottom_ - capital_top_) * down_) + rows_above_ + 1);
  }

  int LineStep() const {
    if (!body_top_) return GlyphHeight();
    return std::max(1, Round((*body_bottom_ - *body_top_) * down_ * kLineSpacing));
  }

  int capital_px() const { return capital_px_; }

 private:
  static std::pair<int, int> Extent(const HersheyGlyph& glyph) {
    int low = glyph.strokes.front().front().y;
    int high = low;
    for (const auto& stroke : glyph.strokes) {
      for (const HersheyPoint& point : stroke) {
        low = std::min(low, point.y);
        high = std::max(high, point.y);
      }
    }
    return {low, high};
  }

  int capital_px_;
  int rows_above_ = 0;   // rows of the box above the capitals
  int capital_top_ = 0;  // in the font's units
  double down_ = 1;      // pixels a unit, down and across
  double across_ = 1;
  std::optional<int> body_top_;  // the font's highest and lowest strokes, in its units
  std::optional<int> body_bottom_;
};

// Where an accent goes over a glyph: above its top, centred over its upper half.
std::optional<PixelPoint> AccentPlace(const PixelGlyph& base, bool capital, int capital_px) {
  int top = 0, bottom = 0;
  bool first = true;
  for (const PixelStroke& stroke : base.strokes) {
    for (const PixelPoint& point : stroke) {
      top = first ? point.y : std::min(top, point.y);
      bottom = first ? point.y : std::max(bottom, point.y);
      first = false;
    }
  }
  if (first) return std::nullopt;
  int left = 0, right = 0;
  first = true;
  for (const PixelStroke& stroke : base.strokes) {
    for (const PixelPoint& point : stroke) {
      if (point.y > (top + bottom) / 2) continue;
      left = first ? point.x : std::min(left, point.x);
      right = first ? point.x : std::max(right, point.x);
      first = false;
    }
  }
  const double size = static_cast<double>(capital_px) / kShippedCapitalPx;
  const int gap = std::max(1, Round((capital ? 1 : 2) * size));
  return PixelPoint{(left + right) / 2, top - gap};
}

// The accent's strokes, sized for the capitals' height, from `origin`.
void AddAccent(PixelGlyph& glyph, Accent accent, PixelPoint origin, int capital_px) {
  const double size = static_cast<double>(capital_px) / kShippedCapitalPx;
  for (const PixelStroke& stroke : AccentStrokes(accent)) {
    PixelStroke& placed = glyph.strokes.emplace_back();
    for (const PixelPoint& point : stroke) {
      placed.push_back({origin.x + Round(point.x * size), origin.y + Round(point.y * size)});
    }
  }
}

std::string Signed(int value) {
  return (value < 0 ? "" : "+") + std::to_string(value);
}

std::string Move(const char* command, PixelPoint from, PixelPoint to) {
  return std::string(command) + Signed(to.x - from.x) + "," + Signed(to.y - from.y);
}

// The moves that draw the strokes from the corner, one text each.
std::vector<std::string> Moves(const std::vector<PixelStroke>& strokes, int weight) {
  std::vector<std::string> moves;
  PixelPoint pen{0, 0};
  for (const PixelStroke& stroke : strokes) {
    if (stroke.empty()) continue;
    // The copy goes back along the stroke, so that it starts where the stroke ends.
    for (int copy = 0; copy < weight; ++copy) {
      const bool back = copy % 2 == 1;
      const int shift = copy;
      bool drawn = false;
      for (size_t at = 0; at < stroke.size(); ++at) {
        const PixelPoint& source = stroke[back ? stroke.size() - 1 - at : at];
        const PixelPoint point{source.x + shift, source.y};
        if (at == 0) {
          moves.push_back(Move("BM", pen, point));
        } else if (point != pen) {
          moves.push_back(Move("M", pen, point));
          drawn = true;
        }
        pen = point;
      }
      // A stroke of one point is a dot.
      if (!drawn) moves.push_back("M+0,+0");
    }
  }
  return moves;
}

void WriteRecord(std::string& text, int glyph, int height, int advance,
                 const std::vector<std::string>& strings) {
  text += std::to_string(glyph) + "," + std::to_string(height) + "," + std::to_string(advance) +
          "," + std::to_string(strings.size()) + "\r\n";
  for (const std::string& string : strings) text += "\"" + string + "\"\r\n";
}

}  // namespace

StrokeStrings WriteStrokeStrings(const std::vector<PixelStroke>& strokes, int weight, size_t slots,
                                 size_t longest) {
  StrokeStrings written;
  const std::vector<std::string> moves = Moves(strokes, weight);
  written.moves = moves.size();
  for (size_t at = 0; at < moves.size(); ++at) {
    // The pen goes on from string to string, so a stroke may end in the next one.
    const bool fits =
        !written.strings.empty() && written.strings.back().size() + moves[at].size() <= longest;
    if (!fits) {
      if (written.strings.size() == slots || moves[at].size() > longest) {
        written.moves_left_out = moves.size() - at;
        break;
      }
      written.strings.emplace_back();
    }
    written.strings.back() += moves[at];
  }
  return written;
}

ImportedFont ImportHershey(const std::vector<HersheyGlyph>& plain,
                           const std::vector<HersheyGlyph>& alternate,
                           const ImportOptions& options) {
  ImportedFont font;
  const FontScale plain_scale(plain, options.capital_px);
  const FontScale alternate_scale(alternate, options.capital_px);

  // The glyphs to write, by glyph code; none where the source has none.
  std::array<std::optional<PixelGlyph>, kGlyphCount> glyphs;
  std::array<int, kGlyphCount> heights{};
  const auto take = [&](const std::vector<HersheyGlyph>& source, const FontScale& scale, int code,
                        int glyph) {
    const HersheyGlyph* found = FontScale::Find(source, code);
    if (!found) {
      font.notes.push_back(GlyphName(glyph) +
                           ": the source has no glyph for it, so it is left out");
      return;
    }
    glyphs[static_cast<size_t>(glyph)] = scale.Scale(*found);
    heights[static_cast<size_t>(glyph)] = scale.GlyphHeight();
  };
  for (int code = kFirstCode + 1; code <= kLastCode; ++code) take(plain, plain_scale, code, code);
  for (const Composed& composed : kComposed) {
    const auto& base = glyphs[static_cast<size_t>(composed.base)];
    if (!base || base->strokes.empty()) {
      font.notes.push_back("glyph " + std::to_string(composed.code) + " '" +
                           machine::Cp437ToUtf8(static_cast<uint8_t>(composed.code)) +
                           "' is not composed: its base letter '" + std::string(1, composed.base) +
                           "' has no strokes");
      continue;
    }
    const bool capital = composed.base >= 'A' && composed.base <= 'Z';
    PixelGlyph glyph = *base;
    AddAccent(glyph, composed.accent, *AccentPlace(*base, capital, options.capital_px),
              options.capital_px);
    glyphs[static_cast<size_t>(composed.code)] = std::move(glyph);
    heights[static_cast<size_t>(composed.code)] = plain_scale.GlyphHeight();
  }
  for (int code = kFirstCode + 1; code <= kLastCode; ++code) {
    take(alternate, alternate_scale, code, code + kAlternateBankStart);
  }
  const HersheyGlyph* space = FontScale::Find(plain, kFirstCode);
  const int space_advance =
      space ? plain_scale.Scale(*space).advance : std::max(1, options.capital_px / 2);
  if (options.card) {
    for (const auto& [glyph, letter] : kCardLetters) {
      glyphs[static_cast<size_t>(glyph)].reset();
      take(alternate, alternate_scale, letter, glyph);
    }
    // The card draws "For " and then, from the same place, two spaces and the double quote,
    // which the shipped font makes the dots over the o; so it is here.
    auto& quote = glyphs[static_cast<size_t>(kCardQuote)];
    const auto& f = glyphs[static_cast<size_t>('F')];
    const auto& o = glyphs[static_cast<size_t>('o')];
    const std::optional<PixelPoint> over_o =
        o ? AccentPlace(*o, false, options.capital_px) : std::nullopt;
    if (quote && f && over_o) {
      quote->strokes.clear();
      AddAccent(*quote, Accent::kDiaeresis, {over_o->x + f->advance - 2 * space_advance, over_o->y},
                options.capital_px);
    }
  }

  for (int glyph = 1; glyph < kGlyphCount; ++glyph) {
    const auto& scaled = glyphs[static_cast<size_t>(glyph)];
    if (!scaled) continue;
    const StrokeStrings written =
        WriteStrokeStrings(scaled->strokes, options.weight, kStrokeSlots, options.longest_string);
    if (written.moves_left_out > 0) {
      font.notes.push_back(GlyphName(glyph) + ": " + std::to_string(written.moves_left_out) +
                           " of its " + std::to_string(written.moves) +
                           " moves are left out: a glyph holds 3 stroke strings of at most " +
                           std::to_string(options.longest_string) + " characters");
    }
    WriteRecord(font.text, glyph, static_cast<int>(heights[static_cast<size_t>(glyph)]),
                scaled->advance, written.strings);
  }
  WriteRecord(font.text, 0, plain_scale.LineStep(), space_advance, {});
  font.capital_px = options.capital_px;
  return font;
}

ImportedFont ImportFont(const std::vector<HersheyGlyph>& plain,
                        const std::vector<HersheyGlyph>& alternate, const ImportOptions& options) {
  ImportOptions trying = options;
  for (;;) {
    ImportedFont font = ImportHershey(plain, alternate, trying);
    if (!options.card) return font;
    font.card_misfit = CardMisfitOfFont(font.text);
    if (!font.card_misfit || !options.fit_card) return font;
    if (trying.capital_px <= kSmallestCapitalPx) break;
    --trying.capital_px;
  }
  // At no height: the one asked for, which says why.
  trying.fit_card = false;
  trying.capital_px = options.capital_px;
  return ImportFont(plain, alternate, trying);
}

ImportOutcome ImportFontFile(const std::filesystem::path& source,
                             const std::filesystem::path& alternate, const std::string& out,
                             const ImportOptions& options) {
  const std::vector<HersheyGlyph> plain = ReadHershey(source);
  const std::vector<HersheyGlyph> other = alternate == source ? plain : ReadHershey(alternate);
  ImportedFont font = ImportFont(plain, other, options);
  std::string why;
  if (!host::WriteBytesFile(font.text, out, &why)) throw ToolError(out + ": " + why);
  return {std::move(font.notes), CheckFont(out), font.capital_px, std::move(font.card_misfit)};
}

std::vector<ListedFont> ListHersheyFonts(const std::filesystem::path& directory,
                                         std::vector<std::string>& unreadable) {
  std::error_code error;
  std::filesystem::directory_iterator entries(directory, error);
  if (error) throw ToolError(directory.string() + ": " + error.message());
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : entries) {
    if (entry.path().extension() == ".jhf") paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<ListedFont> fonts;
  for (const auto& path : paths) {
    try {
      const std::vector<HersheyGlyph> glyphs = ReadHershey(path);
      ListedFont& listed = fonts.emplace_back();
      listed.name = path.filename().string();
      listed.glyphs = glyphs.size();
      listed.drawn = static_cast<size_t>(std::count_if(
          glyphs.begin(), glyphs.end(), [](const HersheyGlyph& glyph) { return glyph.has_ink(); }));
    } catch (const ToolError& failure) {
      unreadable.push_back(failure.what());
    }
  }
  return fonts;
}

}  // namespace mirval::fonttool
