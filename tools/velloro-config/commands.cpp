/*
 * Builds configuration records, puts them into copies of a client executable and lists what a
 * client carries. RunRecord and RunEmbed both take their record from BuildRecord; the first writes
 * it as a text file, the second into the slot that ReadClient found in the client's bytes.
 * RunEmbed edits those bytes in memory and writes the output only after the slots are filled, so a
 * bad setting or key stops it before any file is written. RunShow goes the other way and decodes
 * the slots into printed lines. Failures are printed to the error stream and come back as exit
 * codes.
 */
#include "commands.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>

#include "config/client_configuration.h"
#include "config/record_fields.h"
#include "config/record_image.h"
#include "config/record_text.h"
#include "config/release_key.h"
#include "keys_command.h"
#include "support/base64.h"
#include "tool_files.h"

namespace velloro_config {
namespace {

namespace fs = std::filesystem;

// A record file as "record" writes it. Its text must decode to exactly one record, so that a
// settings file passed by mistake is not embedded as noise.
std::optional<config::ClientConfiguration> ParseRecordFile(const std::string& content) {
  // RunRecord ends the file with a NUL, and the text stops at the first one. Without a NUL, find
  // gives npos and substr keeps the whole content, so such a file is accepted too.
  const std::string_view text = std::string_view(content).substr(0, content.find('\0'));
  // This decoding serves only to measure the size; DecodeClientConfiguration starts again from the
  // same text.
  if (support::DecodeBase64(text).size() != config::kClientConfigurationSize)
    return std::nullopt;
  return config::DecodeClientConfiguration(text);
}

// The record from --record, then every --from, then every --set.
int BuildRecord(const Options& options, config::ClientConfiguration& record, std::ostream& errors) {
  // Starts from a default record, so nothing the caller left in it shows through. After a failure
  // the record may hold the layers applied so far and must not be used.
  record = config::ClientConfiguration{};
  if (options.record_file) {
    const std::optional<std::string> content = ReadFile(*options.record_file);
    if (!content) {
      errors << "cannot read the record file \"" << *options.record_file << "\"\n";
      return kExitFailure;
    }
    const std::optional<config::ClientConfiguration> parsed = ParseRecordFile(*content);
    if (!parsed) {
      errors << "\"" << *options.record_file
             << "\" is not a record file (write one with \"velloro-config record\")\n";
      return kExitFailure;
    }
    record = *parsed;
  }
  for (const std::string& path : options.from_files) {
    std::error_code error;
    // Tested before ReadFile so that a folder gets its own message and counts as bad input. When
    // the test itself fails, for example on a missing path, is_directory gives false and ReadFile
    // reports the problem.
    if (fs::is_directory(fs::u8path(path), error)) {
      errors << "\"" << path << "\" is a folder, not a settings file\n";
      return kExitBadInput;
    }
    const std::optional<std::string> content = ReadFile(path);
    if (!content) {
      errors << "cannot read the settings file \"" << path << "\"\n";
      return kExitFailure;
    }
    // A FieldError that tests true carries the message, so this branch is the failure; success
    // goes on to the next file.
    if (const config::FieldError error = config::ApplyFieldLines(record, *content, path)) {
      errors << *error << "\n";
      return kExitBadInput;
    }
  }
  for (const std::string& setting : options.settings) {
    // Splits at the first "=", so "A=b=c" sets field A to "b=c" and "A=" sets it to an empty
    // value. ParseCommandLine has made sure there is one: with npos, equals + 1 would wrap to 0
    // and the whole text would serve as both name and value.
    const size_t equals = setting.find('=');
    if (const config::FieldError error =
            config::SetRecordField(record, std::string_view(setting).substr(0, equals),
                                   std::string_view(setting).substr(equals + 1))) {
      errors << "--set: " << *error << "\n";
      return kExitBadInput;
    }
  }
  return kExitSuccess;
}

// A client's bytes and its record slot; on failure none, with the exit code, and the reason
// printed.
struct ClientImage {
  // Callers test this member first; the slot has a meaning only when the bytes are present, and
  // only for these bytes.
  std::optional<std::string> bytes;
  config::SlotLocation slot{};
  int exit_code = kExitSuccess;
};

ClientImage ReadClient(const std::string& path, std::ostream& errors) {
  std::optional<std::string> bytes = ReadFile(path);
  if (!bytes) {
    errors << "cannot read the client \"" << path << "\"\n";
    return {std::nullopt, {}, kExitFailure};
  }
  const config::SlotSearch search = config::FindRecordSlot(*bytes);
  if (!search.found) {
    errors << "\"" << path << "\": " << search.error << "\n";
    return {std::nullopt, {}, kExitBadInput};
  }
  return {std::move(bytes), search.location, kExitSuccess};
}

// The copy must stay runnable: take the source's execute bits, keep the rest as created.
bool CopyRunBits(const std::string& source, const std::string& destination) {
  // The three execute bits are cleared in the destination and then taken from the source. With a
  // source of 0700 and a destination of 0644 the result is 0744: the read and write bits of the
  // new file stay.
  constexpr fs::perms kRunBits =
      fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  std::error_code error;
  const fs::perms source_perms = fs::status(fs::path(source), error).permissions();
  if (error)
    return false;
  const fs::perms destination_perms = fs::status(fs::path(destination), error).permissions();
  if (error)
    return false;
  fs::permissions(fs::path(destination),
                  (destination_perms & ~kRunBits) | (source_perms & kRunBits), error);
  return !error;
}

// Writes the public key file at `path` into the image's key slot.
int EmbedPublicKey(const std::string& path, std::string& image, std::ostream& errors) {
  // ReadPublicKeyFile has already printed the reason when it returns nothing, so only the exit
  // code is added here.
  const std::optional<config::PublicKeyFile> key = ReadPublicKeyFile(path, "embed", errors);
  if (!key)
    return kExitBadInput;
  const config::SlotSearch slot = config::FindKeySlot(image);
  if (!slot.found) {
    errors << "the client cannot carry a release key: " << slot.error << "\n";
    return kExitBadInput;
  }
  // The slot gets text formatted anew from the parsed key, not the bytes of the file.
  if (!config::WriteSlotText(image, slot.location, config::FormatPublicKeyFile(key->key))) {
    errors << "the public key does not fit the client's key slot\n";
    return kExitFailure;
  }
  return kExitSuccess;
}

// "release_key=" and the id of the client's key: "none" without one, "unreadable" when the slot
// holds something else, "no slot" for clients built before signed releases.
std::string ReleaseKeyLine(const std::string& image) {
  const config::SlotSearch slot = config::FindKeySlot(image);
  if (!slot.found)
    return "release_key=no slot";
  const config::ReleaseKey key =
      config::DecodeReleaseKey(config::ReadSlotText(image, slot.location));
  // The unreadable state leaves the switch and reaches the last return, the only one that adds the
  // decoder's error text.
  switch (key.state) {
    case config::ReleaseKey::State::kNone:
      return "release_key=none";
    case config::ReleaseKey::State::kKey:
      return "release_key=" + config::KeyIdText(key.key.id);
    case config::ReleaseKey::State::kUnreadable:
      break;
  }
  return "release_key=unreadable (" + key.error + ")";
}

}  // namespace

int RunRecord(const Options& options, std::ostream& errors) {
  config::ClientConfiguration record;
  if (const int status = BuildRecord(options, record, errors); status != kExitSuccess) {
    return status;
  }
  // The closing NUL is where ParseRecordFile cuts the text when the file comes back through
  // --record.
  if (!WriteFile(options.out, config::EncodeRecordText(record) + '\0')) {
    errors << "cannot write \"" << options.out << "\"\n";
    return kExitFailure;
  }
  return kExitSuccess;
}

int RunEmbed(const Options& options, std::ostream& errors) {
  // The client is read first, so a wrong client is reported before any settings file is opened.
  ClientImage client = ReadClient(options.client, errors);
  if (!client.bytes)
    return client.exit_code;
  // A reference into client.bytes: both slot writes below change this one buffer, which is then
  // written out whole.
  std::string& image = *client.bytes;
  config::ClientConfiguration record;
  if (const int status = BuildRecord(options, record, errors); status != kExitSuccess) {
    return status;
  }
  if (!config::WriteSlotText(image, client.slot, config::EncodeRecordText(record))) {
    errors << "the record text does not fit the client's record slot\n";
    return kExitFailure;
  }
  // Without --public-key the key slot is not touched, so the copy keeps the key the client had.
  if (options.public_key) {
    if (const int status = EmbedPublicKey(*options.public_key, image, errors);
        status != kExitSuccess) {
      return status;
    }
  }
  if (!WriteFile(options.out, image)) {
    errors << "cannot write \"" << options.out << "\"\n";
    return kExitFailure;
  }
  // Has to follow WriteFile, because it reads the permissions the new file was created with.
  if (!CopyRunBits(options.client, options.out)) {
    errors << "cannot make \"" << options.out << "\" executable\n";
    return kExitFailure;
  }
  return kExitSuccess;
}

int RunShow(const Options& options, std::ostream& out, std::ostream& errors) {
  const ClientImage client = ReadClient(options.client, errors);
  if (!client.bytes)
    return client.exit_code;
  const config::ClientConfiguration record =
      config::DecodeClientConfiguration(config::ReadSlotText(*client.bytes, client.slot));
  // The lines have the FIELD=VALUE form, but a secret that is set reads "***", so the listing does
  // not give back the full record.
  for (const config::RecordField& field : config::RecordFields()) {
    std::string value = config::RecordFieldValue(record, field);
    // An empty password stays visible as empty: that tells the vendor none is set.
    if (field.secret && !value.empty())
      value = "***";
    out << field.name << '=' << value << '\n';
  }
  out << ReleaseKeyLine(*client.bytes) << '\n';
  return out.good() ? kExitSuccess : kExitFailure;
}

}  // namespace velloro_config
