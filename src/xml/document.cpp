#include "xml/document.h"

#include <charconv>

#include "platform/environment.h"
#include "xml/markup.h"

namespace xml {

uint64_t DocumentSizeLimit() {
  const std::optional<std::string> text = platform::EnvironmentValue(kDocumentSizeLimitVariable);
  uint64_t limit = 0;
  if (text &&
      std::from_chars(text->data(), text->data() + text->size(), limit).ptr ==
          text->data() + text->size() &&
      limit > 0) {
    return limit;
  }
  return kDefaultDocumentSizeLimit;
}

std::string DocumentParseRefusalText(const std::string& load_error) {
  return "the XML parser refused it: " +
         (load_error.empty() ? std::string("it gave no reason") : load_error);
}

std::string DocumentTooLargeText(uint64_t limit) {
  return "larger than " + std::to_string(limit) + " bytes, the most the update client reads (" +
         kDocumentSizeLimitVariable + ")";
}

namespace {

std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> steps;
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    steps.push_back(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos)
      return steps;
    start = slash + 1;
  }
}

// XPath syntax other than plain names is not ours to evaluate: such steps match nothing.
bool IsElementName(std::string_view step) {
  if (step.empty() || step == "." || step == "..")
    return false;
  return step.find_first_of("*@[]()|=!<>$,'\" \t") == std::string_view::npos;
}

// Depth first over the steps, so matches come out in document order. Stops at `limit` matches.
void Match(const platform::XmlDomNode& node, const std::vector<std::string_view>& steps,
           size_t step, size_t limit, std::vector<Node>& out) {
  for (const platform::XmlDomNode& child : node.Children()) {
    if (out.size() >= limit)
      return;
    if (child.Kind() != platform::XmlNodeKind::kElement || child.Name() != steps[step])
      continue;
    if (step + 1 == steps.size()) {
      out.emplace_back(child);
    } else {
      Match(child, steps, step + 1, limit, out);
    }
  }
}

// Evaluates the path below `node`; with `from_document` its first step names `node` itself.
std::vector<Node> Select(const platform::XmlDomNode& node, std::string_view path,
                         bool from_document, size_t limit) {
  std::vector<Node> out;
  std::vector<std::string_view> steps = SplitPath(path);
  for (std::string_view step : steps) {
    if (!IsElementName(step))
      return out;
  }
  if (from_document) {
    if (node.Name() != steps.front())
      return out;
    if (steps.size() == 1) {
      out.emplace_back(node);
      return out;
    }
    steps.erase(steps.begin());
  }
  Match(node, steps, 0, limit, out);
  return out;
}

constexpr size_t kAll = static_cast<size_t>(-1);

}  // namespace

std::string Node::Xml() const {
  return SerialiseMarkup(node_);
}

std::optional<Node> Node::SelectSingleNode(std::string_view path) const {
  std::vector<Node> found = Select(node_, path, false, 1);
  if (found.empty())
    return std::nullopt;
  return std::move(found.front());
}

NodeList Node::SelectNodes(std::string_view path) const {
  return NodeList(Select(node_, path, false, kAll));
}

std::optional<AttributeEntry> Node::AttributeAt(size_t index) const {
  std::vector<platform::XmlAttributeValue> attributes = node_.Attributes();
  if (index >= attributes.size())
    return std::nullopt;
  return AttributeEntry{std::move(attributes[index].name), std::move(attributes[index].text)};
}

std::optional<std::string> Node::Attribute(std::string_view name) const {
  for (platform::XmlAttributeValue& attribute : node_.Attributes()) {
    if (attribute.name == name)
      return std::move(attribute.text);
  }
  return std::nullopt;
}

std::optional<Node> NodeList::NextNode() {
  if (next_ >= nodes_.size())
    return std::nullopt;
  return nodes_[next_++];
}

std::optional<Document> Document::Create(const std::vector<std::string>& class_names) {
  std::optional<platform::XmlDomDocument> dom = platform::XmlDomDocument::Create(class_names);
  if (!dom)
    return std::nullopt;
  return Document(std::move(*dom));
}

std::optional<Node> Document::DocumentElement() const {
  std::optional<platform::XmlDomNode> root = dom_.DocumentElement();
  if (!root)
    return std::nullopt;
  return Node(std::move(*root));
}

std::optional<Node> Document::SelectSingleNode(std::string_view path) const {
  std::optional<platform::XmlDomNode> root = dom_.DocumentElement();
  if (!root)
    return std::nullopt;
  std::vector<Node> found = Select(*root, path, true, 1);
  if (found.empty())
    return std::nullopt;
  return std::move(found.front());
}

NodeList Document::SelectNodes(std::string_view path) const {
  std::optional<platform::XmlDomNode> root = dom_.DocumentElement();
  if (!root)
    return NodeList();
  return NodeList(Select(*root, path, true, kAll));
}

}  // namespace xml
