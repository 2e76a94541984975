#pragma once

// velloro-config filelist DIR [--src PREFIX] [--rule none|crc|version|date]...
//
// Prints the FileList section for a release folder: a Directory per sub-folder, a File per
// file with its Size, CRC and SHA256 (which clients with a release key demand), and the
// decision rules asked for. --rule may be given more than
// once to combine rules; "none" (the default) asks for none.

#include <iosfwd>
#include <string>
#include <vector>

namespace velloro_config {

// `arguments` are those after the word "filelist". Returns the process exit code.
[[nodiscard]] int RunFilelist(const std::vector<std::string>& arguments, std::ostream& out,
                              std::ostream& errors);

}  // namespace velloro_config
