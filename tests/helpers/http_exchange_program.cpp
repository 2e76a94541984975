// Runs one exchange of an HTTP or FTP downloader with scripted credential answers, in a process
// of its own: WinINet keeps Basic credentials for the rest of a process, so every case that
// answers a challenge needs a fresh one.
//   http_exchange FOLDER KEY=VALUE...
// Keys: scheme, host, port, user, password (the configuration server); files_host (a separate
// file server); remembered_website, remembered_proxy (USER:PASSWORD in the status); proxy
// (HOST:PORT); answer (repeatable, in order: ok:USER:PASSWORD, remember:USER:PASSWORD or cancel;
// further questions are cancelled); open (a file to open after Connect); load (1: LoadDocument).
// Writes FOLDER/report.txt: connect=, open=, size=, error_text=, document=, asked= (w and p in
// the order asked), and the remembered credentials after the run; the log is FOLDER/client.log.

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/client_configuration.h"
#include "log/client_log.h"
#include "permission_manager/file_manager_factory.h"
#include "platform/clock.h"
#include "platform/internet.h"
#include "platform/platform_session.h"
#include "platform/xml_dom.h"
#include "session/client_status.h"
#include "session/run_context.h"
#include "transport/credentials_prompt.h"
#include "transport/http_file_downloader.h"
#include "transport/server_selection.h"

namespace {

class ScriptedPrompt final : public transport::ICredentialsPrompt {
 public:
  explicit ScriptedPrompt(std::vector<std::string> answers) : answers_(std::move(answers)) {}

  transport::CredentialsAnswer Show(transport::CredentialsKind kind) override {
    asked_ += kind == transport::CredentialsKind::kProxy ? "p" : "w";
    transport::CredentialsAnswer answer;
    if (next_ >= answers_.size())
      return answer;
    const std::string& script = answers_[next_++];
    const size_t first = script.find(':');
    const size_t second = script.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos)
      return answer;
    const std::string verb = script.substr(0, first);
    answer.result = transport::CredentialsDialogResult::kOk;
    answer.remember = verb == "remember";
    answer.user_name = script.substr(first + 1, second - first - 1);
    answer.password = script.substr(second + 1);
    return answer;
  }

  const std::string& asked() const { return asked_; }

 private:
  std::vector<std::string> answers_;
  size_t next_ = 0;
  std::string asked_;
};

// One report line per value: CR and LF written as backslash-r and backslash-n.
std::string Escaped(const std::string& text) {
  std::string result;
  for (const char c : text) {
    if (c == '\r')
      result += "\\r";
    else if (c == '\n')
      result += "\\n";
    else
      result += c;
  }
  return result;
}

std::pair<std::string, std::string> SplitPair(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos)
    return {text, ""};
  return {text.substr(0, colon), text.substr(colon + 1)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2)
    return 2;
  const std::string folder = std::string(argv[1]) + "/";
  std::map<std::string, std::string> values;
  std::vector<std::string> answers;
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    const size_t equals = argument.find('=');
    if (equals == std::string::npos)
      return 2;
    const std::string key = argument.substr(0, equals);
    if (key == "answer")
      answers.push_back(argument.substr(equals + 1));
    else
      values[key] = argument.substr(equals + 1);
  }
  platform::PrepareThisThread();

  config::ClientConfiguration record{};
  PermissionManager::FileManagerFactory file_managers(
      48219, [](const std::string&, uint32_t) { return false; });
  clientlog::ClientLog log(file_managers);
  log.Open(folder + "client.log", false);
  session::RunContext run_context(record, log);
  const std::unique_ptr<support::Clock> clock = platform::CreateSystemClock();
  auto status = std::make_unique<session::ClientStatus>(record, log, file_managers, run_context,
                                                        folder, *clock);
  if (values.count("remembered_website")) {
    const auto [user, password] = SplitPair(values["remembered_website"]);
    status->SetWebsiteUser(user);
    status->SetWebsitePassword(password);
  }
  if (values.count("remembered_proxy")) {
    const auto [user, password] = SplitPair(values["remembered_proxy"]);
    status->SetProxyUser(user);
    status->SetProxyPassword(password);
  }
  ScriptedPrompt prompt(answers);

  transport::ServerPair pair;
  pair.config.scheme = values.count("scheme") ? values["scheme"] : "http://";
  pair.config.host_path = values["host"];
  pair.config.port = values["port"];
  pair.config.user_name = values["user"];
  pair.config.password = values["password"];
  if (values.count("files_host")) {
    pair.separate_files = 1;
    pair.files = pair.config;
    pair.files.host_path = values["files_host"];
  }
  transport::HttpDownloaderOptions options;
  options.proxy.server = values["proxy"];
  options.pause = [](uint32_t) {};
  log.SetResponseTextSource(platform::InternetLastResponseText);
  transport::HTTPFileDownloader downloader(pair, {log, nullptr, status.get(), &prompt}, options);

  std::ofstream report(folder + "report.txt", std::ios::binary);
  report << "connect=" << downloader.Connect() << "\n";
  if (values.count("open")) {
    report << "open=" << downloader.OpenDownloadFile(values["open"]) << "\n";
    report << "size=" << downloader.GetFileSize() << "\n";
    report << "error_text=" << Escaped(downloader.GetErrorText()) << "\n";
  }
  if (values.count("load")) {
    const std::optional<xml::Document> document = downloader.LoadDocument();
    std::optional<xml::Node> version;
    if (document)
      version = document->SelectSingleNode("Velloro/UpdateVersion");
    report << "document=" << (version ? version->Text() : "none") << "\n";
  }
  report << "asked=" << prompt.asked() << "\n";
  report << "remembered_website=" << status->WebsiteUser() << ":" << status->WebsitePassword()
         << "\n";
  report << "remembered_proxy=" << status->ProxyUser() << ":" << status->ProxyPassword() << "\n";
  return 0;
}
