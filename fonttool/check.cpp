/*
 * Gathers what is wrong with a font into one list ordered by place in the file. Reading the font
 * gives the first findings and a table of glyphs; one pass then runs the stroke strings on a
 * headless screen, and another compares glyph sizes with the screen. Both take what to test from
 * the table and where to point from the sources recorded beside it. Findings are turned into text
 * lines separately, one at a time.
 */
#include "fonttool/check.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "fonttool/headless_screen.h"
#include "services/runtime/messages.h"

namespace mirval::fonttool {
namespace {

// Where each glyph's strokes start: room on every side for strokes that leave the glyph's box.
constexpr int16_t kCornerX = 100;
constexpr int16_t kCornerY = 60;
constexpr int16_t kStrokeColour = 15;

// Runs each glyph's stroke strings as the renderer does, from a fresh stroke state, and notes
// the strings that fail and the glyphs that leave a scale or rotation to the glyphs after them.
void CheckStrokes(const FontReading& reading, std::vector<Finding>& findings) {
  HeadlessScreen screen(kSixteenColourVariant);
  Raster& raster = screen.raster();
  StrokeInterpreter& strokes = screen.strokes();
  // Starts at 1 because glyph code 0 marks the terminating record.
  for (int glyph = 1; glyph < kGlyphCount; ++glyph) {
    const auto index = static_cast<size_t>(glyph);
    std::array<std::string_view, kStrokeSlots> strings;
    for (size_t slot = 0; slot < kStrokeSlots; ++slot) {
      strings[slot] = reading.table.strokes.Text(index, slot);
    }
    if (std::all_of(strings.begin(), strings.end(),
                    [](std::string_view text) { return text.empty(); })) {
      continue;
    }
    const GlyphSource& source = reading.sources[index];
    raster.ClearScreen();
    raster.SetFirstPoint(kCornerX, kCornerY);
    raster.SetPixel(raster.ReadPixel(kCornerX, kCornerY));
    strokes.RunStrokes("C" + std::to_string(kStrokeColour));
    for (size_t slot = 0; slot < strings.size(); ++slot) {
      // An unclosed string that swallowed the rest of the file is reported already.
      if (strings[slot].empty() || source.string_reported[slot]) continue;
      // Each string has its own try, so a failing one is noted and the glyph's remaining strings
      // still run.
      try {
        strokes.RunStrokes(strings[slot]);
      } catch (const Failure& failure) {
        // Counts within the string's value, not the file; PlaceInString converts it, allowing for
        // an opening quote and dropped bytes. For a quoted item at byte 200 with nothing dropped,
        // offset 4 is byte 205.
        const size_t offset = strokes.last_command_offset();
        findings.push_back(
            {Finding::Kind::kProblem, PlaceInString(reading, source.string_offsets[slot], offset),
             "record " + std::to_string(source.string_records[slot]) + ", " + GlyphName(glyph) +
                 ", stroke string " + std::to_string(slot + 1) + ": " +
                 std::string(MessageOf(failure.code())) + " at \"" +
                 Excerpt(strings[slot].substr(offset)) + "\"" +
                 (source.string_cut_at_comma[slot]
                      ? " (a comma ends it: a stroke string that holds a comma must be written "
                        "in double quotes)"
                      : "")});
      }
    }
    // Looked at after the last string, so a scale or rotation that a later string of the same
    // glyph undoes gives no warning.
    const StrokeState& state = strokes.state();
    if (state.scale != 0 || state.rotation) {
      const std::string what = state.scale != 0 && state.rotation ? "a scale (S) and a rotation"
                               : state.scale != 0                 ? "a scale (S)"
                                                                  : "a rotation (A or TA)";
      findings.push_back({Finding::Kind::kWarning, reading.PlaceOf(source.record_offset),
                          GlyphName(glyph) + " sets " + what +
                              " that stays in force for every glyph drawn after it"});
    }
  }
}

// A glyph wider or taller than the screen fails every text that holds it: a problem, as much as a
// stroke string that fails.
void CheckFit(const FontReading& reading, std::vector<Finding>& findings) {
  constexpr int16_t kScreenWidth = 320;
  constexpr int16_t kScreenHeight = 200;
  for (int glyph = 1; glyph < kGlyphCount; ++glyph) {
    const auto index = static_cast<size_t>(glyph);
    const GlyphSource& source = reading.sources[index];
    // No record defined this glyph. The space does have one: the terminating record, whose line
    // step and space advance stand as its height and advance.
    if (source.record_number == 0) continue;
    const bool space = glyph == ' ';
    std::string why;
    // Exactly 320 passes and 321 is reported. The advance is tested first, so a glyph too large
    // both ways gets one finding, about its advance.
    if (reading.table.advance[index] > kScreenWidth) {
      why = std::string(space ? "its advance (the space advance) " : "its advance ") +
            std::to_string(reading.table.advance[index]) + " is over 320";
    } else if (reading.table.height[index] > kScreenHeight) {
      why = std::string(space ? "its height (the line step) " : "its height ") +
            std::to_string(reading.table.height[index]) + " is over 200";
    } else {
      continue;
    }
    findings.push_back({Finding::Kind::kProblem, reading.PlaceOf(source.record_offset),
                        GlyphName(glyph) + " can never fit the screen: " + why +
                            ", so a text that holds it fails with " +
                            std::string(MessageOf(error::kIllegalFunctionCall))});
  }
}

// Orders by line, then column, with findings about the whole file first. The test of second must
// come first: two findings without a place then count as equal, where the other order would put
// each before the other and break the sort's rules.
bool Before(const Finding& first, const Finding& second) {
  if (!second.place) return false;
  if (!first.place) return true;
  if (first.place->line != second.place->line) return first.place->line < second.place->line;
  return first.place->column < second.place->column;
}

}  // namespace

std::vector<Finding> CheckFont(const std::filesystem::path& font) {
  const FontReading reading = ReadFont(font);
  // A copy, since the reading stays constant while both passes below use its table and sources.
  std::vector<Finding> findings = reading.findings;
  CheckStrokes(reading, findings);
  CheckFit(reading, findings);
  // Stable, so findings at one place keep the order they were added in: reading, strokes, fit.
  std::stable_sort(findings.begin(), findings.end(), Before);
  return findings;
}

std::string FormatFinding(std::string_view font_name, const Finding& finding) {
  std::string line(font_name);
  if (finding.place) {
    line += ":" + std::to_string(finding.place->line) + ":" + std::to_string(finding.place->column);
  }
  line += ": ";
  if (finding.kind == Finding::Kind::kWarning) line += "warning: ";
  return line + finding.text;
}

}  // namespace mirval::fonttool
