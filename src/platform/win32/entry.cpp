// Process entry of the Windows client: a GUI-subsystem program.

#include <windows.h>

#include "platform/program_entry.h"
#include "platform/win32/wide.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR command_line, int show_command) {
  return platform::RunClientProgram(platform::win32::FromWide(command_line), show_command);
}
