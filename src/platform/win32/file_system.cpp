#include "platform/file_system.h"

#include <windows.h>
// After <windows.h>, which it needs.
#include <shellapi.h>

#include <vector>

#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

using win32::AsHandle;

// Splits the 64-bit count with the low half first: 0x0000000100000002 becomes low 2, high 1.
FILETIME ToFiletime(FileTime time) {
  return FILETIME{static_cast<DWORD>(time & 0xFFFFFFFFu), static_cast<DWORD>(time >> 32)};
}

}  // namespace

File File::Open(const std::string& path, uint32_t desired_access, uint32_t creation_disposition,
                uint32_t flags_and_attributes) {
  File file;
  // Others may read and write the file meanwhile but not delete or rename it, because
  // FILE_SHARE_DELETE is left out. If the open fails, IsOpen is false on the returned File.
  file.handle_ = win32::OwnHandle(CreateFileW(win32::ToWide(path).c_str(), desired_access,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              creation_disposition, flags_and_attributes, nullptr));
  return file;
}

bool File::IsOpen() const {
  return handle_.IsValid();
}

bool File::Read(void* buffer, uint32_t count, uint32_t& bytes_read) {
  DWORD done = 0;
  const BOOL ok = IsOpen() && ::ReadFile(AsHandle(handle_), buffer, count, &done, nullptr);
  // The count is 0 on failure, so for a non-zero request, true with 0 bytes read means the end of
  // the file.
  bytes_read = ok ? done : 0;
  return ok != FALSE;
}

bool File::Write(const void* buffer, uint32_t count, uint32_t& bytes_written) {
  DWORD done = 0;
  const BOOL ok = IsOpen() && ::WriteFile(AsHandle(handle_), buffer, count, &done, nullptr);
  bytes_written = ok ? done : 0;
  return ok != FALSE;
}

namespace {

// Windows's scatter and gather calls take only unbuffered files and whole pages, so the pieces go
// one call each, in order, until one comes short: what a single read or write of them all does.
// A failure after some bytes is the next call's to report, as a short readv or writev leaves it.
template <typename Piece, typename Transfer>
bool EachPiece(std::span<const Piece> pieces, uint32_t& total_done, Transfer transfer) {
  uint64_t total = 0;
  for (size_t i = 0; i < pieces.size() && i < kMaxFilePieces; ++i) {
    total += pieces[i].size();
    if (total > (uint64_t{1} << 31))
      break;
    uint32_t done = 0;
    if (!transfer(pieces[i], done))
      return total_done > 0;
    total_done += done;
    if (done < pieces[i].size())
      break;
  }
  return true;
}

}  // namespace

bool File::ReadScatter(std::span<const std::span<uint8_t>> pieces, uint32_t& bytes_read) {
  bytes_read = 0;
  return IsOpen() &&
         EachPiece(pieces, bytes_read, [this](std::span<uint8_t> piece, uint32_t& done) {
           return Read(piece.data(), static_cast<uint32_t>(piece.size()), done);
         });
}

bool File::WriteGather(std::span<const std::span<const uint8_t>> pieces, uint32_t& bytes_written) {
  bytes_written = 0;
  return IsOpen() &&
         EachPiece(pieces, bytes_written, [this](std::span<const uint8_t> piece, uint32_t& done) {
           return Write(piece.data(), static_cast<uint32_t>(piece.size()), done);
         });
}

std::optional<uint64_t> File::Size() const {
  LARGE_INTEGER size{};
  if (!IsOpen() || !GetFileSizeEx(AsHandle(handle_), &size))
    return std::nullopt;
  return static_cast<uint64_t>(size.QuadPart);
}

bool File::SetTimes(FileTime creation, FileTime last_access, FileTime last_write) {
  if (!IsOpen())
    return false;
  const FILETIME times[3] = {ToFiletime(creation), ToFiletime(last_access), ToFiletime(last_write)};
  // A time of 0 is passed as null, which leaves that timestamp of the file unchanged.
  return ::SetFileTime(AsHandle(handle_), creation != 0 ? &times[0] : nullptr,
                       last_access != 0 ? &times[1] : nullptr,
                       last_write != 0 ? &times[2] : nullptr) != FALSE;
}

void File::Close() {
  handle_.Reset();
}

PathKind LookUpPath(const std::string& path) {
  WIN32_FIND_DATAW data{};
  const HANDLE find = FindFirstFileW(win32::ToWide(path).c_str(), &data);
  // Any failure counts as missing, a denied folder included.
  if (find == INVALID_HANDLE_VALUE)
    return PathKind::kMissing;
  FindClose(find);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kDirectory
                                                                 : PathKind::kFile;
}

MakeDirectoryResult MakeDirectory(const std::string& path) {
  if (CreateDirectoryW(win32::ToWide(path).c_str(), nullptr))
    return MakeDirectoryResult::kCreated;
  return GetLastError() == ERROR_ALREADY_EXISTS ? MakeDirectoryResult::kAlreadyExists
                                                : MakeDirectoryResult::kFailed;
}

bool CopyFileReplacing(const std::string& source, const std::string& destination) {
  return CopyFileW(win32::ToWide(source).c_str(), win32::ToWide(destination).c_str(), FALSE) !=
         FALSE;
}

bool MoveFileNoReplace(const std::string& source, const std::string& destination) {
  // Without MOVEFILE_REPLACE_EXISTING an existing destination makes the move fail.
  // MOVEFILE_COPY_ALLOWED lets a file go to another volume as a copy followed by a delete.
  return MoveFileExW(win32::ToWide(source).c_str(), win32::ToWide(destination).c_str(),
                     MOVEFILE_COPY_ALLOWED) != FALSE;
}

bool RenameFileNoReplace(const std::string& source, const std::string& destination) {
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of copying.
  return MoveFileExW(win32::ToWide(source).c_str(), win32::ToWide(destination).c_str(), 0) != FALSE;
}

bool RemoveFile(const std::string& path) {
  return DeleteFileW(win32::ToWide(path).c_str()) != FALSE;
}

bool RemoveTree(const std::string& path) {
  std::wstring list = win32::ToWide(path);
  list.push_back(L'\0');  // the list ends with an empty entry
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = list.c_str();
  // No FOF_ALLOWUNDO, so the tree is not sent to the recycle bin. Prompts and error boxes are
  // suppressed, which leaves the return value as the only report.
  operation.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
  // An aborted operation can still return 0, so the flag is checked as well.
  return SHFileOperationW(&operation) == 0 && !operation.fAnyOperationsAborted;
}

uint32_t ReadAttributes(const std::string& path) {
  // Failure comes back in the same value, as INVALID_FILE_ATTRIBUTES.
  return GetFileAttributesW(win32::ToWide(path).c_str());
}

bool WriteAttributes(const std::string& path, uint32_t attributes) {
  return SetFileAttributesW(win32::ToWide(path).c_str(), attributes) != FALSE;
}

bool MakeProgramExecutable(const std::string& /*file*/, bool /*marked*/) {
  return true;
}

bool CopyFolderSecurity(const std::string& folder, const std::string& file) {
  const std::wstring folder_wide = win32::ToWide(folder);
  DWORD needed = 0;
  // Asks for the size only: with no buffer this call is expected to fail, and needed receives the
  // byte count.
  GetFileSecurityW(folder_wide.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  if (needed == 0)
    return false;
  std::vector<unsigned char> descriptor(needed);
  if (!GetFileSecurityW(folder_wide.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), needed,
                        &needed)) {
    return false;
  }
  // Only the access list is replaced; the owner and group of the file stay.
  return SetFileSecurityW(win32::ToWide(file).c_str(), DACL_SECURITY_INFORMATION,
                          descriptor.data()) != FALSE;
}

uint32_t LastErrorCode() {
  return GetLastError();
}

}  // namespace platform
