// mirvalfont: checks and shows a stroke font as the title programs read and draw it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fonttool/check.h"
#include "fonttool/import.h"
#include "fonttool/pictures.h"
#include "fonttool/preview.h"
#include "host/capture/output_file.h"
#include "host/posix/posix.h"
#include "host/settings.h"
#include "host/shown_text.h"
#include "machine/cp437.h"
#include "version.h"

namespace {

using mirval::fonttool::Finding;
using mirval::fonttool::FormatFinding;

// Runs the command line of a stroke font tool: it takes the arguments apart, passes them to the
// font functions and turns what they return into printed lines and an exit code. main calls Run,
// which picks a command function by the first word. Those functions, but for the font listing, use
// Split to separate words from options and Expect to hold the word count, then convert the option
// values they need. A bad argument is thrown as UsageError and becomes exit code 2 in main, while
// problems found in a font come back as a return value of 1. No changeable state is shared;
// everything travels in arguments and results.
constexpr const char* kHelp =
    "Usage: mirvalfont COMMAND FONT ...\n"
    "Checks, shows and makes a stroke font (such as MIRVAL3.PCX) as the title programs read\n"
    "and draw it, with the same item reader, font loader, stroke language and glyph renderer.\n"
    "\n"
    "  mirvalfont check FONT\n"
    "      Every problem the programs would meet with FONT, one line each as\n"
    "      FONT:LINE:COLUMN: message, going on past each where the file allows; and\n"
    "      warnings (FONT:LINE:COLUMN: warning: ...) for what loads but cannot look right.\n"
    "      Says nothing for a sound font.\n"
    "  mirvalfont sheet FONT OUT.png [--colours 4|16]\n"
    "      Both glyph banks in a labelled grid (glyph code and character under each glyph);\n"
    "      a glyph that fails is a crossed empty cell.\n"
    "  mirvalfont text FONT TEXT OUT.png [--colours 4|16] [--bank N] [--colour N] [--at X,Y]\n"
    "      TEXT drawn as the programs draw it on the 320 x 200 screen, written as a palette\n"
    "      PNG like the programs' snapshot. --bank 128 selects the alternate bank (default\n"
    "      127, the plain one); --colour the colour number (default the mode's highest);\n"
    "      --at the top-left corner of the first glyph (default 0,0).\n"
    "  mirvalfont import SOURCE.jhf OUT.PCX [--height N] [--alternate OTHER.jhf] [--card]\n"
    "                    [--weight 1|2]\n"
    "      A Hershey font (.jhf: codes 32 to 126 in order) as a stroke font of relative moves\n"
    "      that check passes: capitals N pixels tall (4 to 48, default 14 as in the shipped\n"
    "      font), the alternate bank from OTHER.jhf (default SOURCE.jhf), the accented letters\n"
    "      of code page 437 (a ring, diaeresis, acute, grave or circumflex over a, e, o, u, y,\n"
    "      A, E, O, U) composed. --card gives the card's machine line its V, B and K (glyphs\n"
    "      251, 253, 254) and its dots over the o of \"For\" (glyph 34), and without --height\n"
    "      the largest height up to 14 at which the card reads: each text moved whole by the\n"
    "      blocks that slide it, clear of the others where drawn and where it ends; with\n"
    "      --height, one at which it does not read is said. --weight 2 draws each stroke\n"
    "      twice, one pixel apart. What is left out is said on stderr, one line each.\n"
    "      Never writes over an input.\n"
    "  mirvalfont import --list [DIR]\n"
    "      The .jhf fonts of DIR (default /usr/share/hershey-fonts) and their glyph counts.\n"
    "  --colours 4|16   the 4-colour or the 16-colour mode (default 16)\n"
    "  mirvalfont preview FONT [--program cgamirv|egamirv] [--sheet]\n"
    "      The card drawn with FONT as the program (default egamirv) draws it, unpaced, in the\n"
    "      window or the terminal (MIRVAL_DISPLAY, MIRVAL_TERMINAL_GRAPHICS), drawn again\n"
    "      whenever FONT is saved; --sheet draws every glyph instead. A font that fails shows\n"
    "      the program's failure report, and check's lines on stderr. q, Esc or closing the\n"
    "      window ends it. Never writes the font.\n"
    "  mirvalfont --help | --version\n"
    "\n"
    "Exit codes: 0 done (check: the font is sound; warnings alone leave it sound), 1 the font\n"
    "has problems (check, text, import) or a file cannot be read or written, 2 a bad argument.\n";

// One line on standard error, escaped: names and font contents in it cannot act on the terminal.
void ErrorLine(const std::string& text) {
  // The text goes in as an argument of %s and not as the format, so a percent sign in a file name
  // is printed and not taken as a conversion.
  std::fprintf(stderr, "mirvalfont: %s\n", host::Shown(text).c_str());
}

// A command line the tool cannot follow; what() says why.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A command line taken apart: the words, then the options and their values.
struct Arguments {
  // The command itself is words[0], since Split starts right after the program name; a command's
  // first operand is words[1].
  std::vector<std::string> words;
  // An option given twice keeps its last value. A flag is present with an empty value, so test it
  // with contains() and not by its value.
  std::map<std::string, std::string> options;  // by name, "--at" ...
};

// `flags` are options without a value; they are noted with an empty one.
Arguments Split(int count, char** values, const std::vector<std::string_view>& known,
                const std::vector<std::string_view>& flags = {}) {
  // Options and words may come in any order: "sheet --colours 4 F O.png" and "sheet F O.png
  // --colours=4" both give the words sheet, F, O.png and the option --colours with 4. Throws
  // UsageError at the first option it cannot take.
  Arguments arguments;
  for (int index = 1; index < count; ++index) {
    const std::string argument = values[index];
    // A single dash or a word such as "-5" counts as a plain word. A bare "--" is no
    // end-of-options mark: it goes on as an option name and is refused as unknown unless a caller
    // lists it.
    if (argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
      arguments.words.push_back(argument);
      continue;
    }
    const size_t equals = argument.find('=');
    // Without an equals sign the position is npos, and substr then takes the whole argument as the
    // name.
    const std::string name = argument.substr(0, equals);
    // Flags are looked up first because they are not in `known`, and so that a flag does not
    // swallow the argument after it as its value.
    if (std::find(flags.begin(), flags.end(), name) != flags.end()) {
      if (equals != std::string::npos) throw UsageError(name + " takes no value");
      arguments.options[name] = "";
      continue;
    }
    bool is_known = false;
    for (const std::string_view option : known) is_known = is_known || option == name;
    if (!is_known) throw UsageError("unknown option " + name);
    if (equals != std::string::npos) {
      // The cut is at the first equals sign, so a value may hold more of them; "--at=" gives an
      // empty value, which is left to the code that reads the option to refuse.
      arguments.options[name] = argument.substr(equals + 1);
    } else if (index + 1 < count) {
      // The next argument is taken whatever it looks like, which lets "--at -5,3" work; it also
      // means "--weight --card" makes "--card" the weight's value. The increment keeps the loop
      // from reading it again as a word.
      arguments.options[name] = values[++index];
    } else {
      throw UsageError(name + " needs a value");
    }
  }
  return arguments;
}

// Reads the whole text as a decimal number that fits int16_t; `what` names the value in the
// message. Narrower limits, such as those of --height, are the caller's to check.
int16_t Number(const std::string& text, const std::string& what) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Each test stops a different input: the error code an empty text, a leading plus or space, or a
  // number too large for int; the stop position a tail as in "12x"; the range a value such as
  // 40000, which the cast below could not hold.
  if (error != std::errc() || stop != end || value < -32768 || value > 32767) {
    throw UsageError(what + " must be a whole number from -32768 to 32767, not '" + text + "'");
  }
  return static_cast<int16_t>(value);
}

// Compares the text and not a number, so "04" or "16 " is refused; without the option the result
// is 16.
int Colours(const Arguments& arguments) {
  const auto option = arguments.options.find("--colours");
  if (option == arguments.options.end()) return 16;
  if (option->second == "4") return 4;
  if (option->second == "16") return 16;
  throw UsageError("--colours must be 4 or 16, not '" + option->second + "'");
}

// The text as code page 437 codes: UTF-8 decoded and each character looked up. Text that is no
// UTF-8, or holds a character the code page lacks, is refused: drawn as it stands, its bytes
// would show other characters than the ones typed.
std::string Cp437Text(const std::string& text) {
  // One byte per character: "é" arrives as the two bytes C3 A9 and leaves as the single code 0x82,
  // so the result can be shorter than the text.
  std::string codes;
  for (size_t index = 0; index < text.size();) {
    const machine::Utf8Character decoded =
        machine::DecodeUtf8(std::string_view(text).substr(index));
    if (!decoded.character) {
      char hex[8];
      // The cast through uint8_t comes first because char may be signed: the byte E9 would
      // otherwise widen to FFFFFFE9, which also would not fit in `hex`.
      std::snprintf(hex, sizeof hex, "0x%02X",
                    static_cast<unsigned>(static_cast<uint8_t>(text[index])));
      // The place is counted in bytes from 1, not in characters.
      throw UsageError(std::string("the text is not UTF-8 (its byte ") + hex + " at " +
                       std::to_string(index + 1) + " begins no character)");
    }
    index += decoded.length;
    // Control characters stand for themselves, as typed.
    const std::optional<uint8_t> code = machine::Cp437CodeOf(*decoded.character);
    if (!code) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(*decoded.character));
      throw UsageError(std::string("the text holds ") + hex + ", which code page 437 lacks");
    }
    codes += static_cast<char>(*code);
  }
  return codes;
}

// An output the tool may write: one the programs could write too (never through a link, never a
// FIFO, device or directory), ending as asked, and never one of its inputs.
void CheckOutput(const std::string& out, std::string_view ending,
                 std::initializer_list<std::string> inputs) {
  // The name must be longer than the ending, so ".png" alone is refused; the same test keeps the
  // iterator below from starting before the name's beginning. It has to stay first in the
  // condition.
  const bool ends_right =
      out.size() > ending.size() &&
      std::equal(ending.begin(), ending.end(), out.end() - static_cast<long>(ending.size()),
                 [](char want, char have) {
                   // Only the name's letter is lowered, so callers must pass the ending in lower
                   // case; "FONT.PCX" then matches ".pcx". The cast is needed because tolower is
                   // undefined for negative char values.
                   return want == std::tolower(static_cast<unsigned char>(have));
                 });
  if (!ends_right) throw UsageError(out + ": the output's name must end in " + std::string(ending));
  const std::string problem = host::OutputPathProblem(out);
  if (!problem.empty()) throw UsageError(out + ": " + problem);
  // Runs before the command writes anything, so naming an input as the output ends with exit code
  // 2 and the input untouched.
  for (const std::string& input : inputs) {
    if (host::SameFile(input, out)) {
      throw UsageError(out + " is an input; the tool never writes over its input");
    }
  }
}

// Why the font cannot be read at all, as the programs would find it; empty when it can.
std::string UnreadableFont(const std::string& font) {
  // stat follows links, so a link to a regular font file is accepted here, unlike for an output.
  // errno is read at once, before another call can change it.
  struct stat status {};
  if (::stat(font.c_str(), &status) != 0) return std::strerror(errno);
  if (!S_ISREG(status.st_mode)) return "not a regular file";
  // Opening tests the permission, which stat does not. O_NONBLOCK keeps the open from waiting if
  // the path has become a FIFO since the stat, and O_NOCTTY keeps a terminal from becoming the
  // controlling one.
  const int fd = ::open(font.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return "";
}

// `words` counts the command too. An unquoted text is caught here: "text FONT Hello world OUT.png"
// has five words where four are expected.
void Expect(const Arguments& arguments, size_t words, const char* form) {
  if (arguments.words.size() != words) throw UsageError(std::string("usage: ") + form);
}

// The findings are the command's result, so they go to standard output and not through ErrorLine.
int Check(int count, char** values) {
  const Arguments arguments = Split(count, values, {});
  Expect(arguments, 2, "mirvalfont check FONT");
  const std::string& font = arguments.words[1];
  bool problems = false;
  for (const Finding& finding : mirval::fonttool::CheckFont(font)) {
    std::printf("%s\n", host::Shown(FormatFinding(font, finding)).c_str());
    // Keeps an earlier problem when a warning follows; warnings alone leave the exit code at 0.
    problems = problems || finding.kind == Finding::Kind::kProblem;
  }
  return problems ? 1 : 0;
}

// Glyphs that fail do not change the exit code: the sheet is still made and 0 returned, with a
// line on standard error. Only a font that cannot be read gives 1 here.
int Sheet(int count, char** values) {
  const Arguments arguments = Split(count, values, {"--colours"});
  Expect(arguments, 3, "mirvalfont sheet FONT OUT.png [--colours 4|16]");
  const std::string& font = arguments.words[1];
  CheckOutput(arguments.words[2], ".png", {font});
  // A sheet of a font that cannot be read would show nothing of it: nothing is written.
  if (const std::string why = UnreadableFont(font); !why.empty()) {
    ErrorLine(font + " cannot be read (" + why + "); nothing is written");
    return 1;
  }
  const mirval::fonttool::SheetOutcome outcome =
      mirval::fonttool::WriteSheet(font, Colours(arguments), arguments.words[2]);
  // The two are tested apart since a font can have problems with no failing glyph; the line then
  // says 0 glyphs fail.
  if (outcome.failing_glyphs > 0 || outcome.font_problems) {
    ErrorLine(font + " has problems (" + std::to_string(outcome.failing_glyphs) +
              " glyphs fail and are crossed out); mirvalfont check " + font + " says where");
  }
  return 0;
}

// Order matters for what is reported: the output path is checked first, then the text and the
// options, and only then is the font drawn. An option left out keeps the value TextRequest starts
// with.
int Text(int count, char** values) {
  const Arguments arguments = Split(count, values, {"--colours", "--bank", "--colour", "--at"});
  Expect(arguments, 4,
         "mirvalfont text FONT TEXT OUT.png [--colours 4|16] [--bank N] [--colour N] [--at X,Y]");
  CheckOutput(arguments.words[3], ".png", {arguments.words[1]});
  mirval::fonttool::TextRequest request;
  request.text = Cp437Text(arguments.words[2]);
  request.colours = Colours(arguments);
  if (const auto bank = arguments.options.find("--bank"); bank != arguments.options.end()) {
    request.glyph_bank = Number(bank->second, "--bank");
  }
  if (const auto colour = arguments.options.find("--colour"); colour != arguments.options.end()) {
    request.colour = Number(colour->second, "--colour");
  }
  if (const auto at = arguments.options.find("--at"); at != arguments.options.end()) {
    // Cut at the first comma; Number refuses what is left over, so "10,20,30" fails on the Y
    // "20,30" and "5," on an empty Y. Negative coordinates pass.
    const size_t comma = at->second.find(',');
    if (comma == std::string::npos) throw UsageError("--at must be X,Y, not '" + at->second + "'");
    request.x = Number(at->second.substr(0, comma), "--at's X");
    request.y = Number(at->second.substr(comma + 1), "--at's Y");
  }
  const std::string& font = arguments.words[1];
  // A finding returned means the drawing failed on the font, and gives exit code 1.
  if (const std::optional<Finding> finding =
          mirval::fonttool::WriteTextPicture(font, request, arguments.words[3])) {
    ErrorLine(FormatFinding(font, *finding) + "; mirvalfont check " + font + " says more");
    return 1;
  }
  return 0;
}

constexpr const char* kHersheyFonts = "/usr/share/hershey-fonts";

// Takes the raw arguments, not Split's: values[2] is --list, so the directory can only be
// values[3] and a count of 3 means the default one.
int ListFonts(int count, char** values) {
  if (count > 4) throw UsageError("usage: mirvalfont import --list [DIR]");
  const std::string directory = count == 4 ? values[3] : kHersheyFonts;
  std::vector<std::string> unreadable;
  const auto fonts = mirval::fonttool::ListHersheyFonts(directory, unreadable);
  for (const auto& font : fonts) {
    std::printf("%-20s %4zu glyphs, %4zu with strokes\n", host::Shown(font.name).c_str(),
                font.glyphs, font.drawn);
  }
  // Faulty files do not stop the listing: the readable fonts are printed first, then each fault on
  // standard error, and the exit code becomes 1.
  for (const std::string& line : unreadable) ErrorLine(line);
  // Said only when there were no faulty files either; an empty directory still ends with 0.
  if (fonts.empty() && unreadable.empty()) {
    ErrorLine(directory + " holds no .jhf fonts");
  }
  return unreadable.empty() ? 0 : 1;
}

int Import(int count, char** values) {
  // --list counts only directly after the command. Anywhere else it reaches Split, which does not
  // know it and refuses it.
  if (count > 2 && std::string_view(values[2]) == "--list") return ListFonts(count, values);
  const Arguments arguments =
      Split(count, values, {"--height", "--alternate", "--weight"}, {"--card"});
  Expect(arguments, 3,
         "mirvalfont import SOURCE.jhf OUT.PCX [--height N] [--alternate OTHER.jhf] [--card] "
         "[--weight 1|2]");
  mirval::fonttool::ImportOptions options;
  if (const auto height = arguments.options.find("--height"); height != arguments.options.end()) {
    options.capital_px = Number(height->second, "--height");
    // Number has only ensured a 16-bit value; this holds the height to 4 to 48, both ends allowed.
    if (options.capital_px < mirval::fonttool::kSmallestCapitalPx ||
        options.capital_px > mirval::fonttool::kLargestCapitalPx) {
      throw UsageError(
          "--height must be from " + std::to_string(mirval::fonttool::kSmallestCapitalPx) + " to " +
          std::to_string(mirval::fonttool::kLargestCapitalPx) + ", not '" + height->second + "'");
    }
  }
  if (const auto weight = arguments.options.find("--weight"); weight != arguments.options.end()) {
    // Other weights are refused and not rounded to the nearest; the comparison is by text, so "02"
    // fails too.
    if (weight->second != "1" && weight->second != "2") {
      throw UsageError("--weight must be 1 or 2, not '" + weight->second + "'");
    }
    options.weight = weight->second == "2" ? 2 : 1;
  }
  options.card = arguments.options.contains("--card");
  const bool height_given = arguments.options.contains("--height");
  // With --card alone, capital_px stays at 14 and is the top of the search downwards. A --height
  // turns the search off, so the font is made at that height whether or not the card reads there.
  options.fit_card = options.card && !height_given;
  const std::string& source = arguments.words[1];
  const std::string& out = arguments.words[2];
  const auto alternate_option = arguments.options.find("--alternate");
  // Without --alternate both banks come from the source font.
  const std::string alternate =
      alternate_option != arguments.options.end() ? alternate_option->second : source;
  // Both sources are listed, so the output may replace neither; this has to come before
  // ImportFontFile, which writes.
  CheckOutput(out, ".pcx", {source, alternate});
  const mirval::fonttool::ImportOutcome outcome =
      mirval::fonttool::ImportFontFile(source, alternate, out, options);
  for (const std::string& note : outcome.notes) {
    ErrorLine(source + ": " + note);
  }
  // The height the font was really made at, which with fit_card can be less than
  // options.capital_px.
  const std::string height = std::to_string(outcome.capital_px);
  // Three cases are told apart: a misfit at the height asked for; a search that found no height,
  // where the font falls back to the starting one; and a search that succeeded lower down. For
  // example, --card alone that first reads at 11 reports 11, while one that reads at 14 says
  // nothing.
  if (outcome.card_misfit && height_given) {
    ErrorLine(source + ": the card does not read at --height " + height + ": " +
              *outcome.card_misfit);
  } else if (outcome.card_misfit) {
    ErrorLine(source + ": the card reads at no height from " + height + " down to " +
              std::to_string(mirval::fonttool::kSmallestCapitalPx) + ", so it is " + height + ": " +
              *outcome.card_misfit);
  } else if (options.fit_card && outcome.capital_px != options.capital_px) {
    ErrorLine(source + ": capitals " + height +
              " pixels tall, the largest at which the card reads (--height sets it)");
  }
  bool problems = false;
  // These findings are about the written font, so they carry the output's name, while the notes
  // above carry the source's. The output exists by now, even when a problem makes the exit code 1.
  for (const Finding& finding : outcome.findings) {
    ErrorLine(FormatFinding(out, finding));
    problems = problems || finding.kind == Finding::Kind::kProblem;
  }
  return problems ? 1 : 0;
}

// Carries the interruption out of Preview as data, so that Run ends the process by signal only
// after Preview has returned and its local objects are destroyed.
struct Ending {
  int exit_code = 0;
  bool interrupted = false;  // to end as SIGINT ends a program
};

Ending Preview(int count, char** values) {
  const Arguments arguments = Split(count, values, {"--program"}, {"--sheet"});
  Expect(arguments, 2, "mirvalfont preview FONT [--program cgamirv|egamirv] [--sheet]");
  mirval::fonttool::PreviewRequest request;
  request.font = arguments.words[1];
  request.sheet = arguments.options.contains("--sheet");
  // Naming egamirv changes nothing: like leaving the option out, it keeps the variant
  // PreviewRequest starts with. Other names are refused before the preview starts.
  if (const auto program = arguments.options.find("--program");
      program != arguments.options.end()) {
    if (program->second == "cgamirv") {
      request.variant = &mirval::kFourColourVariant;
    } else if (program->second != "egamirv") {
      throw UsageError("--program must be cgamirv or egamirv, not '" + program->second + "'");
    }
  }
  const mirval::fonttool::PreviewOutcome outcome = mirval::fonttool::RunPreview(request);
  return {outcome.exit_code, outcome.interrupted};
}

// Returns the exit code, or throws for main to turn into one.
int Run(int count, char** values) {
  const std::string command = count > 1 ? values[1] : "";
  // Holds only when --help stands alone; with further arguments it falls through and is refused as
  // an unknown command. --version behaves the same.
  if (command == "--help" && count == 2) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (command == "--version" && count == 2) {
    // The version is printed by length, since a data() and size() pair does not promise a closing
    // zero byte; the precision of %.*s must be an int, hence the cast.
    std::printf("mirvalfont %.*s\n", static_cast<int>(mirval::kVersion.size()),
                mirval::kVersion.data());
    return 0;
  }
  if (command == "check") return Check(count, values);
  if (command == "sheet") return Sheet(count, values);
  if (command == "text") return Text(count, values);
  if (command == "import") return Import(count, values);
  if (command == "preview") {
    const Ending ending = Preview(count, values);
    // Ends as SIGINT would end a program, so that a calling shell can tell an interruption from an
    // ordinary exit code.
    if (ending.interrupted) return host::posix::EndAsSignal(SIGINT);
    return ending.exit_code;
  }
  // Reached with no arguments or with an empty first one.
  if (command.empty()) throw UsageError("no command");
  throw UsageError("unknown command '" + command + "'");
}

}  // namespace

// The handler for UsageError has to stand before the one for std::exception, its base: the first
// match wins, and a bad argument would otherwise end with 1 and without the hint at --help.
// Settings errors also give 2, but without the hint.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const host::SettingsError& error) {
    ErrorLine(error.what());
    return 2;
  } catch (const UsageError& error) {
    ErrorLine(std::string(error.what()) + " (mirvalfont --help shows the commands)");
    return 2;
  } catch (const std::exception& error) {
    ErrorLine(error.what());
    return 1;
  }
}
