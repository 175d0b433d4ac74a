#pragma once
// The item reader: text files opened for sequential input under small file numbers and read as a
// stream of integer and string items, with DOS text conventions (CR LF line ends, 1Ah ends the
// text).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/disk.h"
#include "services/runtime/byte_room.h"
#include "services/runtime/failure.h"

namespace mirval {

// OpenItemFile's record length that asks for the default buffer of 512 bytes, and its one mode.
inline constexpr int16_t kDefaultRecordLength = -1;
inline constexpr int16_t kSequentialInput = 1;  // low byte 1, no access or lock restriction

// One position of a string holds its end mark, so an ItemText stops one short of 32,767.
inline constexpr std::size_t kItemTextLimit = 32766;

// The characters kept from one scanned item, before conversion. Not a string: the scanner copies
// plain bytes into the room after the text a word at a time while it looks at them, before it
// knows how many of them are plain.
class ItemText final {
 public:
  std::size_t size() const { return size_; }
  std::string_view view() const { return {bytes_.get(), size_}; }
  // Empties the text; its room is kept.
  void Clear() { size_ = 0; }
  // Makes room for more bytes after the text; size() + more is at most kItemTextLimit.
  void Reserve(std::size_t more) {
    if (size_ + more > room_) Grow(size_ + more);
  }
  // The room after the text, as much as reserved; Extend takes the bytes written there.
  char* End() { return bytes_.get() + size_; }
  void Extend(std::size_t bytes) { size_ += bytes; }
  void Append(char byte) {
    Reserve(1);
    bytes_[size_++] = byte;
  }

 private:
  void Grow(std::size_t room);

  ByteRoom<char> bytes_;
  std::size_t size_ = 0;
  std::size_t room_ = 0;  // the bytes that bytes_ holds
};

// The PC has one drive, C: (machine::Disk), and its current directory is the root. So
// "MIRVAL3.PCX" and "\MIRVAL3.PCX" both resolve to C:\MIRVAL3.PCX; ".." cannot climb out of it,
// and every other drive is absent. The disk finds the names in this computer's directories, whose
// names (long, mixed case, any bytes) so stay out of the DOS names and the 129-character limit.
inline constexpr char kCurrentDrive = 'C';
inline constexpr std::string_view kCurrentDirectory = "";  // the root of drive C:

using machine::UpperCase;

// device-name -> ("KYBD" | "SCRN" | "CONS" | "COM1" | "COM2" | "LPT1" | "LPT2" | "LPT3" | "PIPE")
//                ":" {character}, the four letters in any case
bool NamesDevice(std::string_view name);

// path -> drive ":\" {directory "\"} final-name, in upper case, from a name and the current
// directory of the current drive (given without drive and leading backslash, "" at the root).
// Raises 64 "Bad file name" for a malformed name, 68 "Device unavailable" for a drive-relative
// name on a drive other than the current one.
std::string ResolveItemPath(std::string_view name, std::string_view current_directory,
                            CallSite site = CallSite::current());

// The integer value of an ItemText, rounded halves to even. Raises 6 "Overflow" and
// 13 "Type mismatch".
int16_t IntegerValueOf(std::string_view item_text, CallSite site = CallSite::current());
// The value of a sign and at most four digits, and nothing else (the items of a font nearly all
// are: their value needs none of the general reading); nothing for any other text.
std::optional<int16_t> ShortDecimal(std::string_view text);

// The string value of an ItemText: quoted text up to its closing quote, or the text without
// leading blanks and trailing spaces. A part of item_text.
std::string_view StringValueOf(std::string_view item_text);

// The disk's side of an item file. Opening takes a resolved path on drive C:; the disk's faults
// are raised as 76 "Path not found", 75 "Path/File access error" (also for a directory, and for
// anything that is not a regular file: a FIFO or a device would be waited on or read without
// end), 70 "Permission denied", 68 "Device unavailable" and 53 "File not found".
std::unique_ptr<machine::DiskFile> OpenDiskFile(machine::Disk& disk, std::string_view resolved_path,
                                                const CallSite& site);
// Reads up to buffer.size() bytes; 0 at the end.
std::size_t ReadDiskFile(machine::DiskFile& file, std::span<uint8_t> buffer, const CallSite& site);
// Closes the file (none: nothing to do), then raises the fault the host reported, if any.
void CloseDiskFile(std::unique_ptr<machine::DiskFile> file, const CallSite& site);
// The line, counted from 1 by line feeds, that the byte at offset is on; 0 when it cannot be
// told. Reads the file again from its start, so it is for the words of a failure only.
uint32_t LineAt(const machine::DiskFile* file, uint64_t offset);

// One open file of the reader.
struct ItemFile {
  // byte -> the next byte of the text, put in byte; false, and byte as it was, at the end of the
  // file. Not an optional: packing one cost reading the font 3 % more instructions.
  bool ReadByte(uint8_t& byte, const CallSite& site);
  // Moves back over the byte just delivered, which is always still in the buffer.
  void PutBack();
  // The offset in the file of the next byte to deliver.
  uint64_t offset() const { return buffer_start + position; }

  uint8_t file_number = 0;                    // the caller's name for the file, 1..255
  uint8_t mode = 0;                           // 1 = sequential input
  std::unique_ptr<machine::DiskFile> handle;  // the disk's open file
  bool more_data = true;                      // cleared for good at the end of the file
  uint16_t buffer_size = 0;                   // bytes asked for per host read
  uint16_t count = 0;                         // valid bytes in the buffer
  uint16_t position = 0;        // next byte to deliver; position == count: buffer used up
  std::vector<uint8_t> buffer;  // the bytes of the last host read
  uint64_t buffer_start = 0;    // the offset in the file of the buffer's first byte
  std::string path;             // the resolved DOS path
  std::string name;             // the name as the program gave it
};

// The reader's state: the open ItemFiles and the current file of the item statement.
class ItemReader final {
 public:
  explicit ItemReader(machine::Disk& disk) : disk_(disk) {}
  ItemReader(const ItemReader&) = delete;
  ItemReader& operator=(const ItemReader&) = delete;

  // mode: kSequentialInput, the only mode; record_length: kDefaultRecordLength or 1 or more.
  void OpenItemFile(std::string_view name, int16_t file_number, int16_t record_length, int16_t mode,
                    CallSite site = CallSite::current());
  void BeginItemStatement(int16_t file_number, CallSite site = CallSite::current());
  void ReadIntegerItem(int16_t& target, CallSite site = CallSite::current());
  // Strings are byte strings; the target is replaced.
  void ReadStringItem(std::string& target, CallSite site = CallSite::current());
  void EndItemStatement();
  // Closes each listed file that is open; an empty list closes every open file.
  void CloseItemFile(std::span<const int16_t> file_numbers, CallSite site = CallSite::current());

  // Where the item read last began, as a byte offset in its file: its first byte that is not a
  // space, or the end of the text when the file ended before it. Also after a read that failed.
  uint64_t last_item_offset() const { return last_item_offset_; }

 private:
  void OpenResolved(std::string_view name, std::string path, int16_t file_number,
                    int16_t record_length, int16_t mode, bool device, const CallSite& site);
  ItemFile& CurrentFile(const CallSite& site);
  using OpenFiles = std::vector<std::unique_ptr<ItemFile>>;
  // The open file of that number, or end().
  OpenFiles::iterator FindOpen(int16_t file_number);
  void Discard(OpenFiles::iterator file, const CallSite& site);

  // In order of file number. Few are open at once: a vector, not a map, whose tree code a run
  // would bind and page in for one file.
  OpenFiles open_files_;
  ItemFile* current_file_ = nullptr;  // named by the last BeginItemStatement, or none
  uint64_t last_item_offset_ = 0;     // where the item read last began
  ItemText scanned_;                  // the item being read; its room is kept
  machine::Disk& disk_;               // drive C:
};

}  // namespace mirval
