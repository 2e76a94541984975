#include "view/window_templates.h"

#include "view/window_host.h"

namespace window_model {
namespace {

// Every field named, so that a table row reads like its line in the resource script.
constexpr ControlTemplate Control(int32_t id, ControlKind kind, std::string_view text,
                                  DialogRect rect) {
  ControlTemplate control;
  control.id = id;
  control.kind = kind;
  control.text = text;
  control.rect = rect;
  return control;
}

constexpr ControlTemplate Hidden(ControlTemplate control) {
  control.visible = false;
  return control;
}

constexpr ControlTemplate Static(int32_t id, std::string_view text, DialogRect rect) {
  return Control(id, ControlKind::kStatic, text, rect);
}

constexpr ControlTemplate Sunken(int32_t id, std::string_view text, DialogRect rect) {
  ControlTemplate control = Static(id, text, rect);
  control.sunken = true;
  return control;
}

constexpr ControlTemplate Icon(int32_t id, uint32_t icon, std::string_view text, DialogRect rect) {
  ControlTemplate control = Control(id, ControlKind::kIcon, text, rect);
  control.icon = icon;
  return control;
}

constexpr ControlTemplate Radio(int32_t id, std::string_view text, DialogRect rect, bool group) {
  ControlTemplate control = Control(id, ControlKind::kRadioButton, text, rect);
  control.group = group;
  return control;
}

constexpr ControlTemplate Button(int32_t id, std::string_view text, DialogRect rect,
                                 bool default_button) {
  ControlTemplate control = Control(id, ControlKind::kPushButton, text, rect);
  control.default_button = default_button;
  return control;
}

// An edit of one line for the user's typing; a password's text is never shown.
constexpr ControlTemplate Input(int32_t id, DialogRect rect, bool password) {
  ControlTemplate control = Control(id, ControlKind::kEdit, "", rect);
  control.input = true;
  control.password = password;
  return control;
}

constexpr ControlTemplate kIntro[] = {
    Static(kIdIntroTitle, "", {117, 5, 211, 21}),
    Static(kIdIntroBody, "", {117, 35, 211, 58}),
    Hidden(Control(kIdIntroReason, ControlKind::kEdit, "", {118, 95, 211, 74})),
};

constexpr ControlTemplate kLicense[] = {
    Static(kIdLicenseIntro,
           "You must read the Terms and Conditions before continuing:", {7, 5, 313, 12}),
    Control(kIdLicenseText, ControlKind::kEdit, "", {7, 24, 313, 74}),
    Radio(kIdLicenseYes, "YES, I accept the terms and conditions of this license agreement!",
          {7, 105, 313, 13}, true),
    Radio(kIdLicenseNo, "NO - I do not agree with the terms of this license agreement.",
          {7, 120, 313, 16}, false),
};

constexpr ControlTemplate RightAligned(ControlTemplate control) {
  control.right_aligned = true;
  return control;
}

constexpr ControlTemplate kDownload[] = {
    Static(kIdDownloadIntro, "Files are getting transferred. Please wait...", {7, 7, 314, 10}),
    Static(kIdDownloadFileLine, "", {7, 22, 314, 12}),
    Control(kIdDownloadProgress, ControlKind::kProgressBar, "", {7, 92, 314, 14}),
    // A text host shows a label where the clock icon is.
    Hidden(Icon(kIdDownloadClock, kIconClock, "Time left:", {275, 65, 21, 20})),
    Hidden(RightAligned(Static(kIdDownloadTime, "00:00", {298, 76, 20, 9}))),
    Static(kIdDownloadFileLabel, "Current File:", {7, 120, 40, 9}),
    Sunken(kIdDownloadFileName, "", {51, 117, 174, 15}),
    Static(kIdStatic, "KBytes:", {235, 120, 26, 9}),
    Sunken(kIdDownloadKilobytes, " 0", {265, 117, 56, 15}),
};

constexpr ControlTemplate kFinal[] = {
    Static(kIdFinalText, "", {122, 20, 198, 114}),
    Control(kIdFinalRestart, ControlKind::kCheckBox, "Restart application", {122, 158, 198, 14}),
};

constexpr ControlTemplate kMessage[] = {
    Static(kIdMessageText, "", {117, 35, 204, 101}),
};

constexpr ControlTemplate kUserExit[] = {
    Icon(kIdStatic, kIconUserExit, "", {9, 14, 21, 20}),
    Static(kIdUserExitText, "The update of <App> v<Version> has been cancelled.",
           {39, 15, 213, 20}),
    Control(kIdUserExitPostpone, ControlKind::kCheckBox, "Postpone update reminder for 1 week",
            {39, 41, 141, 13}),
    Button(kIdOk, "OK", {151, 68, 50, 14}, true),
    Button(kIdCancel, "Cancel", {205, 68, 50, 14}, false),
};

constexpr ControlTemplate kScheduler[] = {
    Static(kIdSchedulerTitle, "", {117, 5, 211, 21}),
    Static(kIdSchedulerIntro,
           "Automatic update checks for this application can be done periodically. Set the "
           "schedule frequency for application update checks:",
           {117, 35, 211, 25}),
    Radio(kIdScheduleDaily, "Daily", {117, 69, 133, 10}, true),
    Radio(kIdScheduleWeekly, "Weekly", {117, 85, 133, 10}, false),
    Radio(kIdScheduleMonthly, "Monthly", {117, 101, 133, 10}, false),
    Radio(kIdScheduleNever, "Never!", {117, 117, 133, 10}, false),
};

// The banner bitmap above the prompt is a picture of the Windows resources only.
constexpr ControlTemplate kCredentials[] = {
    Static(kIdCredentialsPrompt, "", {5, 46, 200, 13}),
    Static(kIdStatic, "Username:", {11, 68, 38, 8}),
    Input(kIdCredentialsUser, {53, 66, 150, 14}, false),
    Static(kIdStatic, "Password:", {13, 87, 34, 8}),
    Input(kIdCredentialsPassword, {53, 87, 150, 14}, true),
    Control(kIdCredentialsRemember, ControlKind::kCheckBox, "Remember credentials",
            {5, 116, 81, 10}),
    Button(kIdOk, "OK", {97, 114, 50, 14}, true),
    Button(kIdCancel, "Cancel", {155, 114, 50, 14}, false),
};

constexpr WindowTemplate kTemplates[] = {
    {kTemplateIntro, 328, 170, kIntro},         {kTemplateLicense, 328, 144, kLicense},
    {kTemplateDownload, 328, 137, kDownload},   {kTemplateFinal, 327, 183, kFinal},
    {kTemplateMessage, 328, 190, kMessage},     {kTemplateUserExit, 262, 89, kUserExit},
    {kTemplateScheduler, 328, 190, kScheduler}, {kTemplateCredentials, 215, 135, kCredentials},
};

}  // namespace

const WindowTemplate* FindWindowTemplate(uint32_t template_id) {
  for (const WindowTemplate& entry : kTemplates) {
    if (entry.id == template_id)
      return &entry;
  }
  return nullptr;
}

}  // namespace window_model
