/*
 * Turns the embedded slot's text into one of three key states, keeping the parser's reason when a
 * filled slot does not parse.
 */
#include "config/release_key.h"

#include "platform/embedded_record.h"

namespace config {

ReleaseKey DecodeReleaseKey(std::optional<std::string_view> slot_text) {
  ReleaseKey release_key;
  if (!slot_text || slot_text->empty())
    return release_key;
  ParsedFile<PublicKeyFile> parsed = ParsePublicKeyFile(*slot_text);
  if (!parsed.value) {
    // Required() is true for this state too, so an unreadable slot never passes for a client
    // without a key.
    release_key.state = ReleaseKey::State::kUnreadable;
    release_key.error = std::move(parsed.error);
    return release_key;
  }
  release_key.state = ReleaseKey::State::kKey;
  release_key.key = *parsed.value;
  return release_key;
}

ReleaseKey LoadReleaseKey() {
  const std::optional<std::string> text = platform::ReadEmbeddedKeyText();
  return DecodeReleaseKey(text ? std::optional<std::string_view>(*text) : std::nullopt);
}

}  // namespace config
