#include "unit/items/item_test_fixture.h"

#include "platform/xml_dom.h"
#include "support/text.h"
#include "platform/xml_markup.h"

namespace items_test {

std::string Escaped(const std::string& text) {
  return platform::EscapeMarkupAttribute(text);
}

std::string LogLines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines)
    text += "\t" + line + "\r\n";
  return text;
}

ItemTest::ItemTest() : log_path_(folder_.File("client.log")) {
  // Documents are COM objects on Windows; the client's process sets COM up at start.
  EXPECT_TRUE(platform::EnsureComForThisThread());
  log_.Open(log_path_, false);
}

size_t ItemTest::LogMark() {
  return LogSince(0).size();
}

std::string ItemTest::LogSince(size_t mark) {
  const std::string bytes = test_support::ReadWholeFile(log_path_);
  std::u16string units;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  const std::string text = support::Utf16ToUtf8(units);
  return mark <= text.size() ? text.substr(mark) : std::string();
}

platform::XmlDocument ItemTest::Document(const std::string& xml) {
  std::optional<platform::XmlDocument> document = platform::XmlDocument::Create();
  EXPECT_TRUE(document.has_value());
  EXPECT_TRUE(document && document->LoadXml(xml)) << xml;
  return std::move(*document);
}

platform::XmlNode ItemTest::Root(const std::string& xml) {
  last_document_ = Document(xml);
  std::optional<platform::XmlNode> root = last_document_->DocumentElement();
  EXPECT_TRUE(root.has_value()) << xml;
  return *root;
}

}  // namespace items_test
