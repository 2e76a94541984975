#pragma once

// The system's XML parser and DOM: MSXML by COM on Windows, libxml2 on Linux. This layer only
// parses and hands out the tree; path selection and our own markup serialisation are built on
// top of it (xml_document.h, xml_markup.h), so that both targets behave the same.
//
// Both targets present the tree the way MSXML does with its defaults (preserveWhiteSpace
// false): text nodes made only of space, tab, CR and LF are left out, and entity references
// appear as the nodes they expand to. Nothing is ever fetched from the network or from outside
// the document (no external entities, no external DTD).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

enum class XmlNodeKind {
  kElement,
  kText,
  kCData,
  kComment,
  kProcessingInstruction,
  kEntityReference,  // to an entity the document declares; Name() is the entity's name
  kOther,            // document type, notation and whatever else markup does not carry
};

struct XmlAttributeValue {
  std::string name;  // qualified name as written, "xmlns:p" for namespace declarations
  std::string text;  // the value with references expanded
};

// One node of a loaded document. Copies refer to the same node; every copy keeps the whole
// document alive. A default-constructed node is empty and answers every call with nothing.
class XmlDomNode {
 public:
  struct Impl;

  XmlDomNode();
  explicit XmlDomNode(std::shared_ptr<const Impl> impl);
  ~XmlDomNode();
  XmlDomNode(const XmlDomNode&);
  XmlDomNode& operator=(const XmlDomNode&);
  XmlDomNode(XmlDomNode&&) noexcept;
  XmlDomNode& operator=(XmlDomNode&&) noexcept;

  [[nodiscard]] bool IsEmpty() const { return impl_ == nullptr; }
  [[nodiscard]] XmlNodeKind Kind() const;
  // Element name as written (with its prefix); a processing instruction's target; the name of
  // a referenced entity.
  [[nodiscard]] std::string Name() const;
  // Character data of text, CDATA, comment and processing instruction nodes.
  [[nodiscard]] std::string Value() const;
  // get_text: the text content of the node and its descendants, entities expanded, with white
  // space at both ends trimmed as MSXML does by default. On Windows this is MSXML's own answer,
  // which may join the texts of several nodes with other white space than Linux does.
  [[nodiscard]] std::string Text() const;
  [[nodiscard]] std::vector<XmlDomNode> Children() const;
  // In document order.
  [[nodiscard]] std::vector<XmlAttributeValue> Attributes() const;
  // The platform's own serialisation (MSXML's get_xml), where the platform has one worth
  // comparing with; nullopt on Linux.
  [[nodiscard]] std::optional<std::string> PlatformMarkup() const;

 private:
  std::shared_ptr<const Impl> impl_;
};

// A document, created empty and then filled by one of the loads. Copies share the document.
// The MSXML classes tried in order on Windows: the newest first, as the documents a server sends
// are read; or the version-independent class, which local files and the documents of a file
// share or an FTP server are read with. Linux's one parser takes either.
inline const std::vector<std::string> kNewestDomClasses = {
    "MSXML2.DOMDocument.3.0", "MSXML2.DOMDocument", "Microsoft.XMLDOM"};
inline const std::vector<std::string> kVersionIndependentDomClass = {"Microsoft.XMLDOM"};

class XmlDomDocument {
 public:
  struct Impl;

  XmlDomDocument();
  ~XmlDomDocument();
  XmlDomDocument(const XmlDomDocument&);
  XmlDomDocument& operator=(const XmlDomDocument&);
  XmlDomDocument(XmlDomDocument&&) noexcept;
  XmlDomDocument& operator=(XmlDomDocument&&) noexcept;

  // Tries the COM class names in order (Linux accepts any non-empty list). Loads are
  // synchronous.
  [[nodiscard]] static std::optional<XmlDomDocument> Create(
      const std::vector<std::string>& class_names);

  // A file path or, on Windows, an http/https/file URL. Linux loads files only: URLs fail
  // here and are fetched by the transport instead. Any encoding the document declares (or
  // marks with a byte-order mark) is accepted.
  [[nodiscard]] bool Load(const std::string& location);
  // The whole document as UTF-8 text; an encoding declaration inside it is ignored.
  [[nodiscard]] bool LoadXml(const std::string& text);
  // The document's bytes as a file would hold them, parsed as Load parses a file: a byte-order
  // mark or the encoding the document declares is honoured, UTF-8 without either. What a
  // check saw of these bytes is what the tree is made of.
  [[nodiscard]] bool LoadBytes(std::string_view bytes);

  // None before a successful load or after a failed one.
  [[nodiscard]] std::optional<XmlDomNode> DocumentElement() const;
  // Why the last load failed, in the parser's words with the line it stopped at (a limit met,
  // such as entity expansion or nesting depth, or bad markup); empty after a successful load
  // and where the platform gives no reason.
  [[nodiscard]] const std::string& LoadError() const;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace platform
