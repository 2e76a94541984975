#include "session/update_description.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/platform_session.h"
#include "platform/xml_dom.h"
#include "xml/document.h"

namespace session {
namespace {

xml::Node Root(const std::string& xml) {
  std::optional<xml::Document> document = xml::Document::Create();
  EXPECT_TRUE(document && document->LoadXml(xml)) << xml;
  std::optional<xml::Node> root = document->DocumentElement();
  EXPECT_TRUE(root.has_value());
  return *root;
}

// The description's root with the given UpdateType and Restart children; a null text leaves
// the child out.
xml::Node Root(const char* update_type, const char* restart) {
  std::string xml = "<Velloro><UpdateVersion>2.0</UpdateVersion>";
  if (update_type != nullptr)
    xml += std::string("<UpdateType>") + update_type + "</UpdateType>";
  if (restart != nullptr)
    xml += std::string("<Restart>") + restart + "</Restart>";
  return Root(xml + "</Velloro>");
}

class UpdateDescriptionTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(platform::PrepareThisThread()); }
};

TEST_F(UpdateDescriptionTest, UpdateType) {
  struct Case {
    RunMode mode;
    const char* text;
    UpdateType type;
  };
  // The type is found as a word anywhere in the text, in exact case, and Silent is looked for
  // before Critical: "Critical Silent" is silent. Under kCheckNow a Silent turns into Normal and
  // does not fall through to Critical, so "Silent Critical" is normal.
  const Case cases[] = {
      {RunMode::kStandard, nullptr, UpdateType::kNormal},
      {RunMode::kStandard, "Silent", UpdateType::kSilent},
      {RunMode::kStandard, "a Silent one", UpdateType::kSilent},
      {RunMode::kStandard, "silent", UpdateType::kNormal},  // exact case
      {RunMode::kStandard, "Critical", UpdateType::kCritical},
      {RunMode::kStandard, "CRITICAL", UpdateType::kNormal},
      {RunMode::kStandard, "Critical Silent", UpdateType::kSilent},
      {RunMode::kStandard, "Normal", UpdateType::kNormal},
      {RunMode::kCheckBackground, "Silent", UpdateType::kSilent},
      // The user asked to watch this check: never silent, and Silent still beats Critical.
      {RunMode::kCheckNow, "Silent", UpdateType::kNormal},
      {RunMode::kCheckNow, "Silent Critical", UpdateType::kNormal},
      {RunMode::kCheckNow, "Critical", UpdateType::kCritical},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? "(none)" : c.text);
    const UpdateDescription description = ReadUpdateDescription(Root(c.text, nullptr), c.mode);
    EXPECT_EQ(description.update_type, c.type);
    EXPECT_EQ(description.restart_type, RestartType::kAsk);
    EXPECT_EQ(description.version, "2.0");
  }
}

TEST_F(UpdateDescriptionTest, RestartType) {
  struct Case {
    const char* text;
    RestartType restart;
    int32_t keep_running;
  };
  // Unlike the update type, the whole text has to match, but case is ignored: "Automatically" and
  // "No-restart" fall back to asking. Keeping the application running also means no restart, so
  // that text sets both fields.
  const Case cases[] = {
      {nullptr, RestartType::kAsk, 0},
      {"", RestartType::kAsk, 0},
      {"Automatic", RestartType::kAutomatic, 0},
      {"AUTOMATIC", RestartType::kAutomatic, 0},
      {"No restart", RestartType::kNoRestart, 0},
      {"no RESTART", RestartType::kNoRestart, 0},
      {"No-restart", RestartType::kAsk, 0},
      {"Automatically", RestartType::kAsk, 0},
      {"Do not terminate EXE", RestartType::kNoRestart, 1},
      {"do not terminate exe", RestartType::kNoRestart, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? "(none)" : c.text);
    // Critical is passed along to show that the restart text leaves the update type alone.
    const UpdateDescription description =
        ReadUpdateDescription(Root("Critical", c.text), RunMode::kStandard);
    EXPECT_EQ(description.restart_type, c.restart);
    EXPECT_EQ(description.keep_running, c.keep_running);
    EXPECT_EQ(description.update_type, UpdateType::kCritical);
  }
}

TEST_F(UpdateDescriptionTest, TextsAndVersion) {
  // The version loses its surrounding spaces, while line breaks inside the other texts are kept.
  // CDATA gives its plain content, so <all> arrives as text and not as an element.
  const UpdateDescription description =
      ReadUpdateDescription(Root("<Velloro><UpdateVersion> 2.1 </UpdateVersion>"
                                 "<Welcome>Hello\nthere</Welcome><License>Terms\nof use</License>"
                                 "<Reason><![CDATA[Fixes <all> bugs]]></Reason>"
                                 "<UpdateNotNeeded>Up to date</UpdateNotNeeded>"
                                 "<InstallComplete>Ready</InstallComplete>"
                                 "<SilentFinished>Done</SilentFinished>"
                                 "<Welcome>second welcome</Welcome></Velloro>"),
                            RunMode::kStandard);
  EXPECT_EQ(description.version, "2.1");
  const DescriptionTexts& texts = description.texts;
  EXPECT_EQ(texts.welcome, "Hello\nthere");  // the first of two counts
  EXPECT_EQ(texts.license, "Terms\nof use");
  EXPECT_EQ(texts.reason, "Fixes <all> bugs");
  EXPECT_EQ(texts.update_not_needed, "Up to date");
  EXPECT_EQ(texts.install_complete, "Ready");
  EXPECT_EQ(texts.silent_finished, "Done");

  // No UpdateVersion element is another thing than an empty one.
  EXPECT_EQ(ReadUpdateDescription(Root("<Velloro/>"), RunMode::kStandard).version, std::nullopt);
  // An empty element gives an empty version that is present, so callers can tell it from a
  // document that names none.
  EXPECT_EQ(ReadUpdateDescription(Root("<Velloro><UpdateVersion/></Velloro>"), RunMode::kStandard)
                .version,
            "");
}

}  // namespace
}  // namespace session
