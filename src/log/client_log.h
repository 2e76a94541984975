#pragma once

// The client's log: a UTF-16LE text file beside the client, rewritten on every run, and, during
// a test run from the vendor tool, the edit control of its harness window, which shows the same
// text live. Every entry is formatted whole and written at once, under a lock, so that entries
// from several threads never interleave; nothing is buffered, so the file is complete up to the
// last entry even when the process is killed. No operation reports failure: an entry that cannot
// be written is lost.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "permission_manager/client_file_manager.h"
#include "permission_manager/file_manager_factory.h"
#include "platform/harness_window.h"
#include "support/clock.h"

namespace clientlog {

inline constexpr char kHarnessWindowTitle[] = "Velloro application";
inline constexpr char kHarnessMarker[] = "Starting test of update client...";

// How a run takes the log file on.
enum class LogStart {
  kNewLog,           // it replaces the previous run's log
  kAddToRunningLog,  // another client is running and writing it: this run's entries follow
};

// The text the internet service last received from a server (up to 512 characters); empty when
// there is none.
using ResponseTextSource = std::function<std::string()>;

class ClientLog {
 public:
  explicit ClientLog(PermissionManager::FileManagerFactory& file_managers);
  // Closes the log: "End of recording" is its last line.
  ~ClientLog();
  ClientLog(const ClientLog&) = delete;
  ClientLog& operator=(const ClientLog&) = delete;

  // Looks for the harness window, then, on the first call only, opens `path` (created, and
  // emptied for a new log) unless `no_file` is set. Every entry is written at the end of the
  // file, so that two clients writing one log never overwrite each other's entries. Later calls
  // only repeat the search for the harness.
  //
  // When `path` cannot be opened (a client folder the user may not write) and a
  // `fallback_path` is given (the same name in the user's temporary folder), the log goes
  // there instead, and the header says so.
  void Open(const std::string& path, bool no_file, LogStart start = LogStart::kNewLog,
            const std::string& fallback_path = {});
  // Writes "End of recording" and closes the file for good; later entries reach only the
  // harness control.
  void Close();

  // Keeps every entry in memory too, from now on: the permission manager's service hands the
  // entries of an installation to the client that asked for it.
  void StartCapture();
  // The entries kept since StartCapture or the last call, as UTF-8 text.
  [[nodiscard]] std::string TakeCapture();

  // Where the 12003 entry gets the server's response text. Until one is set there is none.
  void SetResponseTextSource(ResponseTextSource source);

  // "\t%s\r\n"
  void LogLine(const std::string& text);
  // "\t%s:\t%s\r\n"
  void LogPair(const std::string& label, const std::string& value);
  // "\t%s:\t%s, %s\r\n"
  void LogPair2(const std::string& label, const std::string& value1, const std::string& value2);
  // "\t%s:\t%lu\r\n"
  void LogNumber(const std::string& label, uint32_t number);
  // "\t%s:\t%s, %lu\r\n"
  void LogTextNumber(const std::string& label, const std::string& text, uint32_t number);
  // "%s\r\n" for the log's first section, "\r\n%s\r\n" (an empty line before) for later ones.
  void LogSection(const std::string& text);
  // A tab and CR LF.
  void LogBlankLine();
  // The text as it is, without tab or line break (bytes a server sent, dumped after a failure).
  void LogRaw(const std::string& text);
  // The label alone for code 0; the server's response for 12003; else the label and the
  // system's text for the code.
  void LogError(const std::string& label, uint32_t code);
  // LogError with the calling thread's last system error code.
  void LogLastError(const std::string& label);
  // "Date" (MM/DD/YY, HH:MM:SS of `time`, the local time), "Client" and "OS"; then, when the
  // log went to its fallback, the path it could not open and the one it writes.
  void LogHeader(const std::string& version, const std::string& os_name,
                 const support::LocalTime& time);

 private:
  void Write(const std::string& text);
  void WriteLocked(const std::u16string& text);
  void SectionLocked(const std::string& text);
  // Opens `path` as the log file, emptied first for a new log, with its byte-order mark.
  [[nodiscard]] bool OpenFileLocked(const std::string& path, LogStart start);
  // After a write the file manager could not make: the file reopened with the standard
  // manager, positioned at its end. False when that is not possible (or was tried before).
  bool ContinueDirectlyLocked();

  PermissionManager::FileManagerFactory& file_managers_;
  std::mutex mutex_;
  std::unique_ptr<PermissionManager::IClientFileManager> file_;
  bool no_file_ = false;
  std::string path_;
  // The path the log is written to when it is not `path_`.
  std::string fallback_in_use_;
  std::optional<platform::HarnessControl> harness_control_;
  bool first_section_written_ = false;
  bool continued_directly_ = false;
  ResponseTextSource response_text_;
  bool capturing_ = false;
  std::u16string captured_;
};

}  // namespace clientlog
