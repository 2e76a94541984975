// Process entry of the Windows client: a GUI-subsystem program.

#include <windows.h>

#include "startup/client_main.h"
#include "support/text.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR command_line, int show_command) {
  const std::u16string line(reinterpret_cast<const char16_t*>(command_line));
  return startup::RunClient(support::Utf16ToUtf8(line), show_command);
}
