// The one QApplication of the devices tests' window tests (offscreen under CTest).
#pragma once
#include <QApplication>

inline QApplication* EnsureQtApplication() {
  static int argc = 1;
  static char name[] = "test_devices";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
  return static_cast<QApplication*>(QApplication::instance());
}
