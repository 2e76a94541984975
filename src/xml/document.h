#pragma once

// Access to XML documents (the update description, the status file, files that variables point
// into) with the DOM operations the client needs, on both targets. Failures are results: a
// document that cannot be created or loaded, a path that matches nothing.
//
// Paths are relative location paths of element names joined by "/", evaluated from the node
// they are applied to; applied to the document, the first step names the document element
// ("Velloro/UpdateVersion"). Nothing else of XPath is understood: a path with an empty step or
// any other syntax matches nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml_dom.h"

namespace xml {

// The largest XML document the client reads (the update description, the status file): 64 MiB,
// or the whole number of bytes (at least 1) in the environment variable
// kDocumentSizeLimitVariable. A larger one is refused as soon as more has arrived, so memory
// stays bounded whatever a server announces.
inline constexpr char kDocumentSizeLimitVariable[] = "VELLORO_MAX_DOCUMENT_SIZE";
inline constexpr uint64_t kDefaultDocumentSizeLimit = uint64_t{64} * 1024 * 1024;
[[nodiscard]] uint64_t DocumentSizeLimit();
// Why a document over `limit` bytes was refused, for the log.
[[nodiscard]] std::string DocumentTooLargeText(uint64_t limit);
// Why the parser refused a document whose LoadError is `load_error`, for the log.
[[nodiscard]] std::string DocumentParseRefusalText(const std::string& load_error);

struct AttributeEntry {
  std::string name;
  std::string text;
};

class NodeList;

// An element of a loaded document. Keeps its document alive.
class Node {
 public:
  explicit Node(platform::XmlDomNode node) : node_(std::move(node)) {}

  [[nodiscard]] std::string NodeName() const { return node_.Name(); }
  // get_text: the text of the node and its descendants, trimmed at both ends.
  [[nodiscard]] std::string Text() const { return node_.Text(); }
  // get_xml as the tamper check hashes it (xml/markup.h).
  [[nodiscard]] std::string Xml() const;

  [[nodiscard]] std::optional<Node> SelectSingleNode(std::string_view path) const;
  [[nodiscard]] NodeList SelectNodes(std::string_view path) const;

  // The attribute list in document order: its count and the attribute at an index.
  [[nodiscard]] size_t AttributeCount() const { return node_.Attributes().size(); }
  [[nodiscard]] std::optional<AttributeEntry> AttributeAt(size_t index) const;
  // The text of the attribute with this name, if the element has it.
  [[nodiscard]] std::optional<std::string> Attribute(std::string_view name) const;

  [[nodiscard]] const platform::XmlDomNode& dom() const { return node_; }

 private:
  platform::XmlDomNode node_;
};

// The nodes a path matched, in document order, walked with NextNode until it gives none.
class NodeList {
 public:
  NodeList() = default;
  explicit NodeList(std::vector<Node> nodes) : nodes_(std::move(nodes)) {}

  [[nodiscard]] size_t Length() const { return nodes_.size(); }
  [[nodiscard]] std::optional<Node> NextNode();
  void Reset() { next_ = 0; }

 private:
  std::vector<Node> nodes_;
  size_t next_ = 0;
};

// A document, created empty and filled by Load or LoadXml; loads are synchronous. A failed
// load leaves the document empty, so every selection then finds nothing.
class Document {
 public:
  // A document of the platform's classes (platform::kNewestDomClasses, or the
  // version-independent one); none when none could be created.
  [[nodiscard]] static std::optional<Document> Create(
      const std::vector<std::string>& classes = platform::kNewestDomClasses);

  // A local or network file path or, on Windows, an http/https URL. Linux has no URL loading
  // here: the transport fetches the text and calls LoadXml.
  [[nodiscard]] bool Load(const std::string& location) { return dom_.Load(location); }
  // The whole document as text.
  [[nodiscard]] bool LoadXml(const std::string& text) { return dom_.LoadXml(text); }
  // The document's bytes, in the encoding they declare (platform::XmlDomDocument::LoadBytes).
  [[nodiscard]] bool LoadBytes(std::string_view bytes) { return dom_.LoadBytes(bytes); }
  // Why the last load failed (platform::XmlDomDocument::LoadError).
  [[nodiscard]] const std::string& LoadError() const { return dom_.LoadError(); }

  [[nodiscard]] std::optional<Node> DocumentElement() const;
  [[nodiscard]] std::optional<Node> SelectSingleNode(std::string_view path) const;
  [[nodiscard]] NodeList SelectNodes(std::string_view path) const;

 private:
  explicit Document(platform::XmlDomDocument dom) : dom_(std::move(dom)) {}

  platform::XmlDomDocument dom_;
};

}  // namespace xml
