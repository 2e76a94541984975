#pragma once

// The vendor's release key a client carries beside its record (platform/record_slot.h). A
// client with a key accepts only update descriptions signed with it; one without a key (an
// empty slot, or a client built before there was a slot) works as clients always have. A slot
// whose text is not a public key file is neither: such a client trusts no description at all.

#include <optional>
#include <string>
#include <string_view>

#include "config/signing_files.h"

namespace config {

struct ReleaseKey {
  enum class State {
    kNone,        // no key: descriptions are not signed
    kKey,         // `key` holds the vendor's key
    kUnreadable,  // the slot holds something else; `error` says what is wrong with it
  };
  State state = State::kNone;
  PublicKeyFile key;
  std::string error;

  [[nodiscard]] bool Required() const { return state != State::kNone; }
};

// From the slot's text: none or an empty text is a client without a key.
[[nodiscard]] ReleaseKey DecodeReleaseKey(std::optional<std::string_view> slot_text);

// The running executable's key.
[[nodiscard]] ReleaseKey LoadReleaseKey();

}  // namespace config
