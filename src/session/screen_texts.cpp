#include "session/screen_texts.h"

#include <optional>
#include <string_view>

#include "session/variables.h"
#include "startup/run_context.h"
#include "platform/xml_document.h"

namespace session {
namespace {

std::string ChildText(const platform::XmlNode& parent, std::string_view name) {
  const std::optional<platform::XmlNode> child = parent.SelectSingleNode(name);
  return child ? child->Text() : std::string();
}

}  // namespace

ScreenTexts::ScreenTexts(const VariableReplacer& replacer, startup::RunContext& run_context,
                         StringTable strings)
    : replacer_(replacer), run_context_(run_context), strings_(strings) {}

void ScreenTexts::ReadScreenTexts(const platform::XmlNode& root) {
  welcome = ChildText(root, "Welcome");
  license = ChildText(root, "License");
  reason = ChildText(root, "Reason");
  update_not_needed = ChildText(root, "UpdateNotNeeded");
  install_complete = ChildText(root, "InstallComplete");
  silent_finished = ChildText(root, "SilentFinished");
  run_context_.ReadUpdateType(root);
}

std::string ScreenTexts::GetText(const std::string& text, uint32_t fallback) const {
  if (fallback == 0 && text.empty())
    return {};
  if (fallback != 0 && !text.empty())
    return replacer_.ReplaceVariables(text);
  const std::string source = text.empty() ? strings_.Text(fallback) : text;
  return replacer_.ReplaceVariables(UniformLineBreaks(source));
}

std::string UniformLineBreaks(const std::string& text) {
  std::string result;
  result.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      continue;  // the LF that follows writes the pair
    if (text[i] == '\n')
      result += '\r';
    result += text[i];
  }
  return result;
}

}  // namespace session
