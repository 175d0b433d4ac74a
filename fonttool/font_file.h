#pragma once
// A stroke font file read the way LoadFont reads it, through the same item reader, but noting
// where every record and stroke string stands and going on past each problem where the file
// allows.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/posix/read_only_file.h"
#include "machine/disk.h"
#include "services/itemfile/itemfile.h"
#include "title/glyph_table.h"

namespace mirval::fonttool {

// A failure of the tool itself (no private directory, an output that cannot be written); the
// text is the one line to show.
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs `read` with a drive C: that is a private directory holding only MIRVAL3.PCX, a link to the
// font, so that the item reader finds the font exactly as the programs find theirs. The private
// directory is gone afterwards, also when `read` throws. Throws ToolError when the directory
// cannot be made.
void ReadAsDriveC(const std::filesystem::path& font,
                  const std::function<void(machine::Disk& disk)>& read);

// A place in a text file as an editor shows it: lines from 1, each ended by CR LF, a lone CR or a
// lone LF; columns from 1, counted in bytes.
struct TextPlace {
  uint32_t line = 1;
  uint32_t column = 1;
  friend bool operator==(const TextPlace&, const TextPlace&) = default;
};

// The bytes of a plain font file up to its end of text (the bytes the reader sees), read from the
// file a block at a time as they are looked at, so that a font of any size takes little memory:
// a line count kept for each block tells an offset as a place.
class FontText {
 public:
  static constexpr uint64_t kBlockBytes = 64 * 1024;

  // No text: a pipe, or a file that cannot be read.
  FontText() = default;
  // Reads the file once through, to its end of text, for the lines of each block.
  explicit FontText(const std::filesystem::path& path);
  FontText(FontText&& other) noexcept = default;
  FontText& operator=(FontText&& other) noexcept = default;
  FontText(const FontText&) = delete;
  FontText& operator=(const FontText&) = delete;

  bool known() const { return file_.open(); }
  uint64_t size() const { return size_; }
  // The byte at offset, which must be below size(); 0 when the file cannot be read there any
  // more.
  char At(uint64_t offset) const;
  // The first offset from `from` on whose byte is one of `bytes`.
  std::optional<uint64_t> FindFirstOf(std::string_view bytes, uint64_t from) const;
  // The last offset at or before `at` whose byte is one of `bytes`.
  std::optional<uint64_t> FindLastOf(std::string_view bytes, uint64_t at) const;
  // The place of the byte at the offset, or of the end of the text; none beyond it.
  std::optional<TextPlace> PlaceOf(uint64_t offset) const;
  // Lines ended by LF alone: how many, and where the first ends.
  uint64_t lone_line_feeds() const { return lone_line_feeds_; }
  uint64_t first_lone_line_feed() const { return first_lone_line_feed_; }

 private:
  // Each block's start: the line it is in and where that line begins.
  struct BlockStart {
    uint32_t line = 1;
    uint64_t line_start = 0;
  };
  host::posix::ReadOnlyFile file_;
  uint64_t size_ = 0;
  std::vector<BlockStart> blocks_;
  uint64_t lone_line_feeds_ = 0;
  uint64_t first_lone_line_feed_ = 0;
  // The block last read, kept for the next look.
  mutable std::vector<char> cached_;
  mutable uint64_t cached_block_ = UINT64_MAX;
};

// The place of an offset in a plain file; none for a pipe or a file that cannot be read.
std::optional<TextPlace> PlaceInFile(const std::filesystem::path& path, uint64_t offset);

// One thing the check says about the font.
struct Finding {
  enum class Kind { kProblem, kWarning };
  Kind kind = Kind::kProblem;
  std::optional<TextPlace> place;  // none: about the file as a whole, or not known
  std::string text;                // without the place and the "warning: " mark
};

// Where one glyph's data came from.
struct GlyphSource {
  int record_number = 0;       // the record that set its height and advance last; 0: none did
  uint64_t record_offset = 0;  // where that record begins, as an offset in the file
  // Each stroke string the glyph holds: the record it came from and where its item begins.
  std::array<int, kStrokeSlots> string_records{};
  std::array<uint64_t, kStrokeSlots> string_offsets{};
  // Strings whose fault is reported already (one that swallowed the rest of the file).
  std::array<bool, kStrokeSlots> string_reported{};
  // Strings not in quotes that a comma ended: the rest was meant to be part of them, perhaps.
  std::array<bool, kStrokeSlots> string_cut_at_comma{};
};

struct FontReading {
  GlyphTable table;                                // as LoadFont fills it, as far as it got
  std::array<GlyphSource, kGlyphCount> sources{};  // by GlyphIndex
  std::optional<uint64_t> terminating_record;      // its offset; none: not reached
  std::vector<Finding> findings;                   // met while reading, in the order met
  // The file's bytes, when it is a plain file, for telling offsets as places and looking into
  // items; a pipe can be read only once, by the item reader.
  FontText text;

  bool has_problems() const;
  std::optional<TextPlace> PlaceOf(uint64_t offset) const { return text.PlaceOf(offset); }
};

// Reads the font. Problems of the file become findings; only a failure of the tool throws.
FontReading ReadFont(const std::filesystem::path& font);

// Where the byte at `offset` of a stroke string's value stands in the file, given the offset of
// its item.
std::optional<TextPlace> PlaceInString(const FontReading& reading, uint64_t item, size_t offset);

// A glyph as a font author names it: its index and the character that draws it, with its bank
// (glyph 65 'A', glyph 193 'A' in the alternate bank).
std::string GlyphName(int glyph);

// A piece of a stroke string fit to show on one line: controls written as escapes, a long rest
// cut short.
std::string Excerpt(std::string_view text);

}  // namespace mirval::fonttool
