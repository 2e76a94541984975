#include "log/client_log.h"

#include <bit>
#include <cstdio>
#include <utility>

#include "log/system_error_text.h"
#include "permission_manager/standard_file_management.h"
#include "platform/file_system.h"
#include "platform/internet.h"
#include "support/text.h"

namespace clientlog {
namespace {

// The file takes the code units as they lie in memory.
static_assert(std::endian::native == std::endian::little);

// U+FEFF in little-endian order, as the bytes of the file; it goes out directly and not through
// WriteLocked, so the harness control does not get it.
constexpr char kByteOrderMark[] = {'\xFF', '\xFE'};

std::string Line(const std::string& text) {
  return "\t" + text + "\r\n";
}

std::string Pair(const std::string& label, const std::string& value) {
  return "\t" + label + ":\t" + value + "\r\n";
}

std::string TwoDigits(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%02d", static_cast<int>(value));
  return text;
}

}  // namespace

ClientLog::ClientLog(PermissionManager::FileManagerFactory& file_managers)
    : file_managers_(file_managers) {}

ClientLog::~ClientLog() {
  Close();
}

void ClientLog::Open(const std::string& path, bool no_file, LogStart start,
                     const std::string& fallback_path) {
  std::lock_guard lock(mutex_);
  harness_control_ = platform::FindHarnessControl(kHarnessWindowTitle, kHarnessMarker);
  if (!path_.empty())
    return;
  path_ = path;
  no_file_ = no_file;
  if (no_file_)
    return;
  if (!OpenFileLocked(path_, start)) {
    // Silence would hide every failure of the run, such as an installation that could not be
    // made in that very folder.
    if (fallback_path.empty() || !OpenFileLocked(fallback_path, start))
      return;
    fallback_in_use_ = fallback_path;
  }

  SectionLocked("Logging started");
  if (file_managers_.PipeReachable()) {
    SectionLocked("Permission Manager Service is active");
  } else {
    SectionLocked("Permission Manager Service is inactive.");
    for (const char* text :
         {"It is highly recommended that your deployment install the Permission Manager Service.",
          "This service will allow restricted (non-admin) users to update your software.",
          "To install use the /PermissionManagerInstall command-line flag.\r\n"}) {
      WriteLocked(support::Utf8ToUtf16(Line(text)));
    }
    if (file_managers_.ServiceUnusedWithoutKey()) {
      WriteLocked(support::Utf8ToUtf16(
          Line("A Permission Manager Service runs, but it installs only releases signed with "
               "the vendor's key, and this update client carries no release key.")));
    }
  }
}

bool ClientLog::OpenFileLocked(const std::string& path, LogStart start) {
  std::unique_ptr<PermissionManager::IClientFileManager> file = file_managers_.GetFileManager();
  if (file == nullptr)
    return false;
  // This open only empties the file. It is closed again so that the next open can ask for the
  // append right without the general write right; the system then puts each write at the current
  // end, even after another client has written.
  if (start == LogStart::kNewLog) {
    if (!file->OpenFile(path, platform::kGenericWrite, platform::kCreateAlways,
                        platform::kFileAttributeNormal)) {
      return false;
    }
    file->CloseFile();
  }
  if (!file->OpenFile(path, platform::kGenericRead | platform::kFileAppendData,
                      platform::kOpenAlways, platform::kFileAttributeNormal)) {
    return false;
  }
  char start_of_file[sizeof(kByteOrderMark)];
  // Reading nothing is taken to mean an empty file, which still needs its mark. A running log that
  // this client joins already has content, and a second mark would land in the middle of it. This
  // test is why the file is opened for reading too.
  if (file->ReadFile(start_of_file, sizeof start_of_file) == 0 &&
      !file->WriteFile(kByteOrderMark, sizeof(kByteOrderMark))) {
    return false;
  }
  // Handed over only once everything has worked: a failed attempt leaves file_ empty, its manager
  // closes the file on destruction, and Open can try the fallback path.
  file_ = std::move(file);
  return true;
}

void ClientLog::Close() {
  std::lock_guard lock(mutex_);
  // Written before the file is released, so it is the last entry there. Once file_ is empty,
  // WriteLocked serves the harness control alone.
  WriteLocked(support::Utf8ToUtf16(Line("End of recording")));
  if (file_ != nullptr) {
    file_->CloseFile();
    file_.reset();
  }
}

void ClientLog::SetResponseTextSource(ResponseTextSource source) {
  std::lock_guard lock(mutex_);
  response_text_ = std::move(source);
}

void ClientLog::LogLine(const std::string& text) {
  Write(Line(text));
}

void ClientLog::LogPair(const std::string& label, const std::string& value) {
  Write(Pair(label, value));
}

void ClientLog::LogPair2(const std::string& label, const std::string& value1,
                         const std::string& value2) {
  Write(Pair(label, value1 + ", " + value2));
}

void ClientLog::LogNumber(const std::string& label, uint32_t number) {
  Write(Pair(label, std::to_string(number)));
}

void ClientLog::LogTextNumber(const std::string& label, const std::string& text, uint32_t number) {
  Write(Pair(label, text + ", " + std::to_string(number)));
}

void ClientLog::LogSection(const std::string& text) {
  std::lock_guard lock(mutex_);
  SectionLocked(text);
}

void ClientLog::LogBlankLine() {
  Write(Line(""));
}

void ClientLog::LogRaw(const std::string& text) {
  Write(text);
}

void ClientLog::LogError(const std::string& label, uint32_t code) {
  // There is no system error to describe, so the label stands alone instead of being paired with a
  // text for code 0.
  if (code == 0) {
    LogLine(label);
    return;
  }
  if (code != platform::kInternetErrorExtended) {
    LogPair(label, SystemErrorText(code));
    return;
  }
  // The source is copied under the lock but called after its release: it is outside code that may
  // take long or log something itself, and the latter would deadlock on the mutex.
  ResponseTextSource source;
  {
    std::lock_guard lock(mutex_);
    source = response_text_;
  }
  const std::string response = source ? source() : std::string();
  if (response.empty()) {
    LogPair(label, "An unknown connection error occured.");
  } else {
    LogPair(label, "An internet connection error occured: \r\n" + response);
  }
}

void ClientLog::LogLastError(const std::string& label) {
  // The code is fetched before any logging starts, since the system calls made while writing an
  // entry can change it.
  LogError(label, platform::LastErrorCode());
}

void ClientLog::LogHeader(const std::string& version, const std::string& os_name,
                          const support::LocalTime& time) {
  const std::string date =
      TwoDigits(time.month) + "/" + TwoDigits(time.day) + "/" + TwoDigits(time.year % 100);
  const std::string clock =
      TwoDigits(time.hour) + ":" + TwoDigits(time.minute) + ":" + TwoDigits(time.second);
  LogPair2("Date", date, clock);
  LogPair("Client", version);
  LogPair("OS", os_name);
  std::string path;
  std::string fallback;
  {
    std::lock_guard lock(mutex_);
    path = path_;
    fallback = fallback_in_use_;
  }
  if (!fallback.empty()) {
    LogPair("The log cannot be written in the client's folder", path);
    LogPair("The log is written to the temporary folder", fallback);
  }
}

void ClientLog::Write(const std::string& text) {
  // Converted before the lock is taken, so other threads wait only for the output.
  const std::u16string wide = support::Utf8ToUtf16(text);
  std::lock_guard lock(mutex_);
  WriteLocked(wide);
}

void ClientLog::StartCapture() {
  std::lock_guard lock(mutex_);
  capturing_ = true;
}

std::string ClientLog::TakeCapture() {
  std::lock_guard lock(mutex_);
  std::string text = support::Utf16ToUtf8(captured_);
  captured_.clear();
  return text;
}

void ClientLog::WriteLocked(const std::u16string& text) {
  if (capturing_)
    captured_ += text;
  if (harness_control_)
    harness_control_->Append(text);
  if (file_ == nullptr)
    return;
  const auto size = static_cast<uint32_t>(text.size() * sizeof(char16_t));
  // A lost entry is not reported: the log has nobody to tell.
  if (!file_->WriteFile(text.data(), size) && ContinueDirectlyLocked())
    (void)file_->WriteFile(text.data(), size);
}

bool ClientLog::ContinueDirectlyLocked() {
  // Once only: a log that cannot be written with the user's own rights either stays lost.
  if (continued_directly_)
    return false;
  // Set before the attempt, so a failed one counts too and later entries do not repeat the
  // reopening.
  continued_directly_ = true;
  // The permission manager that wrote the file has gone (uninstalling it ends it): the rest
  // goes after what is there, with the user's own rights.
  auto direct = std::make_unique<PermissionManager::StandardFileManagement>();
  // Only an existing file will do: a newly created one would start without the byte-order mark.
  if (!direct->OpenFile(path_, platform::kGenericRead | platform::kGenericWrite,
                        platform::kOpenExisting, platform::kFileAttributeNormal)) {
    return false;
  }
  // Reading to the end leaves the file's position there, where the next write goes.
  char buffer[8192];
  while (direct->ReadFile(buffer, sizeof(buffer)) > 0) {
  }
  // The old manager is destroyed here. On the failure path above it stays in place, so later
  // entries are still offered to it.
  file_ = std::move(direct);
  return true;
}

void ClientLog::SectionLocked(const std::string& text) {
  // The empty line separates a section from what came before. The flag belongs to this object and
  // not to the file, so a client that joins a running log writes its first section without one.
  const std::string entry = first_section_written_ ? "\r\n" + text + "\r\n" : text + "\r\n";
  first_section_written_ = true;
  WriteLocked(support::Utf8ToUtf16(entry));
}

}  // namespace clientlog
