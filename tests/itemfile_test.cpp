#include "services/itemfile/itemfile.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "host/disk.h"
#include "tests/test_support.h"

namespace mirval {
namespace {

using namespace std::literals;

// The run-time error number an action raises, 0 when it raises none.
template <typename Action>
int ErrorOf(Action&& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.code().number;
  }
  return 0;
}

// Gives up the superuser's rights for good: the process becomes the user and group nobody.
void BecomeNobody() {
  const passwd* nobody = ::getpwnam("nobody");
  const uid_t user = nobody != nullptr ? nobody->pw_uid : 65534;
  const gid_t group = nobody != nullptr ? nobody->pw_gid : 65534;
  if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0) {
    std::fprintf(stderr, "cannot become nobody: %s\n", std::strerror(errno));
    std::_Exit(1);
  }
}

// Each test works in a fresh working directory of its own, which is drive C: to the reader.
class ItemFileTest : public ::testing::Test {
 protected:
  static void Write(const std::filesystem::path& name, std::string_view content) {
    std::ofstream(name, std::ios::binary).write(content.data(), std::ssize(content));
  }

  test::ScratchDirectory directory_;
};

// What reads of file 1 give, each in a statement of its own: 'i' an integer item, 's' a string
// item. A failing read gives "error N" and ends the reads.
std::vector<std::string> ReadItems(ItemReader& reader, std::string_view kinds) {
  std::vector<std::string> results;
  for (const char kind : kinds) {
    try {
      reader.BeginItemStatement(1);
      if (kind == 'i') {
        int16_t value = 0;
        reader.ReadIntegerItem(value);
        results.push_back(std::to_string(value));
      } else {
        std::string value;
        reader.ReadStringItem(value);
        results.push_back(value);
      }
      reader.EndItemStatement();
    } catch (const Failure& failure) {
      results.push_back("error " + std::to_string(failure.code().number));
      break;
    }
  }
  return results;
}

struct ScanCase {
  std::string_view content;
  std::string_view kinds;
  std::vector<std::string> results;
};

const ScanCase kScanCases[] = {
    // Delimiters of integer items.
    {"12,34\r\n56", "iii", {"12", "34", "56"}},
    {"12 34", "ii", {"12", "34"}},
    {"12  , 34", "ii", {"12", "34"}},
    {"12\t34", "ii", {"1234", "error 62"}},
    {"1 \r\n2", "ii", {"1", "2"}},
    {"1\r2", "ii", {"1", "2"}},
    {"-5,+6", "ii", {"-5", "6"}},
    {"+12,-0012\r\n7", "iii", {"12", "-12", "7"}},
    {"1234,12345,-", "iii", {"1234", "12345", "0"}},
    {"-,+\r\n3", "iii", {"0", "0", "3"}},
    // LF alone ends nothing; CR LF ends an item.
    {"12\n34", "ii", {"1234", "error 62"}},
    {"12\r\n34", "ii", {"12", "34"}},
    {"1\n\r2", "ii", {"12", "error 62"}},
    {"&H1\n2", "i", {"1"}},
    {"AB\n\n\rCD", "ss", {"ABCD", "error 62"}},
    {"ABC\nDEF", "s", {"ABCDEF"}},
    // Empty items.
    {"1,\r\n2", "iii", {"1", "0", "2"}},
    {"1,  \r\n2", "iii", {"1", "0", "2"}},
    {"1\r\n\r\n2", "iii", {"1", "0", "2"}},
    {"1\r\n   \r\n2", "iii", {"1", "0", "2"}},
    {",,", "iii", {"0", "0", "error 62"}},
    {",,", "ss", {"", ""}},
    // NUL is dropped everywhere.
    {"1\0002"sv, "i", {"12"}},
    {"\"A\000B\""sv, "s", {"AB"}},
    // Strings and quoting.
    {"\"A,B\"", "s", {"A,B"}},
    {"  ABC  \r\n", "ss", {"ABC", "error 62"}},
    {"\tABC\t,", "s", {"ABC\t"}},
    {"A\"B", "s", {"A\"B"}},
    {"\"AB\"CD,EF", "sss", {"AB", "CD", "EF"}},
    {"\"AB\"  CD", "ss", {"AB", "CD"}},
    {"  \"AB\",\"\"\r\n\"C D\"\r\nE", "sss", {"AB", "", "C D"}},
    {"\"AB\"\r\"CD\"\n,E", "sss", {"AB", "CD", ""}},
    {"\"AB\" \r\nCD", "ss", {"AB", "CD"}},
    {"\"A\r\nB\"", "s", {"A\r\nB"}},
    {"\"AB", "s", {"AB"}},
    {"\"\",X", "ss", {"", "X"}},
    {"AB  ,CD", "ss", {"AB", "CD"}},
    // End of the file.
    {"1,2", "iii", {"1", "2", "error 62"}},
    {"1\r\n", "ii", {"1", "error 62"}},
    {"1\r\n\r\n", "iii", {"1", "0", "error 62"}},
    {"", "i", {"error 62"}},
    {"   ", "s", {"error 62"}},
    {"\x1A"
     "1",
     "i",
     {"error 62"}},
    {"1\x1A,2", "ii", {"1", "error 62"}},
    {"\"AB\x1A\",CD", "ss", {"AB", "error 62"}},
};

class ItemScanTest : public ItemFileTest, public ::testing::WithParamInterface<int16_t> {};

// Small record lengths move every put-back and line end across a buffer refill.
TEST_P(ItemScanTest, ItemsAreDelimitedAsTheFileSays) {
  for (const ScanCase& scan : kScanCases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(scan.content)));
    Write("items.txt", scan.content);
    host::DirectoryDisk disk;  // drive C: is the working directory
    ItemReader reader(disk);
    reader.OpenItemFile("ITEMS.TXT", 1, GetParam(), 1);
    EXPECT_EQ(ReadItems(reader, scan.kinds), scan.results);
  }
}

// Where each read's item began, as an offset in the file; a failing read gives one too and ends
// the reads.
TEST_P(ItemScanTest, ItemsTellWhereTheyBegin) {
  struct OffsetCase {
    std::string_view content;
    std::string_view kinds;
    std::vector<uint64_t> offsets;
  };
  const OffsetCase cases[] = {
      {"12,34\r\n56", "iii", {0, 3, 7}},
      {"  7 , 8", "ii", {2, 6}},
      {"  -7,+8\r\n9", "iii", {2, 5, 9}},
      {"1\r\n\r\n2", "iii", {0, 3, 5}},
      // The byte after a blank delimiter is put back: it begins the next item.
      {"12 \nAB", "is", {0, 3}},
      {"\"A\r\nB\",C", "ss", {0, 7}},
      {" \"AB\",  \"C\"\r\nD", "sss", {1, 8, 13}},
      // At the end of the text: where the next byte would stand.
      {"1,2", "iii", {0, 2, 3}},
      {"1\r\n", "ii", {0, 3}},
      {"1\x1A,2", "ii", {0, 1}},
  };
  for (const OffsetCase& test : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(test.content)));
    Write("items.txt", test.content);
    host::DirectoryDisk disk;  // drive C: is the working directory
    ItemReader reader(disk);
    reader.OpenItemFile("ITEMS.TXT", 1, GetParam(), 1);
    std::vector<uint64_t> offsets;
    for (const char kind : test.kinds) {
      const std::vector<std::string> result = ReadItems(reader, std::string_view(&kind, 1));
      offsets.push_back(reader.last_item_offset());
      if (result.back().starts_with("error")) break;
    }
    EXPECT_EQ(offsets, test.offsets);
  }
}

INSTANTIATE_TEST_SUITE_P(RecordLengths, ItemScanTest, ::testing::Values(-1, 1, 2, 3, 5));

TEST_F(ItemFileTest, StatementsDoNotMoveTheNextItem) {
  for (const std::string_view content : {"1,2,3,4,5"sv, "1\r\n2\r\n3\r\n4\r\n5\r\n"sv}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(content)));
    Write("items.txt", content);
    host::DirectoryDisk disk;  // drive C: is the working directory
    ItemReader reader(disk);
    reader.OpenItemFile("ITEMS.TXT", 1, -1, 1);
    std::array<int16_t, 5> values{};
    reader.BeginItemStatement(1);
    for (size_t index = 0; index < 4; ++index) reader.ReadIntegerItem(values[index]);
    reader.EndItemStatement();
    reader.BeginItemStatement(1);
    reader.ReadIntegerItem(values[4]);
    reader.EndItemStatement();
    EXPECT_EQ(values, (std::array<int16_t, 5>{1, 2, 3, 4, 5}));
  }
}

TEST_F(ItemFileTest, AFailingReadLeavesItsTargetAsItWas) {
  Write("items.txt", "40000,\"x");
  host::DirectoryDisk disk;  // drive C: is the working directory
  ItemReader reader(disk);
  reader.OpenItemFile("ITEMS.TXT", 1, -1, 1);
  reader.BeginItemStatement(1);
  int16_t number = 7;
  EXPECT_EQ(ErrorOf([&] { reader.ReadIntegerItem(number); }), 6);
  EXPECT_EQ(number, 7);
  std::string text = "kept";
  reader.ReadStringItem(text);
  EXPECT_EQ(text, "x");
  EXPECT_EQ(ErrorOf([&] { reader.ReadStringItem(text); }), 62);
  EXPECT_EQ(text, "x");
}

// An item stops being gathered at the limit: one position of a string holds its end mark.
TEST_F(ItemFileTest, ItemTextStopsAtItsLimit) {
  struct LimitCase {
    std::string content;
    char kind;
    int error;
  };
  const LimitCase cases[] = {
      {std::string(32766, 'A'), 's', 0},
      {std::string(32767, 'A'), 's', 5},
      {"\"" + std::string(32766, 'A') + "\"", 's', 5},
      {std::string(32767, '1'), 'i', 5},
      {std::string(1 << 20, 'A'), 's', 5},
  };
  for (const LimitCase& limit : cases) {
    SCOPED_TRACE(limit.content.size());
    Write("items.txt", limit.content);
    host::DirectoryDisk disk;  // drive C: is the working directory
    ItemReader reader(disk);
    reader.OpenItemFile("ITEMS.TXT", 1, -1, 1);
    reader.BeginItemStatement(1);
    std::string text;
    int16_t number = 0;
    EXPECT_EQ(ErrorOf([&] {
                limit.kind == 's' ? reader.ReadStringItem(text) : reader.ReadIntegerItem(number);
              }),
              limit.error);
    if (limit.error == 0) {
      EXPECT_EQ(text.size(), limit.content.size());
    }
  }
}

struct ValueCase {
  std::string text;
  std::variant<int16_t, int> result;  // the value, or the error number raised
};

ValueCase Error(std::string text, int number) {
  return {std::move(text), number};
}

TEST(IntegerValueOf, ReadsNumbersAsTheTextGivesThem) {
  const ValueCase cases[] = {
      // Rounding halves to even.
      {"2.5", int16_t{2}},
      {"3.5", int16_t{4}},
      {"-2.5", int16_t{-2}},
      {"0.5", int16_t{0}},
      {".6", int16_t{1}},
      {"-.6", int16_t{-1}},
      {"32767.4", int16_t{32767}},
      Error("32767.5", 6),
      {"-32768.5", int16_t{-32768}},
      Error("-32768.6", 6),
      // Short plain integers, as a font holds them.
      {"7", int16_t{7}},
      {"+12", int16_t{12}},
      {"-0", int16_t{0}},
      {"0007", int16_t{7}},
      {"-9999", int16_t{-9999}},
      {"12345", int16_t{12345}},
      {"+-1", int16_t{0}},
      {"12 ", int16_t{12}},
      // Decimal range and exponents.
      {"-32768", int16_t{-32768}},
      Error("40000", 6),
      {"1E3", int16_t{1000}},
      {"1e3", int16_t{1000}},
      {"1D2", int16_t{100}},
      {"1d-1", int16_t{0}},
      {"5E", int16_t{5}},
      {"1.E2", int16_t{100}},
      Error("1E400", 6),
      {"1E-400", int16_t{0}},
      Error("1E99999999999999999999", 6),
      {"0E99999999999", int16_t{0}},
      Error("1.7976931348623157E308%", 6),
      // Blanks inside a decimal number are ignored; a sign after the digits ends it.
      {" \t\n7", int16_t{7}},
      {"12\t34", int16_t{1234}},
      {"12\n34", int16_t{1234}},
      {"- 5", int16_t{-5}},
      {"1 E 2", int16_t{100}},
      {"5-3", int16_t{5}},
      {"1.2.3", int16_t{1}},
      // Digits beyond the eighteenth only move the point.
      {"1000000000000000000000E-21", int16_t{1}},
      {"0.000000000000000000000000000000000000000000015E44", int16_t{2}},
      {"123456789012345678999E-17", int16_t{1235}},
      // Only 255 characters of a number are looked at.
      {std::string(254, '0') + "7", int16_t{7}},
      {std::string(255, '0') + "7", int16_t{0}},
      {std::string(300, ' ') + "7", int16_t{7}},
      // Bases.
      {"&HFF", int16_t{255}},
      {"&hff", int16_t{255}},
      {"&HFFFF", int16_t{-1}},
      {"&H8000", int16_t{-32768}},
      Error("&H10000", 6),
      {"&O17", int16_t{15}},
      {"&o17", int16_t{15}},
      {"&17", int16_t{15}},
      {"&18", int16_t{1}},
      {"&H", int16_t{0}},
      {"&H-1", int16_t{-1}},
      Error("&H+FFFF", 6),
      Error("&H100000000", 6),
      {"&H 1", int16_t{0}},
      // Text without a number, and suffixes.
      {"", int16_t{0}},
      {"-", int16_t{0}},
      {".", int16_t{0}},
      {"ABC", int16_t{0}},
      {"12ABC", int16_t{12}},
      {"5%", int16_t{5}},
      {"5 %", int16_t{5}},
      {"5%%", int16_t{5}},
      Error("1.5%", 13),
      Error("1.5 %", 13),
      Error("%", 13),
      Error("&H%", 13),
      Error("32768%", 13),
      Error("1E2%", 13),
      Error("1E300%", 13),
      Error("1E400%", 6),
      {"&HFFFF%", int16_t{-1}},
      Error("70000&", 6),
      Error("1.5&", 13),
      {"-32768&", int16_t{-32768}},
      Error("&HFFFF&", 6),
      Error("&HFFFFFFFF&", 13),
      Error("&H100000000&", 13),
      Error("2147483648&", 13),
      Error("2147483647&", 6),
      {"2.5!", int16_t{2}},
      {"3.5#", int16_t{4}},
  };
  for (const ValueCase& value : cases) {
    SCOPED_TRACE(value.text);
    std::variant<int16_t, int> result;
    if (const int error = ErrorOf([&] { result = IntegerValueOf(value.text); })) result = error;
    EXPECT_EQ(result, value.result);
  }
}

struct PathCase {
  std::string name;
  std::string_view current_directory;
  std::variant<std::string, int> result;  // the path, or the error number raised
};

TEST(ResolveItemPath, GivesTheFullUpperCasePath) {
  const std::string thirteen_directories = [] {
    std::string name;
    for (int index = 0; index < 13; ++index) name += "ABCDEFGH\\";
    return name;
  }();
  const PathCase cases[] = {
      {"mirval3.pcx", "", "C:\\MIRVAL3.PCX"},
      {"mirval3.pcx", "GAMES\\MIRVAL", "C:\\GAMES\\MIRVAL\\MIRVAL3.PCX"},
      {"x", "GAMES\\", "C:\\GAMES\\X"},
      {"\\fonts\\a.pcx", "GAMES", "C:\\FONTS\\A.PCX"},
      {"/fonts/a.pcx", "GAMES", "C:\\FONTS\\A.PCX"},
      {"fonts//a", "", "C:\\FONTS\\A"},
      {"a b", "", "C:\\A B"},
      // Drives.
      {"c:a", "GAMES", "C:\\GAMES\\A"},
      {"d:\\a", "GAMES", "D:\\A"},
      {"d:a", "", 68},
      // Point components.
      {".\\a", "", "C:\\A"},
      {"a\\.\\b", "", "C:\\A\\B"},
      {"a\\.", "", "C:\\A\\"},
      {"a\\..", "", "C:\\"},
      {"..\\a", "GAMES\\MIRVAL", "C:\\GAMES\\A"},
      {"..\\..\\a", "GAMES\\MIRVAL", "C:\\A"},
      {"..\\a", "", 64},
      {"..\\..\\..\\a", "GAMES\\MIRVAL", 64},
      {"...\\a", "", 64},
      {"..a", "", 64},
      {"a..b", "", 64},
      {"a.b.c", "", 64},
      // Eight characters, then the extension.
      {"abcdefgh.txt", "", "C:\\ABCDEFGH.TXT"},
      {"abcdefghij", "", "C:\\ABCDEFGH.IJ"},
      {"abcdefghij\\x", "", "C:\\ABCDEFGH.IJ\\X"},
      {"abcdefghi.txt", "", 64},
      // Wildcards only in the final name.
      {"*.pcx", "", 64},
      {"a?.pcx", "", 64},
      {"dir*\\a", "", "C:\\DIR*\\A"},
      // At most 129 characters, the current directory included.
      {thirteen_directories + "A.1234567", "", "C:\\" + thirteen_directories + "A.1234567"},
      {thirteen_directories + "A.12345678", "", 64},
      {thirteen_directories + "A.12", "GAMES", 64},
  };
  for (const PathCase& path : cases) {
    SCOPED_TRACE(path.name);
    std::variant<std::string, int> result;
    if (const int error =
            ErrorOf([&] { result = ResolveItemPath(path.name, path.current_directory); })) {
      result = error;
    }
    EXPECT_EQ(result, path.result);
  }
}

TEST(ResolveItemPath, RefusesForbiddenCharacters) {
  for (const char character : "\"+,:;<=>[]|\x01\x1F\x7F\x80\xFF"sv) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(character)));
    EXPECT_EQ(ErrorOf([&] { ResolveItemPath("ab"s + character + "c", ""); }), 64);
  }
}

TEST(NamesDevice, KnowsTheDevicesBeforeAColon) {
  for (const std::string_view name : {"KYBD:", "kybd:", "Lpt3:file", "PIPE:", "COM2:", "CONS:"}) {
    EXPECT_TRUE(NamesDevice(name)) << name;
  }
  for (const std::string_view name : {"KYBD", "COM3:", "KYB:", "AKYBD:", "LPT1X"}) {
    EXPECT_FALSE(NamesDevice(name)) << name;
  }
}

// The first string item of file 1, opened under the name.
std::string FirstItemOf(std::string_view name) {
  host::DirectoryDisk disk;  // drive C: is the working directory
  ItemReader reader(disk);
  reader.OpenItemFile(name, 1, -1, 1);
  reader.BeginItemStatement(1);
  std::string text;
  reader.ReadStringItem(text);
  return text;
}

TEST_F(ItemFileTest, NamesAreFoundWhateverTheirCase) {
  std::filesystem::create_directory("Folder");
  Write("mirval3.pcx", "font");
  Write("Folder/Inner.txt", "inner");
  Write("DUAL.TXT", "exact");
  Write("dual.txt", "other");
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"MIRVAL3.PCX", "font"},
      {"Mirval3.Pcx", "font"},
      {"C:MIRVAL3.PCX", "font"},
      {"\\MIRVAL3.PCX", "font"},
      {"FOLDER\\INNER.TXT", "inner"},
      {"folder/inner.txt", "inner"},
      {".\\FOLDER\\..\\MIRVAL3.PCX", "font"},
      {"dual.txt", "exact"},  // the exact name comes first
  };
  for (const auto& [name, content] : cases) {
    EXPECT_EQ(FirstItemOf(name), content) << name;
  }
}

TEST_F(ItemFileTest, OpeningFailsWithTheNumberOfItsFault) {
  std::filesystem::create_directory("folder");
  Write("present.txt", "1");
  Write("plain", "");
  struct OpenCase {
    std::string_view name;
    int16_t file_number;
    int16_t record_length;
    int16_t mode;
    int error;
  };
  const OpenCase cases[] = {
      {"PRESENT.TXT", 1, -1, 1, 0},
      {"", 1, -1, 1, 52},
      {"MISSING.TXT", 1, -1, 1, 53},
      {"NODIR\\PRESENT.TXT", 1, -1, 1, 76},
      {"PLAIN\\PRESENT.TXT", 1, -1, 1, 76},
      {"D:\\PRESENT.TXT", 1, -1, 1, 76},
      {"D:PRESENT.TXT", 1, -1, 1, 68},
      {"FOLDER", 1, -1, 1, 75},
      {"*.TXT", 1, -1, 1, 64},
      {"..\\PRESENT.TXT", 1, -1, 1, 64},
      {"PRESENT.TXT", 0, -1, 1, 52},
      {"PRESENT.TXT", 256, -1, 1, 52},
      {"PRESENT.TXT", 7, -1, 1, 55},
      {"PRESENT.TXT", 1, 0, 1, 5},
      {"PRESENT.TXT", 1, -2, 1, 5},
      {"PRESENT.TXT", 1, -1, 2, 5},
      // A device name passes the number checks, then fails: only disk files can be opened.
      {"KYBD:", 1, -1, 1, 68},
      {"kybd:", 0, -1, 1, 52},
      {"LPT1:X", 7, -1, 1, 55},
      {"COM1:", 1, 0, 1, 5},
      // The name is resolved before the number is looked at.
      {"A*", 0, -1, 1, 64},
  };
  for (const OpenCase& open : cases) {
    SCOPED_TRACE(open.name);
    host::DirectoryDisk disk;  // drive C: is the working directory
    ItemReader reader(disk);
    reader.OpenItemFile("PRESENT.TXT", 7, -1, 1);
    EXPECT_EQ(ErrorOf([&] {
                reader.OpenItemFile(open.name, open.file_number, open.record_length, open.mode);
              }),
              open.error);
  }
}

// The superuser may read any file, so as root (as CI runs) the check runs in a child that has
// become the unprivileged user nobody. A readable file beside the refused one opens, so that the
// refusal is the file's own and not its directory's.
TEST_F(ItemFileTest, AFileThatMayNotBeReadIsAnAccessError) {
  Write("open.txt", "1");
  Write("secret.txt", "1");
  namespace fs = std::filesystem;
  fs::permissions(".", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  fs::permissions("open.txt",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions("secret.txt", fs::perms::none);
  EXPECT_EXIT(
      {
        if (::geteuid() == 0) BecomeNobody();
        host::DirectoryDisk disk;  // drive C: is the working directory
        ItemReader reader(disk);
        const int open_error = ErrorOf([&] { reader.OpenItemFile("OPEN.TXT", 1, -1, 1); });
        const int secret_error = ErrorOf([&] { reader.OpenItemFile("SECRET.TXT", 2, -1, 1); });
        std::fprintf(stderr, "open.txt: error %d, secret.txt: error %d\n", open_error,
                     secret_error);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "open.txt: error 0, secret.txt: error 75");
}

// A host file whose reads fail on Linux, opened from its directory.
struct ReadFailureCase {
  std::string_view directory;
  std::string_view name;
  int error;
};

void PrintTo(const ReadFailureCase& failure, std::ostream* out) {
  *out << failure.directory << "/" << failure.name;
}

class HostReadFailureTest : public ItemFileTest,
                            public ::testing::WithParamInterface<ReadFailureCase> {};

TEST_P(HostReadFailureTest, IsAnAccessOrDeviceError) {
  const ReadFailureCase& failure = GetParam();
  std::error_code missing;
  std::filesystem::current_path(failure.directory, missing);
  if (missing) GTEST_SKIP() << "this host has no " << failure.directory;
  host::DirectoryDisk disk;  // drive C: is the working directory
  ItemReader reader(disk);
  if (const int error = ErrorOf([&] { reader.OpenItemFile(failure.name, 1, -1, 1); })) {
    GTEST_SKIP() << "this host does not let " << failure.name << " be opened (error " << error
                 << ")";
  }
  reader.BeginItemStatement(1);
  int16_t number = 0;
  EXPECT_EQ(ErrorOf([&] { reader.ReadIntegerItem(number); }), failure.error);
}

// The process's own memory at address 0: a regular file to the reader.
INSTANTIATE_TEST_SUITE_P(LinuxFiles, HostReadFailureTest,
                         ::testing::Values(ReadFailureCase{"/proc/self", "MEM", 75}));

// Anything but a regular file is refused at its opening: a FIFO without a writer would wait for
// ever, a device would be read without end.
TEST_F(ItemFileTest, WhatIsNotARegularFileIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo("stream", 0600), 0);
  std::filesystem::create_symlink("/dev/zero", "zeros");
  for (const std::string_view name : {"STREAM", "ZEROS"}) {
    host::DirectoryDisk disk;  // drive C: is the working directory
    ItemReader reader(disk);
    EXPECT_EQ(ErrorOf([&] { reader.OpenItemFile(name, 1, -1, 1); }), 75) << name;
  }
}

// Drive C: stands for several host directories: a file missing from one is looked for in the
// next; any other failure stops the search.
TEST_F(ItemFileTest, AFileIsOpenedFromTheFirstDirectoryThatHoldsIt) {
  std::filesystem::create_directories("first");
  std::filesystem::create_directories("second");
  Write("second/items.txt", "2");
  Write("second/both.txt", "2");
  Write("first/both.txt", "1");
  std::filesystem::create_directories("first/dir.txt");
  Write("second/dir.txt", "2");
  struct Case {
    std::string_view name;
    std::string expected;
  };
  const Case cases[] = {
      {"ITEMS.TXT", "2"}, {"BOTH.TXT", "1"}, {"NONE.TXT", "error 53"}, {"DIR.TXT", "error 75"}};
  for (const Case& c : cases) {
    host::DirectoryDisk disk({"first", "second"});
    ItemReader reader(disk);
    const int error = ErrorOf([&] { reader.OpenItemFile(c.name, 1, -1, 1); });
    if (error != 0) {
      EXPECT_EQ("error " + std::to_string(error), c.expected) << c.name;
      continue;
    }
    EXPECT_EQ(ReadItems(reader, "s"), std::vector<std::string>{c.expected}) << c.name;
  }
}

// The directories after the first are looked up only by an open that misses, and only once.
TEST_F(ItemFileTest, FurtherDirectoriesAreAskedForAtTheFirstMiss) {
  std::filesystem::create_directories("here");
  std::filesystem::create_directories("there");
  Write("here/near.txt", "1");
  Write("there/far.txt", "2");
  int asked = 0;
  host::DirectoryDisk disk({"here"}, [&asked] {
    ++asked;
    return std::vector<std::string>{"there"};
  });
  ItemReader reader(disk);
  reader.OpenItemFile("NEAR.TXT", 1, -1, 1);
  EXPECT_EQ(ReadItems(reader, "s"), std::vector<std::string>{"1"});
  EXPECT_EQ(asked, 0);
  reader.OpenItemFile("FAR.TXT", 2, -1, 1);
  EXPECT_EQ(ErrorOf([&] { reader.OpenItemFile("NONE.TXT", 3, -1, 1); }), 53);
  EXPECT_EQ(asked, 1);
  // With none further, a miss is the first directory's own.
  host::DirectoryDisk alone({"here"}, [] { return std::vector<std::string>{}; });
  ItemReader alone_reader(alone);
  EXPECT_EQ(ErrorOf([&] { alone_reader.OpenItemFile("FAR.TXT", 1, -1, 1); }), 53);
}

// The host reads ahead of the reader: whatever the sizes asked for, the bytes come in order,
// whole, and then the end.
TEST_F(ItemFileTest, ReadsOfAnySizeGiveTheFileInOrder) {
  std::string content(10'000, ' ');
  for (size_t index = 0; index < content.size(); ++index) {
    content[index] = static_cast<char>('a' + index * 7 % 26);
  }
  Write("long.txt", content);
  for (const size_t chunk : {size_t{1}, size_t{512}, size_t{4095}, size_t{4096}, size_t{9000}}) {
    host::DirectoryDisk disk;
    machine::DiskOpening opening = disk.Open("LONG.TXT");
    ASSERT_NE(opening.file, nullptr);
    std::string read;
    std::vector<uint8_t> buffer(chunk);
    for (;;) {
      const machine::DiskTransfer got = opening.file->Read(buffer);
      ASSERT_EQ(got.fault, machine::DiskFault::kNone);
      if (got.bytes == 0) break;
      ASSERT_LE(got.bytes, chunk);
      read.append(reinterpret_cast<const char*>(buffer.data()), got.bytes);
    }
    EXPECT_EQ(read, content) << chunk;
  }
}

TEST_F(ItemFileTest, StatementsAndClosingFollowTheOpenFiles) {
  Write("items.txt", "1,2");
  host::DirectoryDisk disk;  // drive C: is the working directory
  ItemReader reader(disk);
  int16_t number = 0;
  EXPECT_EQ(ErrorOf([&] { reader.BeginItemStatement(1); }), 52);
  // The same file under two numbers is read twice over.
  reader.OpenItemFile("ITEMS.TXT", 1, -1, 1);
  reader.OpenItemFile("ITEMS.TXT", 2, -1, 1);
  EXPECT_EQ(ReadItems(reader, "i"), std::vector<std::string>{"1"});
  reader.BeginItemStatement(2);
  reader.ReadIntegerItem(number);
  EXPECT_EQ(number, 1);
  // Reads outside a statement have no file.
  reader.EndItemStatement();
  EXPECT_EQ(ErrorOf([&] { reader.ReadIntegerItem(number); }), 52);
  // Closing passes over numbers that are not open and ends the statement.
  reader.BeginItemStatement(1);
  const int16_t unopened_and_second[] = {9, 2};
  reader.CloseItemFile(unopened_and_second);
  EXPECT_EQ(ErrorOf([&] { reader.ReadIntegerItem(number); }), 52);
  EXPECT_EQ(ErrorOf([&] { reader.BeginItemStatement(2); }), 52);
  EXPECT_EQ(ReadItems(reader, "ii"), (std::vector<std::string>{"2", "error 62"}));
  // An empty list closes every file, and a closed number may be opened again.
  reader.OpenItemFile("ITEMS.TXT", 3, -1, 1);
  reader.CloseItemFile({});
  EXPECT_EQ(ErrorOf([&] { reader.BeginItemStatement(1); }), 52);
  EXPECT_EQ(ErrorOf([&] { reader.BeginItemStatement(3); }), 52);
  reader.OpenItemFile("ITEMS.TXT", 1, -1, 1);
  EXPECT_EQ(ReadItems(reader, "i"), std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace mirval
