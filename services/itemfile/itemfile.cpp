// The item reader: opening and closing item files, and scanning their bytes into items.
#include "services/itemfile/itemfile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "machine/cp437.h"

namespace mirval {
namespace {

constexpr uint16_t kDefaultBufferSize = 512;
constexpr int16_t kHighestFileNumber = 255;

using machine::kCarriageReturn;
using machine::kLineFeed;
constexpr uint8_t kNul = 0x00;
constexpr uint8_t kEndOfText = 0x1A;
constexpr uint8_t kSpace = 0x20;
constexpr uint8_t kDoubleQuote = 0x22;
constexpr uint8_t kComma = 0x2C;

enum class ItemKind : uint8_t { kInteger, kString };

// By kind of item (integer, string, quoted string): the bytes that are only appended.
constexpr auto kPlainBytes = [] {
  std::array<std::array<bool, 256>, 3> plain{};
  for (size_t kind = 0; kind < plain.size(); ++kind) {
    for (size_t byte = 0; byte < 256; ++byte) {
      const bool line_end = byte == kCarriageReturn || byte == kLineFeed;
      const bool delimiter = kind == 2   ? byte == kDoubleQuote
                             : kind == 0 ? byte == kComma || byte == kSpace
                                         : byte == kComma;
      plain[kind][byte] =
          byte != kNul && byte != kEndOfText && !delimiter && (kind == 2 || !line_end);
    }
  }
  return plain;
}();
// By kind of item: the lowest byte from which every byte is plain.
constexpr auto kPlainFrom = [] {
  std::array<uint8_t, 3> from{};
  for (size_t kind = 0; kind < from.size(); ++kind) {
    size_t lowest = 256;
    while (lowest > 0 && kPlainBytes[kind][lowest - 1]) --lowest;
    from[kind] = static_cast<uint8_t>(lowest);
  }
  return from;
}();
static_assert(std::all_of(kPlainFrom.begin(), kPlainFrom.end(),
                          [](uint8_t from) { return from >= 1 && from <= 128; }));

// Scans one ItemText from a file, a byte at a time, into text (emptied first, its room kept). A
// scanner for each kind: the branches of each are then its own to predict, which took a sixth
// off loading the font.
template <ItemKind kKind>
class ItemScanner final {
 public:
  ItemScanner(ItemFile& file, const CallSite& site, uint64_t& start, ItemText& text)
      : file_(file), site_(site), start_(start), text_(text) {
    text_.Clear();
  }

  // item -> {SP} [DQ] {byte} [delimiter {SP} [comma | line-end]] | {SP} line-end
  void Scan() {
    // Only the end of the file before anything but spaces fails.
    do {
      if (!Next()) {
        start_ = file_.offset();
        Raise(error::kInputPastEndOfFile, site_);
      }
    } while (current_ == kSpace);
    start_ = file_.offset() - 1;
    if (kKind == ItemKind::kString && current_ == kDoubleQuote) {
      quoted_ = true;
      Append(kDoubleQuote);
      if (!Next()) return;
    }
    while (true) {
      if (!quoted_ && current_ == kCarriageReturn) {
        FinishLineEnd();
        return;
      }
      if (!quoted_ && current_ == kLineFeed) {
        if (!TakeLineFeeds()) return;
        continue;
      }
      if (IsDelimiter(current_)) {
        FinishAfterDelimiter(current_);
        return;
      }
      if (current_ != kNul) Append(current_);
      AppendPlainRun();
      // The end of the file inside an item completes it.
      if (!Next()) return;
    }
  }

  // A string item that began with a double quote.
  bool quoted() const { return quoted_; }

 private:
  // Reads the next byte as the current one; false at the end of the file.
  bool Next() { return file_.ReadByte(current_, site_); }

  // The bytes that follow in the buffer and that the loop of Scan would only append, one after
  // another, taken at once: up to the next byte that ends or skips something (a delimiter, a line
  // end, NUL, 1Ah), the buffer's end or the item's limit, where the loop goes on a byte at a time.
  void AppendPlainRun() {
    if (!file_.more_data) return;
    const uint8_t* const start = file_.buffer.data() + file_.position;
    const size_t room = kItemTextLimit - std::min(kItemTextLimit, text_.size());
    const size_t available = std::min<size_t>(file_.count - file_.position, room);
    text_.Reserve(available);
    const size_t plain = CopyPlainRun(start, available, text_.End());
    text_.Extend(plain);
    file_.position = static_cast<uint16_t>(file_.position + plain);
  }

  // Copies the plain bytes at the front of the size bytes at bytes to the room at to, and gives
  // how many they are. Eight bytes are looked at at once, and copied whatever they are: every
  // byte that ends or skips something lies below kPlainFrom, so a word without such low bytes is
  // plain as a whole, and only a low byte needs the table. A byte at a time, looking was three
  // quarters of the scanner's time on the font, and copying afterwards cost a tenth of it again.
  size_t CopyPlainRun(const uint8_t* bytes, size_t size, char* to) const {
    const uint8_t plain_from = kPlainFrom[quoted_ ? 2 : static_cast<size_t>(kKind)];
    size_t plain = 0;
    while (size - plain >= sizeof(uint64_t)) {
      uint64_t word = 0;
      std::memcpy(&word, bytes + plain, sizeof word);
      std::memcpy(to + plain, &word, sizeof word);
      const uint64_t low = LowBytes(word, plain_from);
      if (low == 0) {
        plain += sizeof word;
        continue;
      }
      plain += FirstMarkedByte(low);
      if (!IsPlain(bytes[plain])) return plain;
      ++plain;
    }
    for (; plain < size && IsPlain(bytes[plain]); ++plain)
      to[plain] = static_cast<char>(bytes[plain]);
    return plain;
  }

  // The high bit of each byte of word that is below limit (1..128), and no other bit: the sums
  // stay within their bytes, so no byte's answer disturbs another's.
  static uint64_t LowBytes(uint64_t word, uint8_t limit) {
    constexpr uint64_t kOnes = 0x0101'0101'0101'0101;
    constexpr uint64_t kLowSeven = 0x7F * kOnes;
    constexpr uint64_t kHigh = 0x80 * kOnes;
    return ~(((word & kLowSeven) + (0x80 - limit) * kOnes) | word) & kHigh;
  }

  // The index in memory order of the first byte marked by LowBytes.
  static size_t FirstMarkedByte(uint64_t marks) {
    const int bit = std::endian::native == std::endian::little ? std::countr_zero(marks)
                                                               : std::countl_zero(marks);
    return static_cast<size_t>(bit) / 8;
  }

  bool IsPlain(uint8_t byte) const {
    return kPlainBytes[quoted_ ? 2 : static_cast<size_t>(kKind)][byte];
  }

  // Stops at the limit rather than gathering an item without end.
  void Append(uint8_t byte) {
    if (text_.size() >= kItemTextLimit) Raise(error::kIllegalFunctionCall, site_);
    text_.Append(static_cast<char>(byte));
  }

  bool IsDelimiter(uint8_t byte) const {
    if (quoted_) return byte == kDoubleQuote;
    if (kKind == ItemKind::kInteger) return byte == kComma || byte == kSpace;
    return byte == kComma;
  }

  // line-feeds -> LF {LF} [CR]: a line feed alone ends nothing; an integer keeps it, a string
  // drops it. False at the end of the file; else the byte after them is the current one.
  bool TakeLineFeeds() {
    while (current_ == kLineFeed) {
      if (kKind == ItemKind::kInteger) Append(kLineFeed);
      if (!Next()) return false;
    }
    return current_ != kCarriageReturn || Next();
  }

  // after-delimiter -> "," | (SP | DQ) {SP} ["," | line-end]
  void FinishAfterDelimiter(uint8_t delimiter) {
    if (delimiter == kComma) return;
    while (Next()) {
      if (current_ == kSpace) continue;
      if (current_ == kCarriageReturn) {
        FinishLineEnd();
      } else if (current_ != kComma) {
        file_.PutBack();  // it starts the next item
      }
      return;
    }
  }

  // line-end -> CR [LF]
  void FinishLineEnd() {
    if (Next() && current_ != kLineFeed) file_.PutBack();
  }

  ItemFile& file_;
  const CallSite& site_;
  uint64_t& start_;      // where the item began, as an offset in the file
  ItemText& text_;       // the characters kept so far
  uint8_t current_ = 0;  // the byte being looked at
  bool quoted_ = false;  // a string item that began with a double quote
};

// Scans an item into text, raising 14 "Out of string space" when memory runs out on the way.
// Gives whether it is a quoted string.
template <ItemKind kKind>
bool ScanItem(ItemFile& file, const CallSite& site, uint64_t& start, ItemText& text) {
  return FailingOnMemory(error::kOutOfStringSpace, site, [&] {
    ItemScanner<kKind> scanner(file, site, start, text);
    scanner.Scan();
    return scanner.quoted();
  });
}

// An integer item of a sign and at most four digits that a comma or CR LF ends, wholly in the
// buffer, as a font's items nearly all are: read where it lies, with what the scanner and
// IntegerValueOf would give. False, with nothing moved, for any other item.
bool ReadShortInteger(ItemFile& file, uint64_t& start, int16_t& target) {
  if (!file.more_data) return false;
  const uint8_t* const bytes = file.buffer.data();
  const size_t count = file.count;
  size_t at = file.position;
  while (at < count && bytes[at] == kSpace) ++at;
  const size_t first = at;
  // A sign and four digits, then the comma or CR that ends them.
  const size_t most = std::min<size_t>(count, first + 6);
  while (at < most && bytes[at] != kComma && bytes[at] != kCarriageReturn) ++at;
  if (at >= count) return false;
  const std::optional<int16_t> value =
      ShortDecimal(std::string_view(reinterpret_cast<const char*>(bytes + first), at - first));
  if (!value) return false;
  if (bytes[at] == kComma) {
    ++at;
  } else if (at + 1 < count && bytes[at + 1] == kLineFeed) {
    at += 2;
  } else {
    return false;
  }
  start = file.buffer_start + first;
  file.position = static_cast<uint16_t>(at);
  target = *value;
  return true;
}

// Notes the file and the line the item began on, for the words a person reads.
void NoteItemSubject(Failure& failure, const ItemFile& file, uint64_t item_offset) {
  failure.subject().file = file.name;
  failure.subject().line = LineAt(file.handle.get(), item_offset);
}

}  // namespace

// Doubles the room at the least, as a string does, up to the limit.
void ItemText::Grow(std::size_t room) {
  assert(room <= kItemTextLimit);
  room = std::min(kItemTextLimit, std::max(room, 2 * room_));
  ByteRoom<char> bytes = NewByteRoom<char>(room);
  std::copy_n(bytes_.get(), size_, bytes.get());
  bytes_ = std::move(bytes);
  room_ = room;
}

// byte -> the next buffered byte, refilling the buffer when it is used up. Inline: it is the
// scanner's inner step, and only the scanner calls it.
inline bool ItemFile::ReadByte(uint8_t& byte, const CallSite& site) {
  if (!more_data) return false;
  if (position == count) {
    buffer_start += count;
    count = 0;
    position = 0;
    const std::size_t bytes = ReadDiskFile(*handle, std::span(buffer.data(), buffer_size), site);
    if (bytes == 0) {
      more_data = false;
      return false;
    }
    count = static_cast<uint16_t>(bytes);
  }
  // 1Ah ends the text for good.
  if (buffer[position] == kEndOfText) {
    more_data = false;
    return false;
  }
  byte = buffer[position++];
  return true;
}

void ItemFile::PutBack() {
  assert(position > 0);
  --position;
}

void ItemReader::OpenItemFile(std::string_view name, int16_t file_number, int16_t record_length,
                              int16_t mode, CallSite site) {
  current_file_ = nullptr;
  if (name.empty()) Raise(error::kBadFileNameOrNumber, site);
  const bool device = NamesDevice(name);
  std::string path;
  if (!device) path = ResolveItemPath(name, kCurrentDirectory, site);
  try {
    OpenResolved(name, path, file_number, record_length, mode, device, site);
  } catch (Failure& failure) {
    failure.subject().file = std::string(name);
    throw;
  }
}

void ItemReader::OpenResolved(std::string_view name, std::string path, int16_t file_number,
                              int16_t record_length, int16_t mode, bool device,
                              const CallSite& site) {
  if (file_number < 1 || file_number > kHighestFileNumber) {
    Raise(error::kBadFileNameOrNumber, site);
  }
  if (FindOpen(file_number) != open_files_.end()) Raise(error::kFileAlreadyOpen, site);
  if (record_length != kDefaultRecordLength && record_length < 1) {
    Raise(error::kIllegalFunctionCall, site);
  }
  // Writing, appending and the access and lock restrictions are not offered.
  if (mode != kSequentialInput) Raise(error::kIllegalFunctionCall, site);
  // Only disk files can be opened.
  if (device) Raise(error::kDeviceUnavailable, site);

  // Failures of the host pass through; a lack of memory anywhere here is one failure.
  FailingOnMemory(error::kOutOfMemory, site, [&] {
    auto file = std::make_unique<ItemFile>();
    file->file_number = static_cast<uint8_t>(file_number);
    file->buffer_size = record_length == kDefaultRecordLength
                            ? kDefaultBufferSize
                            : static_cast<uint16_t>(record_length);
    file->buffer.resize(file->buffer_size);
    file->path = std::move(path);
    file->name = std::string(name);
    file->handle = OpenDiskFile(disk_, file->path, site);
    file->mode = static_cast<uint8_t>(mode);
    file->count = 0;
    file->position = 0;
    file->more_data = true;
    const auto later = std::find_if(open_files_.begin(), open_files_.end(), [&](const auto& open) {
      return open->file_number > file_number;
    });
    open_files_.insert(later, std::move(file));
  });
}

void ItemReader::BeginItemStatement(int16_t file_number, CallSite site) {
  const auto file = FindOpen(file_number);
  if (file == open_files_.end()) Raise(error::kBadFileNameOrNumber, site);
  current_file_ = file->get();
}

void ItemReader::ReadIntegerItem(int16_t& target, CallSite site) {
  ItemFile& file = CurrentFile(site);
  if (ReadShortInteger(file, last_item_offset_, target)) return;
  try {
    ScanItem<ItemKind::kInteger>(file, site, last_item_offset_, scanned_);
    target = IntegerValueOf(scanned_.view(), site);
  } catch (Failure& failure) {
    NoteItemSubject(failure, file, last_item_offset_);
    throw;
  }
}

void ItemReader::ReadStringItem(std::string& target, CallSite site) {
  ItemFile& file = CurrentFile(site);
  try {
    const bool quoted = ScanItem<ItemKind::kString>(file, site, last_item_offset_, scanned_);
    // A quoted item ends before its second quote, so all after its first is its value (what
    // StringValueOf gives, without looking for the quote again).
    const std::string_view text = scanned_.view();
    FailingOnMemory(error::kOutOfStringSpace, site,
                    [&] { target.assign(quoted ? text.substr(1) : StringValueOf(text)); });
  } catch (Failure& failure) {
    NoteItemSubject(failure, file, last_item_offset_);
    throw;
  }
}

void ItemReader::EndItemStatement() {
  current_file_ = nullptr;
}

void ItemReader::CloseItemFile(std::span<const int16_t> file_numbers, CallSite site) {
  current_file_ = nullptr;
  if (file_numbers.empty()) {
    while (!open_files_.empty()) Discard(open_files_.begin(), site);
    return;
  }
  for (const int16_t file_number : file_numbers) {
    // A number that is not open is passed over.
    if (const auto file = FindOpen(file_number); file != open_files_.end()) {
      Discard(file, site);
    }
  }
}

// Reads outside an item statement have no file to read from.
ItemFile& ItemReader::CurrentFile(const CallSite& site) {
  if (current_file_ == nullptr) Raise(error::kBadFileNameOrNumber, site);
  return *current_file_;
}

ItemReader::OpenFiles::iterator ItemReader::FindOpen(int16_t file_number) {
  return std::find_if(open_files_.begin(), open_files_.end(),
                      [file_number](const auto& open) { return open->file_number == file_number; });
}

// The ItemFile goes first, so a failing close leaves nothing behind.
void ItemReader::Discard(OpenFiles::iterator file, const CallSite& site) {
  std::unique_ptr<machine::DiskFile> handle = std::move((*file)->handle);
  open_files_.erase(file);
  CloseDiskFile(std::move(handle), site);
}

}  // namespace mirval
