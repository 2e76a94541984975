#include "platform/scheduled_task.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/environment.h"
#include "platform/posix/run_program.h"
#include "platform/posix/unique_fd.h"
#include "platform/process.h"

namespace platform {
namespace {

// Starts with "#" because both unit files and crontabs take such a line as a comment.
constexpr char kRecordMark[] = "# velloro-task ";
// ERROR_FILE_NOT_FOUND as an HRESULT, what the Task Scheduler answers for a missing item.
constexpr int32_t kNotFound = static_cast<int32_t>(0x80070002);
constexpr char kDeleteFailed[] = "CScheduledTask::DeleteTask() - failed to delete task.";
constexpr char kSavePrefix[] = "CScheduledTask::SaveTask() - ";
// A scheduler program that hangs must not hold the client for ever.
constexpr auto kRunLimit = std::chrono::seconds(30);

// A variable set to nothing counts as unset and gives the fallback.
std::string Setting(const char* name, const std::string& fallback) {
  const std::optional<std::string> value = EnvironmentValue(name);
  return value && !value->empty() ? *value : fallback;
}

std::string UnitFolder() {
  std::string folder = Setting("VELLORO_SYSTEMD_USER_DIR", "");
  if (!folder.empty())
    return folder;
  folder = Setting("XDG_CONFIG_HOME", "");
  if (folder.empty())
    folder = Setting("HOME", "/") + "/.config";
  return folder + "/systemd/user";
}

using RunResult = posix::ProgramRun;

RunResult Run(std::string program, std::vector<std::string> arguments) {
  return posix::RunProgram(std::move(program), std::move(arguments), kRunLimit);
}

bool Succeeds(const RunResult& result) {
  return result.ran && result.exit_code == 0;
}

// --- The record of every field, one comment line in either store. ---

std::string Encode(const std::string& text) {
  // The separators "&" and "=", the "%" itself, spaces and line breaks are all escaped, so a
  // record stays on one line and splits cleanly: "a b&c" becomes "a%20b%26c". Text outside ASCII
  // is escaped byte by byte.
  std::string encoded;
  for (const unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
        c == '_' || c == '-' || c == '/' || c == ':') {
      encoded += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof(hex), "%%%02X", c);
      encoded += hex;
    }
  }
  return encoded;
}

std::string Decode(const std::string& text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    // Needs two characters after the "%". An escape that is cut short or not hexadecimal is kept
    // as plain text, so "50%" decodes to itself.
    if (text[i] == '%' && i + 2 < text.size()) {
      const std::string hex = text.substr(i + 1, 2);
      char* end = nullptr;
      const long value = std::strtol(hex.c_str(), &end, 16);
      if (hex.size() == 2 && end == hex.c_str() + 2) {
        decoded += static_cast<char>(value);
        i += 2;
        continue;
      }
    }
    decoded += text[i];
  }
  return decoded;
}

// Goes down to the minute; seconds are not kept.
std::string TimeText(const SystemTime& time) {
  char text[40];
  std::snprintf(text, sizeof(text), "%04u-%02u-%02uT%02u:%02u", time.year, time.month, time.day,
                time.hour, time.minute);
  return text;
}

SystemTime ParseTime(const std::string& text) {
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0;
  SystemTime time;
  // Unless all five numbers are read, the time stays as SystemTime's default, with no partly
  // filled date.
  if (std::sscanf(text.c_str(), "%4u-%2u-%2uT%2u:%2u", &year, &month, &day, &hour, &minute) == 5) {
    time.year = static_cast<uint16_t>(year);
    time.month = static_cast<uint16_t>(month);
    time.day = static_cast<uint16_t>(day);
    time.hour = static_cast<uint16_t>(hour);
    time.minute = static_cast<uint16_t>(minute);
  }
  return time;
}

// As the trigger keeps it: every frequency other than once, daily and weekly is monthly.
int32_t StoredFrequency(int32_t frequency) {
  return frequency == kScheduleOnce || frequency == kScheduleDaily || frequency == kScheduleWeekly
             ? frequency
             : kScheduleMonthly;
}

// The day of the week is not kept: the trigger has none.
std::string RecordLine(const std::string& name, const ScheduledTaskDefinition& definition) {
  // The keys here must match the ones ParseRecord tests for. Free text goes through Encode; the
  // times and the frequency contain no separators.
  return std::string(kRecordMark) + "name=" + Encode(name) +
         "&start=" + TimeText(definition.start) + "&end=" + TimeText(definition.end) +
         "&frequency=" + std::to_string(StoredFrequency(definition.frequency)) +
         "&program=" + Encode(definition.program) + "&parameters=" + Encode(definition.parameters) +
         "&directory=" + Encode(definition.starting_directory) +
         "&account=" + Encode(definition.account) + "&comment=" + Encode(definition.comment);
}

// The name and the fields of a record line; none when the line is not one.
std::optional<std::pair<std::string, ScheduledTaskDefinition>> ParseRecord(
    const std::string& line) {
  if (!line.starts_with(kRecordMark))
    return std::nullopt;
  std::pair<std::string, ScheduledTaskDefinition> record;
  ScheduledTaskDefinition& definition = record.second;
  // sizeof counts the terminator, so one is taken off: the mark is 15 characters long.
  std::istringstream fields(line.substr(sizeof(kRecordMark) - 1));
  std::string field;
  // Fields are split before their values are decoded, so an escaped "&" inside a value cannot end
  // it. Unknown keys are passed over and missing ones leave the default, so a record with fewer or
  // more fields still parses. One without a name gives an empty name, which callers compare with
  // the one they want.
  while (std::getline(fields, field, '&')) {
    const size_t equals = field.find('=');
    if (equals == std::string::npos)
      continue;
    const std::string key = field.substr(0, equals);
    const std::string value = Decode(field.substr(equals + 1));
    if (key == "name")
      record.first = value;
    else if (key == "start")
      definition.start = ParseTime(value);
    else if (key == "end")
      definition.end = ParseTime(value);
    else if (key == "frequency")
      definition.frequency = std::atoi(value.c_str());
    else if (key == "program")
      definition.program = value;
    else if (key == "parameters")
      definition.parameters = value;
    else if (key == "directory")
      definition.starting_directory = value;
    else if (key == "account")
      definition.account = value;
    else if (key == "comment")
      definition.comment = value;
  }
  return record;
}

// A final line break does not add an empty last line, so loading a crontab and storing it again
// does not make it grow.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line))
    lines.push_back(line);
  return lines;
}

// None means the file could not be opened; an empty file gives an empty string.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return std::nullopt;
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// Written beside and renamed over, so that a reader never sees half a file.
bool WriteFile(const std::string& path, const std::string& content) {
  // In the same folder as the target, because a rename replaces a file in one step only within a
  // file system.
  const std::string temporary = path + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file)
      return false;
    file << content;
    // Flushing brings out write errors, such as a full disk, while the old file is still in place.
    // The stream is closed at the end of this block, before the rename.
    if (!file.flush())
      return false;
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

// --- systemd user timers. ---

// A unit name systemd accepts for any work item name, one to one: letters and digits stay, a
// space becomes "-", every other byte "_" and two hex digits.
std::string UnitBase(const std::string& name) {
  // "Daily scan" gives "velloro-Daily-scan". A real "-" is written "_2d", so "a-b" and "a b" get
  // different units.
  std::string base = "velloro-";
  for (const unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      base += static_cast<char>(c);
    } else if (c == ' ') {
      base += '-';
    } else {
      char hex[4];
      std::snprintf(hex, sizeof(hex), "_%02x", c);
      base += hex;
    }
  }
  // Unit names end at 255 characters; a long name keeps its start and a hash of the whole.
  if (base.size() > 200) {
    // The hash runs over the whole name, so long names that share their first part still get
    // different units. The multiplication wraps at 64 bits, which is well defined for unsigned
    // values.
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : name)
      hash = (hash ^ c) * 1099511628211ull;
    char suffix[24];
    std::snprintf(suffix, sizeof(suffix), "_%016llx", static_cast<unsigned long long>(hash));
    // 180 characters, "_" and 16 digits make 197, which leaves room for ".service" or ".timer".
    base = base.substr(0, 180) + suffix;
  }
  return base;
}

// A unit file's value: no line breaks, "%" is not a specifier.
std::string UnitValue(const std::string& text) {
  // A line break would end the value and let the rest be read as another setting, so it becomes a
  // space.
  std::string value;
  for (const char c : text) {
    if (c == '%')
      value += "%%";
    else if (c == '\n' || c == '\r')
      value += ' ';
    else
      value += c;
  }
  return value;
}

// One argument of ExecStart, quoted: nothing in it can become another argument, a variable or a
// specifier.
std::string ExecArgument(const std::string& argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '%':
        quoted += "%%";
        break;
      case '$':
        quoted += "$$";
        break;
      case '\n':
        // Written as an escape, since a real line break would end the ExecStart line.
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      default:
        quoted += c;
    }
  }
  return quoted + "\"";
}

// Builds an OnCalendar expression with the start time taken as UTC. A start at 09:05 gives "*-*-*
// 09:05:00 UTC" for daily and "Sun *-*-* 09:05:00 UTC" for weekly, which takes only the time of
// day from the start.
std::string Calendar(const ScheduledTaskDefinition& definition) {
  char time[16];
  std::snprintf(time, sizeof(time), "%02u:%02u:00", definition.start.hour, definition.start.minute);
  char date[32];
  switch (definition.frequency) {
    case kScheduleOnce:
      // The full date matches a single moment.
      std::snprintf(date, sizeof(date), "%04u-%02u-%02u", definition.start.year,
                    definition.start.month, definition.start.day);
      break;
    case kScheduleDaily:
      std::snprintf(date, sizeof(date), "*-*-*");
      break;
    case kScheduleWeekly:
      std::snprintf(date, sizeof(date), "Sun *-*-*");
      break;
    default:
      // Months without that day are skipped, as the monthly trigger does.
      std::snprintf(date, sizeof(date), "*-*-%02u", definition.start.day);
      break;
  }
  return std::string(date) + " " + time + " UTC";
}

// A task is a pair of units with the same base name: the service holds the command and the timer
// says when. Both files carry the record, but Read looks only at the timer.
class SystemdTimers {
 public:
  SystemdTimers() : systemctl_(Setting("VELLORO_SYSTEMCTL", "/usr/bin/systemctl")) {}

  // Whether the user's manager answers.
  [[nodiscard]] bool Available() {
    // Asked once and then remembered for the life of the object, a "no" as much as a "yes", so
    // that repeated calls do not each start a program.
    if (!available_)
      available_ = Succeeds(Systemctl({"show-environment"}));
    return *available_;
  }

  // Works from the file alone, so a stored task can be read even when the user's manager does not
  // answer.
  [[nodiscard]] std::optional<StoredTask> Read(const std::string& name) const {
    const std::optional<std::string> timer = ReadFile(Path(name, ".timer"));
    if (!timer)
      return std::nullopt;
    std::optional<StoredTask> stored;
    for (const std::string& line : Lines(*timer)) {
      // The record must belong to this name, and the schedule is taken only after it has been
      // seen. Save writes them in that order, and this loop depends on it.
      if (auto record = ParseRecord(line); record && record->first == name)
        stored = StoredTask{record->second, {}};
      else if (stored && line.starts_with("OnCalendar="))
        stored->schedule = line.substr(sizeof("OnCalendar=") - 1);
    }
    return stored;
  }

  // Either file is enough, so that half of a pair is still found and can be deleted.
  [[nodiscard]] bool Holds(const std::string& name) const {
    std::error_code error;
    return std::filesystem::exists(Path(name, ".timer"), error) ||
           std::filesystem::exists(Path(name, ".service"), error);
  }

  TaskResult Save(const std::string& name, const ScheduledTaskDefinition& definition) {
    const std::string base = UnitBase(name);
    const std::string record = RecordLine(name, definition);
    std::string exec = ExecArgument(definition.program);
    // The parameters are split first and each piece is quoted by itself, so a space inside one
    // argument does not divide it.
    for (const std::string& argument : SplitCommandLine(definition.parameters))
      exec += " " + ExecArgument(argument);
    std::string service = record + "\n[Unit]\nDescription=" + UnitValue(definition.comment) +
                          "\n\n[Service]\nType=oneshot\n";
    if (!definition.starting_directory.empty())
      service += "WorkingDirectory=" + UnitValue(definition.starting_directory) + "\n";
    service += "ExecStart=" + exec + "\n";
    const std::string timer = record + "\n[Unit]\nDescription=" + UnitValue(definition.comment) +
                              "\n\n[Timer]\nOnCalendar=" + Calendar(definition) + "\nUnit=" + base +
                              ".service\n\n[Install]\nWantedBy=timers.target\n";
    std::error_code error;
    // The error is not looked at here, because without the folder the writes below fail and report
    // it.
    std::filesystem::create_directories(UnitFolder(), error);
    // The service is written before the timer, so the timer never names a service that has not
    // been written. If either fails, both are removed.
    if (!WriteFile(Path(name, ".service"), service) || !WriteFile(Path(name, ".timer"), timer)) {
      Remove(name);
      return {kTaskFail, std::string(kSavePrefix) + "error saving task."};
    }
    // The manager must reload before it can enable a unit it has not read yet. "--now" starts the
    // timer as well as enabling it for later sessions, and "--" ends the options before the unit
    // name.
    if (!Succeeds(Systemctl({"daemon-reload"})) ||
        !Succeeds(Systemctl({"enable", "--now", "--", base + ".timer"}))) {
      Delete(name);
      return {kTaskFail, std::string(kSavePrefix) + "error saving task."};
    }
    return {};
  }

  // Stops and forgets the timer; false when its files could not be removed.
  bool Delete(const std::string& name) {
    // Disabling comes while the unit file is still there, as systemctl reads its [Install] section
    // to undo the links. The reload after the removal makes the manager drop the unit. Neither
    // answer is looked at: the result depends on the files alone.
    if (Available())
      (void)Systemctl({"disable", "--now", "--", UnitBase(name) + ".timer"});
    const bool removed = Remove(name);
    if (Available())
      (void)Systemctl({"daemon-reload"});
    return removed;
  }

 private:
  [[nodiscard]] static std::string Path(const std::string& name, const char* suffix) {
    return UnitFolder() + "/" + UnitBase(name) + suffix;
  }

  // A file that is already missing is not an error for remove. The first outcome is saved because
  // the second call overwrites `error`, and the service is removed even when the timer could not
  // be.
  static bool Remove(const std::string& name) {
    std::error_code error;
    std::filesystem::remove(Path(name, ".timer"), error);
    const bool timer_gone = !error;
    std::filesystem::remove(Path(name, ".service"), error);
    return timer_gone && !error;
  }

  [[nodiscard]] RunResult Systemctl(std::vector<std::string> arguments) const {
    // Speaks to the user's own manager and turns off the pager and password prompts, which could
    // wait for an answer nobody gives.
    arguments.insert(arguments.begin(), {"--user", "--no-pager", "--no-ask-password"});
    return Run(systemctl_, std::move(arguments));
  }

  std::string systemctl_;
  std::optional<bool> available_;
};

// --- The user's crontab. ---

// The shell's quoting for one word of a crontab command; "%" ends a cron command unless escaped.
std::string ShellWord(const std::string& word) {
  // A quote inside the word closes the quoted text, adds an escaped quote and opens it again: it's
  // becomes 'it'\''s'.
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'')
      quoted += "'\\''";
    else if (c == '%')
      quoted += "\\%";
    else
      quoted += c;
  }
  return quoted + "'";
}

bool HasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

// The five time fields, in the daemon's local time (cron has no time zone of its own).
std::string CronTime(const ScheduledTaskDefinition& definition) {
  // Turns the UTC start into local time. For 10 March 23:30 UTC on a machine two hours ahead, the
  // local time is 11 March 01:30, and a single run gives "30 1 11 3 *". The day of the month is
  // therefore the local one and can differ from the stored one.
  std::tm utc{};
  // std::tm counts years from 1900 and months from 0, hence the offsets here and the 1 added back
  // to the month below.
  utc.tm_year = definition.start.year - 1900;
  utc.tm_mon = definition.start.month - 1;
  utc.tm_mday = definition.start.day;
  utc.tm_hour = definition.start.hour;
  utc.tm_min = definition.start.minute;
  const time_t instant = timegm(&utc);
  // localtime_r is not required to read the time zone setting by itself.
  tzset();
  std::tm local{};
  localtime_r(&instant, &local);
  const std::string minute_hour =
      std::to_string(local.tm_min) + " " + std::to_string(local.tm_hour);
  switch (definition.frequency) {
    case kScheduleOnce:
      return minute_hour + " " + std::to_string(local.tm_mday) + " " +
             std::to_string(local.tm_mon + 1) + " *";
    case kScheduleDaily:
      return minute_hour + " * * *";
    case kScheduleWeekly:
      // Day 0 is Sunday, the same day the systemd timer uses.
      return minute_hour + " * * 0";
    default:
      return minute_hour + " " + std::to_string(local.tm_mday) + " * *";
  }
}

// A task takes two adjacent lines, the record and under it the entry cron runs. The crontab is
// replaced as a whole, so each change loads all its lines, edits them and stores them again,
// keeping those that belong to others.
class Crontab {
 public:
  Crontab() : crontab_(Setting("VELLORO_CRONTAB", "/usr/bin/crontab")) {}

  // The user's crontab; empty when the user has none, none when it cannot be read (so that it
  // is never replaced by one that lost its lines).
  [[nodiscard]] std::optional<std::vector<std::string>> Load() const {
    const RunResult listed = Run(crontab_, {"-l"});
    if (!listed.ran)
      return std::nullopt;
    if (listed.exit_code != 0) {
      // A user without a crontab also gets a failing exit code, so only the message separates that
      // case from a real error.
      if (listed.errors.find("no crontab") != std::string::npos)
        return std::vector<std::string>{};
      return std::nullopt;
    }
    return Lines(listed.output);
  }

  [[nodiscard]] bool Store(const std::vector<std::string>& lines) const {
    std::string content;
    for (const std::string& line : lines)
      content += line + "\n";
    std::string path = Setting("TMPDIR", "/tmp") + "/velloro-crontab-XXXXXX";
    // mkstemp replaces the X's in `path` itself, so afterwards it holds the real name that crontab
    // is given.
    const int fd = mkstemp(path.data());
    if (fd < 0)
      return false;
    const UniqueHandle file(fd);
    bool written = true;
    // write may take only part of the data, so it goes on from where it stopped. An interrupted
    // call is repeated; any other failure, or a count of zero, ends the loop.
    for (size_t done = 0; done < content.size() && written;) {
      const ssize_t count = write(fd, content.data() + done, content.size() - done);
      if (count < 0 && errno == EINTR)
        continue;
      written = count > 0;
      done += count > 0 ? static_cast<size_t>(count) : 0;
    }
    // crontab is not run after an incomplete write, so a cut file never replaces the user's lines.
    // The temporary file is removed either way.
    const bool stored = written && Succeeds(Run(crontab_, {path}));
    unlink(path.c_str());
    return stored;
  }

  // Where the record of the name is; npos when it is not there.
  static size_t Find(const std::vector<std::string>& lines, const std::string& name) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (auto record = ParseRecord(lines[i]); record && record->first == name)
        return i;
    }
    return std::string::npos;
  }

  [[nodiscard]] std::optional<StoredTask> Read(const std::string& name) const {
    const std::optional<std::vector<std::string>> lines = Load();
    if (!lines)
      return std::nullopt;
    const size_t at = Find(*lines, name);
    if (at == std::string::npos)
      return std::nullopt;
    // Find returned this line because it parses as a record, so the result is not empty.
    StoredTask stored{ParseRecord((*lines)[at])->second, {}};
    // The record can be the last line if someone removed the entry; the schedule then stays empty.
    if (at + 1 < lines->size()) {
      // The five time fields of the entry below the record.
      std::istringstream entry((*lines)[at + 1]);
      std::string field;
      for (int i = 0; i < 5 && entry >> field; ++i)
        stored.schedule += (i == 0 ? "" : " ") + field;
    }
    return stored;
  }

  TaskResult Save(const std::string& name, const ScheduledTaskDefinition& definition) const {
    // These three go into the command, and a crontab entry is a single line. The comment and the
    // account appear only in the record, where line breaks are escaped.
    if (HasLineBreak(definition.program) || HasLineBreak(definition.parameters) ||
        HasLineBreak(definition.starting_directory)) {
      return {kTaskFail, std::string(kSavePrefix) + "failed to set application."};
    }
    std::optional<std::vector<std::string>> lines = Load();
    if (!lines)
      return {kTaskFail, std::string(kSavePrefix) + "couldn't create a new work item."};
    // The old lines are removed only in memory; the user's crontab still has them if storing
    // fails.
    Erase(*lines, name);
    std::string command;
    if (!definition.starting_directory.empty())
      command = "cd " + ShellWord(definition.starting_directory) + " && ";
    command += ShellWord(definition.program);
    for (const std::string& argument : SplitCommandLine(definition.parameters))
      command += " " + ShellWord(argument);
    // The record comes directly above its entry; Read and Erase both count on that order.
    lines->push_back(RecordLine(name, definition));
    lines->push_back(CronTime(definition) + " " + command);
    if (!Store(*lines))
      return {kTaskFail, std::string(kSavePrefix) + "error saving task."};
    return {};
  }

  // False when the crontab held the name but could not be rewritten.
  [[nodiscard]] bool Delete(const std::string& name, bool& found) const {
    std::optional<std::vector<std::string>> lines = Load();
    // A crontab that cannot be read counts as not holding the name, and then nothing is written.
    found = lines && Find(*lines, name) != std::string::npos;
    if (!found)
      return true;
    Erase(*lines, name);
    return Store(*lines);
  }

 private:
  static void Erase(std::vector<std::string>& lines, const std::string& name) {
    // Repeats until no record of the name is left, so duplicates go too. The end is capped for a
    // record on the last line: with 5 lines and the record at 4, it is 5 and not 6.
    for (size_t at = Find(lines, name); at != std::string::npos; at = Find(lines, name)) {
      const size_t end = std::min(lines.size(), at + 2);
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at),
                  lines.begin() + static_cast<std::ptrdiff_t>(end));
    }
  }

  std::string crontab_;
};

// Timers where the user's manager answers, the crontab elsewhere; a work item is found and
// removed in either, wherever an earlier run put it.
class SystemTaskScheduler final : public ITaskScheduler {
 public:
  // The crontab program is run only when no unit file of that name exists.
  bool Exists(const std::string& name) override {
    return timers_.Holds(name) || crontab_.Read(name).has_value();
  }

  TaskResult Delete(const std::string& name) override {
    // Noted before deleting, because afterwards it could not be told whether the task had been
    // there. The crontab is handled even when the timer could not be removed, and "not found" is
    // answered only if neither store held the name.
    const bool in_timers = timers_.Holds(name);
    const bool timers_removed = !in_timers || timers_.Delete(name);
    bool in_crontab = false;
    const bool crontab_removed = crontab_.Delete(name, in_crontab);
    if (!in_timers && !in_crontab)
      return {kNotFound, kDeleteFailed};
    if (!timers_removed || !crontab_removed)
      return {kTaskFail, kDeleteFailed};
    return {};
  }

  TaskResult Save(const std::string& name, const ScheduledTaskDefinition& definition,
                  bool fail_if_exists) override {
    // The old task is deleted wherever it is, so one saved earlier to the crontab does not run
    // beside a new timer. If the new save then fails, the old task is already gone.
    if (Exists(name)) {
      if (fail_if_exists) {
        return {kTaskFail,
                std::string(kSavePrefix) + "A task with the given name already exists; failing.\n"};
      }
      if (!Delete(name).Succeeded())
        return {kTaskFail,
                std::string(kSavePrefix) + "couldn't delete existing task! Bailing out."};
    }
    return timers_.Available() ? timers_.Save(name, definition) : crontab_.Save(name, definition);
  }

  std::optional<StoredTask> Read(const std::string& name) override {
    // The timer wins if both stores hold the name.
    if (std::optional<StoredTask> stored = timers_.Read(name))
      return stored;
    return crontab_.Read(name);
  }

 private:
  SystemdTimers timers_;
  Crontab crontab_;
};

}  // namespace

// Creating the scheduler only settles the paths of systemctl and crontab; neither is run until a
// method needs it.
std::unique_ptr<ITaskScheduler> CreateSystemTaskScheduler() {
  return std::make_unique<SystemTaskScheduler>();
}

}  // namespace platform
