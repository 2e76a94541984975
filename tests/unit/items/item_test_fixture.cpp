/*
 * Gives the item tests a log in a scratch folder that is read back whole, so a test can mark its
 * length, act and compare what was added, and XML documents parsed from strings.
 */
#include "unit/items/item_test_fixture.h"

#include "platform/platform_session.h"
#include "platform/xml_dom.h"
#include "support/captured_log.h"
#include "support/text.h"
#include "xml/markup.h"

namespace items_test {

std::string Escaped(const std::string& text) {
  return xml::EscapeMarkupAttribute(text);
}

std::string LogLines(std::initializer_list<std::string> lines) {
  std::string text;
  // An empty string still yields a line: {"a", ""} gives "\ta\r\n\t\r\n".
  for (const std::string& line : lines)
    text += "\t" + line + "\r\n";
  return text;
}

// The path can be built from folder_ here because folder_ is declared, and so constructed, before
// it.
ItemTest::ItemTest() : log_path_(folder_.File("client.log")) {
  // Documents are COM objects on Windows; the client's process sets COM up at start.
  EXPECT_TRUE(platform::PrepareThisThread());
  log_.Open(log_path_, false);
}

size_t ItemTest::LogMark() {
  return LogSince(0).size();
}

std::string ItemTest::LogSince(size_t mark) {
  const std::string text = test_support::LogFileText(log_path_);
  // A mark past the end gives an empty string, where substr would throw.
  return mark <= text.size() ? text.substr(mark) : std::string();
}

xml::Document ItemTest::Document(const std::string& xml) {
  std::optional<xml::Document> document = xml::Document::Create();
  EXPECT_TRUE(document.has_value());
  EXPECT_TRUE(document && document->LoadXml(xml)) << xml;
  return std::move(*document);
}

xml::Node ItemTest::Root(const std::string& xml) {
  // Held in the fixture so that the document outlives this call; the next call replaces it.
  last_document_ = Document(xml);
  std::optional<xml::Node> root = last_document_->DocumentElement();
  EXPECT_TRUE(root.has_value()) << xml;
  return *root;
}

}  // namespace items_test
