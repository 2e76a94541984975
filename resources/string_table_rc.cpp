// Writes the client's string table as a Windows resource script, one STRINGTABLE block per
// language it carries, so that the resources and the table the portable code reads are one.
// Built for the build machine and run by the Windows build; every character that is not plain
// printable ASCII is written as a UTF-16 escape, so the script's code page never matters.
//   string_table_rc OUTPUT.rc

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "session/string_table.h"

namespace {

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    uint32_t code = byte;
    size_t length = 1;
    if (byte >= 0xF0) {
      code = byte & 0x07;
      length = 4;
    } else if (byte >= 0xE0) {
      code = byte & 0x0F;
      length = 3;
    } else if (byte >= 0xC0) {
      code = byte & 0x1F;
      length = 2;
    }
    for (size_t k = 1; k < length && i + k < text.size(); ++k)
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}

std::string Quoted(std::string_view text) {
  std::string out = "L\"";
  for (const char16_t unit : Utf8ToUtf16(text)) {
    if (unit >= 0x20 && unit < 0x7F && unit != '"' && unit != '\\') {
      out.push_back(static_cast<char>(unit));
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%04x", static_cast<unsigned>(unit));
      out += escape;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: string_table_rc OUTPUT.rc\n");
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << "// Written by string_table_rc from the client's string table; do not edit.\n";
  for (const uint32_t language : session::CarriedLanguages()) {
    out << "\nLANGUAGE " << (language & 0x3FF) << ", " << (language >> 10) << "\n";
    out << "STRINGTABLE\nBEGIN\n";
    for (const session::StringEntry& entry : session::LanguageStrings(language))
      out << "  " << entry.id << ", " << Quoted(entry.text) << "\n";
    out << "END\n";
  }
  out.close();
  return out ? 0 : 1;
}
