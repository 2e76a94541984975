#include "service/staging_ahead.h"

#include <charconv>
#include <string_view>
#include <system_error>

#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/process_control.h"
#include "platform/service_state_folder.h"

namespace service {
namespace {

constexpr std::string_view kDownloadPrefix = "UpdateFile";

std::string Join(const std::string& folder, const std::string& name) {
  return folder + platform::PreferredSeparator() + name;
}

// One folder per connection, so that connections never meet in it; a process started again
// removes what the one before it left (see RepairStoppedServiceInstallation).
std::string ConnectionFolderName() {
  static std::atomic<uint32_t> made{0};
  return std::to_string(platform::CurrentProcessId()) + "-" + std::to_string(++made);
}

void AddListed(const xml::Node& folder, AheadBudget& budget) {
  xml::NodeList files = folder.SelectNodes("File");
  while (const std::optional<xml::Node> file = files.NextNode()) {
    ++budget.files;
    const std::string size = file->Attribute("Size").value_or(std::string());
    uint64_t bytes = 0;
    (void)std::from_chars(size.data(), size.data() + size.size(), bytes);
    budget.bytes += bytes;
  }
  xml::NodeList folders = folder.SelectNodes("Directory");
  while (const std::optional<xml::Node> inner = folders.NextNode())
    AddListed(*inner, budget);
}

}  // namespace

AheadBudget BudgetOf(const xml::Document& release) {
  AheadBudget budget;
  if (const std::optional<xml::Node> list = release.SelectSingleNode("Velloro/FileList"))
    AddListed(*list, budget);
  return budget;
}

StagingAhead::StagingAhead(std::string parent, AheadBudget budget)
    : parent_(std::move(parent)),
      folder_(Join(parent_, ConnectionFolderName())),
      files_(budget.files),
      bytes_left_(budget.bytes) {}

StagingAhead::~StagingAhead() {
  stop_ = true;
  {
    const std::lock_guard lock(mutex_);
    queue_.clear();
  }
  changed_.notify_all();
  if (worker_.joinable())
    worker_.join();
  if (folder_made_)
    (void)platform::RemoveTree(folder_);
}

bool StagingAhead::NameWithinBudget(const std::string& file_name) const {
  if (!file_name.starts_with(kDownloadPrefix))
    return false;
  const std::string_view digits = std::string_view(file_name).substr(kDownloadPrefix.size());
  uint32_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return error == std::errc() && end == digits.data() + digits.size() && digits.front() != '0' &&
         number <= files_;
}

std::string StagingAhead::Add(const std::string& download_folder, const std::string& file_name) {
  if (!NameWithinBudget(file_name))
    return "no download of the release has that name";
  const std::lock_guard lock(mutex_);
  if (!announced_.insert(file_name).second)
    return "it was announced before";
  if (!folder_made_) {
    for (const std::string* path : {&parent_, &folder_}) {
      const platform::ServiceStateFolder made = platform::MakeServiceStateFolder(*path);
      if (!made.usable())
        return "the folder for the copies cannot be used safely: " + made.refusal;
    }
    folder_made_ = true;
  }
  queue_.emplace_back(Join(download_folder, file_name), file_name);
  if (!worker_.joinable()) {
    try {
      worker_ = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
      queue_.clear();
      return "no thread could be started for it";
    }
  }
  changed_.notify_all();
  return {};
}

void StagingAhead::Work() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (queue_.empty()) {
      changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      continue;
    }
    const auto [source, name] = queue_.front();
    queue_.pop_front();
    copying_ = true;
    const uint64_t limit = bytes_left_;
    lock.unlock();
    HashedCopy copy = CopyHashed(source, Join(folder_, name), limit, &stop_);
    lock.lock();
    copying_ = false;
    if (copy.refusal.empty())
      bytes_left_ -= copy.size;
    made_.emplace(name, std::move(copy));
    changed_.notify_all();
  }
}

bool StagingAhead::TakeInto(const items::FileEntry& entry, const std::string& staged) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return stop_ || (queue_.empty() && !copying_); });
  const auto found = made_.find(entry.temporary_name);
  if (found == made_.end() || !entry.sha256 || !CheckCopy(found->second, entry).empty())
    return false;
  made_.erase(found);
  return platform::RenameFileNoReplace(Join(folder_, entry.temporary_name), staged);
}

}  // namespace service
