#include "fonttool/font_file.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host/disk.h"
#include "machine/cp437.h"
#include "services/runtime/messages.h"

namespace mirval::fonttool {
namespace {

namespace fs = std::filesystem;

constexpr int16_t kFontFile = 1;
constexpr int16_t kDefaultRecordLength = -1;
constexpr int16_t kSequentialInput = 1;
constexpr int16_t kKeepStrokesHeight = 99;  // a glyph of this height keeps its stroke strings
constexpr int kAlternateBankStart = 128;

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kDoubleQuote = '"';
constexpr char kEndOfText = '\x1A';

Finding WholeFileProblem(FailureCode code) {
  return {Finding::Kind::kProblem, std::nullopt, std::string(MessageOf(code))};
}

// Reads the records of a font file as LoadFont does, with the same rules for what is stored,
// noting where things stand and what is found on the way.
class FontWalk {
 public:
  FontWalk(FontReading& reading, machine::Disk& disk) : reading_(reading), reader_(disk) {}

  void Run() {
    if (!Open()) return;
    while (ReadRecord()) {
    }
    if (reading_.terminating_record) {
      FinishTable();
      LookPastTheEnd();
    }
    const int16_t closing[] = {kFontFile};
    try {
      reader_.CloseItemFile(closing);
    } catch (const Failure& failure) {
      reading_.findings.push_back(WholeFileProblem(failure.code()));
    }
  }

 private:
  // The fields of a record head, in their order.
  enum class Field { kGlyph, kHeight, kAdvance, kStrokeCount };

  // A string item that opened a quote it never closes: it runs to the end of the file.
  struct OpenQuote {
    uint64_t offset;      // where its item begins
    std::string context;  // what it was read as
  };

  bool Open() {
    try {
      reader_.OpenItemFile(kFontFileName, kFontFile, kDefaultRecordLength, kSequentialInput);
    } catch (const Failure& failure) {
      reading_.findings.push_back(WholeFileProblem(failure.code()));
      return false;
    }
    return true;
  }

  // record -> glyph height advance stroke-count {stroke-string}
  // False once the terminating record is read or the file cannot be followed.
  bool ReadRecord() {
    ++record_number_;
    glyph_.reset();
    terminating_ = false;
    const std::optional<int16_t> glyph = ReadHeadItem(Field::kGlyph);
    const uint64_t record_offset = reader_.last_item_offset();
    if (stopped_) return false;
    glyph_ = glyph;
    terminating_ = glyph && *glyph == 0;
    const std::optional<int16_t> height = ReadHeadItem(Field::kHeight);
    if (stopped_) return false;
    const std::optional<int16_t> advance = ReadHeadItem(Field::kAdvance);
    if (stopped_) return false;
    const std::optional<int16_t> stroke_count = ReadHeadItem(Field::kStrokeCount);
    const uint64_t count_offset = reader_.last_item_offset();
    if (stopped_) return false;
    if (terminating_) {
      Terminate(record_offset, height, advance);
      return false;
    }
    if (!stroke_count) {
      // Without the count the strings cannot be told from the records after them.
      reading_.findings.back().text += " (the strings cannot be counted, so the check stops here)";
      stopped_ = true;
      return false;
    }

    const bool in_table = glyph && *glyph >= 1 && *glyph < kGlyphCount;
    if (glyph && !in_table) {
      Warning(record_offset, "glyph code " + std::to_string(*glyph) +
                                 " is outside 1 to 255: the record is read and dropped");
    }
    if (*stroke_count < 0) {
      Warning(count_offset, Context() + ": a stroke count below 0 reads no strings");
    }
    const auto index = static_cast<size_t>(in_table ? *glyph : 0);
    if (in_table) NoteRedefinition(record_offset, index, *stroke_count);
    if (!ReadStrokeStrings(in_table, index, *stroke_count)) return false;
    if (in_table) {
      // Strings are stored before the sizes: the height 99 that keeps them is the earlier one.
      if (height) reading_.table.height[index] = *height;
      if (advance) reading_.table.advance[index] = *advance;
      GlyphSource& source = reading_.sources[index];
      source.record_number = record_number_;
      source.record_offset = record_offset;
      NoteSpecialGlyph(record_offset, index);
    }
    return true;
  }

  bool ReadStrokeStrings(bool in_table, size_t index, int16_t stroke_count) {
    GlyphSource& source = reading_.sources[index];
    for (int slot = 0; slot < stroke_count; ++slot) {
      std::string stroke_string;
      const std::string context = Context() + ", stroke string " + std::to_string(slot + 1);
      if (!ReadString(context, stroke_string)) return false;
      const uint64_t offset = reader_.last_item_offset();
      if (slot == kStrokeSlots && in_table) {
        Warning(offset, Context() +
                            ": a glyph holds 3 stroke strings at most, so this one and any after "
                            "it are read and dropped");
      }
      if (in_table && slot < kStrokeSlots && reading_.table.height[index] != kKeepStrokesHeight) {
        const auto slot_index = static_cast<size_t>(slot);
        reading_.table.strokes.Set(index, slot_index, stroke_string);
        source.string_records[slot_index] = record_number_;
        source.string_offsets[slot_index] = offset;
        source.string_reported[slot_index] = open_quote_ && open_quote_->offset == offset;
        source.string_cut_at_comma[slot_index] = CutAtComma(offset);
      }
    }
    return true;
  }

  void NoteRedefinition(uint64_t record_offset, size_t index, int16_t stroke_count) {
    const GlyphSource& source = reading_.sources[index];
    if (source.record_number == 0) return;
    std::string text = GlyphName(static_cast<int>(index)) + " is defined again (before in " +
                       RecordName(source.record_number, source.record_offset) + "): ";
    if (stroke_count > 0 && reading_.table.height[index] == kKeepStrokesHeight) {
      text +=
          "this height and advance count, but the earlier height 99 keeps the earlier stroke "
          "strings and drops these";
    } else if (stroke_count > 0) {
      text += "this height, advance and stroke strings count";
    } else {
      text += "this height and advance count, and the earlier stroke strings stay";
    }
    Warning(record_offset, text);
  }

  // Glyphs whose record cannot do what it seems to.
  void NoteSpecialGlyph(uint64_t record_offset, size_t index) {
    if (index == ' ') {
      Warning(record_offset,
              "glyph 32 ' ' is the space: the terminating record's line step and space advance "
              "replace this height and advance (its stroke strings are drawn for every space)");
    }
    if (index == ' ' + kAlternateBankStart) {
      Warning(record_offset, GlyphName(static_cast<int>(index)) +
                                 " is never drawn: a space draws glyph 32 in both banks");
    }
  }

  // The terminating record: its height and advance are the line step and the space advance.
  void Terminate(uint64_t record_offset, std::optional<int16_t> height,
                 std::optional<int16_t> advance) {
    reading_.terminating_record = record_offset;
    terminating_record_number_ = record_number_;
    if (height) line_step_ = *height;
    if (advance) space_advance_ = *advance;
    if (const std::optional<std::string> what = ZeroWithoutNumber(record_offset)) {
      Warning(record_offset,
              *what + " reads as glyph 0, which ends the font here as its terminating record");
    }
  }

  void FinishTable() {
    GlyphTable& table = reading_.table;
    table.line_step = line_step_;
    table.space_advance = space_advance_;
    table.height[' '] = table.line_step;
    table.advance[' '] = table.space_advance;
    GlyphSource& space = reading_.sources[' '];
    space.record_number = terminating_record_number_;
    space.record_offset = *reading_.terminating_record;
  }

  // The programs read nothing after the terminating record: say so if anything stands there.
  void LookPastTheEnd() {
    try {
      for (;;) {
        std::string item;
        reader_.BeginItemStatement(kFontFile);
        reader_.ReadStringItem(item);
        reader_.EndItemStatement();
        if (item.find_first_not_of(" \t") == std::string::npos) continue;
        Warning(reader_.last_item_offset(),
                "this comes after the terminating record (" +
                    RecordName(terminating_record_number_, *reading_.terminating_record) +
                    ") and is never read");
        return;
      }
    } catch (const Failure&) {
      // The end of the file, or nothing a program would read anyway.
    }
  }

  // An unquoted string item ends at a comma or a line end: true for a comma.
  bool CutAtComma(uint64_t offset) const {
    const FontText& text = reading_.text;
    if (offset >= text.size() || text.At(offset) == kDoubleQuote) return false;
    const std::optional<uint64_t> end = text.FindFirstOf(",\r", offset);
    return end && text.At(*end) == ',';
  }

  // When the glyph code of a terminating record is not written as a number: what it is.
  std::optional<std::string> ZeroWithoutNumber(uint64_t offset) const {
    const FontText& text = reading_.text;
    if (offset >= text.size()) return std::nullopt;
    const char first = text.At(offset);
    if (first == kCarriageReturn || first == kLineFeed) {
      const std::optional<uint64_t> line_end =
          offset == 0 ? std::nullopt : text.FindLastOf("\r\n", offset - 1);
      bool blank = true;
      for (uint64_t at = line_end ? *line_end + 1 : 0; at < offset && blank; ++at) {
        blank = text.At(at) == ' ';
      }
      return blank ? "this empty line" : "this empty item";
    }
    if (first == ',') return "this empty item";
    if (std::string_view("0123456789+-.&").find(first) == std::string_view::npos) {
      return "this text, which holds no number,";
    }
    return std::nullopt;
  }

  // Reads one integer of the record head; none when it fails, which is noted.
  std::optional<int16_t> ReadHeadItem(Field field) {
    int16_t value = 0;
    try {
      reader_.BeginItemStatement(kFontFile);
      reader_.ReadIntegerItem(value);
      reader_.EndItemStatement();
      return value;
    } catch (const Failure& failure) {
      reader_.EndItemStatement();
      NoteReadFailure(failure, Context() + ", " + FieldName(field));
      return std::nullopt;
    }
  }

  bool ReadString(const std::string& context, std::string& value) {
    try {
      reader_.BeginItemStatement(kFontFile);
      reader_.ReadStringItem(value);
      reader_.EndItemStatement();
    } catch (const Failure& failure) {
      reader_.EndItemStatement();
      NoteReadFailure(failure, context);
      return false;
    }
    NoteOpenQuote(context);
    return true;
  }

  void NoteOpenQuote(const std::string& context) {
    const uint64_t offset = reader_.last_item_offset();
    const FontText& text = reading_.text;
    if (offset >= text.size() || text.At(offset) != kDoubleQuote) return;
    if (text.FindFirstOf("\"", offset + 1)) return;
    open_quote_ = OpenQuote{offset, context};
  }

  // Notes a failing read; one that leaves the file where it cannot be followed stops the walk.
  void NoteReadFailure(const Failure& failure, const std::string& context) {
    const FailureCode code = failure.code();
    const std::string message(MessageOf(code));
    if (code == error::kInputPastEndOfFile) {
      stopped_ = true;
      if (open_quote_) {
        Problem(open_quote_->offset, open_quote_->context + ": " + message +
                                         ": the string's opening quote has no closing quote, so "
                                         "it runs to the end of the file");
      } else {
        Problem(reader_.last_item_offset(),
                context + ": " + message + ": the file ends before the terminating record");
      }
      return;
    }
    Problem(reader_.last_item_offset(), context + ": " + message);
    // A number that does not convert was read whole, so the items after it are in step; any
    // other failure leaves the reader inside an item.
    if (code != error::kOverflow && code != error::kTypeMismatch) stopped_ = true;
  }

  // What is being read: the record and, once known, its glyph.
  std::string Context() const {
    std::string context = "record " + std::to_string(record_number_);
    if (terminating_) return context + " (the terminating record)";
    if (glyph_) context += ", " + GlyphName(*glyph_);
    return context;
  }

  std::string FieldName(Field field) const {
    switch (field) {
      case Field::kGlyph:
        return "glyph code";
      case Field::kHeight:
        return terminating_ ? "line step" : "height";
      case Field::kAdvance:
        return terminating_ ? "space advance" : "advance";
      case Field::kStrokeCount:
        return "stroke count";
    }
    return "";
  }

  // "record 3 at line 5", or without the line when it is not known.
  std::string RecordName(int number, uint64_t offset) const {
    std::string name = "record " + std::to_string(number);
    if (const std::optional<TextPlace> place = reading_.PlaceOf(offset)) {
      name += " at line " + std::to_string(place->line);
    }
    return name;
  }

  void Problem(uint64_t offset, std::string text) {
    reading_.findings.push_back(
        {Finding::Kind::kProblem, reading_.PlaceOf(offset), std::move(text)});
  }
  void Warning(uint64_t offset, std::string text) {
    reading_.findings.push_back(
        {Finding::Kind::kWarning, reading_.PlaceOf(offset), std::move(text)});
  }

  FontReading& reading_;
  ItemReader reader_;
  int record_number_ = 0;              // the record being read, from 1
  std::optional<int16_t> glyph_;       // its glyph code, once read
  bool terminating_ = false;           // it is the terminating record
  bool stopped_ = false;               // the file cannot be followed further
  int terminating_record_number_ = 0;  // once read
  int16_t line_step_ = 0;              // the terminating record's height
  int16_t space_advance_ = 0;          // the terminating record's advance
  std::optional<OpenQuote> open_quote_;
};

// Lines ending in LF alone run their items together: the first such line, and how many.
void NoteLineFeedEnds(FontReading& reading) {
  const uint64_t count = reading.text.lone_line_feeds();
  if (count == 0) return;
  std::string text = "this line ends in LF alone";
  if (count > 1) text += " (as " + std::to_string(count - 1) + " more do)";
  text +=
      ": the programs end lines only at CR LF or CR, so the items on either side of it run "
      "together";
  reading.findings.push_back(
      {Finding::Kind::kWarning, reading.PlaceOf(reading.text.first_lone_line_feed()), text});
}

}  // namespace

void ReadAsDriveC(const fs::path& font, const std::function<void(machine::Disk& disk)>& read) {
  std::error_code error;
  fs::path temporary = fs::temp_directory_path(error);
  if (error) temporary = "/tmp";
  std::string pattern = (temporary / "mirvalfont-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw ToolError("no private directory for reading the font in " + temporary.string() + ": " +
                    std::strerror(errno));
  }
  const fs::path drive = pattern;
  const auto clean_up = [&] {
    std::error_code ignored;
    fs::remove_all(drive, ignored);
  };
  try {
    fs::create_symlink(fs::absolute(font), drive / kFontFileName);
  } catch (const fs::filesystem_error& failure) {
    clean_up();
    throw ToolError(std::string("the font cannot be read: ") + failure.what());
  }
  try {
    host::DirectoryDisk disk({drive.string()});
    read(disk);
  } catch (...) {
    clean_up();
    throw;
  }
  clean_up();
}

FontText::FontText(const fs::path& path) : file_(path.string()) {
  if (!file_.open()) return;
  // One pass: where each block starts among the lines, where the text ends, and the lines that
  // end in LF alone. A line starts after LF, and after a CR that no LF follows.
  BlockStart now;
  char before = 0;  // the byte before the one looked at; 0 at the start
  cached_.resize(kBlockBytes);
  for (uint64_t block_at = 0;; block_at += kBlockBytes) {
    const uint64_t count = file_.ReadAt(block_at, cached_.data(), kBlockBytes);
    bool ended = count == 0;
    uint64_t index = 0;
    for (; index < count; ++index) {
      const char byte = cached_[index];
      const uint64_t at = block_at + index;
      if (before == kLineFeed || (before == kCarriageReturn && byte != kLineFeed)) {
        ++now.line;
        now.line_start = at;
      }
      if (index == 0) blocks_.push_back(now);
      if (byte == kEndOfText) {
        ended = true;
        break;
      }
      if (byte == kLineFeed && before != kCarriageReturn) {
        if (lone_line_feeds_++ == 0) first_lone_line_feed_ = at;
      }
      before = byte;
    }
    if (ended || count < kBlockBytes) {
      size_ = block_at + index;
      break;
    }
  }
  cached_block_ = UINT64_MAX;
}

char FontText::At(uint64_t offset) const {
  const uint64_t block = offset / kBlockBytes;
  if (block != cached_block_) {
    cached_.resize(kBlockBytes);
    cached_.resize(file_.ReadAt(block * kBlockBytes, cached_.data(), kBlockBytes));
    cached_block_ = block;
  }
  const uint64_t index = offset % kBlockBytes;
  return index < cached_.size() ? cached_[index] : '\0';
}

std::optional<uint64_t> FontText::FindFirstOf(std::string_view bytes, uint64_t from) const {
  for (uint64_t at = from; at < size_; ++at) {
    if (bytes.find(At(at)) != std::string_view::npos) return at;
  }
  return std::nullopt;
}

std::optional<uint64_t> FontText::FindLastOf(std::string_view bytes, uint64_t at) const {
  for (uint64_t next = std::min(at + 1, size_); next > 0; --next) {
    if (bytes.find(At(next - 1)) != std::string_view::npos) return next - 1;
  }
  return std::nullopt;
}

std::optional<TextPlace> FontText::PlaceOf(uint64_t offset) const {
  if (!known() || offset > size_) return std::nullopt;
  if (blocks_.empty()) return TextPlace{1, 1};
  const uint64_t block = std::min<uint64_t>(offset / kBlockBytes, blocks_.size() - 1);
  uint32_t line = blocks_[block].line;
  uint64_t line_start = blocks_[block].line_start;
  for (uint64_t at = block * kBlockBytes + 1; at <= offset; ++at) {
    const char before = At(at - 1);
    if (before == kLineFeed ||
        (before == kCarriageReturn && (at == size_ || At(at) != kLineFeed))) {
      ++line;
      line_start = at;
    }
  }
  return TextPlace{line, static_cast<uint32_t>(offset - line_start + 1)};
}

std::optional<TextPlace> PlaceInFile(const fs::path& path, uint64_t offset) {
  return FontText(path).PlaceOf(offset);
}

bool FontReading::has_problems() const {
  return std::any_of(findings.begin(), findings.end(), [](const Finding& finding) {
    return finding.kind == Finding::Kind::kProblem;
  });
}

FontReading ReadFont(const fs::path& font) {
  FontReading reading;
  std::error_code error;
  const fs::file_status status = fs::status(font, error);
  // The reader would say so too; said here, the font is never looked for anywhere else.
  if (!fs::exists(status)) {
    reading.findings.push_back(WholeFileProblem(error::kFileNotFound));
    return reading;
  }
  if (fs::is_directory(status)) {
    reading.findings.push_back(WholeFileProblem(error::kPathFileAccessError));
    return reading;
  }
  if (fs::is_regular_file(status)) reading.text = FontText(font);
  ReadAsDriveC(font, [&reading](machine::Disk& disk) { FontWalk(reading, disk).Run(); });
  NoteLineFeedEnds(reading);
  return reading;
}

std::optional<TextPlace> PlaceInString(const FontReading& reading, uint64_t item, size_t offset) {
  const FontText& text = reading.text;
  if (item >= text.size()) return std::nullopt;
  // The value is the item's bytes after an opening quote, or after the blanks before it.
  uint64_t index = item;
  const bool quoted = text.At(index) == kDoubleQuote;
  if (quoted) {
    ++index;
  } else {
    while (index < text.size() && (text.At(index) == '\t' || text.At(index) == kLineFeed)) ++index;
  }
  size_t taken = 0;
  for (; index < text.size(); ++index) {
    const char byte = text.At(index);
    // The reader drops these bytes from the value.
    if (byte == '\0' || (!quoted && byte == kLineFeed)) continue;
    if (taken++ == offset) break;
  }
  return reading.PlaceOf(index);
}

std::string GlyphName(int glyph) {
  const std::string name = "glyph " + std::to_string(glyph);
  if (glyph < 1 || glyph >= kGlyphCount) return name;
  const bool alternate = glyph >= kAlternateBankStart;
  const auto code = static_cast<uint8_t>(alternate ? glyph - kAlternateBankStart : glyph);
  const std::string quote = code == '\'' ? "\"" : "'";
  return name + " " + quote + machine::Cp437ToUtf8(code) + quote +
         (alternate ? " in the alternate bank" : "");
}

std::string Excerpt(std::string_view text) {
  constexpr size_t kMostShown = 16;
  std::string shown;
  for (size_t index = 0; index < text.size() && index < kMostShown; ++index) {
    const auto byte = static_cast<uint8_t>(text[index]);
    if (byte == '\\' || byte == '"') {
      shown += '\\';
      shown += static_cast<char>(byte);
    } else if (byte < 0x20 || byte >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    } else {
      shown += static_cast<char>(byte);
    }
  }
  if (text.size() > kMostShown) shown += "...";
  return shown;
}

}  // namespace mirval::fonttool
