/*
 * Sets the numeric locale once Qt has started and passes events on inside a try block, so that a
 * throwing handler ends in a message box.
 */
#include "shell/tool_application.h"

#include <clocale>
#include <exception>

#include "platform/message_box.h"

ToolApplication::ToolApplication(int& argc, char** argv) : QApplication(argc, argv) {
  std::setlocale(LC_NUMERIC, "C");  // Qt took the whole locale from the environment
}

bool ToolApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    MsgBox_Show(e.what(), "Panelwright", MB_OK | MB_ICONSTOP);
  } catch (...) {
    MsgBox_Show("Unknown exception", "Panelwright", MB_OK | MB_ICONSTOP);
  }
  // An event whose handler threw counts as not handled.
  return false;
}
