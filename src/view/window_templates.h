#pragma once

// The dialog templates of the client's windows, as resources/ holds them for Windows: their
// numbers, the identifiers of their controls, and each control's kind, first text, rectangle
// (dialog units) and visibility. The presenters address controls by these numbers; the
// Windows host builds the windows from the resources, the other hosts from these tables.

#include <cstdint>
#include <span>
#include <string_view>

namespace window_model {

// Templates.
inline constexpr uint32_t kTemplateIntro = 206;         // checking and welcome pages
inline constexpr uint32_t kTemplateLicense = 202;       // licence page
inline constexpr uint32_t kTemplateDownload = 129;      // download page
inline constexpr uint32_t kTemplateFinal = 207;         // files-ready and updating pages
inline constexpr uint32_t kTemplateMessage = 211;       // message page
inline constexpr uint32_t kTemplateUserExit = 1059;     // the cancel/postpone dialog
inline constexpr uint32_t kTemplateScheduler = 1057;    // schedule page
inline constexpr uint32_t kTemplateCredentials = 1058;  // the credentials dialog

// Intro page.
inline constexpr int32_t kIdIntroTitle = 1036;
inline constexpr int32_t kIdIntroBody = 1037;
inline constexpr int32_t kIdIntroReason = 1038;  // read-only edit
// Licence page.
inline constexpr int32_t kIdLicenseIntro = 1049;
inline constexpr int32_t kIdLicenseText = 1017;  // read-only edit
inline constexpr int32_t kIdLicenseYes = 1030;   // radio, starts the group
inline constexpr int32_t kIdLicenseNo = 1031;
// Download page.
inline constexpr int32_t kIdDownloadIntro = 1048;
inline constexpr int32_t kIdDownloadFileLine = 1003;
inline constexpr int32_t kIdDownloadProgress = 1024;
inline constexpr int32_t kIdDownloadClock = 1076;  // icon, hidden
inline constexpr int32_t kIdDownloadTime = 1074;   // hidden
inline constexpr int32_t kIdDownloadFileLabel = 1046;
inline constexpr int32_t kIdDownloadFileName = 1006;
inline constexpr int32_t kIdDownloadKilobytes = 1005;
// Final pages.
inline constexpr int32_t kIdFinalText = 1045;
inline constexpr int32_t kIdFinalRestart = 1014;  // check box
// Message page.
inline constexpr int32_t kIdMessageText = 1044;
// Cancel/postpone dialog.
inline constexpr int32_t kIdUserExitText = 1071;
inline constexpr int32_t kIdUserExitPostpone = 1073;  // check box

// Schedule page: its title, its text, and the four choices, one radio group.
inline constexpr int32_t kIdSchedulerTitle = 1036;
inline constexpr int32_t kIdSchedulerIntro = 1037;
inline constexpr int32_t kIdScheduleDaily = 1027;
inline constexpr int32_t kIdScheduleWeekly = 1028;
inline constexpr int32_t kIdScheduleMonthly = 1029;
inline constexpr int32_t kIdScheduleNever = 1032;
// Credentials dialog.
inline constexpr int32_t kIdCredentialsPrompt = 1052;
inline constexpr int32_t kIdCredentialsUser = 1053;      // edit
inline constexpr int32_t kIdCredentialsPassword = 1054;  // edit, password style
inline constexpr int32_t kIdCredentialsRemember = 1056;  // check box

// A static control without an identifier.
inline constexpr int32_t kIdStatic = -1;

// The tray menu's commands (menu kIconTray): Open, its default item, and Schedule.
inline constexpr int32_t kIdTrayOpen = 32773;
inline constexpr int32_t kIdTraySchedule = 32776;

// Icons and menus.
inline constexpr uint32_t kIconWindow = 128;
inline constexpr uint32_t kIconTray = 281;  // also the tray menu
inline constexpr uint32_t kIconUserExit = 282;
inline constexpr uint32_t kIconClock = 283;

enum class ControlKind {
  kStatic,
  kEdit,         // multi-line, read-only, bordered, vertical scroll bar; unless `input`
  kCheckBox,     // automatic
  kRadioButton,  // automatic; `group` starts a group
  kProgressBar,
  kIcon,
  kPushButton,  // `default_button` for the default one
};

struct DialogRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

struct ControlTemplate {
  int32_t id = kIdStatic;
  ControlKind kind = ControlKind::kStatic;
  std::string_view text;  // the first text; for an icon, what a text host shows instead
  DialogRect rect;
  bool visible = true;
  bool group = false;
  bool default_button = false;
  bool right_aligned = false;
  bool sunken = false;
  uint32_t icon = 0;  // the icon resource of an icon control
  // An edit of one line that the user types into; with `password` its text is never shown.
  bool input = false;
  bool password = false;
};

struct WindowTemplate {
  uint32_t id = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::span<const ControlTemplate> controls;
};

// The template of that number; null when the client has none.
[[nodiscard]] const WindowTemplate* FindWindowTemplate(uint32_t template_id);

}  // namespace window_model
