#pragma once
#include <string>
namespace platform {
struct ServiceStateFolder {
  std::string path;
  std::string refusal;
  [[nodiscard]] bool usable() const { return refusal.empty(); }
};
[[nodiscard]] ServiceStateFolder MakeServiceStateFolder(const std::string& path);
[[nodiscard]] std::string DefaultServiceStateRoot();
}
