#pragma once

// Our own serialisation of a document tree. The tamper check hashes it, so it must give the
// same characters for the same document wherever it runs; it follows the rules of MSXML's
// get_xml apart from white space (which the text CRC skips): no indentation is written.
//
//   element without children   <E a="v"/>   (also for <E></E> in the source)
//   text                       & < > escaped; ' and " kept
//   attribute values           & < > " escaped, always in double quotes
//   CDATA, comments, PIs       kept as <![CDATA[...]]>, <!--...-->, <?target data?>
//   declared entities          referenced as &name; in content; attribute values expanded

#include <string>
#include <string_view>

#include "platform/xml_dom.h"

namespace xml {

[[nodiscard]] std::string EscapeMarkupText(std::string_view text);
[[nodiscard]] std::string EscapeMarkupAttribute(std::string_view text);

// The node and its descendants as markup; empty for an empty node.
[[nodiscard]] std::string SerialiseMarkup(const platform::XmlDomNode& node);

}  // namespace xml
