#include "permission_manager/standard_file_management.h"

#include <algorithm>
#include <limits>

#include "archive/zip_extractor.h"
#include "permission_manager/registry_actions.h"
#include "platform/library.h"
#include "platform/paths.h"
#include "support/path_split.h"
#include "support/text.h"

namespace PermissionManager {
namespace {

// The folder that holds `path`: drive and directory, without trailing separators. The dummy
// name makes a path that ends with a separator give its own folder.
std::string ParentFolder(const std::string& path) {
  const support::SplitPathParts parts = support::SplitPath(path + ".dummy");
  return support::StripTrailingSeparators(parts.drive + parts.directory);
}

// Like ParentFolder, but a file in a root belongs to the root itself ("C:\", "/"), not to the
// current folder that "C:" or "" would name.
std::string SecurityFolder(const std::string& path) {
  const support::SplitPathParts parts = support::SplitPath(path + ".dummy");
  std::string folder = support::StripTrailingSeparators(parts.drive + parts.directory);
  if (folder.size() == parts.drive.size() && !parts.directory.empty()) {
    folder += parts.directory.front();
  }
  return folder;
}

// A path that names a root, or nothing: there is nothing to create.
bool IsRootOnly(const std::string& path) {
  const std::string stripped = support::StripTrailingSeparators(path);
  return stripped.empty() || (stripped.size() == 2 && stripped[1] == ':');
}

}  // namespace

bool StandardFileManagement::OpenFile(const std::string& path, uint32_t desired_access,
                                      uint32_t creation_disposition,
                                      uint32_t flags_and_attributes) {
  CloseFile();
  file_path_ = path;
  if ((desired_access & (platform::kGenericWrite | platform::kFileAppendData)) != 0 &&
      !EnsureParentDirectory(path)) {
    return false;
  }
  file_size_ = 0;
  file_ = platform::File::Open(path, desired_access, creation_disposition, flags_and_attributes);
  if (!file_.IsOpen())
    return false;
  read_position_ = 0;
  file_size_ = file_.Size().value_or(0);
  return true;
}

bool StandardFileManagement::WriteFile(const void* buffer, uint32_t count) {
  if (count == 0)
    return true;
  if (!file_.IsOpen())
    return false;
  // A write may take part of the bytes (a file size limit, a disk filling up); the next one
  // then fails with the system's reason.
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    uint32_t written = 0;
    if (!file_.Write(bytes, count, written) || written == 0)
      return false;
    bytes += written;
    count -= written;
  }
  return true;
}

uint32_t StandardFileManagement::ReadFile(void* buffer, uint32_t count) {
  if (read_position_ >= file_size_ || count == 0 || !file_.IsOpen())
    return 0;
  uint32_t bytes_read = 0;
  if (!file_.Read(buffer, count, bytes_read))
    return 0;
  read_position_ += bytes_read;
  return bytes_read;
}

void StandardFileManagement::WriteFiles(std::span<const std::span<const uint8_t>> pieces,
                                        bool* results) {
  size_t next = 0;
  while (next < pieces.size()) {
    uint32_t written = 0;
    // A write that failed or took nothing changed nothing: the piece goes on alone.
    if (pieces.size() - next < 2 || !file_.IsOpen() ||
        !file_.WriteGather(pieces.subspan(next), written) || written == 0) {
      results[next] = WriteFile(pieces[next].data(), static_cast<uint32_t>(pieces[next].size()));
      ++next;
      continue;
    }
    while (next < pieces.size() && written >= pieces[next].size()) {
      written -= static_cast<uint32_t>(pieces[next].size());
      results[next++] = true;
    }
    // The piece the write ended in is finished as WriteFile would have gone on with it.
    if (written > 0) {
      results[next] = WriteFile(pieces[next].data() + written,
                                static_cast<uint32_t>(pieces[next].size()) - written);
      ++next;
    }
  }
}

void StandardFileManagement::ReadFiles(std::span<const std::span<uint8_t>> buffers,
                                       uint32_t* counts) {
  size_t next = 0;
  while (next < buffers.size()) {
    // The buffers that, one at a time, would each read from the file: those that start before
    // the size taken at opening, when the ones before them are filled.
    size_t group = 0;
    uint64_t position = read_position_;
    while (next + group < buffers.size() && group < platform::kMaxFilePieces &&
           position < file_size_ &&
           position - read_position_ + buffers[next + group].size() <= (uint64_t{1} << 31)) {
      position += buffers[next + group].size();
      ++group;
    }
    uint32_t got = 0;
    // A read that failed changed nothing: the buffer goes on alone.
    if (group < 2 || !file_.IsOpen() || !file_.ReadScatter(buffers.subspan(next, group), got)) {
      counts[next] = ReadFile(buffers[next].data(), static_cast<uint32_t>(buffers[next].size()));
      ++next;
      continue;
    }
    read_position_ += got;
    // A read that came short ends in the buffer where one at a time the file would have ended;
    // those after it go on afresh.
    for (; group > 0; --group) {
      const auto size = static_cast<uint32_t>(buffers[next].size());
      const uint32_t taken = std::min(got, size);
      counts[next++] = taken;
      got -= taken;
      if (taken < size)
        break;
    }
  }
}

bool StandardFileManagement::CloseFile() {
  if (!file_.IsOpen())
    return false;
  file_.Close();
  return true;
}

bool StandardFileManagement::EnsureParentDirectory(const std::string& path) {
  const std::string folder = ParentFolder(path);
  if (platform::LookUpPath(folder) == platform::PathKind::kDirectory)
    return true;
  return CreateDirectoryPath(folder);
}

bool StandardFileManagement::CreateDirectoryPath(const std::string& path) {
  if (IsRootOnly(path))
    return true;
  const std::string folder =
      support::StripTrailingSeparators(path) + platform::PreferredSeparator();
  const support::SplitPathParts parts = support::SplitPath(folder + ".dummy");
  const std::string& directory = parts.directory;
  size_t position = 0;
  // A UNC path starts below "\\server": its share is never made either.
  if (folder.size() >= 2 && support::IsPathSeparator(folder[0]) &&
      support::IsPathSeparator(folder[1])) {
    position = folder.find_first_of("\\/", 2);
    if (position == std::string::npos)
      return true;
  }
  for (;;) {
    position = directory.find_first_of("\\/", position + 1);
    if (position == std::string::npos)
      return true;
    const std::string step = parts.drive + directory.substr(0, position);
    if (platform::MakeDirectory(step) == platform::MakeDirectoryResult::kFailed)
      return false;
  }
}

bool StandardFileManagement::CopyFile(const std::string& source, const std::string& destination) {
  if (!EnsureParentDirectory(destination))
    return false;
  if (!platform::CopyFileReplacing(source, destination))
    return false;
  // The copy's access rules come from where it now is, not from where it was made.
  platform::CopyFolderSecurity(SecurityFolder(destination), destination);
  return true;
}

bool StandardFileManagement::MoveFile(const std::string& source, const std::string& destination) {
  if (!EnsureParentDirectory(destination))
    return false;
  if (!platform::MoveFileNoReplace(source, destination))
    return false;
  // A file moved out of the temporary folder would otherwise keep that folder's rules.
  platform::CopyFolderSecurity(SecurityFolder(destination), destination);
  return true;
}

bool StandardFileManagement::RenameFile(const std::string& source, const std::string& destination) {
  return EnsureParentDirectory(destination) && platform::RenameFileNoReplace(source, destination);
}

bool StandardFileManagement::DeleteFile(const std::string& path) {
  return platform::RemoveFile(path);
}

bool StandardFileManagement::DeleteDirectoryTree(const std::string& path) {
  // Cutting a longer path could delete some other folder; refuse it instead.
  if (support::Utf16Length(path) > kMaxDeleteTreePathUnits)
    return false;
  platform::RemoveTree(path);
  return true;
}

uint32_t StandardFileManagement::GetFileAttributes(const std::string& path) {
  return platform::ReadAttributes(path);
}

bool StandardFileManagement::SetFileAttributes(const std::string& path, uint32_t attributes) {
  return platform::WriteAttributes(path, attributes);
}

void StandardFileManagement::SetFileTime(platform::FileTime creation,
                                         platform::FileTime last_access,
                                         platform::FileTime last_write) {
  if (file_.IsOpen())
    file_.SetTimes(creation, last_access, last_write);
}

bool StandardFileManagement::WriteRegistryValue(const std::string& key_path,
                                                const std::string& value_name,
                                                const std::string& action) {
  return ApplyRegistryAction(key_path, value_name, action);
}

std::string StandardFileManagement::ReadRegistryValue(const std::string& value_path,
                                                      const std::string& type) {
  return ReadRegistryText(value_path, type);
}

int32_t StandardFileManagement::Unzip(const std::string& archive_path, const std::string& folder) {
  archive::ZipExtractor extractor;
  if (!extractor.Open(archive_path))
    return kUnzipCannotOpen;
  if (!CreateDirectoryPath(folder))
    return kUnzipCannotOpen;
  if (!extractor.ExtractAll(folder, false))
    return kUnzipFailed;
  // Far more entries than this never extract: the count only has to fit.
  return static_cast<int32_t>(
      std::min<uint64_t>(extractor.GetEntryCount(), std::numeric_limits<int32_t>::max()));
}

bool StandardFileManagement::RegisterServer(const std::string& library_path) {
  return platform::RegisterServer(library_path) == platform::RegisterServerOutcome::kCalled;
}

}  // namespace PermissionManager
