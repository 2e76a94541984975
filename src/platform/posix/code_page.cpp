#include "platform/code_page.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <cerrno>

namespace platform {
namespace {

// Plain ASCII is what the "C" locale reports; treating it as UTF-8 keeps non-ASCII text intact
// instead of turning it into "?" under a locale nobody chose.
bool IsUtf8CodeSet(const char* code_set) {
  return code_set == nullptr || *code_set == '\0' || strcasecmp(code_set, "UTF-8") == 0 ||
         strcasecmp(code_set, "UTF8") == 0 || strcasecmp(code_set, "ANSI_X3.4-1968") == 0 ||
         strcasecmp(code_set, "ASCII") == 0;
}

size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80)
    return 1;
  if ((lead & 0xE0) == 0xC0)
    return 2;
  if ((lead & 0xF0) == 0xE0)
    return 3;
  if ((lead & 0xF8) == 0xF0)
    return 4;
  return 1;
}

// Converts with iconv; an input sequence the target cannot take is skipped (`skip_length` of
// its first byte) and `replacement` written in its place.
std::string Convert(std::string_view input, const char* to, const char* from,
                    std::string_view replacement, size_t (*skip_length)(unsigned char)) {
  iconv_t converter = iconv_open(to, from);
  // iconv_open's failure value is (iconv_t)-1.
  if (converter == reinterpret_cast<iconv_t>(-1))  // NOLINT(performance-no-int-to-ptr)
    return std::string(input);
  std::string output;
  char buffer[256];
  char* in = const_cast<char*>(input.data());
  size_t in_left = input.size();
  while (in_left > 0) {
    char* out = buffer;
    size_t out_left = sizeof(buffer);
    const size_t result = iconv(converter, &in, &in_left, &out, &out_left);
    output.append(buffer, static_cast<size_t>(out - buffer));
    if (result != static_cast<size_t>(-1) || errno == E2BIG)
      continue;
    // EILSEQ or a sequence cut short at the end.
    size_t skip = skip_length(static_cast<unsigned char>(*in));
    if (skip > in_left)
      skip = in_left;
    in += skip;
    in_left -= skip;
    output.append(replacement);
  }
  iconv_close(converter);
  return output;
}

size_t OneByte(unsigned char) {
  return 1;
}

}  // namespace

std::string AnsiToUtf8(std::string_view ansi) {
  const char* code_set = nl_langinfo(CODESET);
  if (IsUtf8CodeSet(code_set))
    return std::string(ansi);
  return Convert(ansi, "UTF-8", code_set, "\xEF\xBF\xBD", OneByte);
}

std::string Utf8ToAnsi(std::string_view text) {
  const char* code_set = nl_langinfo(CODESET);
  if (IsUtf8CodeSet(code_set))
    return std::string(text);
  return Convert(text, code_set, "UTF-8", "?", Utf8SequenceLength);
}

}  // namespace platform
