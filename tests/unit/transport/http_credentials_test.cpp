// Website and proxy challenges answered from the record, the status file's remembered
// credentials and a scripted dialog. Each case runs the downloader in a fresh helper process
// (tests/helpers/http_exchange_program.cpp): WinINet keeps Basic credentials for the rest of a
// process, so one case's answer would decide the next one's challenge.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "http_downloader_fixture.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace transport_test {
namespace {

// Runs one credential exchange per case in a helper program and checks what it reports. A test
// lists arguments for the record, the remembered credentials and the dialog's answers; Run passes
// them on the command line, then gathers the helper's key=value report and its log into an
// Exchange. The tests compare the report for the outcome and the dialogs shown, and the log for
// the user names tried. Nothing is carried from one Run to the next, as each has its own temporary
// folder.
struct Exchange {
  std::map<std::string, std::string> report;
  std::string log;
};

// The search resumes one character after each match, so overlapping matches would count too; the
// log prefixes searched for here cannot overlap themselves.
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

class HttpCredentialsTest : public DownloaderServersTest {
 protected:
  // The report and the log are read into the result before returning, because the temporary folder
  // that holds them lasts only as long as this call.
  Exchange Run(const std::vector<std::string>& arguments) {
    test_support::ScopedTempFolder folder;
    // Keeps the Linux password key out of the user's own folders.
    test_support::ScopedEnvironment key_file("VELLORO_KEY_FILE", folder.File("secret.key"));
    std::string command =
        "\"" + test_support::ProgramPath(test_support::TestProgramsFolder(), "http_exchange") +
        "\" \"" + folder.path() + "\"";
    // Each argument is wrapped in quotes but not escaped, so an argument must not contain a quote
    // itself.
    for (const std::string& argument : arguments)
      command += " \"" + argument + "\"";
    // cmd.exe drops the first and last quote of a line that starts with one.
    if (test_support::IsWindows())
      command = "\"" + command + "\"";
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns one. After a failed run the parsing still goes on, and a key missing
    // from the report makes the caller's at() throw.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    Exchange exchange;
    const std::string report = test_support::ReadWholeFile(folder.File("report.txt"));
    size_t begin = 0;
    // Splits the report into lines. For "connect=1\nasked=w\n" the first line spans 0 to 9 and the
    // next starts at 10; a last line without a newline ends at the report's size, and begin then
    // passes it and stops the loop.
    while (begin < report.size()) {
      size_t end = report.find('\n', begin);
      if (end == std::string::npos)
        end = report.size();
      const std::string line = report.substr(begin, end - begin);
      // Splits at the first equals sign, so a value may contain more of them. Lines without one
      // are skipped, and a repeated key keeps its last value.
      const size_t equals = line.find('=');
      if (equals != std::string::npos)
        exchange.report[line.substr(0, equals)] = line.substr(equals + 1);
      begin = end + 1;
    }
    exchange.log = test_support::LogFileText(folder.File("client.log"));
    return exchange;
  }

  std::string Port(const std::string& key) const { return "port=" + servers_.Text(key); }
  // The "name:password" form serves three uses: the remembered_website argument, a dialog answer,
  // and the value expected back in the report.
  std::string Website() const {
    return servers_.Text("website_user") + ":" + servers_.Text("website_password");
  }
  std::string Proxy() const {
    return servers_.Text("proxy_user") + ":" + servers_.Text("proxy_password");
  }
};

TEST_F(HttpCredentialsTest, WebsiteChallenges) {
  const std::string user = servers_.Text("website_user");
  const std::string password = servers_.Text("website_password");
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* connect;
    // One letter for each dialog shown: "w" means a single one, "ww" that it came up again after
    // the first did not help.
    const char* asked;
    size_t username_pairs;  // "-- Website username" entries, Connect's and the download's
    // nullptr stands for the full Website() pair; ":" is an empty name with an empty password, so
    // nothing was remembered.
    const char* remembered;
    const char* tail;  // the log's last line
  } cases[] = {
      {"from the record", {"user=" + user, "password=" + password}, "1", "", 1, ":", nullptr},
      {"remembered", {"remembered_website=" + Website()}, "1", "", 1, nullptr, nullptr},
      {"record wrong, dialog OK",
       {"user=" + user, "password=bad", "answer=ok:" + Website()},
       "1",
       "w",
       2,
       ":",
       nullptr},
      {"dialog OK, remember ticked",
       {"answer=remember:" + Website()},
       "1",
       "w",
       2,
       nullptr,
       nullptr},
      {"dialog OK with an empty name",
       {"answer=ok::" + password},
       "0",
       "ww",
       2,
       ":",
       "\tDisplay of website authentication window will not occur. Terminating...\r\n"},
      {"dialog cancelled",
       {"answer=cancel"},
       "0",
       "ww",
       2,
       ":",
       "\tDisplay of website authentication window will not occur. Terminating...\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = c.arguments;
    // Loading and opening are requested in every case, so the refused ones also report a document
    // and an error text to check.
    arguments.insert(arguments.end(), {"host=127.0.0.1/private/list.xml", Port("http_port"),
                                       "load=1", "open=secret.txt"});
    const Exchange exchange = Run(arguments);
    EXPECT_EQ(exchange.report.at("connect"), c.connect) << exchange.log;
    EXPECT_EQ(exchange.report.at("asked"), c.asked);
    // Matches the label alone, whatever name follows, so entries for different names are counted
    // together.
    EXPECT_EQ(Count(exchange.log, "\t-- Website username:\t"), c.username_pairs) << exchange.log;
    EXPECT_EQ(exchange.report.at("remembered_website"), c.remembered ? c.remembered : Website());
    // Wrapped in std::string because == on two char pointers would compare addresses, not text.
    if (std::string(c.connect) == "1") {
      EXPECT_NE(exchange.log.find("\t-- Website username:\t" + user + "\r\n"), std::string::npos);
      EXPECT_EQ(exchange.report.at("document"), "2.5") << "the document comes with the credentials";
      EXPECT_EQ(exchange.report.at("size"), "11") << "so does every download";
    } else {
      // Rows whose connect is "0" must give a tail, since find cannot take a null pointer.
      EXPECT_NE(exchange.log.find(c.tail), std::string::npos) << exchange.log;
      EXPECT_EQ(exchange.report.at("document"), "none");
      EXPECT_EQ(exchange.report.at("error_text"),
                "Access was denied. You cannot access the given server address.");
    }
  }
}

TEST_F(HttpCredentialsTest, ProxyChallenges) {
  const std::string through_proxy = "proxy=127.0.0.1:" + servers_.Text("proxy_port");
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* connect;
    const char* asked;
    // As for the website, nullptr means the whole Proxy() pair is expected and ":" means nothing
    // was kept.
    const char* remembered;
  } cases[] = {
      {"remembered", {"remembered_proxy=" + Proxy()}, "1", "", nullptr},
      {"dialog OK, not remembered", {"answer=ok:" + Proxy()}, "1", "p", ":"},
      {"dialog OK, remember ticked", {"answer=remember:" + Proxy()}, "1", "p", nullptr},
      {"dialog cancelled", {"answer=cancel"}, "0", "pp", ":"},
  };
  // The target needs no website login here, so the proxy's challenge alone decides each outcome.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {through_proxy, "host=127.0.0.1/list.xml", Port("http_port"),
                                       "load=1", "open=hello.txt"});
    const Exchange exchange = Run(arguments);
    EXPECT_EQ(exchange.report.at("connect"), c.connect) << exchange.log;
    EXPECT_EQ(exchange.report.at("asked"), c.asked);
    EXPECT_EQ(exchange.report.at("remembered_proxy"), c.remembered ? c.remembered : Proxy());
    if (std::string(c.connect) == "1") {
      // The match runs to the line's end and includes the name, so exactly one entry for the right
      // proxy user is required.
      EXPECT_EQ(
          Count(exchange.log, "\t-- Proxy username:\t" + servers_.Text("proxy_user") + "\r\n"), 1u)
          << exchange.log;
      EXPECT_EQ(exchange.report.at("document"), "2.5");
      EXPECT_EQ(exchange.report.at("size"), "13");
    } else {
      EXPECT_NE(exchange.log.find("\tDisplay of proxy window will not occur. Terminating...\r\n"),
                std::string::npos)
          << exchange.log;
    }
  }
}

// Each exchange sends once without an answer and then once after each of three answers, 1 + 3 = 4
// sends. The fourth 407 brings no further dialog, so of the six answers Connect uses a to c and
// the download d to f.
TEST_F(HttpCredentialsTest, AProxyRefusingEveryAnswerEndsAfterTheFourthSend) {
  // The odd server as a proxy answers 407 to every request; the user keeps answering.
  const Exchange exchange =
      Run({"proxy=127.0.0.1:" + servers_.Text("odd_http_port"), "host=127.0.0.1/always-407",
           Port("http_port"), "answer=ok:a:1", "answer=ok:b:2", "answer=ok:c:3", "answer=ok:d:4",
           "answer=ok:e:5", "answer=ok:f:6", "open=always-407"});
  // Connect reports success although the proxy still refuses; the refusal shows only in the error
  // text checked at the end.
  EXPECT_EQ(exchange.report.at("connect"), "1") << "the fourth send ends the exchange";
  EXPECT_EQ(exchange.report.at("asked"), "pppppp")
      << "three answers for Connect, three for the download's own exchange";
  EXPECT_EQ(Count(exchange.log, "\t-- Proxy username:\t"), 6u) << exchange.log;
  EXPECT_EQ(exchange.report.at("error_text"),
            "Proxy authentication failed. Ensure that you set the correct username/password "
            "credentials for your proxy.");
}

}  // namespace
}  // namespace transport_test
