/*
 * Operates a wizard's windows from a test: it finds dialogs, reads and fills controls, presses
 * buttons, takes pictures and starts programs. Messages that need an answer go out with a time
 * limit, so a hung window cannot block the test for good. Button presses are posted and return at
 * once, so their effect has to be awaited, for example with WaitUntil.
 */
#include "support/win32/wizard_driver.h"

#include <commctrl.h>
#include <prsht.h>
#include <shellapi.h>
#include <zlib.h>

#include <fstream>
#include <thread>
#include <vector>

#include "platform/win32/wide.h"

namespace test_support {
namespace {

using platform::win32::FromWide;
using platform::win32::ToWide;

constexpr UINT kAnswerMs = 5000;

// A variable of this process's Windows environment; "" when it is not set.
std::string WindowsVariable(const std::string& name) {
  // 32767 characters is the most a Windows variable can take, terminator included. On success the
  // returned length leaves the terminator out; a length above the buffer's size is the space that
  // would have been needed.
  std::wstring value(32767, L'\0');
  const DWORD length = GetEnvironmentVariableW(ToWide(name).c_str(), value.data(),
                                               static_cast<DWORD>(value.size() + 1));
  if (length == 0 || length > value.size())
    return "";
  value.resize(length);
  return FromWide(value);
}

// What a new wine needs of the Unix environment this process started with, which Wine copied
// into the Windows one: taken before any test runs, since the client fixtures point TMPDIR at a
// folder of their own. Wine leaves DISPLAY out, so scripts/wine-run passes it under a name of
// ours too. (Z:\proc\self\environ is no source: Wine reuses that memory.)
const std::string kStartTmpdir = WindowsVariable("TMPDIR");
const std::string kStartDisplay = WindowsVariable("VELLORO_X_DISPLAY");

// Id 0 stands for the window itself, so the control helpers below also work on a window's own
// caption or on a control's handle.
HWND Item(HWND window, int id) {
  return id == 0 ? window : GetDlgItem(window, id);
}

// Carries the query and its result through the single LPARAM of EnumWindows. A null owner matches
// windows whatever their owner.
struct Search {
  std::wstring caption;
  HWND owner;
  HWND found;
};

// Returning TRUE moves on to the next window and FALSE ends the enumeration, so the first match
// wins. #32770 is the system's class for dialogs.
BOOL CALLBACK LookAt(HWND window, LPARAM lparam) {
  auto& search = *reinterpret_cast<Search*>(lparam);
  wchar_t class_name[16] = {};
  GetClassNameW(window, class_name, 16);
  if (std::wstring(class_name) != L"#32770" || !IsWindowVisible(window))
    return TRUE;
  if (search.owner != nullptr && GetWindow(window, GW_OWNER) != search.owner)
    return TRUE;
  // Captions are cut at 255 characters, so a longer one is not found.
  wchar_t caption[256] = {};
  GetWindowTextW(window, caption, 256);
  if (search.caption != caption)
    return TRUE;
  search.found = window;
  return FALSE;
}

void WriteBmp(const std::string& path, int width, int height, const std::vector<uint8_t>& bgr) {
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
  const int stride = (width * 3 + 3) & ~3;
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER info{};
  info.biSize = sizeof(info);
  info.biWidth = width;
  // A positive height means that the bottom row comes first, the order in which TakePicture
  // delivers its pixels.
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  info.biSizeImage = static_cast<DWORD>(stride * height);
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof(file) + sizeof(info);
  file.bfSize = file.bfOffBits + info.biSizeImage;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(&file), sizeof(file));
  out.write(reinterpret_cast<const char*>(&info), sizeof(info));
  out.write(reinterpret_cast<const char*>(bgr.data()), static_cast<std::streamsize>(bgr.size()));
}

}  // namespace

bool WaitUntil(const std::function<bool()>& ready, int timeout_ms) {
  // The condition is checked before any waiting, so it is tried once even with a timeout of 0.
  // With 120 it is tried at 0, 50, 100 and 150 ms. Only the sleeps are counted, so a slow
  // condition makes the real wait longer.
  for (int waited = 0;; waited += 50) {
    if (ready())
      return true;
    if (waited >= timeout_ms)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

HWND FindDialogWindow(const std::string& caption, HWND owner) {
  Search search{ToWide(caption), owner, nullptr};
  EnumWindows(&LookAt, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Unlike FindDialogWindow this also finds hidden dialogs, and it does not look at the owner.
HWND FindAnyDialogWindow(const std::string& caption) {
  return FindWindowW(L"#32770", ToWide(caption).c_str());
}

std::string TopLevelWindows() {
  std::string lines;
  EnumWindows(
      [](HWND window, LPARAM lparam) -> BOOL {
        wchar_t class_name[64] = {};
        wchar_t caption[256] = {};
        GetClassNameW(window, class_name, 64);
        GetWindowTextW(window, caption, 256);
        *reinterpret_cast<std::string*>(lparam) +=
            FromWide(class_name) + " \"" + FromWide(caption) + "\" " +
            (IsWindowVisible(window) ? "visible\n" : "hidden\n");
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&lines));
  return lines;
}

// Null when the sheet does not answer in time, and also when it answers that it has no current
// page, as a modeless sheet does after OK or Cancel.
HWND CurrentPage(HWND sheet) {
  DWORD_PTR page = 0;
  if (SendMessageTimeoutW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0, SMTO_ABORTIFHUNG, kAnswerMs,
                          &page) == 0) {
    return nullptr;
  }
  return reinterpret_cast<HWND>(page);
}

int CurrentPageIndex(HWND sheet) {
  HWND page = CurrentPage(sheet);
  DWORD_PTR index = static_cast<DWORD_PTR>(-1);
  if (page == nullptr || SendMessageTimeoutW(sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(page),
                                             0, SMTO_ABORTIFHUNG, kAnswerMs, &index) == 0) {
    return -1;
  }
  // Narrowed through the signed type, so a sheet's answer of -1 for an unknown page stays -1.
  return static_cast<int>(static_cast<intptr_t>(index));
}

std::string ControlText(HWND window, int id) {
  HWND item = Item(window, id);
  DWORD_PTR length = 0;
  if (item == nullptr || SendMessageTimeoutW(item, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG,
                                             kAnswerMs, &length) == 0) {
    return {};
  }
  // WM_GETTEXT counts the terminator in the size it is given, hence the extra character.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(item, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                      SMTO_ABORTIFHUNG, kAnswerMs, &copied);
  // The text may have changed between the two messages, so the count actually copied decides. If
  // the second message failed, that is 0 and the result is empty.
  text.resize(copied);
  return FromWide(text);
}

bool ControlVisible(HWND window, int id) {
  HWND item = Item(window, id);
  return item != nullptr && IsWindowVisible(item);
}

bool ControlEnabled(HWND window, int id) {
  HWND item = Item(window, id);
  return item != nullptr && IsWindowEnabled(item);
}

bool ControlChecked(HWND window, int id) {
  DWORD_PTR state = 0;
  // A missing control or a missed time limit leaves the state at 0, which reads as not checked.
  // The third state of a three-state box is not BST_CHECKED either.
  SendMessageTimeoutW(Item(window, id), BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, kAnswerMs, &state);
  return state == BST_CHECKED;
}

// Replaces the whole text in one message instead of sending keys. A failure is not reported;
// ControlText can be used to see what arrived.
void TypeText(HWND window, int id, const std::string& text) {
  const std::wstring wide = ToWide(text);
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(Item(window, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()),
                      SMTO_ABORTIFHUNG, kAnswerMs, &ignored);
}

HWND FocusedControl(HWND window) {
  // GetFocus would see only the calling thread's windows, so the thread that owns the window is
  // asked instead.
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  if (thread == 0 || !GetGUIThreadInfo(thread, &info))
    return nullptr;
  return info.hwndFocus;
}

bool TrayIconExists(HWND owner, UINT id) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = owner;
  data.uID = id;
  // With no flags set the call changes nothing, but it succeeds only if the icon exists.
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

void DeleteTrayIcon(HWND owner, UINT id) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = owner;
  data.uID = id;
  Shell_NotifyIconW(NIM_DELETE, &data);
}

void PressSheetButton(HWND sheet, int button) {
  // Posted, not sent: a button may open a modal dialog, and a sent message would not return until
  // that dialog was closed. ClickControl posts for the same reason.
  PostMessageW(sheet, PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0);
}

void ClickControl(HWND window, int id) {
  PostMessageW(Item(window, id), BM_CLICK, 0, 0);
}

namespace {

// PNG stores its numbers with the highest byte first: 640 becomes 00 00 02 80.
void AppendBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void AppendChunk(std::string& out, const char* type, const std::string& data) {
  // The length counts the data alone, while the checksum below covers the type and the data.
  AppendBigEndian(out, static_cast<uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  AppendBigEndian(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                   static_cast<uInt>(typed.size()))));
}

// The same bottom-up BGR rows as an 8-bit RGB PNG, top row first.
void WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& bgr) {
  const int stride = (width * 3 + 3) & ~3;
  std::string raw;
  raw.reserve(static_cast<size_t>(height) * (1 + width * 3));
  for (int y = height - 1; y >= 0; --y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < width; ++x) {
      const uint8_t* pixel = &bgr[static_cast<size_t>(y * stride + x * 3)];
      // The source pixels are blue, green, red and PNG wants red, green, blue.
      raw.push_back(static_cast<char>(pixel[2]));
      raw.push_back(static_cast<char>(pixel[1]));
      raw.push_back(static_cast<char>(pixel[0]));
    }
  }
  // compressBound gives the worst case. compress2 then puts the real size into packed_size, and
  // the string has to be cut to it, or the chunk would end in stray zero bytes.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return;
  }
  packed.resize(packed_size);
  std::string header;
  AppendBigEndian(header, static_cast<uint32_t>(width));
  AppendBigEndian(header, static_cast<uint32_t>(height));
  // The explicit length of 5 is needed because the literal contains zero bytes, at which a plain C
  // string would end.
  header +=
      std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", packed);
  AppendChunk(png, "IEND", "");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << png;
}

}  // namespace

Picture TakePicture(HWND window, const std::string& path) {
  Picture picture;
  RECT rect{};
  if (!GetWindowRect(window, &rect))
    return picture;
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // The copy comes from the screen, not from the window, so whatever covers the window is in the
  // picture too.
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  const bool copied =
      BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY) != FALSE;
  // GDI may batch drawing calls, so they must be finished before the bitmap's memory is read
  // directly.
  GdiFlush();
  const int stride = (width * 3 + 3) & ~3;
  // The pixels are copied out here because DeleteObject below frees the memory behind `bits`.
  std::vector<uint8_t> pixels(static_cast<const uint8_t*>(bits),
                              static_cast<const uint8_t*>(bits) + stride * height);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (!copied || width <= 0 || height <= 0)
    return picture;
  double sum = 0;
  double squares = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* pixel = &pixels[static_cast<size_t>(y * stride + x * 3)];
      const double grey = (pixel[0] + pixel[1] + pixel[2]) / 3.0;
      sum += grey;
      squares += grey * grey;
    }
  }
  const double count = static_cast<double>(width) * height;
  // The last value is the variance of the grey levels: the mean of the squares less the square of
  // the mean. A picture of one colour gives about 0, and one that is half black and half white
  // gives 32512.5 - 16256.25 = 16256.25.
  picture = {true, width, height, squares / count - (sum / count) * (sum / count)};
  WriteBmp(path, width, height, pixels);
  const size_t dot = path.find_last_of('.');
  // A path of "shot.bmp" also yields "shot.png" beside it.
  WritePng((dot == std::string::npos ? path : path.substr(0, dot)) + ".png", width, height, pixels);
  return picture;
}

// The caller owns the returned process handle and must close it; null means that the program did
// not start. Only the program's path is quoted here, so arguments with spaces must bring their own
// quotes.
HANDLE StartProgram(const std::string& program, const std::string& arguments) {
  std::wstring command = L"\"" + ToWide(program) + L"\" " + ToWide(arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return nullptr;
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

bool StartWineProgramWith(const std::vector<std::string>& variables, const std::string& program,
                          const std::string& arguments) {
  // The new wine finds the running server under TMPDIR and the screen through DISPLAY.
  std::vector<std::string> all = {"TMPDIR=" + kStartTmpdir, "DISPLAY=" + kStartDisplay};
  // env applies assignments from left to right, so a caller's own TMPDIR or DISPLAY replaces the
  // one above.
  all.insert(all.end(), variables.begin(), variables.end());
  std::wstring command = L"/usr/bin/env";
  for (const std::string& variable : all)
    command += L" \"" + ToWide(variable) + L"\"";
  command += L" wine \"" + ToWide(program) + L"\" " + ToWide(arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(L"/usr/bin/env", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // True says only that env was started. No handle is kept, so the program's progress has to be
  // seen in other ways, such as by its windows.
  return true;
}

// The handle allows waiting for the process and ending it; the caller must close it.
HANDLE WindowProcess(HWND window) {
  DWORD id = 0;
  if (GetWindowThreadProcessId(window, &id) == 0 || id == 0)
    return nullptr;
  return OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                     id);
}

// Works on the text alone, without asking Wine: Z:\tmp\a.txt becomes /tmp/a.txt. Z: is the drive
// that Wine maps to the Linux root, so paths on other drives give "".
std::string UnixPath(const std::string& windows_path) {
  if (windows_path.size() < 3 || (windows_path[0] != 'Z' && windows_path[0] != 'z') ||
      windows_path[1] != ':') {
    return "";
  }
  std::string path = windows_path.substr(2);
  for (char& c : path) {
    if (c == '\\')
      c = '/';
  }
  return path;
}

}  // namespace test_support
