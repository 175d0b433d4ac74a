// mirvalfont: checks and shows a stroke font as the title programs read and draw it.
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "machine/cp437.h"
#include "pictures.h"
#include "version.h"

namespace {

using mirval::fonttool::Finding;
using mirval::fonttool::FormatFinding;

constexpr const char* kHelp =
    "Usage: mirvalfont COMMAND FONT ...\n"
    "Checks and shows a stroke font (such as MIRVAL3.PCX) as the title programs read and\n"
    "draw it, with the same item reader, font loader, stroke language and glyph renderer.\n"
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
    "  --colours 4|16   the 4-colour or the 16-colour mode (default 16)\n"
    "  mirvalfont --help | --version\n"
    "\n"
    "Exit codes: 0 done (check: the font is sound; warnings alone leave it sound), 1 the font\n"
    "has problems (check, text) or an output cannot be written, 2 a bad argument.\n";

// A command line the tool cannot follow; what() says why.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A command line taken apart: the words, then the options and their values.
struct Arguments {
  std::vector<std::string> words;
  std::map<std::string, std::string> options;  // by name, "--at" ...
};

Arguments Split(int count, char** values, const std::vector<std::string_view>& known) {
  Arguments arguments;
  for (int index = 1; index < count; ++index) {
    const std::string argument = values[index];
    if (argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
      arguments.words.push_back(argument);
      continue;
    }
    const size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    bool is_known = false;
    for (const std::string_view option : known) is_known = is_known || option == name;
    if (!is_known) throw UsageError("unknown option " + name);
    if (equals != std::string::npos) {
      arguments.options[name] = argument.substr(equals + 1);
    } else if (index + 1 < count) {
      arguments.options[name] = values[++index];
    } else {
      throw UsageError(name + " needs a value");
    }
  }
  return arguments;
}

int16_t Number(const std::string& text, const std::string& what) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || value < -32768 || value > 32767) {
    throw UsageError(what + " must be a whole number from -32768 to 32767, not '" + text + "'");
  }
  return static_cast<int16_t>(value);
}

int Colours(const Arguments& arguments) {
  const auto option = arguments.options.find("--colours");
  if (option == arguments.options.end()) return 16;
  if (option->second == "4") return 4;
  if (option->second == "16") return 16;
  throw UsageError("--colours must be 4 or 16, not '" + option->second + "'");
}

// The text as code page 437 codes: UTF-8 decoded and each character looked up; text that is no
// UTF-8 is taken as codes already.
std::string Cp437Text(const std::string& text) {
  std::string codes;
  for (size_t index = 0; index < text.size();) {
    const auto lead = static_cast<uint8_t>(text[index]);
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 0;
    if (length == 0 || index + static_cast<size_t>(length) > text.size()) return text;
    char32_t point = length == 1 ? lead : length == 2 ? (lead & 0x1Fu) : (lead & 0x0Fu);
    for (int more = 1; more < length; ++more) {
      const auto next = static_cast<uint8_t>(text[index + static_cast<size_t>(more)]);
      if ((next >> 6) != 0x2) return text;
      point = (point << 6) | (next & 0x3Fu);
    }
    index += static_cast<size_t>(length);
    // Control characters stand for themselves, as typed.
    if (point < 0x80) {
      codes += static_cast<char>(point);
      continue;
    }
    std::optional<uint8_t> found;
    for (int code = 128; code < 256 && !found; ++code) {
      if (machine::Cp437ToUnicode(static_cast<uint8_t>(code)) == point) {
        found = static_cast<uint8_t>(code);
      }
    }
    if (!found) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(point));
      throw UsageError(std::string("the text holds ") + hex + ", which code page 437 lacks");
    }
    codes += static_cast<char>(*found);
  }
  return codes;
}

void Expect(const Arguments& arguments, size_t words, const char* form) {
  if (arguments.words.size() != words) throw UsageError(std::string("usage: ") + form);
}

int Check(int count, char** values) {
  const Arguments arguments = Split(count, values, {});
  Expect(arguments, 2, "mirvalfont check FONT");
  const std::string& font = arguments.words[1];
  bool problems = false;
  for (const Finding& finding : mirval::fonttool::CheckFont(font)) {
    std::printf("%s\n", FormatFinding(font, finding).c_str());
    problems = problems || finding.kind == Finding::Kind::kProblem;
  }
  return problems ? 1 : 0;
}

int Sheet(int count, char** values) {
  const Arguments arguments = Split(count, values, {"--colours"});
  Expect(arguments, 3, "mirvalfont sheet FONT OUT.png [--colours 4|16]");
  const std::string& font = arguments.words[1];
  const mirval::fonttool::SheetOutcome outcome =
      mirval::fonttool::WriteSheet(font, Colours(arguments), arguments.words[2]);
  if (outcome.failing_glyphs > 0 || outcome.font_problems) {
    std::fprintf(stderr,
                 "mirvalfont: %s has problems (%d glyphs fail and are crossed out); "
                 "mirvalfont check %s says where\n",
                 font.c_str(), outcome.failing_glyphs, font.c_str());
  }
  return 0;
}

int Text(int count, char** values) {
  const Arguments arguments = Split(count, values, {"--colours", "--bank", "--colour", "--at"});
  Expect(arguments, 4,
         "mirvalfont text FONT TEXT OUT.png [--colours 4|16] [--bank N] [--colour N] [--at X,Y]");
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
    const size_t comma = at->second.find(',');
    if (comma == std::string::npos) throw UsageError("--at must be X,Y, not '" + at->second + "'");
    request.x = Number(at->second.substr(0, comma), "--at's X");
    request.y = Number(at->second.substr(comma + 1), "--at's Y");
  }
  const std::string& font = arguments.words[1];
  if (const std::optional<Finding> finding =
          mirval::fonttool::WriteTextPicture(font, request, arguments.words[3])) {
    std::fprintf(stderr, "mirvalfont: %s; mirvalfont check %s says more\n",
                 FormatFinding(font, *finding).c_str(), font.c_str());
    return 1;
  }
  return 0;
}

int Run(int count, char** values) {
  const std::string command = count > 1 ? values[1] : "";
  if (command == "--help" && count == 2) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (command == "--version" && count == 2) {
    std::printf("mirvalfont %.*s\n", static_cast<int>(mirval::kVersion.size()),
                mirval::kVersion.data());
    return 0;
  }
  if (command == "check") return Check(count, values);
  if (command == "sheet") return Sheet(count, values);
  if (command == "text") return Text(count, values);
  if (command.empty()) throw UsageError("no command");
  throw UsageError("unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "mirvalfont: %s (mirvalfont --help shows the commands)\n", error.what());
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "mirvalfont: %s\n", error.what());
    return 1;
  }
}
