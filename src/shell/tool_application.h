// The application object: an exception that escapes an event handler is shown
// in a box and the message loop goes on.
#pragma once
#include <QApplication>

class ToolApplication : public QApplication {
 public:
  ToolApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};
