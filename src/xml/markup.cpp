#include "xml/markup.h"

namespace xml {

namespace {

std::string Escape(std::string_view text, bool quote) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += quote ? "&quot;" : "\"";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void AppendNode(const platform::XmlDomNode& node, std::string& out) {
  switch (node.Kind()) {
    case platform::XmlNodeKind::kElement: {
      const std::string name = node.Name();
      out += '<';
      out += name;
      for (const platform::XmlAttributeValue& attribute : node.Attributes()) {
        out += ' ';
        out += attribute.name;
        out += "=\"";
        out += EscapeMarkupAttribute(attribute.text);
        out += '"';
      }
      const std::vector<platform::XmlDomNode> children = node.Children();
      if (children.empty()) {
        out += "/>";
        return;
      }
      out += '>';
      for (const platform::XmlDomNode& child : children)
        AppendNode(child, out);
      out += "</";
      out += name;
      out += '>';
      return;
    }
    case platform::XmlNodeKind::kText:
      out += EscapeMarkupText(node.Value());
      return;
    case platform::XmlNodeKind::kCData:
      out += "<![CDATA[" + node.Value() + "]]>";
      return;
    case platform::XmlNodeKind::kComment:
      out += "<!--" + node.Value() + "-->";
      return;
    case platform::XmlNodeKind::kProcessingInstruction: {
      const std::string data = node.Value();
      out += "<?" + node.Name() + (data.empty() ? "" : " " + data) + "?>";
      return;
    }
    case platform::XmlNodeKind::kEntityReference:
      out += "&" + node.Name() + ";";
      return;
    case platform::XmlNodeKind::kOther:
      return;
  }
}

}  // namespace

std::string EscapeMarkupText(std::string_view text) {
  return Escape(text, false);
}

std::string EscapeMarkupAttribute(std::string_view text) {
  return Escape(text, true);
}

std::string SerialiseMarkup(const platform::XmlDomNode& node) {
  std::string out;
  AppendNode(node, out);
  return out;
}

}  // namespace xml
