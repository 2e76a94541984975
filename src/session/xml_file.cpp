#include "session/xml_file.h"

#include <algorithm>
#include <limits>

#include "platform/code_page.h"
#include "platform/file_system.h"
#include "xml/markup.h"

namespace session {

namespace {

constexpr uint32_t kReadPieceBytes = 1024;

// As the C runtime's atoi reads, saturating instead of overflowing.
int32_t LeadingInteger(const std::string& text) {
  size_t i = text.find_first_not_of(" \t\r\n");
  if (i == std::string::npos)
    return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-')
    negative = text[i++] == '-';
  int64_t value = 0;
  // One above the largest int32_t, so that a negative number can reach the smallest:
  // "-99999999999" gives -2147483648 and "99999999999" gives 2147483647. Clamping after every
  // digit keeps the 64-bit value from overflowing on long input.
  constexpr int64_t kLimit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > kLimit)
      value = kLimit;
  }
  if (negative)
    return static_cast<int32_t>(-value);
  return static_cast<int32_t>(std::min<int64_t>(value, kLimit - 1));
}

}  // namespace

bool XmlFile::Load(const std::string& path) {
  document_.reset();
  load_refusal_.clear();
  std::optional<xml::Document> document =
      xml::Document::Create(platform::kVersionIndependentDomClass);
  if (!document)
    return false;

  std::string bytes;
  {
    std::unique_ptr<PermissionManager::IClientFileManager> file = file_managers_.GetFileManager();
    if (!file->OpenFile(path, platform::kGenericRead, platform::kOpenExisting,
                        platform::kFileAttributeNormal)) {
      return false;
    }
    const uint64_t limit = xml::DocumentSizeLimit();
    char piece[kReadPieceBytes];
    while (const uint32_t read = file->ReadFile(piece, sizeof piece)) {
      bytes.append(piece, read);
      if (bytes.size() > limit) {
        load_refusal_ = xml::DocumentTooLargeText(limit);
        return false;
      }
    }
  }
  // Converted as a whole: a character of a multi-byte code page may straddle two pieces.
  if (!document->LoadXml(platform::AnsiToUtf8(bytes))) {
    load_refusal_ = xml::DocumentParseRefusalText(document->LoadError());
    return false;
  }
  document_ = std::move(document);
  return true;
}

bool XmlFile::GetValue(const std::string& name, std::string& value) const {
  if (!document_)
    return false;
  const std::string path = base_path_.empty() ? name : base_path_ + "/" + name;
  std::optional<xml::Node> node = document_->SelectSingleNode(path);
  if (!node)
    return false;
  value = node->Text();
  return true;
}

// Unlike GetValue, this overwrites `value` even when it returns false.
bool XmlFile::GetInt(const std::string& name, int32_t& value) const {
  value = 1;
  std::string text;
  if (!GetValue(name, text))
    return false;
  value = LeadingInteger(text);
  return true;
}

// On failure the file manager is dropped, because the writes take its presence as the sign of an
// open file.
bool XmlFile::Create(const std::string& path) {
  output_file_ = file_managers_.GetFileManager();
  if (output_file_->OpenFile(path, platform::kGenericRead | platform::kGenericWrite,
                             platform::kCreateAlways, platform::kFileAttributeNormal)) {
    return true;
  }
  output_file_.reset();
  return false;
}

bool XmlFile::WriteOpenTag(const std::string& name) {
  return WriteLine("<" + name + ">\r\n");
}

bool XmlFile::WriteCloseTag(const std::string& name) {
  return WriteLine("</" + name + ">\r\n");
}

bool XmlFile::WriteElement(const std::string& name, const std::string& value) {
  if (value.empty())
    return true;
  return WriteLine("\t<" + name + ">" + xml::EscapeMarkupText(value) + "</" + name + ">\r\n");
}

// Zero is written as "0", so a number is not left out the way an empty text is.
bool XmlFile::WriteInt(const std::string& name, int32_t value) {
  return WriteElement(name, std::to_string(value));
}

// The length is measured after the conversion, as a character can take a different number of bytes
// in UTF-8 and in the code page. The line for "NumExecutions" with the value 3 has 35 bytes: the
// tab, 15 for the opening tag, one digit, 16 for the closing tag and CR LF.
bool XmlFile::WriteLine(const std::string& line) {
  if (!output_file_)
    return false;
  const std::string ansi = platform::Utf8ToAnsi(line);
  if (ansi.size() > kMaxLineBytes)
    return false;
  return output_file_->WriteFile(ansi.data(), static_cast<uint32_t>(ansi.size()));
}

}  // namespace session
