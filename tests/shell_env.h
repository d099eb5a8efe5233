// What the window tests of the tool share: a private runtime folder, user store
// and settings file with the tool's state back to its defaults, and the Qt
// application object.
#pragma once
#include <QApplication>

#include <cstdlib>
#include <memory>

#include "temp_dir.h"
#include "base/common_text.h"
#include "platform/user_store.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"

inline void UsePrivateToolFolder(const TempDir& dir) {
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  UserStore_SetPath(dir / "store.ini");
  StrCopyBounded(SettingsFilePath, (dir / "settings.ini").c_str(), sizeof SettingsFilePath);
  ToolState_Reset();
  WindowState_Reset();
  ToolSettings_Reset();
  Translation_Reset();
  MsgLog_ResetModule();
}

// The test's application; none when one runs already.
inline std::unique_ptr<QApplication> MakeQtApplication() {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance()) return nullptr;
  return std::make_unique<QApplication>(argc, argv);
}
