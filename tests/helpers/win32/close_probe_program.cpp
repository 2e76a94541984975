// Test helper: a program with one top-level window that another process asks to close.
//   close_probe MODE READY_FILE LIFETIME_MS [ARGUMENT...]
// MODE "polite" exits with 42 on WM_CLOSE, "stubborn" ignores WM_CLOSE, "stub" exits with 0 at
// once. Without a close request the program exits with 7 after LIFETIME_MS. Once its window
// exists it writes READY_FILE: "closable" ("unclosable" when no window could be made, as without
// a display), a space, the show command it was given ("-" for none), a line break, then each
// ARGUMENT followed by a NUL byte.

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr int kPoliteExit = 42;
constexpr int kLifetimeExit = 7;

bool polite = false;

LRESULT CALLBACK ProbeWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CLOSE) {
    if (polite)
      PostQuitMessage(kPoliteExit);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND CreateProbeWindow() {
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = ProbeWindowProc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"VelloroCloseProbe";
  if (RegisterClassW(&window_class) == 0)
    return nullptr;
  return CreateWindowExW(0, window_class.lpszClassName, L"Close probe", WS_OVERLAPPEDWINDOW, 0, 0,
                         200, 100, nullptr, nullptr, window_class.hInstance, nullptr);
}

// Written under another name and renamed, so a reader never sees a half-written file.
void WriteReady(const std::string& path, bool closable, int argc, char** argv) {
  const std::string partial = path + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    GetStartupInfoW(&startup);
    out << (closable ? "closable " : "unclosable ");
    if ((startup.dwFlags & STARTF_USESHOWWINDOW) != 0) {
      out << startup.wShowWindow << "\n";
    } else {
      out << "-\n";
    }
    for (int i = 4; i < argc; ++i)
      out << argv[i] << '\0';
  }
  MoveFileExA(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4)
    return 2;
  const std::string mode = argv[1];
  if (mode != "polite" && mode != "stubborn" && mode != "stub")
    return 2;
  polite = mode == "polite";
  const HWND window = CreateProbeWindow();
  WriteReady(argv[2], window != nullptr, argc, argv);
  if (mode == "stub")
    return 0;
  // A thread timer: it needs no window, so a probe without one still ends by itself.
  SetTimer(nullptr, 0, static_cast<UINT>(std::stoul(argv[3])), nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER && message.hwnd == nullptr)
      return kLifetimeExit;
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
