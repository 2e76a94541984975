// The client's texts in Korean, Thai and Simplified Chinese.

#include "session/string_table_languages.h"

namespace session {

namespace {

// Provides the same updater messages in Korean, Thai and Simplified Chinese, again as one private
// constant table per language with a function that exposes it as a read-only span. The 24 ids and
// their order match the Latin-script tables, so a message added there needs a row here too. These
// scripts differ in spacing and punctuation, which matters wherever a text is split over several
// literals or filled with a name.
constexpr StringEntry kKorean[] = {
    {kIdsFilesTransferring, "파일을 전송하고 있습니다. 잠시 기다려 주십시오..."},
    {kIdsCurrentFile, "현재 파일:"},
    {kIdsRestartAutomatically, "%ApplicationName% 자동으로 다시 시작"},
    {kIdsNoInternetConnection,
     "인터넷에 연결되어 있지 않습니다!\r\n\r\n업데이트를 확인하려면 인터넷에 연결되어 있어야 "
     "합니다."},
    {kIdsServerUnreachable, "업데이트 서버에 연결할 수 없습니다.\r\n나중에 다시 시도해 주십시오."},
    {kIdsWelcome,
     "%ApplicationName%의 업데이트를 사용할 수 있습니다!\r\n\r\n응용 프로그램을 최신 버전으로 "
     "업데이트하려면 '다음'을 클릭하십시오. '취소'를 클릭하면 언제든지 업데이트를 그만둘 수 "
     "있습니다."},
    {kIdsConfirmExit, "업데이트를 계속 진행하는 것이 좋습니다. 정말 종료하시겠습니까?"},
    {kIdsUpdateNotNeeded,
     "최신 버전의 응용 프로그램을 사용하고 있습니다!\r\n\r\n지금은 업데이트가 필요하지 "
     "않습니다.\r\n문의 사항이 있으면 고객 지원 센터로 연락해 주십시오."},
    {kIdsInstallComplete,
     "모든 업데이트 파일이 시스템에 준비되었습니다.\r\n\r\n업데이트의 마지막 단계를 진행하려면 주 "
     "응용 프로그램을 종료해야 합니다. 주 응용 프로그램을 닫은 다음 '마침'을 클릭하여 "
     "계속하십시오."},
    {kIdsApplicationName, "%ApplicationName%"},
    {kIdsRetrievingFiles, "파일 가져오는 중"},
    {kIdsDownloadSubtitle, "업데이트 파일을 다운로드하고 처리하는 중입니다."},
    {kIdsDownloadingFile, "파일 다운로드 중"},
    {kIdsLicenseTitle, "사용권 계약"},
    {kIdsLicenseSubtitle, "업데이트를 진행하기 전에 사용 조건을 읽어 주십시오."},
    {kIdsReadTerms, "계속하기 전에 약관을 읽어야 합니다:"},
    {kIdsAcceptTerms, "예, 이 사용권 계약의 약관에 동의합니다!"},
    {kIdsDeclineTerms, "아니요 - 이 사용권 계약의 약관에 동의하지 않습니다."},
    {kIdsVisitCompany, "%CompanyName% 웹 사이트 방문"},
    {kIdsChecking,
     "업데이트를 확인하는 중...\r\n\r\n업데이트 서버에 연결하는 동안 잠시 기다려 주십시오. 몇 초 "
     "정도만 걸립니다."},
    {kIdsUpdating, "잠시 기다려 주십시오...\r\n응용 프로그램 파일을 업데이트하는 중..."},
    {kIdsScheduleIntro,
     "이 응용 프로그램의 업데이트를 주기적으로 자동 확인할 수 있습니다. 업데이트 확인 주기를 "
     "설정하십시오:"},
    {kIdsScheduleChoices, "매일,매주,매월,안 함!"},
    {kIdsUpdateAvailableBalloon, "%ApplicationName%의 업데이트를 사용할 수 있습니다!"},
};

}  // namespace

// In the Korean rows the particle 의 is attached directly to %ApplicationName%, with no space. It
// has one form whatever sound the name ends in, unlike 을/를, so it suits a name that is filled in
// later.
std::span<const StringEntry> KoreanStrings() {
  // Gives out the address of the static rows, so the span stays valid after the call.
  return kKorean;
}

namespace {

// Thai puts no spaces between words and uses a space where English would end a sentence. The
// spaces inside these texts are therefore punctuation, including the one that closes a literal
// before the next piece, as ahead of 'ถัดไป' in the welcome text. Line wrapping cannot rely on
// spaces alone.
constexpr StringEntry kThai[] = {
    {kIdsFilesTransferring, "กำลังถ่ายโอนไฟล์ โปรดรอสักครู่..."},
    {kIdsCurrentFile, "ไฟล์ปัจจุบัน:"},
    {kIdsRestartAutomatically, "เริ่ม %ApplicationName% ใหม่โดยอัตโนมัติ"},
    {kIdsNoInternetConnection,
     "ไม่มีการเชื่อมต่ออินเทอร์เน็ต!\r\n\r\nคุณต้องเชื่อมต่ออินเทอร์เน็ตจึงจะตรวจหาการอัปเดตได้"},
    {kIdsServerUnreachable, "ไม่สามารถติดต่อเซิร์ฟเวอร์อัปเดตได้\r\nโปรดลองอีกครั้งในภายหลัง"},
    {kIdsWelcome,
     "มีการอัปเดตสำหรับ %ApplicationName% แล้ว!\r\n\r\nหากต้องการอัปเดตแอปพลิเคชันเป็นเวอร์ชันล่าสุด ให้คลิก "
     "'ถัดไป' คุณสามารถออกจากการอัปเดตได้ทุกเมื่อโดยคลิก 'ยกเลิก'"},
    {kIdsConfirmExit, "ขอแนะนำอย่างยิ่งให้ดำเนินการอัปเดตต่อไป คุณแน่ใจหรือไม่ว่าต้องการออก?"},
    {kIdsUpdateNotNeeded,
     "คุณกำลังใช้แอปพลิเคชันเวอร์ชันล่าสุดอยู่แล้ว!\r\n\r\nขณะนี้ยังไม่จำเป็นต้องอัปเดต\r\nหากมีข้อสงสัย "
     "โปรดติดต่อฝ่ายสนับสนุนของเรา"},
    {kIdsInstallComplete,
     "ไฟล์อัปเดตทั้งหมดอยู่ในระบบของคุณแล้ว\r\n\r\nขั้นตอนสุดท้ายของการอัปเดตจำเป็นต้องปิดแอปพลิเคชันหลัก "
     "โปรดปิดแอปพลิเคชันหลัก แล้วคลิก 'เสร็จสิ้น' เพื่อดำเนินการต่อ"},
    {kIdsApplicationName, "%ApplicationName%"},
    {kIdsRetrievingFiles, "กำลังรับไฟล์"},
    {kIdsDownloadSubtitle, "กำลังดาวน์โหลดและประมวลผลไฟล์อัปเดต"},
    {kIdsDownloadingFile, "กำลังดาวน์โหลดไฟล์"},
    {kIdsLicenseTitle, "ข้อตกลงการอนุญาตให้ใช้สิทธิ์"},
    {kIdsLicenseSubtitle, "โปรดอ่านเงื่อนไขการใช้งานก่อนดำเนินการอัปเดต"},
    {kIdsReadTerms, "คุณต้องอ่านข้อกำหนดและเงื่อนไขก่อนดำเนินการต่อ:"},
    {kIdsAcceptTerms, "ใช่ ฉันยอมรับข้อกำหนดและเงื่อนไขของข้อตกลงการอนุญาตให้ใช้สิทธิ์นี้!"},
    {kIdsDeclineTerms, "ไม่ - ฉันไม่ยอมรับข้อกำหนดของข้อตกลงการอนุญาตให้ใช้สิทธิ์นี้"},
    {kIdsVisitCompany, "เยี่ยมชม %CompanyName% ออนไลน์"},
    {kIdsChecking,
     "กำลังตรวจหาการอัปเดต...\r\n\r\nโปรดรอสักครู่ขณะที่เราติดต่อเซิร์ฟเวอร์อัปเดต ซึ่งใช้เวลาเพียงไม่กี่วินาที"},
    {kIdsUpdating, "โปรดรอสักครู่...\r\nกำลังอัปเดตไฟล์ของแอปพลิเคชัน..."},
    {kIdsScheduleIntro,
     "แอปพลิเคชันนี้สามารถตรวจหาการอัปเดตโดยอัตโนมัติเป็นระยะได้ ตั้งค่าความถี่ในการตรวจหาการอัปเดต:"},
    {kIdsScheduleChoices, "ทุกวัน,ทุกสัปดาห์,ทุกเดือน,ไม่ต้องตรวจ!"},
    {kIdsUpdateAvailableBalloon, "มีการอัปเดตสำหรับ %ApplicationName% แล้ว!"},
};

}  // namespace

// The rows keep the ASCII tokens unchanged in the middle of Thai text, so they can be found by an
// exact comparison and replaced without knowing the script.
std::span<const StringEntry> ThaiStrings() {
  // The length again comes from the array type, so a row added to the Thai table is included
  // without touching this line.
  return kThai;
}

namespace {

// Chinese needs no space between words, so the pieces of a long text meet in mid-sentence or even
// mid-word: "技术支持部" and "门联系" join to 技术支持部门联系. A space added at such a break would appear on
// screen. The prose uses full-width punctuation, but the schedule list "每天,每周,每月,从不！" keeps ASCII
// commas as in the other languages; the full-width ， would leave a single part instead of four.
// Button names stand in “ ” and not in apostrophes.
constexpr StringEntry kChineseSimplified[] = {
    {kIdsFilesTransferring, "正在传输文件，请稍候..."},
    {kIdsCurrentFile, "当前文件："},
    {kIdsRestartAutomatically, "自动重新启动 %ApplicationName%"},
    {kIdsNoInternetConnection,
     "没有可用的 Internet 连接！\r\n\r\n必须连接到 Internet 才能检查更新。"},
    {kIdsServerUnreachable, "无法连接到更新服务器。\r\n请稍后重试。"},
    {kIdsWelcome,
     "%ApplicationName% "
     "有可用的更新！\r\n\r\n若要将应用程序更新到最新版本，请单击“下一步”。您可以随时单击“取消”退出"
     "更新。"},
    {kIdsConfirmExit, "强烈建议您让更新继续进行。确实要退出吗？"},
    {kIdsUpdateNotNeeded,
     "您正在使用最新版本的应用程序！\r\n\r\n目前不需要更新。\r\n如有任何疑问，请与我们的技术支持部"
     "门联系。"},
    {kIdsInstallComplete,
     "所有更新文件现已在您的系统中。\r\n\r\n更新的最后一步需要关闭主应用程序。请关闭主应用程序，然"
     "后单击“完成”继续。"},
    {kIdsApplicationName, "%ApplicationName%"},
    {kIdsRetrievingFiles, "正在获取文件"},
    {kIdsDownloadSubtitle, "正在下载并处理更新文件。"},
    {kIdsDownloadingFile, "正在下载文件"},
    {kIdsLicenseTitle, "许可协议"},
    {kIdsLicenseSubtitle, "继续更新之前，请阅读使用条款。"},
    {kIdsReadTerms, "继续之前，您必须阅读条款和条件："},
    {kIdsAcceptTerms, "是，我接受此许可协议的条款和条件！"},
    {kIdsDeclineTerms, "否 - 我不同意此许可协议的条款。"},
    {kIdsVisitCompany, "访问 %CompanyName% 网站"},
    {kIdsChecking, "正在检查更新...\r\n\r\n正在联系更新服务器，请稍候。这只需要几秒钟。"},
    {kIdsUpdating, "请稍候...\r\n正在更新应用程序文件..."},
    {kIdsScheduleIntro, "可以定期自动检查此应用程序的更新。请设置检查更新的频率："},
    {kIdsScheduleChoices, "每天,每周,每月,从不！"},
    {kIdsUpdateAvailableBalloon, "%ApplicationName% 有可用的更新！"},
};

}  // namespace

// Covers Simplified characters only; there is no row or fallback for Traditional ones, so that
// choice belongs to the caller.
std::span<const StringEntry> ChineseSimplifiedStrings() {
  // The caller receives const rows that it can read but not alter or release.
  return kChineseSimplified;
}

}  // namespace session
