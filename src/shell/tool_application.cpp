#include "shell/tool_application.h"

#include <exception>

#include "platform/message_box.h"

bool ToolApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    MsgBox_Show(e.what(), "Panelwright", MB_OK | MB_ICONSTOP);
  } catch (...) {
    MsgBox_Show("Unknown exception", "Panelwright", MB_OK | MB_ICONSTOP);
  }
  return false;
}
