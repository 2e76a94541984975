/*
 * Turns the children of a description's root into one value: texts are copied, while the update
 * and restart types are matched against known words.
 */
#include "session/update_description.h"

#include <optional>
#include <string_view>

#include "support/text.h"
#include "xml/document.h"

namespace session {
namespace {

// A missing child and an empty one give the same result, an empty string.
std::string ChildText(const xml::Node& parent, std::string_view name) {
  const std::optional<xml::Node> child = parent.SelectSingleNode(name);
  return child ? child->Text() : std::string();
}

}  // namespace

UpdateDescription ReadUpdateDescription(const xml::Node& root, RunMode run_mode) {
  UpdateDescription description;
  // Here missing and empty stay apart: without the element the session skips its version
  // comparison, while an empty version is still compared.
  if (const std::optional<xml::Node> version = root.SelectSingleNode("UpdateVersion"))
    description.version = version->Text();

  const std::string update = ChildText(root, "UpdateType");
  if (update.find("Silent") != std::string::npos) {
    // The mode is tested inside the branch, so "Silent Critical" in a CheckNow run stays kNormal
    // and does not fall through to kCritical.
    if (run_mode != RunMode::kCheckNow)
      description.update_type = UpdateType::kSilent;
  } else if (update.find("Critical") != std::string::npos) {
    description.update_type = UpdateType::kCritical;
  }

  const std::string restart = ChildText(root, "Restart");
  if (support::EqualsIgnoreCase(restart, "Automatic")) {
    description.restart_type = RestartType::kAutomatic;
  } else if (support::EqualsIgnoreCase(restart, "No restart")) {
    description.restart_type = RestartType::kNoRestart;
  } else if (support::EqualsIgnoreCase(restart, "Do not terminate EXE")) {
    description.keep_running = 1;
    description.restart_type = RestartType::kNoRestart;
  }

  DescriptionTexts& texts = description.texts;
  texts.welcome = ChildText(root, "Welcome");
  texts.license = ChildText(root, "License");
  texts.reason = ChildText(root, "Reason");
  texts.update_not_needed = ChildText(root, "UpdateNotNeeded");
  texts.install_complete = ChildText(root, "InstallComplete");
  texts.silent_finished = ChildText(root, "SilentFinished");
  return description;
}

}  // namespace session
