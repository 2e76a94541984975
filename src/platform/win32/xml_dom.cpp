/*
 * Reads XML through MSXML's COM interfaces and hands the tree out as UTF-8 strings and node
 * wrappers. Create picks a parser class and sets its options, and one of the loads then fills the
 * document. A load that reaches the parser ends in Impl::Loaded, which decides success and words
 * the failure. DocumentElement gives the root only while the last load stands as successful, and
 * Children leads on from there. COM failures come back as false, nullopt or empty results. Copies
 * of a document share one Impl, so a load through one copy changes what the others see.
 */
#include "platform/xml_dom.h"

#include "platform/platform_session.h"

#include <msxml2.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/win32/com_ptr.h"
#include "platform/win32/wide.h"

namespace platform {

namespace {

using win32::ComPtr;

// Owns one BSTR.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const std::string& text) {
    const std::wstring wide = win32::ToWide(text);
    // The length is passed along, so a zero character inside the text does not cut the BSTR short.
    value_ = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  }
  ~Bstr() { SysFreeString(value_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR Get() const { return value_; }
  // For out parameters, which overwrite the pointer without freeing it: whatever is held must go
  // first, or a second use would leak it.
  BSTR* Put() {
    SysFreeString(value_);
    value_ = nullptr;
    return &value_;
  }
  std::string ToUtf8() const {
    // COM treats a null BSTR as the empty string, so it is answered before a view is built on it.
    if (value_ == nullptr)
      return {};
    return win32::FromWide(std::wstring_view(value_, SysStringLen(value_)));
  }

 private:
  BSTR value_ = nullptr;
};

bool IsBlank(const std::string& text) {
  // The empty string counts as blank too. A no-break space does not: only XML's own four white
  // space characters are skipped.
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

std::string NodeValue(IXMLDOMNode* node) {
  VARIANT value;
  VariantInit(&value);
  std::string result;
  // A node kind without a value, such as an element, answers S_FALSE with a VT_NULL variant.
  // SUCCEEDED lets that through, so the variant's type has to be tested as well.
  if (SUCCEEDED(node->get_nodeValue(&value)) && value.vt == VT_BSTR && value.bstrVal != nullptr) {
    result = win32::FromWide(std::wstring_view(value.bstrVal, SysStringLen(value.bstrVal)));
  }
  VariantClear(&value);
  return result;
}

std::string NodeName(IXMLDOMNode* node) {
  Bstr name;
  if (FAILED(node->get_nodeName(name.Put())))
    return {};
  return name.ToUtf8();
}

std::string NodeText(IXMLDOMNode* node) {
  Bstr text;
  if (FAILED(node->get_text(text.Put())))
    return {};
  return text.ToUtf8();
}

DOMNodeType NodeType(IXMLDOMNode* node) {
  DOMNodeType type = NODE_INVALID;
  if (FAILED(node->get_nodeType(&type)))
    return NODE_INVALID;
  return type;
}

// The children, without blank text nodes (MSXML drops them already unless told otherwise).
void CollectChildren(IXMLDOMNode* parent, std::vector<ComPtr<IXMLDOMNode>>& out) {
  ComPtr<IXMLDOMNodeList> list;
  // S_FALSE is a success code that MSXML uses for "nothing to return", so the test is for S_OK and
  // a pointer, not for FAILED.
  if (parent->get_childNodes(list.Put()) != S_OK || !list)
    return;
  long length = 0;
  if (FAILED(list->get_length(&length)))
    return;
  for (long i = 0; i < length; ++i) {
    ComPtr<IXMLDOMNode> child;
    if (list->get_item(i, child.Put()) != S_OK || !child)
      continue;
    // A node whose type cannot be read comes as NODE_INVALID and is dropped by the default case,
    // as a document type is. White space is tested for NODE_TEXT alone, so a blank CDATA section
    // stays.
    switch (NodeType(child.Get())) {
      case NODE_TEXT:
        if (!IsBlank(NodeValue(child.Get())))
          out.push_back(child);
        break;
      case NODE_ELEMENT:
      case NODE_CDATA_SECTION:
      case NODE_COMMENT:
      case NODE_PROCESSING_INSTRUCTION:
      case NODE_ENTITY_REFERENCE:
        out.push_back(child);
        break;
      default:
        break;
    }
  }
}

}  // namespace

struct XmlDomNode::Impl {
  ComPtr<IXMLDOMNode> node;
};

struct XmlDomDocument::Impl {
  ComPtr<IXMLDOMDocument> document;
  // True from a successful load until the next one starts; DocumentElement depends on it.
  bool loaded = false;
  std::string load_error;

  // Takes the outcome of a load; on failure, the parser's reason.
  bool Loaded(HRESULT hr, VARIANT_BOOL ok);
};

bool XmlDomDocument::Impl::Loaded(HRESULT hr, VARIANT_BOOL ok) {
  // Bad markup is no COM failure: MSXML answers S_FALSE and sets `ok` to VARIANT_FALSE. Testing
  // with SUCCEEDED alone would take such a document as loaded.
  loaded = hr == S_OK && ok == VARIANT_TRUE;
  load_error.clear();
  if (loaded)
    return true;
  ComPtr<IXMLDOMParseError> error;
  long code = 0;
  long line = 0;
  BSTR reason = nullptr;
  // Code 0 means that the parser met no parse error; a failing HRESULT is then reported instead.
  // When neither applies, load_error stays empty.
  if (SUCCEEDED(document->get_parseError(error.Put())) && error &&
      SUCCEEDED(error->get_errorCode(&code)) && code != 0) {
    (void)error->get_line(&line);
    if (SUCCEEDED(error->get_reason(&reason)) && reason != nullptr) {
      std::wstring_view text(reason, SysStringLen(reason));
      while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.remove_suffix(1);
      load_error = win32::FromWide(text);
      // The view points into this string, so it is freed only after the conversion.
      SysFreeString(reason);
    }
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, " (line %ld, code 0x%08lx)", line,
                  static_cast<unsigned long>(code));
    load_error += numbers;
  } else if (FAILED(hr)) {
    char number[32];
    // The cast shows a negative HRESULT in its usual form, E_FAIL as 0x80004005.
    std::snprintf(number, sizeof number, "0x%08lx", static_cast<unsigned long>(hr));
    load_error = std::string("the parser failed with ") + number;
  }
  return false;
}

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
  switch (NodeType(impl_->node.Get())) {
    case NODE_ELEMENT:
      return XmlNodeKind::kElement;
    case NODE_TEXT:
      return XmlNodeKind::kText;
    case NODE_CDATA_SECTION:
      return XmlNodeKind::kCData;
    case NODE_COMMENT:
      return XmlNodeKind::kComment;
    case NODE_PROCESSING_INSTRUCTION:
      return XmlNodeKind::kProcessingInstruction;
    case NODE_ENTITY_REFERENCE:
      return XmlNodeKind::kEntityReference;
    default:
      return XmlNodeKind::kOther;
  }
}

std::string XmlDomNode::Name() const {
  const XmlNodeKind kind = Kind();
  // MSXML has names for the other kinds as well, such as "#text", which are held back here. An
  // empty node has kind kOther and returns here too, so impl_ is not null below.
  if (kind != XmlNodeKind::kElement && kind != XmlNodeKind::kProcessingInstruction &&
      kind != XmlNodeKind::kEntityReference) {
    return {};
  }
  return NodeName(impl_->node.Get());
}

std::string XmlDomNode::Value() const {
  const XmlNodeKind kind = Kind();
  // As in Name, kOther covers the empty node and keeps the null impl_ from being used.
  if (kind == XmlNodeKind::kElement || kind == XmlNodeKind::kEntityReference ||
      kind == XmlNodeKind::kOther) {
    return {};
  }
  return NodeValue(impl_->node.Get());
}

std::string XmlDomNode::Text() const {
  if (impl_ == nullptr)
    return {};
  return NodeText(impl_->node.Get());
}

std::vector<XmlDomNode> XmlDomNode::Children() const {
  std::vector<XmlDomNode> result;
  // Only elements are opened: an entity reference can be handed out as a child but lists no
  // children itself.
  if (impl_ == nullptr || Kind() != XmlNodeKind::kElement)
    return result;
  std::vector<ComPtr<IXMLDOMNode>> children;
  CollectChildren(impl_->node.Get(), children);
  result.reserve(children.size());
  for (const ComPtr<IXMLDOMNode>& child : children) {
    result.emplace_back(std::make_shared<const Impl>(Impl{child}));
  }
  return result;
}

std::vector<XmlAttributeValue> XmlDomNode::Attributes() const {
  std::vector<XmlAttributeValue> result;
  if (impl_ == nullptr || Kind() != XmlNodeKind::kElement)
    return result;
  ComPtr<IXMLDOMNamedNodeMap> map;
  if (impl_->node->get_attributes(map.Put()) != S_OK || !map)
    return result;
  long length = 0;
  if (FAILED(map->get_length(&length)))
    return result;
  for (long i = 0; i < length; ++i) {
    ComPtr<IXMLDOMNode> attribute;
    if (map->get_item(i, attribute.Put()) != S_OK || !attribute)
      continue;
    result.push_back({NodeName(attribute.Get()), NodeText(attribute.Get())});
  }
  return result;
}

std::optional<std::string> XmlDomNode::PlatformMarkup() const {
  if (impl_ == nullptr)
    return std::nullopt;
  Bstr xml;
  if (FAILED(impl_->node->get_xml(xml.Put())))
    return std::nullopt;
  return xml.ToUtf8();
}

XmlDomDocument::XmlDomDocument() : impl_(std::make_shared<Impl>()) {}
XmlDomDocument::~XmlDomDocument() = default;
XmlDomDocument::XmlDomDocument(const XmlDomDocument&) = default;
XmlDomDocument& XmlDomDocument::operator=(const XmlDomDocument&) = default;
XmlDomDocument::XmlDomDocument(XmlDomDocument&&) noexcept = default;
XmlDomDocument& XmlDomDocument::operator=(XmlDomDocument&&) noexcept = default;

std::optional<XmlDomDocument> XmlDomDocument::Create(const std::vector<std::string>& class_names) {
  // A thread that never used COM (a connection thread of the permission manager's service)
  // gets it here, where the document needs it.
  (void)PrepareThisThread();
  // A failure at any stage moves on to the next name: class not registered, object not created, or
  // an option refused. With kNewestDomClasses, a system without "MSXML2.DOMDocument.3.0" goes on
  // to "MSXML2.DOMDocument". An empty list gives nullopt.
  for (const std::string& class_name : class_names) {
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(win32::ToWide(class_name).c_str(), &clsid)))
      continue;
    XmlDomDocument document;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                reinterpret_cast<void**>(document.impl_->document.Put())))) {
      continue;
    }
    IXMLDOMDocument* dom = document.impl_->document.Get();
    // Synchronous loads; never fetch external entities or DTDs, and do not reject a document
    // for disagreeing with its own DTD (libxml2 on Linux does neither).
    if (FAILED(dom->put_async(VARIANT_FALSE)) || FAILED(dom->put_resolveExternals(VARIANT_FALSE)) ||
        FAILED(dom->put_validateOnParse(VARIANT_FALSE))) {
      continue;
    }
    return document;
  }
  return std::nullopt;
}

bool XmlDomDocument::Load(const std::string& location) {
  // Cleared before anything can return early, so that the root of the previous document is no
  // longer handed out after a load that stopped halfway.
  impl_->loaded = false;
  impl_->load_error.clear();
  if (!impl_->document)
    return false;
  Bstr path(location);
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_BSTR;
  source.bstrVal = path.Get();  // borrowed: `path` frees it
  VARIANT_BOOL ok = VARIANT_FALSE;
  // `source` is not cleared afterwards: VariantClear would free the string that `path` frees as
  // well.
  const HRESULT hr = impl_->document->load(source, &ok);
  return impl_->Loaded(hr, ok);
}

bool XmlDomDocument::LoadXml(const std::string& text) {
  impl_->loaded = false;
  impl_->load_error.clear();
  if (!impl_->document)
    return false;
  Bstr xml(text);
  VARIANT_BOOL ok = VARIANT_FALSE;
  const HRESULT hr = impl_->document->loadXML(xml.Get(), &ok);
  return impl_->Loaded(hr, ok);
}

bool XmlDomDocument::LoadBytes(std::string_view bytes) {
  impl_->loaded = false;
  impl_->load_error.clear();
  // SAFEARRAY bounds are of type LONG, which sets the limit on the size. A refusal before the
  // parser is called leaves LoadError empty.
  if (!impl_->document || bytes.size() > static_cast<size_t>(LONG_MAX))
    return false;
  // A byte array is parsed as a file is: its own byte-order mark or encoding declaration.
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (array == nullptr)
    return false;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) {
    SafeArrayDestroy(array);
    return false;
  }
  std::memcpy(data, bytes.data(), bytes.size());
  // The access lock has to be released before VariantClear, which cannot destroy a locked array.
  SafeArrayUnaccessData(array);
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_ARRAY | VT_UI1;
  source.parray = array;
  VARIANT_BOOL ok = VARIANT_FALSE;
  const HRESULT hr = impl_->document->load(source, &ok);
  VariantClear(&source);  // destroys the array
  return impl_->Loaded(hr, ok);
}

// The reference points into the shared Impl, and the next load through any copy rewrites the text.
// Copy the string to keep it.
const std::string& XmlDomDocument::LoadError() const {
  return impl_->load_error;
}

std::optional<XmlDomNode> XmlDomDocument::DocumentElement() const {
  if (!impl_->loaded)
    return std::nullopt;
  ComPtr<IXMLDOMElement> root;
  if (impl_->document->get_documentElement(root.Put()) != S_OK || !root)
    return std::nullopt;
  auto node = std::make_shared<XmlDomNode::Impl>();
  // QueryInterface adds a reference of its own for the new node, so `root` can let go of the
  // element when the function returns.
  if (FAILED(root->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(node->node.Put())))) {
    return std::nullopt;
  }
  return XmlDomNode(std::move(node));
}

}  // namespace platform
