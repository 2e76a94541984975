/*
 * Encrypts and decrypts strings with libsodium's secret box under a key kept in a file owned by
 * the current user. Both directions find the key through KeyFilePath and ReadKey, but only
 * ProtectForUser makes a missing one, since a new key could not open an old blob. Each blob
 * carries its own nonce, so the key file is the only state that must last between the two calls.
 * Failures come back as an empty optional.
 */
#include "platform/data_protection.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "platform/posix/unique_fd.h"

namespace platform {

namespace {

// Blob layout: magic, nonce, secret box (authentication tag + cipher text).
constexpr char kMagic[] = {'V', 'L', 'P', '1'};
constexpr size_t kMagicSize = sizeof kMagic;
constexpr size_t kHeaderSize = kMagicSize + crypto_secretbox_NONCEBYTES;

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key when it goes out of scope.
struct ScopedKey {
  Key bytes{};
  // sodium_memzero is used because a plain memset of a dying object may be optimised away.
  ~ScopedKey() { sodium_memzero(bytes.data(), bytes.size()); }
};

using posix::Fd;

// Unset and empty variables both give an empty string, so callers test only for that.
std::string NonEmptyEnvironment(const char* name) {
  const char* value = getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// With only HOME=/home/u set, this gives /home/u/.config/velloro/secret.key. The result is empty
// when no home folder can be found.
std::string KeyFilePath() {
  std::string path = NonEmptyEnvironment("VELLORO_KEY_FILE");
  if (!path.empty())
    return path;
  // Relative XDG paths are to be ignored.
  std::string config = NonEmptyEnvironment("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') {
    std::string home = NonEmptyEnvironment("HOME");
    if (home.empty()) {
      const passwd* entry = getpwuid(geteuid());
      if (entry == nullptr || entry->pw_dir == nullptr)
        return {};
      home = entry->pw_dir;
    }
    config = home + "/.config";
  }
  return config + "/velloro/secret.key";
}

enum class KeyState { kRead, kMissing, kRefused };

// Only ENOENT counts as missing and lets ProtectForUser create a key; any other trouble is a
// refusal, so an existing file is never replaced.
KeyState ReadKey(const std::string& path, Key& key) {
  const UniqueHandle fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.IsValid())
    return errno == ENOENT ? KeyState::kMissing : KeyState::kRefused;
  struct stat info {};
  // Checked on the open descriptor, so the file examined is the one read. Mode 0600 passes, 0640
  // does not.
  if (fstat(Fd(fd), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
      (info.st_mode & 077) != 0 || info.st_size != static_cast<off_t>(key.size())) {
    return KeyState::kRefused;
  }
  size_t done = 0;
  while (done < key.size()) {
    const ssize_t got = read(Fd(fd), key.data() + done, key.size() - done);
    if (got <= 0) {
      if (got < 0 && errno == EINTR)
        continue;
      // End of file here means the file shrank after fstat.
      return KeyState::kRefused;
    }
    done += static_cast<size_t>(got);
  }
  return KeyState::kRead;
}

// Makes the folders on the way to the key file, private to the user.
bool MakeParentFolders(const std::string& path) {
  // Starts after a leading slash and stops before the last name: /a/b/k makes /a, then /a/b.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
      return false;
  }
  return true;
}

bool WriteAll(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Writes a new key under a private name and links it into place, so that no reader ever sees
// a partly written key; when another process got there first, its key is used.
KeyState CreateKey(const std::string& path, Key& key) {
  if (!MakeParentFolders(path))
    return KeyState::kRefused;
  std::array<unsigned char, 8> tag{};
  randombytes_buf(tag.data(), tag.size());
  std::string temporary = path + ".new-";
  for (const unsigned char byte : tag) {
    constexpr char kDigits[] = "0123456789abcdef";
    temporary += kDigits[byte >> 4];
    temporary += kDigits[byte & 15];
  }
  {
    const UniqueHandle fd(
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.IsValid())
      return KeyState::kRefused;
    crypto_secretbox_keygen(key.data());
    // The umask may have taken bits away, never added them; set the mode whatever it was.
    const bool written =
        fchmod(Fd(fd), 0600) == 0 && WriteAll(Fd(fd), key.data(), key.size()) && fsync(Fd(fd)) == 0;
    if (!written) {
      unlink(temporary.c_str());
      return KeyState::kRefused;
    }
  }
  // Unlike rename, link fails with EEXIST instead of replacing a key that another process has
  // already used.
  const int linked = link(temporary.c_str(), path.c_str());
  // Saved first because unlink may change errno.
  const int link_error = errno;
  unlink(temporary.c_str());
  if (linked == 0)
    return KeyState::kRead;
  // Overwrites the key generated above with the one in place.
  if (link_error == EEXIST)
    return ReadKey(path, key);
  return KeyState::kRefused;
}

}  // namespace

std::optional<std::string> ProtectForUser(std::string_view plain) {
  if (sodium_init() < 0)
    return std::nullopt;
  const std::string path = KeyFilePath();
  if (path.empty())
    return std::nullopt;
  ScopedKey key;
  KeyState state = ReadKey(path, key.bytes);
  if (state == KeyState::kMissing)
    state = CreateKey(path, key.bytes);
  if (state != KeyState::kRead)
    return std::nullopt;

  // 4 + 24 + 16 bytes precede or accompany the text, so an empty string makes a blob of 44.
  std::string blob(kHeaderSize + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(blob.data());
  std::memcpy(out, kMagic, kMagicSize);
  // A fresh nonce for each blob, as reuse under one key would break the cipher's secrecy.
  randombytes_buf(out + kMagicSize, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(out + kHeaderSize, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), out + kMagicSize, key.bytes.data());
  return blob;
}

std::optional<std::string> UnprotectForUser(std::string_view blob) {
  // The length test comes first: it keeps memcmp in bounds and the subtractions below from
  // wrapping.
  if (blob.size() < kHeaderSize + crypto_secretbox_MACBYTES ||
      std::memcmp(blob.data(), kMagic, kMagicSize) != 0 || sodium_init() < 0) {
    return std::nullopt;
  }
  const std::string path = KeyFilePath();
  ScopedKey key;
  if (path.empty() || ReadKey(path, key.bytes) != KeyState::kRead)
    return std::nullopt;

  const auto* in = reinterpret_cast<const unsigned char*>(blob.data());
  const size_t box_size = blob.size() - kHeaderSize;
  std::string plain(box_size - crypto_secretbox_MACBYTES, '\0');
  // Fails when the blob was altered or sealed under another key.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), in + kHeaderSize,
                                 box_size, in + kMagicSize, key.bytes.data()) != 0) {
    return std::nullopt;
  }
  return plain;
}

}  // namespace platform
