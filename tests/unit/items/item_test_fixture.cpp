/*
 * Gives tests a real log file to read back and turns XML text into documents and nodes. The
 * constructor opens the log before a test body runs; a test then takes LogMark, acts, and compares
 * LogSince of that mark with LogLines.
 */
#include "unit/items/item_test_fixture.h"

#include "platform/xml_dom.h"
#include "platform/xml_markup.h"
#include "support/captured_log.h"
#include "support/text.h"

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
  const std::string text = test_support::LogFileText(log_path_);
  // substr would throw for a mark past the end, so such a mark gives an empty string.
  return mark <= text.size() ? text.substr(mark) : std::string();
}

platform::XmlDocument ItemTest::Document(const std::string& xml) {
  std::optional<platform::XmlDocument> document = platform::XmlDocument::Create();
  EXPECT_TRUE(document.has_value());
  EXPECT_TRUE(document && document->LoadXml(xml)) << xml;
  return std::move(*document);
}

platform::XmlNode ItemTest::Root(const std::string& xml) {
  // Kept in a member so the document outlives this call; the next Root replaces it.
  last_document_ = Document(xml);
  std::optional<platform::XmlNode> root = last_document_->DocumentElement();
  EXPECT_TRUE(root.has_value()) << xml;
  return *root;
}

}  // namespace items_test
