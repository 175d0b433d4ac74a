#pragma once
// Writing an output file (the snapshot, the recording, the font tool's pictures and fonts) among
// files the program does not control: each is written whole as a new file beside its target and
// renamed into place once complete, so that a link planted at the target is replaced and never
// followed, and a write that fails (a full disk) leaves the old file as it was.
#include <string>
#include <string_view>

namespace host {

// Why the path cannot take an output, as known before anything is written; empty when it can.
// The target may be missing, a regular file that may be written, or a link (replaced, whatever
// it points to); its directory must exist and be writable, and the name not too long. Anything
// else is refused: a directory, a FIFO, a device.
std::string OutputPathProblem(const std::string& path);

// True when the two paths name one file: the same existing file (also through links or another
// name of it), or the same name in the same directory.
bool SameFile(const std::string& first, const std::string& second);

// Writes the bytes as the whole new content of the file at path. The new file is made beside it
// (exclusively, with the old file's permissions, or those a new file gets), every write and the
// close are checked, and it is renamed over path only then. False with the system's reason when
// it fails; the new file is removed then, and what stood at path stands as it was.
bool WriteFileWhole(const std::string& path, std::string_view bytes, std::string* why);

}  // namespace host
