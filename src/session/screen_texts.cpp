/*
 * Picks between a given text and its string-table fallback, then replaces the variables in
 * whichever was chosen.
 */
#include "session/screen_texts.h"

#include "session/variables.h"

namespace session {

ScreenTexts::ScreenTexts(const VariableReplacer& replacer, StringTable strings)
    : replacer_(replacer), strings_(strings) {}

std::string ScreenTexts::GetText(const std::string& text, uint32_t fallback) const {
  if (fallback == 0 && text.empty())
    return {};
  if (fallback != 0 && !text.empty())
    return replacer_.ReplaceVariables(text);
  // Reached with either a fallback or a text, never both. Breaks are unified before variables are
  // replaced, so line breaks inside a variable's value stay as they are.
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
