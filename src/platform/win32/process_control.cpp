#include "platform/process_control.h"

#include <windows.h>
// After <windows.h>, which they need.
#include <shellapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "platform/win32/handle.h"
#include "platform/win32/unique_library.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

// The 8-bit-character toolhelp calls: NT 4.0 lacks them, so they are looked up, not linked.
using CreateSnapshotFunction = HANDLE(WINAPI*)(DWORD, DWORD);
using ProcessWalkFunction = BOOL(WINAPI*)(HANDLE, tagPROCESSENTRY32*);
using QuerySystemFunction = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
using GetHeapFunction = HANDLE(WINAPI*)();
using HeapAllocFunction = LPVOID(WINAPI*)(HANDLE, DWORD, SIZE_T);
using HeapFreeFunction = BOOL(WINAPI*)(HANDLE, DWORD, LPVOID);

constexpr ULONG kSystemProcessInformation = 5;
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);
constexpr ULONG kFirstQuerySize = 32768;

template <typename Function>
Function Lookup(const win32::UniqueLibrary& library, const char* name) {
  // Through void*: FARPROC has no parameters, and a direct cast draws a warning.
  return library == nullptr ? nullptr
                            : reinterpret_cast<Function>(
                                  reinterpret_cast<void*>(GetProcAddress(library.get(), name)));
}

// C:\a\b.exe gives b.exe; a name without a backslash comes back whole.
std::string AfterLastBackslash(std::string_view path) {
  const size_t backslash = path.rfind('\\');
  return std::string(backslash == std::string_view::npos ? path : path.substr(backslash + 1));
}

// Called for each top-level window. WM_CLOSE is posted, not sent, so a hung window can't block the
// caller, and TRUE keeps the enumeration going because a process may own several windows.
BOOL CALLBACK PostCloseToWindowOf(HWND window, LPARAM process_id) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == static_cast<DWORD>(process_id))
    PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

uint32_t CurrentProcessId() {
  return static_cast<uint32_t>(GetCurrentProcessId());
}

using win32::AsHandle;

// The function pointers point into the two libraries, so these are held here for as long as the
// pointers are.
struct ProcessLister::EntryPoints {
  win32::UniqueLibrary kernel_library;
  win32::UniqueLibrary native_library;
  CreateSnapshotFunction create_snapshot = nullptr;
  ProcessWalkFunction process_first = nullptr;
  ProcessWalkFunction process_next = nullptr;
  QuerySystemFunction query_system = nullptr;
  GetHeapFunction get_process_heap = nullptr;
  HeapAllocFunction heap_alloc = nullptr;
  HeapFreeFunction heap_free = nullptr;

  // A set counts only when complete, so the walks can call their pointers without checking them.
  [[nodiscard]] bool HasToolhelp() const {
    return create_snapshot != nullptr && process_first != nullptr && process_next != nullptr;
  }
  [[nodiscard]] bool HasNativeQuery() const {
    return query_system != nullptr && get_process_heap != nullptr && heap_alloc != nullptr &&
           heap_free != nullptr;
  }
  bool WalkSnapshot(const std::function<bool(const ProcessEntry&)>& visit) const;
  bool WalkNativeList(const std::function<bool(const ProcessEntry&)>& visit) const;
};

ProcessLister::ProcessLister(ProcessListing listing) : entry_points_(new EntryPoints) {
  EntryPoints& entry = *entry_points_;
  entry.kernel_library.reset(LoadLibraryW(L"Kernel32"));
  // For another listing the toolhelp pointers stay null, which alone steers the constructor and
  // ForEachProcess to the native query.
  if (listing == ProcessListing::kPreferred) {
    entry.create_snapshot =
        Lookup<CreateSnapshotFunction>(entry.kernel_library, "CreateToolhelp32Snapshot");
    entry.process_first = Lookup<ProcessWalkFunction>(entry.kernel_library, "Process32First");
    entry.process_next = Lookup<ProcessWalkFunction>(entry.kernel_library, "Process32Next");
  }
  if (entry.HasToolhelp() || entry.kernel_library == nullptr)
    return;
  // Reached only without a full toolhelp set. The heap functions come from Kernel32, which must be
  // loaded by now.
  entry.native_library.reset(LoadLibraryW(L"ntdll.dll"));
  entry.query_system =
      Lookup<QuerySystemFunction>(entry.native_library, "ZwQuerySystemInformation");
  entry.get_process_heap = Lookup<GetHeapFunction>(entry.kernel_library, "GetProcessHeap");
  entry.heap_alloc = Lookup<HeapAllocFunction>(entry.kernel_library, "HeapAlloc");
  entry.heap_free = Lookup<HeapFreeFunction>(entry.kernel_library, "HeapFree");
}

ProcessLister::~ProcessLister() = default;

// The visitor returns true to stop. The result tells whether the list could be read, so it is true
// after an early stop as well; false means no listing was available or reading it failed.
bool ProcessLister::ForEachProcess(const std::function<bool(const ProcessEntry&)>& visit) const {
  if (entry_points_->HasToolhelp())
    return entry_points_->WalkSnapshot(visit);
  if (entry_points_->HasNativeQuery())
    return entry_points_->WalkNativeList(visit);
  SetLastError(ERROR_PROC_NOT_FOUND);
  return false;
}

bool ProcessLister::EntryPoints::WalkSnapshot(
    const std::function<bool(const ProcessEntry&)>& visit) const {
  const UniqueHandle snapshot = win32::OwnHandle(create_snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.IsValid())
    return false;
  tagPROCESSENTRY32 entry = {};
  // Toolhelp refuses an entry whose size field is not filled in.
  entry.dwSize = sizeof(entry);
  for (BOOL more = process_first(AsHandle(snapshot), &entry); more;
       more = process_next(AsHandle(snapshot), &entry)) {
    const std::string name = AnsiToUtf8(AfterLastBackslash(entry.szExeFile));
    if (visit(ProcessEntry{static_cast<uint32_t>(entry.th32ProcessID), name}))
      break;
  }
  return true;
}

bool ProcessLister::EntryPoints::WalkNativeList(
    const std::function<bool(const ProcessEntry&)>& visit) const {
  const HANDLE heap = get_process_heap();
  ULONG size = kFirstQuerySize;
  void* buffer = nullptr;
  // The size needed isn't known beforehand and can grow between calls, so the buffer is freed and
  // doubled until the list fits: 32768, 65536, 131072 and so on. The loop is left only with a
  // filled buffer, which is freed after the walk.
  for (;;) {
    buffer = heap_alloc(heap, 0, size);
    if (buffer == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    const LONG status = query_system(kSystemProcessInformation, buffer, size, nullptr);
    if (status == 0)
      break;
    heap_free(heap, 0, buffer);
    if (status != kStatusInfoLengthMismatch) {
      // The last error then holds the native status itself, not a Win32 code.
      SetLastError(static_cast<DWORD>(status));
      return false;
    }
    size *= 2;
  }
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  for (;;) {
    const auto* entry = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(bytes);
    // The idle process has no image name in the native list, so it gets one here.
    std::string name = "Idle";
    if (entry->ImageName.Buffer != nullptr && entry->ImageName.Length > 0) {
      // Length counts bytes, not characters: a.exe has 10 bytes and so 5 characters. The view
      // relies on that length rather than on a terminator.
      const std::wstring_view image(entry->ImageName.Buffer,
                                    entry->ImageName.Length / sizeof(wchar_t));
      // Through the ANSI code page, as the toolhelp names arrive.
      name = AnsiToUtf8(Utf8ToAnsi(AfterLastBackslash(win32::FromWide(image))));
    }
    const auto process_id =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entry->UniqueProcessId));
    // The visitor runs before the offset is tested, so the last entry, whose offset is 0, is
    // visited too.
    if (visit(ProcessEntry{process_id, name}) || entry->NextEntryOffset == 0)
      break;
    // The offset counts bytes from the start of the current entry, which is why the walk uses a
    // byte pointer.
    bytes += entry->NextEntryOffset;
  }
  heap_free(heap, 0, buffer);
  return true;
}

namespace {

// The user a token stands for, as a SID copied out of the token's information.
std::vector<BYTE> UserOfToken(HANDLE process) {
  HANDLE token_handle = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token_handle))
    return {};
  const UniqueHandle token = win32::OwnHandle(token_handle);
  DWORD size = 0;
  // This first call has no buffer and is there only to learn the size; a size still 0 means that
  // it failed for another reason.
  GetTokenInformation(AsHandle(token), TokenUser, nullptr, 0, &size);
  std::vector<BYTE> information(size);
  if (size == 0 ||
      !GetTokenInformation(AsHandle(token), TokenUser, information.data(), size, &size)) {
    return {};
  }
  // The SID lies inside the information buffer, which dies with this function, so its bytes are
  // copied out. The copies can then be compared as plain vectors.
  const SID* sid = static_cast<SID*>(reinterpret_cast<TOKEN_USER*>(information.data())->User.Sid);
  const BYTE* first = reinterpret_cast<const BYTE*>(sid);
  return std::vector<BYTE>(first, first + GetLengthSid(const_cast<SID*>(sid)));
}

std::wstring FullPath(const std::wstring& path) {
  wchar_t buffer[MAX_PATH * 2] = {};
  const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH * 2, buffer, nullptr);
  // On a buffer too small the call returns the size it needs, so such a length is no valid path.
  // The path is then used as given.
  if (length == 0 || length >= MAX_PATH * 2)
    return path;
  return std::wstring(buffer, length);
}

}  // namespace

// True only if the process runs this very file under the same user as the caller. Whatever can't
// be opened or read counts as no.
bool RunsFileAsThisUser(uint32_t process_id, const std::string& executable_path) {
  const UniqueHandle process =
      win32::OwnHandle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
  if (!process.IsValid())
    return false;
  wchar_t image[MAX_PATH * 2] = {};
  DWORD size = MAX_PATH * 2;
  if (!QueryFullProcessImageNameW(AsHandle(process), 0, image, &size))
    return false;
  const std::wstring wanted = FullPath(win32::ToWide(executable_path));
  // Compares ordinally and without regard to case, so the result doesn't depend on the user's
  // locale. The lengths are passed because size already holds the image path's length.
  if (CompareStringOrdinal(image, static_cast<int>(size), wanted.c_str(),
                           static_cast<int>(wanted.size()), TRUE) != CSTR_EQUAL) {
    return false;
  }
  const std::vector<BYTE> owner = UserOfToken(AsHandle(process));
  const std::vector<BYTE> ours = UserOfToken(GetCurrentProcess());
  // Two failed lookups would both be empty and so equal; the first test keeps that from passing as
  // the same user.
  return !owner.empty() && owner == ours;
}

ProcessHandle ProcessHandle::Open(uint32_t process_id) {
  ProcessHandle process;
  // Asks only for the rights to wait and to terminate. If that is refused, the result stays closed
  // and every operation on it reports failure or does nothing.
  process.handle_ =
      win32::OwnHandle(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, TRUE, process_id));
  if (!process.handle_.IsValid())
    return process;
  process.process_id_ = process_id;
  process.open_ = true;
  return process;
}

bool ProcessHandle::IsOpen() const {
  return open_.Get();
}

// A timeout of 0 only asks whether the process has ended. The handle stays open after kEnded until
// Close.
WaitOutcome ProcessHandle::Wait(uint32_t timeout_ms) {
  if (!open_.Get())
    return WaitOutcome::kFailed;
  switch (WaitForSingleObject(AsHandle(handle_), timeout_ms)) {
    case WAIT_OBJECT_0:
      return WaitOutcome::kEnded;
    case WAIT_TIMEOUT:
      return WaitOutcome::kTimedOut;
    default:
      return WaitOutcome::kFailed;
  }
}

void ProcessHandle::RequestClose() const {
  if (open_.Get())
    EnumWindows(PostCloseToWindowOf, static_cast<LPARAM>(process_id_.Get()));
}

// A Windows process needs no reaping: the handle's closing is all.
void ChildReaping::HandOver() noexcept {
  process_id_ = 0;
}

bool ProcessHandle::Terminate() const {
  // The ended process reports exit code 0. Termination is only begun when this returns; Wait tells
  // when it is complete.
  return open_.Get() && TerminateProcess(AsHandle(handle_), 0) != FALSE;
}

void ProcessHandle::WaitForInputIdle(uint32_t timeout_ms) const {
  // The system's function of the same name; its result does not matter to the caller.
  if (open_.Get())
    ::WaitForInputIdle(AsHandle(handle_), timeout_ms);
}

void ProcessHandle::Close() {
  handle_.Reset();
  // The process number stays behind, so the flag is what keeps RequestClose from acting on it.
  open_ = false;
}

ShellStartResult ShellStart(const std::string& path, const std::string& parameters,
                            int32_t show_command, StartErrorUi error_ui) {
  const std::wstring file = win32::ToWide(path);
  const std::wstring arguments = win32::ToWide(parameters);
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  // The first flag asks for the process handle, which the caller then has to close. The second
  // makes the call finish any DDE conversation before it returns, so the calling thread need not
  // pump messages for it.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT;
  if (error_ui == StartErrorUi::kSuppress)
    info.fMask |= SEE_MASK_FLAG_NO_UI;
  // The structure only points at the strings, so both must outlive the call below.
  info.lpFile = file.c_str();
  info.lpParameters = arguments.c_str();
  info.nShow = show_command;
  ShellStartResult result;
  result.accepted = ShellExecuteExW(&info) != FALSE;
  // A start can be accepted without a new process, as when a running program takes the document
  // over. Then accepted is true but the process handle stays closed.
  if (!result.accepted || info.hProcess == nullptr) {
    result.error = GetLastError();
    return result;
  }
  result.process.handle_ = win32::OwnHandle(info.hProcess);
  result.process.process_id_ = static_cast<uint32_t>(GetProcessId(info.hProcess));
  result.process.open_ = true;
  return result;
}

}  // namespace platform
