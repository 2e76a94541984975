#include "platform/runtime_folder.h"

#include "platform/posix/runtime_files.h"

namespace platform {

// Empty when the first choice was accepted. Asking makes the folder if it is missing, as
// ChooseRuntimeFolder does.
std::string RuntimeFolderNotice() {
  const posix::RuntimeFolderChoice choice = posix::ChooseRuntimeFolder();
  if (choice.refusal.empty())
    return {};
  if (choice.path.empty())
    return choice.refusal + "; no runtime folder can be used";
  return choice.refusal + "; the runtime folder is " + choice.path + " instead";
}

}  // namespace platform
