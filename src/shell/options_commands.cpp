/*
 * Builds the update page's address from the tool's build date and hands it to the desktop, with a
 * message box as the way out when that does not work. Wiping the remembered file password is
 * separate and touches only ToolSet.
 */
#include "shell/options_commands.h"

#include <cstring>

#include "base/string_format.h"
#include "base/tool_link.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "base/translation.h"
#include "model/appl_data.h"
#include "platform/message_box.h"
#include "platform/process.h"

std::string OptionsCmd_UpdatePageAddress() {
  int year = 0, month = 0, day = 0;
  ParseCompileDate(BuildDateText, &year, &month, &day);
  return StrFormat("%sxutwin2.htm?CompDate=%04d-%02d-%02d", ToolDirs.OurWebSite, year, month, day);
}

void OptionsCmd_CheckForUpdates() {
  const std::string address = OptionsCmd_UpdatePageAddress();
  // rfind from position 0 can match only at the very start, so this is a case-sensitive prefix
  // test.
  const bool web = address.rfind("https://", 0) == 0 || address.rfind("http://", 0) == 0;
  if (web && Process_OpenWithDesktop(address) == 0) return;
  ShowMessageBox(TranslateText(0, "Could not open the web browser.\r\n"
                                  "Please look for updates on the manufacturer's web site."),
                 TranslateText(0, "Panelwright"), MB_OK | MB_ICONINFORMATION, 0);
}

void OptionsCmd_ForgetRememberedPasswords() { std::memset(ToolSet.LastFilePwd, 0, sizeof ToolSet.LastFilePwd); }
