/*
 * Feeds small XML descriptions to RunContext::ReadUpdateType and checks the update type, restart
 * type and do_not_terminate value it leaves in the context. Root turns the texts of a table row
 * into a parsed document, and the fixture supplies the zeroed record and the log over which each
 * RunContext is built. One test varies UpdateType with Restart left out, the other varies Restart
 * with UpdateType held at Critical, so each also shows that reading one element leaves the other's
 * result alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "config/client_configuration.h"
#include "log/client_log.h"
#include "permission_manager/file_manager_factory.h"
#include "platform/xml_dom.h"
#include "startup/run_context.h"
#include "platform/xml_document.h"

namespace startup {
namespace {

// The description's root with the given UpdateType and Restart children; a null text leaves
// the child out.
platform::XmlNode Root(const char* update_type, const char* restart) {
  // The texts go in unescaped, so a row must not contain markup characters such as & or <. An
  // empty text differs from a null one: "" still gives an empty element.
  std::string xml = "<Velloro><UpdateVersion>2.0</UpdateVersion>";
  if (update_type != nullptr)
    xml += std::string("<UpdateType>") + update_type + "</UpdateType>";
  if (restart != nullptr)
    xml += std::string("<Restart>") + restart + "</Restart>";
  xml += "</Velloro>";
  std::optional<platform::XmlDocument> document = platform::XmlDocument::Create();
  EXPECT_TRUE(document && document->LoadXml(xml)) << xml;
  std::optional<platform::XmlNode> root = document->DocumentElement();
  EXPECT_TRUE(root.has_value());
  return *root;
}

class ReadUpdateTypeTest : public testing::Test {
 protected:
  ReadUpdateTypeTest() { std::memset(&record_, 0, sizeof record_); }
  // Comes before any parsing in Root. It stands here rather than in the constructor because ASSERT
  // macros return from the function, which a constructor does not allow; a failure here skips the
  // test body.
  void SetUp() override { ASSERT_TRUE(platform::EnsureComForThisThread()); }

  config::ClientConfiguration record_;
  // Declared above log_, which is constructed from it and must be destroyed first.
  PermissionManager::FileManagerFactory file_managers_{
      0, [](const std::string&, uint32_t) { return false; }};
  clientlog::ClientLog log_{file_managers_};
};

TEST_F(ReadUpdateTypeTest, UpdateType) {
  struct Case {
    RunMode mode;
    UpdateType before;
    const char* text;
    UpdateType after;
  };
  // The word may stand anywhere in the text but must match in case: "a Silent one" counts,
  // "silent" does not.
  const Case cases[] = {
      {RunMode::kStandard, UpdateType::kNormal, nullptr, UpdateType::kNormal},
      {RunMode::kStandard, UpdateType::kNormal, "Silent", UpdateType::kSilent},
      {RunMode::kStandard, UpdateType::kNormal, "a Silent one", UpdateType::kSilent},
      {RunMode::kStandard, UpdateType::kNormal, "silent", UpdateType::kNormal},  // exact case
      {RunMode::kStandard, UpdateType::kNormal, "Critical", UpdateType::kCritical},
      {RunMode::kStandard, UpdateType::kNormal, "CRITICAL", UpdateType::kNormal},
      {RunMode::kStandard, UpdateType::kNormal, "Critical Silent", UpdateType::kSilent},
      {RunMode::kCheckBackground, UpdateType::kNormal, "Silent", UpdateType::kSilent},
      // The user asked to watch this check: never silent, and Silent still beats Critical.
      {RunMode::kCheckNow, UpdateType::kNormal, "Silent", UpdateType::kNormal},
      {RunMode::kCheckNow, UpdateType::kNormal, "Silent Critical", UpdateType::kNormal},
      {RunMode::kCheckNow, UpdateType::kNormal, "Critical", UpdateType::kCritical},
      // A text naming neither keeps what an earlier description chose.
      {RunMode::kStandard, UpdateType::kCritical, "Normal", UpdateType::kCritical},
      {RunMode::kCheckNow, UpdateType::kCritical, "Silent", UpdateType::kCritical},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? "(none)" : c.text);
    // A new context for each row, so that no result carries over into the next.
    RunContext context(record_, log_);
    context.run_mode = c.mode;
    context.update_type = c.before;
    context.ReadUpdateType(Root(c.text, nullptr));
    EXPECT_EQ(context.update_type, c.after);
    EXPECT_EQ(context.restart_type, RestartType::kAsk);
  }
}

TEST_F(ReadUpdateTypeTest, RestartType) {
  struct Case {
    const char* text;
    RestartType restart;
    int32_t do_not_terminate;
  };
  // Unlike UpdateType, the whole text must match and case is ignored: "AUTOMATIC" counts,
  // "Automatically" falls back to kAsk. The terminate text sets two fields, kNoRestart and the
  // flag.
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
    RunContext context(record_, log_);
    context.ReadUpdateType(Root("Critical", c.text));
    EXPECT_EQ(context.restart_type, c.restart);
    EXPECT_EQ(context.do_not_terminate, c.do_not_terminate);
    EXPECT_EQ(context.update_type, UpdateType::kCritical);
  }
}

}  // namespace
}  // namespace startup
