// The DOM behind xml::Document: which classes a document is made of.

#include "platform/xml_dom.h"

#include <gtest/gtest.h>

namespace {

TEST(XmlDomDocumentTest, TheFirstClassThatCanBeMadeIsTaken) {
  EXPECT_FALSE(platform::XmlDomDocument::Create({}));
  EXPECT_TRUE(platform::XmlDomDocument::Create({"No.Such.Class", "Microsoft.XMLDOM"}));
  EXPECT_TRUE(platform::XmlDomDocument::Create(platform::kNewestDomClasses));
  EXPECT_TRUE(platform::XmlDomDocument::Create(platform::kVersionIndependentDomClass));
}

}  // namespace
