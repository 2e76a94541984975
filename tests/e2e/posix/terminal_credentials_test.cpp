// The Linux client asks for credentials in the terminal: the real client runs its wizard in a
// tmux pane against the loopback web server and proxy; the test types into the credentials
// dialog and reads the pane. Skipped, with the reason, where tmux cannot run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/background_program.h"
#include "support/captured_log.h"
#include "support/posix/terminal_pane.h"
#include "support/servers/loopback_servers.h"
#include "support/test_files.h"

namespace {

using test_support::BuildFolder;
using test_support::ProgramPath;
using test_support::ReadWholeFile;
using test_support::RunProgram;
using test_support::ScopedTempFolder;
using test_support::ShellQuoted;
using test_support::TerminalPane;
using test_support::WriteWholeFile;
using testing::HasSubstr;
using testing::Not;

// A test publishes a release, may add to settings_, and then calls StartClient, which builds a
// client from those settings and runs it in a pane. Later changes to settings_ reach only the next
// start. Starts within one test share client_ and temp_, so the second finds what the first left
// there.
class TerminalCredentialsTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string unavailable = TerminalPane::Unavailable();
    if (!unavailable.empty())
      GTEST_SKIP() << unavailable;
    std::optional<test_support::LoopbackServers> servers = test_support::LoopbackServers::Load();
    ASSERT_TRUE(servers.has_value()) << "no loopback servers: run through ctest";
    servers_ = *servers;
    // Folders of the test's own on the web server: the description open, the files behind
    // Basic authentication.
    folder_ =
        std::string("terminal-") + testing::UnitTest::GetInstance()->current_test_info()->name();
    // For a test named X these are terminal-X and private/terminal-X under the web root, so no
    // test overwrites another's release.
    open_ = servers_.Text("www_root") + "/" + folder_;
    private_ = servers_.Text("www_root") + "/private/" + folder_;
    (void)RunProgram("/bin/mkdir", {"-p", open_, private_});
    WriteWholeFile(client_.File("app.sh"), "#!/bin/sh\n");
    (void)RunProgram("/bin/chmod", {"+x", client_.File("app.sh")});
    const std::string host = "127.0.0.1:" + servers_.Text("http_port");
    // The description and the files have addresses of their own, so a test can put either one
    // behind the login. The inbuilt version 1.0 is lower than the published 2.0, so the first
    // check finds an update.
    settings_ = {"primary.config.scheme=http://",
                 "primary.config.host=" + host + "/" + folder_ + "/update.xml",
                 "primary.separate_files=1",
                 "primary.files.scheme=http://",
                 "primary.files.host=" + host + "/private/" + folder_,
                 "application_name=Sample",
                 "company_name=Sample Company",
                 "main_executable=app.sh",
                 "inbuilt_version=1.0",
                 "log_file=ClientLog.txt",
                 "logging_enabled=1",
                 "check_before_launch=1"};
  }

  void TearDown() override {
    panes_.clear();
    // TearDown also runs when SetUp has skipped or failed early; folder_ is then still empty and
    // there is nothing to remove.
    if (!folder_.empty())
      (void)RunProgram("/bin/rm", {"-rf", open_, private_});
  }

  // Version `version` with one file, new.dll, of these bytes.
  void Publish(const std::string& version, const std::string& bytes) {
    WriteWholeFile(private_ + "/new.dll", bytes);
    // The size is taken from the bytes, so "two" gives 3 and "three" gives 5. The directory is
    // client_, where the tests later read new.dll.
    WriteWholeFile(open_ + "/update.xml",
                   "<?xml version=\"1.0\"?><Velloro><UpdateVersion>" + version +
                       "</UpdateVersion><FileList><Directory Name=\"" + client_.path() +
                       "\"><File Name=\"new.dll\" Size=\"" + std::to_string(bytes.size()) +
                       "\"/></Directory></FileList></Velloro>");
  }

  // Starts the client in a pane of its own; `environment` is more of the shell's
  // assignments. Null (and the reason kept) when tmux cannot run here.
  TerminalPane* StartClient(const std::string& environment = "",
                            const std::string& arguments = "") {
    // The client is embedded again at each start, so settings added since the last one take
    // effect.
    std::vector<std::string> embed = {"embed", ProgramPath(BuildFolder(), "velloro-client"),
                                      "--out", client_.File("velloro-client")};
    // The order is kept. A test that pushes a name already in the list passes it twice and relies
    // on the later value counting.
    for (const std::string& setting : settings_) {
      embed.push_back("--set");
      embed.push_back(setting);
    }
    EXPECT_EQ(RunProgram(ProgramPath(BuildFolder(), "velloro-config"), embed), 0u);
    // Numbered by the panes made so far: run0 for the first start, run1 for the second. It must be
    // worked out before the new pane is added below.
    const std::string run = temp_.File("run" + std::to_string(panes_.size()));
    (void)RunProgram("/bin/mkdir", {"-p", run});
    const std::string script = run + "/run.sh";
    // `environment` lands on the export line, after the unset, so a proxy or DISPLAY given by a
    // test survives. Its values must already be quoted for the shell. The echo turns the exit code
    // into text that WaitFor can find, and the sleep keeps the pane open long enough to read it.
    WriteWholeFile(script, "#!/bin/sh\ncd " + ShellQuoted(client_.path()) +
                               "\nunset PAGER LESS http_proxy https_proxy DISPLAY "
                               "WAYLAND_DISPLAY\nexport LANGUAGE= LC_ALL=C.UTF-8 TERM=xterm "
                               "TMPDIR=" +
                               ShellQuoted(temp_.path()) +
                               " VELLORO_REGISTRY_DIR=" + ShellQuoted(temp_.File("registry")) +
                               " VELLORO_KEY_FILE=" + ShellQuoted(temp_.File("key")) +
                               " VELLORO_RUNTIME_DIR=" + ShellQuoted(temp_.File("run")) +
                               " VELLORO_PROBE_SITES=http://127.0.0.1:9/ " + environment +
                               "\n./velloro-client " + arguments +
                               "\necho \"[client exited $?]\"\nsleep 600\n");
    (void)RunProgram("/bin/chmod", {"+x", script});
    // The pane is stored before it starts, so it stays owned even if the start fails.
    panes_.push_back(std::make_unique<TerminalPane>(run));
    if (!panes_.back()->Start(script)) {
      reason_ = panes_.back()->reason();
      return nullptr;
    }
    return panes_.back().get();
  }

  [[nodiscard]] std::string Log() const {
    return test_support::LogFileText(client_.File("ClientLog.txt"));
  }

  test_support::LoopbackServers servers_;
  ScopedTempFolder client_;
  ScopedTempFolder temp_;
  std::string folder_;
  std::string open_;
  std::string private_;
  std::vector<std::string> settings_;
  // Owns the panes. The pointers StartClient returns stay valid until TearDown, because a growing
  // vector moves the unique_ptrs and not the panes themselves.
  std::vector<std::unique_ptr<TerminalPane>> panes_;
  std::string reason_;
};

TEST_F(TerminalCredentialsTest, WebsiteCredentialsAreAskedForOnceAndRemembered) {
  const std::string user = servers_.Text("website_user");
  const std::string password = servers_.Text("website_password");
  Publish("2.0", "two");
  TerminalPane* pane = StartClient();
  // A first start that fails means tmux cannot run here, so the test is skipped. The second start
  // below is asserted instead, since tmux has already worked by then.
  if (pane == nullptr)
    GTEST_SKIP() << reason_;
  pane->WaitFor("An update of Sample is now available!");
  pane->Keys("n");

  // The file is behind the server's login: the download asks.
  std::string screen = pane->WaitFor("Website username/password");
  EXPECT_THAT(screen, HasSubstr("Enter your website logon credentials:"));
  EXPECT_THAT(screen, HasSubstr("> Username: [_]"));
  EXPECT_THAT(screen, HasSubstr("[Enter] Next field   [Esc] Cancel"));
  pane->Type(user);
  // Waiting for the typed text to appear makes sure the field has taken it before Tab moves on.
  pane->WaitFor("> Username: [" + user + "_]");
  pane->Keys("Tab");
  pane->Type(password);
  // The expected mask is eight asterisks, so this depends on how the servers' password is shown.
  screen = pane->WaitFor("> Password: [********_]");
  EXPECT_THAT(screen, Not(HasSubstr(password)));
  EXPECT_THAT(screen, HasSubstr("[Enter] OK   [Esc] Cancel"));
  // Tab and not Enter: on the password field Enter means OK and would close the dialog before the
  // box is ticked.
  pane->Keys("Tab");
  pane->WaitFor("> [1] [ ] Remember credentials");
  pane->Keys("Space");
  screen = pane->WaitFor("> [1] [x] Remember credentials");
  EXPECT_THAT(screen, HasSubstr("[O] OK   [C] Cancel"));
  EXPECT_THAT(screen, Not(HasSubstr(password)));
  pane->Keys("Enter");

  pane->WaitFor("All update files are now on your system.");
  pane->Keys("f");
  pane->WaitFor("[client exited 0]");
  EXPECT_EQ(ReadWholeFile(client_.File("new.dll")), "two");
  std::string log = Log();
  EXPECT_THAT(log, HasSubstr("\t-- Website username:\t" + user + "\r\n"));
  EXPECT_THAT(log, HasSubstr("\r\nUpdate was successful!\r\n"));
  EXPECT_THAT(log, Not(HasSubstr(password)));
  const std::string status = ReadWholeFile(client_.File("VelloroStatus.xml"));
  // The user name encoded, the password encrypted.
  EXPECT_THAT(status, HasSubstr("<SU>"));
  EXPECT_THAT(status, HasSubstr("<SP>"));
  EXPECT_THAT(status, Not(HasSubstr(password)));

  // The next release: the remembered login answers the server, nobody is asked.
  Publish("3.0", "three");
  pane = StartClient();
  ASSERT_NE(pane, nullptr) << reason_;
  pane->WaitFor("An update of Sample is now available!");
  pane->Keys("n");
  // Nothing is typed between Next and this text, so a credentials dialog here would make the wait
  // fail.
  screen = pane->WaitFor("All update files are now on your system.");
  pane->Keys("f");
  pane->WaitFor("[client exited 0]");
  EXPECT_EQ(ReadWholeFile(client_.File("new.dll")), "three");
  log = Log();
  EXPECT_THAT(log, HasSubstr("\t-- Website username:\t" + user + "\r\n"));
  EXPECT_THAT(log, HasSubstr("\r\nUpdate was successful!\r\n"));
}

TEST_F(TerminalCredentialsTest, AProxyThatAsksGetsTheProxyPrompt) {
  // Nothing behind a login but the proxy.
  Publish("2.0", "two");
  (void)RunProgram("/bin/mv", {private_ + "/new.dll", open_ + "/new.dll"});
  settings_.push_back("primary.files.host=127.0.0.1:" + servers_.Text("http_port") + "/" + folder_);
  TerminalPane* pane =
      StartClient("http_proxy=http://127.0.0.1:" + servers_.Text("proxy_port") + " no_proxy=");
  if (pane == nullptr)
    GTEST_SKIP() << reason_;
  // The prompt comes before any update is announced, because fetching the description already goes
  // through the proxy. The empty no_proxy above keeps an inherited exception from letting the
  // loopback address past it.
  std::string screen = pane->WaitFor("Proxy username/password");
  EXPECT_THAT(screen, HasSubstr("Enter your proxy logon credentials:"));
  pane->Type(servers_.Text("proxy_user"));
  pane->Keys("Enter");
  pane->WaitFor("> Password: [_]");
  pane->Type(servers_.Text("proxy_password"));
  screen = pane->WaitFor("> Password: [********_]");
  EXPECT_THAT(screen, Not(HasSubstr(servers_.Text("proxy_password"))));
  // Accepted straight from the password field, so the remember box is never reached and stays
  // unticked. The missing <PU> and <PP> below depend on that.
  pane->Keys("Enter");

  // Through the proxy to the update; not remembered, so nothing is kept.
  pane->WaitFor("An update of Sample is now available!");
  pane->Keys("c");
  pane->WaitFor("[client exited 0]");
  const std::string log = Log();
  EXPECT_THAT(log, HasSubstr("\t-- Proxy username:\t" + servers_.Text("proxy_user") + "\r\n"));
  EXPECT_THAT(log, HasSubstr("\tRemote version :\t2.0\r\n"));
  const std::string status = ReadWholeFile(client_.File("VelloroStatus.xml"));
  EXPECT_THAT(status, Not(HasSubstr("<PU>")));
  EXPECT_THAT(status, Not(HasSubstr("<PP>")));
}

// A background check started in a terminal: the terminal has no tray to hide the dialog
// behind, so it asks there at once; the hidden wizard's balloons go to the log and the
// desktop (a recording stand-in for notify-send).
TEST_F(TerminalCredentialsTest, ABackgroundCheckInATerminalAsksThere) {
  // The description itself moves behind the login, so the check has to ask for credentials, not
  // the download.
  Publish("2.0", "two");
  (void)RunProgram("/bin/mv", {open_ + "/update.xml", private_ + "/update.xml"});
  settings_.push_back("primary.config.host=127.0.0.1:" + servers_.Text("http_port") + "/private/" +
                      folder_ + "/update.xml");
  // Names the argument that makes a start a background check; StartClient passes the same word
  // below.
  settings_.push_back("check_background_switch=Background");
  const std::string calls = temp_.File("calls.txt");
  const std::string stand_in = temp_.File("notify-send");
  // Appends each argument on a line of its own, with no mark between calls, so two notifications
  // read as one run of lines.
  WriteWholeFile(stand_in, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >>" +
                               ShellQuoted(calls) + "\n");
  (void)RunProgram("/bin/chmod", {"+x", stand_in});
  TerminalPane* pane =
      StartClient("DISPLAY=:0 VELLORO_NOTIFY_SEND=" + ShellQuoted(stand_in), "Background");
  if (pane == nullptr)
    GTEST_SKIP() << reason_;
  pane->WaitFor("Website username/password");
  pane->Type(servers_.Text("website_user"));
  pane->Keys("Tab");
  pane->Type(servers_.Text("website_password"));
  pane->Keys("Enter");

  // The credentials alone do not bring up the wizard: it stays hidden until this offer is taken
  // with "o", and only then shows its Next button.
  std::string screen = pane->WaitFor("[O] Open it now");
  EXPECT_THAT(screen, HasSubstr("An update of Sample is now available!"));
  pane->Keys("o");
  pane->WaitFor("[N] Next >");
  pane->Keys("c");
  pane->WaitFor("[client exited 0]");
  const std::string log = Log();
  EXPECT_THAT(log, HasSubstr("\tRemote version :\t2.0\r\n"));
  EXPECT_THAT(log, HasSubstr("\tNo tray icon; its tooltip:\tSample Company Sample\r\n"));
  EXPECT_THAT(log, HasSubstr("\tTray balloon:\tSample: An update of Sample is now available!\r\n"));
  // Compared whole, so an extra, missing or reordered notification fails. The request for
  // credentials comes first with 10000, then the update with 30000.
  EXPECT_EQ(ReadWholeFile(calls),
            "--expire-time=10000\n--icon=dialog-information\n--\nSample\n"
            "You need to enter your credentials to check for application updates\n"
            "--expire-time=30000\n--\nSample\nAn update of Sample is now available!\n");
}

}  // namespace
