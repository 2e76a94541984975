/*
 * Selects elements by simple paths over the parsed tree, and supplies the document size limit and
 * the refusal texts for the log. Node and document selections both go through Select, which splits
 * the path, checks its steps and lets Match descend one level per step. A bad path, a missing root
 * element and a path without matches all give an empty result, so callers cannot tell them apart.
 */
#include "platform/xml_document.h"

#include <charconv>

#include "platform/environment.h"
#include "platform/xml_markup.h"

namespace platform {

uint64_t DocumentSizeLimit() {
  const std::optional<std::string> text = EnvironmentValue(kDocumentSizeLimitVariable);
  uint64_t limit = 0;
  // The number must fill the whole value: "64MB" stops at the M and falls back to the default. A
  // number too big for 64 bits consumes all its digits but leaves `limit` at 0, so the last test
  // is what rejects it.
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

// The steps are views into `path`, which must outlive them. Empty pieces are kept, so "a//b" gives
// "a", "" and "b", and the result has at least one step, which Select relies on when it reads the
// front.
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
void Match(const XmlDomNode& node, const std::vector<std::string_view>& steps, size_t step,
           size_t limit, std::vector<XmlNode>& out) {
  for (const XmlDomNode& child : node.Children()) {
    // Tested before each child so that a recursive call that reaches the limit also ends the loops
    // of its callers.
    if (out.size() >= limit)
      return;
    if (child.Kind() != XmlNodeKind::kElement || child.Name() != steps[step])
      continue;
    if (step + 1 == steps.size()) {
      out.emplace_back(child);
    } else {
      Match(child, steps, step + 1, limit, out);
    }
  }
}

// Evaluates the path below `node`; with `from_document` its first step names `node` itself.
std::vector<XmlNode> Select(const XmlDomNode& node, std::string_view path, bool from_document,
                            size_t limit) {
  std::vector<XmlNode> out;
  std::vector<std::string_view> steps = SplitPath(path);
  // Checking every step before walking means a bad last step rejects the whole path, without a
  // partial result.
  for (std::string_view step : steps) {
    if (!IsElementName(step))
      return out;
  }
  if (from_document) {
    if (node.Name() != steps.front())
      return out;
    // With a single step the root itself is the match. Going on would erase the only step and make
    // Match index an empty vector.
    if (steps.size() == 1) {
      out.emplace_back(node);
      return out;
    }
    steps.erase(steps.begin());
  }
  Match(node, steps, 0, limit, out);
  return out;
}

// The largest size_t, a count that the result never reaches, so Match does not stop early.
constexpr size_t kAll = static_cast<size_t>(-1);

}  // namespace

std::string XmlNode::Xml() const {
  return SerialiseMarkup(node_);
}

std::optional<XmlNode> XmlNode::SelectSingleNode(std::string_view path) const {
  std::vector<XmlNode> found = Select(node_, path, false, 1);
  if (found.empty())
    return std::nullopt;
  return std::move(found.front());
}

XmlNodeList XmlNode::SelectNodes(std::string_view path) const {
  return XmlNodeList(Select(node_, path, false, kAll));
}

// Each call builds the whole attribute list anew, as AttributeCount does, so an index loop repeats
// that work per attribute. The list is local, which is why its strings can be moved out.
std::optional<XmlAttribute> XmlNode::AttributeAt(size_t index) const {
  std::vector<XmlAttributeValue> attributes = node_.Attributes();
  if (index >= attributes.size())
    return std::nullopt;
  return XmlAttribute{std::move(attributes[index].name), std::move(attributes[index].text)};
}

std::optional<std::string> XmlNode::Attribute(std::string_view name) const {
  for (XmlAttributeValue& attribute : node_.Attributes()) {
    if (attribute.name == name)
      return std::move(attribute.text);
  }
  return std::nullopt;
}

// Returns a copy and advances the cursor. At the end the cursor stays put, so further calls give
// none until Reset.
std::optional<XmlNode> XmlNodeList::NextNode() {
  if (next_ >= nodes_.size())
    return std::nullopt;
  return nodes_[next_++];
}

std::optional<XmlDocument> XmlDocument::Create(const std::vector<std::string>& class_names) {
  std::optional<XmlDomDocument> dom = XmlDomDocument::Create(class_names);
  if (!dom)
    return std::nullopt;
  return XmlDocument(std::move(*dom));
}

std::optional<XmlNode> XmlDocument::DocumentElement() const {
  std::optional<XmlDomNode> root = dom_.DocumentElement();
  if (!root)
    return std::nullopt;
  return XmlNode(std::move(*root));
}

std::optional<XmlNode> XmlDocument::SelectSingleNode(std::string_view path) const {
  std::optional<XmlDomNode> root = dom_.DocumentElement();
  if (!root)
    return std::nullopt;
  std::vector<XmlNode> found = Select(*root, path, true, 1);
  if (found.empty())
    return std::nullopt;
  return std::move(found.front());
}

XmlNodeList XmlDocument::SelectNodes(std::string_view path) const {
  std::optional<XmlDomNode> root = dom_.DocumentElement();
  if (!root)
    return XmlNodeList();
  return XmlNodeList(Select(*root, path, true, kAll));
}

}  // namespace platform
