#include "shell/tool_entry.h"

#include <QApplication>
#include <QMainWindow>

#include <clocale>

int ToolMain(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  QMainWindow w;
  w.setWindowTitle("Panelwright");
  w.show();
  return app.exec();
}
