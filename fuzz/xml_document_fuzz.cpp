// Parses arbitrary bytes as a document, then walks it the way the client does: selection,
// text, attributes and our markup serialisation (which must parse again to the same markup).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "xml/document.h"

namespace {

// White space may read back otherwise (a CR from "&#13;" becomes LF); the text CRC skips it.
std::string WithoutWhiteSpace(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
      out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<xml::Document> document = xml::Document::Create();
  if (!document)
    return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!document->LoadXml(text))
    return 0;
  std::optional<xml::Node> root = document->DocumentElement();
  if (!root)
    return 0;

  const std::string markup = root->Xml();
  (void)root->Text();
  for (size_t i = 0; i < root->AttributeCount(); ++i)
    (void)root->AttributeAt(i);
  xml::NodeList children = document->SelectNodes(root->NodeName() + "/Item");
  while (std::optional<xml::Node> child = children.NextNode())
    (void)child->Xml();

  // References to declared entities cannot read back without their declarations; everything
  // else must read back to the same markup, white space aside.
  if (text.find("<!ENTITY") == std::string::npos) {
    std::optional<xml::Document> again = xml::Document::Create();
    if (!again || !again->LoadXml(markup) ||
        WithoutWhiteSpace(again->DocumentElement()->Xml()) != WithoutWhiteSpace(markup)) {
      std::abort();
    }
  }
  return 0;
}
