// The Linux window host: the wizard, its dialog and the message window drawn in the terminal the
// client was started from, and driven by keys. Without a terminal (standard input or output is
// not one: started from a desktop, a service or a scheduler) it shows nothing, and the client
// goes on as a background check does.

#include "view/window_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <utility>

#include "platform/posix/desktop_notification.h"
#include "platform/system_facts.h"
#include "support/clock.h"
#include "view/terminal/terminal_keys.h"
#include "view/terminal/terminal_layout.h"
#include "view/window_model_host.h"

namespace platform {
namespace {

constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;
// Size changes and the clock are looked at this often while nothing else happens.
constexpr uint32_t kLookAgainMs = 250;
constexpr uint32_t kRateSpanMs = 4000;

// The terminal's state before the wizard, for the signal handler that puts it back when the
// process is ended meanwhile: a handler can reach nothing else.
struct termios g_saved_terminal;
volatile sig_atomic_t g_terminal_raw = 0;

void RestoreOnSignal(int signal_number) {
  if (g_terminal_raw != 0) {
    (void)tcsetattr(kInput, TCSANOW, &g_saved_terminal);
    constexpr char kShowCursor[] = "\x1b[?25h\r\n";
    (void)!write(kOutput, kShowCursor, sizeof kShowCursor - 1);
  }
  (void)std::signal(signal_number, SIG_DFL);
  (void)raise(signal_number);
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

struct SheetCaptions {
  uint32_t primary_language;
  std::array<const char*, 4> captions;  // Back, Next, Finish, Cancel
};

// As the system names a wizard's buttons in the languages the client carries, so that the
// client's texts that name them ("click 'Next'") match.
constexpr SheetCaptions kSheetCaptions[] = {
    {0x06, {"< Tilbage", "Næste >", "Udfør", "Annuller"}},
    {0x07, {"< Zurück", "Weiter >", "Fertig stellen", "Abbrechen"}},
    {0x0C, {"< Précédent", "Suivant >", "Terminer", "Annuler"}},
    {0x0E, {"< Vissza", "Tovább >", "Befejezés", "Mégse"}},
    {0x10, {"< Indietro", "Avanti >", "Fine", "Annulla"}},
    {0x12, {"< 뒤로", "다음 >", "마침", "취소"}},
    {0x13, {"< Vorige", "Volgende >", "Voltooien", "Annuleren"}},
    {0x15, {"< Wstecz", "Dalej >", "Zakończ", "Anuluj"}},
    {0x1E, {"< ย้อนกลับ", "ถัดไป >", "เสร็จสิ้น", "ยกเลิก"}},
    {0x1F, {"< Geri", "İleri >", "Son", "İptal"}},
    {0x2A, {"< Quay lại", "Tiếp >", "Kết thúc", "Hủy bỏ"}},
    {0x04, {"< 上一步", "下一步 >", "完成", "取消"}},
    {0x0A, {"< Atrás", "Siguiente >", "Finalizar", "Cancelar"}},
};

class TerminalWindowHost final : public window_model::ModelWindowHost {
 public:
  explicit TerminalWindowHost(const support::Clock& clock) : window_model::ModelWindowHost(clock) {
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
      wake_[0] = wake_[1] = -1;
  }
  ~TerminalWindowHost() override {
    for (const int fd : wake_) {
      if (fd >= 0)
        close(fd);
    }
  }
  TerminalWindowHost(const TerminalWindowHost&) = delete;
  TerminalWindowHost& operator=(const TerminalWindowHost&) = delete;

  [[nodiscard]] bool CanShowWindows() const override { return NoWindowsReason().empty(); }
  [[nodiscard]] std::string NoWindowsReason() const override {
    if (isatty(kInput) == 0 || isatty(kOutput) == 0)
      return "standard input or output is not a terminal";
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0)
      return "the terminal cannot place text (TERM=dumb)";
    return {};
  }

 protected:
  void OnRunsStarting() override {
    EnterRawMode();
    WriteAll(kOutput, "\x1b[?25l\x1b[H\x1b[2J");
    drawn_.clear();
  }

  void OnRunsEnded() override {
    WriteAll(kOutput, "\x1b[?25h\r\n");
    LeaveRawMode();
    drawn_.clear();
  }

  void OnIdle() override {
    Draw();
    if (view_.long_text && paged_.insert({view_.long_window, view_.long_control}).second)
      Page(*view_.long_text);
  }

  void WaitForEvents(std::optional<uint32_t> timeout_ms) override {
    pollfd fds[2] = {{kInput, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const uint32_t wait = std::min(timeout_ms.value_or(kLookAgainMs), kLookAgainMs);
    if (poll(fds, wake_[0] >= 0 ? 2 : 1, static_cast<int>(wait)) <= 0)
      return;
    if ((fds[1].revents & POLLIN) != 0) {
      char drain[64];
      while (read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
    if ((fds[0].revents & POLLIN) != 0) {
      char bytes[64];
      const ssize_t count = read(kInput, bytes, sizeof bytes);
      if (count > 0) {
        for (const window_model::TerminalKey& key :
             window_model::DecodeKeys(std::string_view(bytes, static_cast<size_t>(count))))
          OnKey(key);
      }
    }
  }

  // In the first of the user's languages that has them (not Chinese in the traditional
  // characters, whose texts the client does not carry either); else English.
  [[nodiscard]] std::array<std::string, 4> SheetButtonCaptions() const override {
    for (const uint32_t language : UserUiLanguages()) {
      const uint32_t primary = language & 0x3FF;
      if (primary == 0x04 && language != 0x804 && language != 0x1004)
        continue;
      for (const SheetCaptions& entry : kSheetCaptions) {
        if (entry.primary_language == primary) {
          return {entry.captions[0], entry.captions[1], entry.captions[2], entry.captions[3]};
        }
      }
    }
    return window_model::ModelWindowHost::SheetButtonCaptions();
  }

  // A terminal has no notification area: no icon is added (false), though the hidden wizard's
  // screen still shows its balloons. A balloon goes to the desktop's notifications where there
  // are any.
  bool AddTrayIcon(window_model::WindowId window, const window_model::TrayIcon& icon) override {
    (void)window_model::ModelWindowHost::AddTrayIcon(window, icon);
    if (!icon.balloon.text.empty())
      (void)ShowNotification(icon.balloon);
    return false;
  }
  void ShowBalloon(window_model::WindowId window, const window_model::Balloon& balloon) override {
    window_model::ModelWindowHost::ShowBalloon(window, balloon);
    (void)ShowNotification(balloon);
  }
  bool ShowNotification(const window_model::Balloon& balloon) override {
    return posix::ShowDesktopNotification(balloon);
  }

  // Nothing brings a dialog hidden behind the tray back here: a dialog stays on the screen,
  // where the user answers it (the credentials dialog of a background check).
  void ShowWindow(window_model::WindowId window, int32_t show_command) override {
    if (show_command == window_model::kSwHide && IsDialogWindow(window))
      return;
    window_model::ModelWindowHost::ShowWindow(window, show_command);
  }

  void Wake() override {
    window_model::ModelWindowHost::Wake();
    if (wake_[1] >= 0)
      (void)!write(wake_[1], "w", 1);
  }

 private:
  void EnterRawMode() {
    if (tcgetattr(kInput, &g_saved_terminal) != 0)
      return;
    struct termios raw = g_saved_terminal;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(kInput, TCSANOW, &raw) != 0)
      return;
    g_terminal_raw = 1;
    for (const int signal_number : {SIGTERM, SIGHUP, SIGQUIT})
      (void)std::signal(signal_number, RestoreOnSignal);
  }

  void LeaveRawMode() {
    if (g_terminal_raw == 0)
      return;
    (void)tcsetattr(kInput, TCSANOW, &g_saved_terminal);
    g_terminal_raw = 0;
  }

  void Draw() {
    struct winsize size = {};
    int32_t columns = 80;
    int32_t rows = 24;
    if (ioctl(kOutput, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
      columns = size.ws_col;
      rows = size.ws_row;
    }
    const window_model::ModelScreen screen = Screen();
    view_ = window_model::LayOutScreen(screen, columns, rows, {MeasureRate(screen)});
    if (view_.lines == drawn_ && columns == columns_ && rows == rows_)
      return;
    drawn_ = view_.lines;
    columns_ = columns;
    rows_ = rows;
    std::string out = "\x1b[H";
    for (const std::string& line : view_.lines)
      out += line + "\x1b[K\r\n";
    out += "\x1b[J";
    WriteAll(kOutput, out);
  }

  // The progress bar's bytes a second over the last few seconds.
  std::optional<uint64_t> MeasureRate(const window_model::ModelScreen& screen) {
    const window_model::ModelControl* bar = nullptr;
    for (const window_model::ModelControl& control : screen.controls) {
      if (control.source.kind == window_model::ControlKind::kProgressBar && control.visible)
        bar = &control;
    }
    const std::optional<uint32_t> now = clock().NowMs();
    if (bar == nullptr || !now) {
      samples_.clear();
      return std::nullopt;
    }
    if (!samples_.empty() &&
        (samples_.back().second > bar->position || rate_window_ != screen.window))
      samples_.clear();
    rate_window_ = screen.window;
    if (samples_.empty() || samples_.back().first != *now)
      samples_.emplace_back(*now, bar->position);
    while (samples_.size() > 2 && *now - samples_.front().first > kRateSpanMs)
      samples_.pop_front();
    const uint32_t span = samples_.back().first - samples_.front().first;
    if (span < 1000)
      return std::nullopt;
    return uint64_t{samples_.back().second - samples_.front().second} * 1000 / span;
  }

  void OnKey(const window_model::TerminalKey& key) {
    const std::optional<window_model::TerminalAction> found = window_model::KeyAction(view_, key);
    if (!found)
      return;
    const window_model::TerminalAction& action = *found;
    if (action.kind == window_model::TerminalAction::Kind::kType ||
        action.kind == window_model::TerminalAction::Kind::kFocus) {
      // Only the model changes, here on the UI thread; laid out again at once, so that keys
      // that arrived together each build on the one before.
      if (action.kind == window_model::TerminalAction::Kind::kType)
        UserType(action.window, action.id, action.text);
      else
        UserFocus(action.window, action.id);
      view_ = window_model::LayOutScreen(Screen(), columns_ > 0 ? columns_ : 80,
                                         rows_ > 0 ? rows_ : 24, {});
      return;
    }
    if (action.kind == window_model::TerminalAction::Kind::kPager) {
      if (view_.long_text)
        Page(*view_.long_text);
      return;
    }
    (void)Queue([this, action] {
      switch (action.kind) {
        case window_model::TerminalAction::Kind::kButton:
          UserPressButton(action.window, action.id);
          break;
        case window_model::TerminalAction::Kind::kClick:
          UserClick(action.window, action.id);
          break;
        case window_model::TerminalAction::Kind::kCommand:
          UserCommand(action.window, action.id);
          break;
        case window_model::TerminalAction::Kind::kClose:
          UserClose(action.window);
          break;
        case window_model::TerminalAction::Kind::kType:
        case window_model::TerminalAction::Kind::kFocus:
        case window_model::TerminalAction::Kind::kPager:
          break;
      }
    });
  }

  // Shows the text in the user's pager ($PAGER, else less, else more), the terminal given back
  // to it meanwhile; without one, the whole text until a key is pressed. The text goes through
  // a socket, so that a pager that quits early leaves the writer an error, not a signal.
  void Page(const std::string& text) {
    LeaveRawMode();
    WriteAll(kOutput, "\x1b[?25h\x1b[H\x1b[2J");
    if (!RunPager(text + "\n")) {
      EnterRawMode();
      WriteAll(kOutput, text);
      WriteAll(kOutput, "\r\n\r\n-- Press a key to go back --");
      pollfd input = {kInput, POLLIN, 0};
      char byte = 0;
      while (poll(&input, 1, -1) < 0 && errno == EINTR) {
      }
      (void)!read(kInput, &byte, 1);
    } else {
      EnterRawMode();
    }
    WriteAll(kOutput, "\x1b[?25l\x1b[H\x1b[2J");
    drawn_.clear();
  }

  static bool RunPager(const std::string& text) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
      return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], kInput);
    pid_t pid = 0;
    bool started = false;
    const char* pager = std::getenv("PAGER");
    if (pager != nullptr && *pager != '\0') {
      // The user's own setting, which may carry options: the shell splits it, as man and git do.
      char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(pager),
                      nullptr};
      started = posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ) == 0;
    }
    for (const char* fallback : {"less", "more"}) {
      if (started)
        break;
      char* argv[] = {const_cast<char*>(fallback), nullptr};
      started = posix_spawnp(&pid, fallback, &actions, nullptr, argv, environ) == 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(ends[0]);
    if (started) {
      std::string_view rest = text;
      while (!rest.empty()) {
        const ssize_t sent = send(ends[1], rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
          continue;
        if (sent <= 0)
          break;
        rest.remove_prefix(static_cast<size_t>(sent));
      }
    }
    close(ends[1]);
    if (!started)
      return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A pager that could not be run at all (the shell's 127) leaves the text unseen.
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
  }

  int wake_[2] = {-1, -1};
  window_model::TerminalView view_;
  std::vector<std::string> drawn_;
  int32_t columns_ = 0;
  int32_t rows_ = 0;
  std::set<std::pair<window_model::WindowId, int32_t>> paged_;
  std::deque<std::pair<uint32_t, uint32_t>> samples_;
  window_model::WindowId rate_window_ = 0;
};

}  // namespace

std::unique_ptr<window_model::IWindowHost> CreateSystemWindowHost(const support::Clock& clock) {
  return std::make_unique<TerminalWindowHost>(clock);
}

}  // namespace platform
