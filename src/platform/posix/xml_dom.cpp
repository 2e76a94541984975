#include "platform/xml_dom.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>

namespace platform {

namespace {

// No network, no DTD loading and no entity substitution by the parser: internal entities are
// expanded by walking their content below, external ones are never read.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Entities that refer to entities: libxml2 rejects loops and blow-ups, this keeps our walk
// bounded on top of that.
constexpr int kMaxEntityDepth = 16;

using DocPtr = std::shared_ptr<xmlDoc>;

void InitialiseParser() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

std::string FromXmlChar(const xmlChar* text) {
  return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

bool IsXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsBlank(const xmlChar* text) {
  if (text == nullptr)
    return true;
  for (const xmlChar* p = text; *p != 0; ++p) {
    if (!IsXmlSpace(static_cast<char>(*p)))
      return false;
  }
  return true;
}

std::string QualifiedName(const xmlNode* node) {
  std::string name = FromXmlChar(node->name);
  if (node->ns != nullptr && node->ns->prefix != nullptr) {
    return FromXmlChar(node->ns->prefix) + ":" + name;
  }
  return name;
}

// The content of an internal general entity; external entities stay unread.
const xmlNode* EntityContent(xmlDoc* doc, const xmlNode* reference) {
  const xmlEntity* entity = xmlGetDocEntity(doc, reference->name);
  if (entity == nullptr || entity->etype != XML_INTERNAL_GENERAL_ENTITY)
    return nullptr;
  return entity->children;
}

// The children MSXML would show: blank text nodes are left out.
std::vector<const xmlNode*> VisibleChildren(const xmlNode* first) {
  std::vector<const xmlNode*> out;
  for (const xmlNode* child = first; child != nullptr; child = child->next) {
    switch (child->type) {
      case XML_TEXT_NODE:
        if (!IsBlank(child->content))
          out.push_back(child);
        break;
      case XML_ELEMENT_NODE:
      case XML_CDATA_SECTION_NODE:
      case XML_COMMENT_NODE:
      case XML_PI_NODE:
      case XML_ENTITY_REF_NODE:
        out.push_back(child);
        break;
      default:
        break;
    }
  }
  return out;
}

void AppendText(xmlDoc* doc, const xmlNode* first, int entity_depth, std::string& out) {
  for (const xmlNode* node : VisibleChildren(first)) {
    switch (node->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        out += FromXmlChar(node->content);
        break;
      case XML_ELEMENT_NODE:
        AppendText(doc, node->children, entity_depth, out);
        break;
      case XML_ENTITY_REF_NODE:
        if (entity_depth < kMaxEntityDepth) {
          AppendText(doc, EntityContent(doc, node), entity_depth + 1, out);
        }
        break;
      default:
        break;
    }
  }
}

std::string TrimXmlSpace(std::string text) {
  const auto not_space = [](char c) { return !IsXmlSpace(c); };
  text.erase(text.begin(), std::find_if(text.begin(), text.end(), not_space));
  text.erase(std::find_if(text.rbegin(), text.rend(), not_space).base(), text.end());
  return text;
}

// MSXML takes text nodes of any length; the tree builder of libxml2 stops at 10 MB unless the
// whole parse is allowed to be huge, which would also lift its checks against entity
// expansion. So only the step that adds text to the tree is allowed it: every other limit of
// the parser stays.
void AddLongText(void* context, const xmlChar* text, int length) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  const int options = parser->options;
  parser->options |= XML_PARSE_HUGE;
  xmlSAX2Characters(context, text, length);
  parser->options = options;
}

void IgnoreError(void*, xmlErrorPtr) {}

using ParserPtr = std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)>;

// A parser that builds the tree as MSXML does and prints nothing.
ParserPtr NewParser() {
  ParserPtr parser(xmlNewParserCtxt(), xmlFreeParserCtxt);
  if (parser && parser->sax != nullptr) {
    parser->sax->characters = AddLongText;
    parser->sax->ignorableWhitespace = AddLongText;
    parser->sax->serror = IgnoreError;
  }
  return parser;
}

// The parser's last error as "message (line N)"; empty when it recorded none.
std::string ParserError(const xmlParserCtxt& parser) {
  const xmlError& error = parser.lastError;
  if (error.code == XML_ERR_OK || error.message == nullptr)
    return {};
  std::string message = error.message;
  while (!message.empty() && IsXmlSpace(message.back()))
    message.pop_back();
  return message + " (line " + std::to_string(error.line) + ")";
}

// Without `encoding` it comes from the bytes: a byte-order mark or the declaration, UTF-8
// without either.
xmlDoc* ReadMemory(std::string_view bytes, const char* encoding, int options, std::string& error) {
  const ParserPtr parser = NewParser();
  if (!parser) {
    error = "the parser cannot be created";
    return nullptr;
  }
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
    error = "the document is larger than the parser takes";
    return nullptr;
  }
  xmlDoc* doc = xmlCtxtReadMemory(parser.get(), bytes.data(), static_cast<int>(bytes.size()),
                                  nullptr, encoding, options);
  error = doc == nullptr ? ParserError(*parser) : std::string();
  return doc;
}

bool IsUrl(std::string_view location) {
  const size_t colon = location.find("://");
  if (colon == std::string_view::npos || colon < 2)
    return false;
  return location.substr(0, 5) != "file:";
}

}  // namespace

struct XmlDomNode::Impl {
  DocPtr doc;
  const xmlNode* node = nullptr;
};

struct XmlDomDocument::Impl {
  DocPtr doc;
  std::string load_error;
};

XmlDomNode::XmlDomNode() = default;
XmlDomNode::XmlDomNode(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
XmlDomNode::~XmlDomNode() = default;
XmlDomNode::XmlDomNode(const XmlDomNode&) = default;
XmlDomNode& XmlDomNode::operator=(const XmlDomNode&) = default;
XmlDomNode::XmlDomNode(XmlDomNode&&) noexcept = default;
XmlDomNode& XmlDomNode::operator=(XmlDomNode&&) noexcept = default;

XmlNodeKind XmlDomNode::Kind() const {
  if (impl_ == nullptr)
    return XmlNodeKind::kOther;
  switch (impl_->node->type) {
    case XML_ELEMENT_NODE:
      return XmlNodeKind::kElement;
    case XML_TEXT_NODE:
      return XmlNodeKind::kText;
    case XML_CDATA_SECTION_NODE:
      return XmlNodeKind::kCData;
    case XML_COMMENT_NODE:
      return XmlNodeKind::kComment;
    case XML_PI_NODE:
      return XmlNodeKind::kProcessingInstruction;
    case XML_ENTITY_REF_NODE:
      return XmlNodeKind::kEntityReference;
    default:
      return XmlNodeKind::kOther;
  }
}

std::string XmlDomNode::Name() const {
  if (impl_ == nullptr)
    return {};
  if (impl_->node->type == XML_ELEMENT_NODE)
    return QualifiedName(impl_->node);
  if (impl_->node->type == XML_PI_NODE || impl_->node->type == XML_ENTITY_REF_NODE) {
    return FromXmlChar(impl_->node->name);
  }
  return {};
}

std::string XmlDomNode::Value() const {
  if (impl_ == nullptr)
    return {};
  switch (impl_->node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      return FromXmlChar(impl_->node->content);
    default:
      return {};
  }
}

std::string XmlDomNode::Text() const {
  if (impl_ == nullptr)
    return {};
  const xmlNode* node = impl_->node;
  if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
    return TrimXmlSpace(FromXmlChar(node->content));
  }
  std::string text;
  if (node->type == XML_ELEMENT_NODE)
    AppendText(impl_->doc.get(), node->children, 0, text);
  if (node->type == XML_ENTITY_REF_NODE) {
    AppendText(impl_->doc.get(), EntityContent(impl_->doc.get(), node), 1, text);
  }
  return TrimXmlSpace(std::move(text));
}

std::vector<XmlDomNode> XmlDomNode::Children() const {
  std::vector<XmlDomNode> result;
  if (impl_ == nullptr || impl_->node->type != XML_ELEMENT_NODE)
    return result;
  const std::vector<const xmlNode*> children = VisibleChildren(impl_->node->children);
  result.reserve(children.size());
  for (const xmlNode* child : children) {
    result.emplace_back(std::make_shared<const Impl>(Impl{impl_->doc, child}));
  }
  return result;
}

std::vector<XmlAttributeValue> XmlDomNode::Attributes() const {
  std::vector<XmlAttributeValue> result;
  if (impl_ == nullptr || impl_->node->type != XML_ELEMENT_NODE)
    return result;
  // libxml2 keeps namespace declarations apart from the other attributes; they come first.
  for (const xmlNs* ns = impl_->node->nsDef; ns != nullptr; ns = ns->next) {
    std::string name = ns->prefix == nullptr ? "xmlns" : "xmlns:" + FromXmlChar(ns->prefix);
    result.push_back({std::move(name), FromXmlChar(ns->href)});
  }
  for (const xmlAttr* attr = impl_->node->properties; attr != nullptr; attr = attr->next) {
    xmlChar* value = xmlNodeListGetString(impl_->doc.get(), attr->children, 1);
    std::string name = FromXmlChar(attr->name);
    if (attr->ns != nullptr && attr->ns->prefix != nullptr) {
      name.insert(0, FromXmlChar(attr->ns->prefix) + ":");
    }
    result.push_back({std::move(name), FromXmlChar(value)});
    xmlFree(value);
  }
  return result;
}

std::optional<std::string> XmlDomNode::PlatformMarkup() const {
  return std::nullopt;
}

namespace {

// Takes the parsed document; a load succeeds when it has a root.
bool Keep(XmlDomDocument::Impl& impl, xmlDoc* doc) {
  if (doc == nullptr)
    return false;
  impl.doc = DocPtr(doc, xmlFreeDoc);
  if (xmlDocGetRootElement(doc) != nullptr)
    return true;
  impl.load_error = "the document has no root element";
  return false;
}

}  // namespace

XmlDomDocument::XmlDomDocument() : impl_(std::make_shared<Impl>()) {}
XmlDomDocument::~XmlDomDocument() = default;
XmlDomDocument::XmlDomDocument(const XmlDomDocument&) = default;
XmlDomDocument& XmlDomDocument::operator=(const XmlDomDocument&) = default;
XmlDomDocument::XmlDomDocument(XmlDomDocument&&) noexcept = default;
XmlDomDocument& XmlDomDocument::operator=(XmlDomDocument&&) noexcept = default;

std::optional<XmlDomDocument> XmlDomDocument::Create(const std::vector<std::string>& class_names) {
  if (class_names.empty())
    return std::nullopt;
  InitialiseParser();
  return XmlDomDocument();
}

bool XmlDomDocument::Load(const std::string& location) {
  impl_->doc.reset();
  impl_->load_error.clear();
  if (IsUrl(location))
    return false;
  xmlDoc* doc = nullptr;
  if (location.rfind("file:", 0) == 0) {
    const ParserPtr parser = NewParser();
    if (parser) {
      doc = xmlCtxtReadFile(parser.get(), location.c_str(), nullptr, kParseOptions);
      if (doc == nullptr)
        impl_->load_error = ParserError(*parser);
    }
  } else {
    // A path is read whole and parsed as LoadBytes parses, so that a file and its bytes give
    // the same tree (and meet the same limits) on every load.
    std::string path = location;
    std::replace(path.begin(), path.end(), '\\', '/');
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in.is_open() || in.bad())
      return false;
    doc = ReadMemory(bytes.str(), nullptr, kParseOptions, impl_->load_error);
  }
  return Keep(*impl_, doc);
}

bool XmlDomDocument::LoadXml(const std::string& text) {
  impl_->doc.reset();
  return Keep(*impl_,
              ReadMemory(text, "UTF-8", kParseOptions | XML_PARSE_IGNORE_ENC, impl_->load_error));
}

bool XmlDomDocument::LoadBytes(std::string_view bytes) {
  impl_->doc.reset();
  return Keep(*impl_, ReadMemory(bytes, nullptr, kParseOptions, impl_->load_error));
}

const std::string& XmlDomDocument::LoadError() const {
  return impl_->load_error;
}

std::optional<XmlDomNode> XmlDomDocument::DocumentElement() const {
  if (impl_->doc == nullptr)
    return std::nullopt;
  const xmlNode* root = xmlDocGetRootElement(impl_->doc.get());
  if (root == nullptr)
    return std::nullopt;
  return XmlDomNode(std::make_shared<const XmlDomNode::Impl>(XmlDomNode::Impl{impl_->doc, root}));
}

}  // namespace platform
