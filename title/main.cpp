// The graphic title program; MIRVAL_FOUR_COLOUR selects the 4-colour build.
#include <cstddef>
#include <memory>
#include <new>

#include "host/entry.h"
#include "services/runtime/runtime.h"
#include "title/title_program.h"

namespace {

#ifdef MIRVAL_FOUR_COLOUR
constexpr const mirval::DisplayVariant& kVariant = mirval::kFourColourVariant;
constexpr host::ProgramInfo kProgram{"cgamirv", "the animated title card in 4 colours",
                                     host::ProgramKind::kGraphic, mirval::kFontFileName};
#else
constexpr const mirval::DisplayVariant& kVariant = mirval::kSixteenColourVariant;
constexpr host::ProgramInfo kProgram{"egamirv", "the animated title card in 16 colours",
                                     host::ProgramKind::kGraphic, mirval::kFontFileName};
#endif

// The program is over-aligned (its picture lies on a 64-byte boundary) and is placed by hand in
// memory from plain new, the host's large room: the aligned new costs each run five more library
// bindings.
constexpr size_t kRoomBytes = sizeof(mirval::TitleProgram) + alignof(mirval::TitleProgram);

struct PlacedProgram {
  void* room;
  void operator()(mirval::TitleProgram* program) const {
    program->~TitleProgram();
    ::operator delete(room, kRoomBytes);
  }
};

std::unique_ptr<mirval::TitleProgram, PlacedProgram> MakeProgram(mirval::Runtime& runtime) {
  void* const room = host::NewLargeRoom(kRoomBytes);
  void* aligned = room;
  size_t space = kRoomBytes;
  std::align(alignof(mirval::TitleProgram), sizeof(mirval::TitleProgram), aligned, space);
  try {
    return {new (aligned) mirval::TitleProgram(kVariant, runtime), PlacedProgram{room}};
  } catch (...) {
    ::operator delete(room, kRoomBytes);
    throw;
  }
}

}  // namespace

int main(int argc, char** argv) {
  return host::RunMain(argc, argv, kProgram, [](machine::Pc& pc) {
    mirval::Runtime runtime(pc, mirval::ModuleRecord{kVariant.module_name, {}});
    // About 70 KB, most of it the picture: kept off the stack.
    const auto program = MakeProgram(runtime);
    const mirval::ProgramOutcome outcome =
        mirval::RunProgram(runtime, [&program] { program->Run(); });
    if (!outcome.failure) return host::Outcome{outcome.exit_code, {}, false, {}};
    return host::Outcome{outcome.exit_code, outcome.failure->text, outcome.failure->file_missing,
                         outcome.failure->directory_note};
  });
}
