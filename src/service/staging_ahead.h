#pragma once

// Copies the service makes of a connection's downloads before the client asks it to install:
// the client announces each file as soon as it has received it whole, and while the client
// still checks it the service copies it into a folder of its own, hashing it. The installation
// then moves each copy that has the release's size and SHA-256 into its staging folder and
// copies the others as it always does, so a copy made ahead never decides anything; it only
// saves the time. A connection may copy ahead only as many files and bytes as its release
// lists.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "items/file_entry.h"
#include "service/staged_download.h"
#include "xml/document.h"

namespace service {

struct AheadBudget {
  uint32_t files = 0;
  uint64_t bytes = 0;
};

// Every File element of the release's file list, at any depth, and the sum of their sizes.
[[nodiscard]] AheadBudget BudgetOf(const xml::Document& release);

class StagingAhead {
 public:
  // The copies go into a folder of their own below `parent` (a folder of the service's), made
  // at the first one.
  StagingAhead(std::string parent, AheadBudget budget);
  // Gives up a copy under way and removes the folder with every copy left in it.
  ~StagingAhead();
  StagingAhead(const StagingAhead&) = delete;
  StagingAhead& operator=(const StagingAhead&) = delete;

  // Queues the copy of `download_folder`\`file_name`, a download's name ("UpdateFile<n>", n
  // within the budget's files) that was not announced before. Empty when queued; otherwise why
  // not.
  [[nodiscard]] std::string Add(const std::string& download_folder, const std::string& file_name);
  // Waits for the copies queued, then moves the copy of the entry's download to `staged` when
  // it has the entry's size and SHA-256. False when there is no such copy (nothing is moved).
  [[nodiscard]] bool TakeInto(const items::FileEntry& entry, const std::string& staged);

 private:
  [[nodiscard]] bool NameWithinBudget(const std::string& file_name) const;
  void Work();

  const std::string parent_;
  const std::string folder_;
  const uint32_t files_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Source and name of each copy to make, in the order announced.
  std::deque<std::pair<std::string, std::string>> queue_;
  std::set<std::string> announced_;
  std::map<std::string, HashedCopy> made_;
  uint64_t bytes_left_;
  bool copying_ = false;
  bool folder_made_ = false;
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

}  // namespace service
