// The application object: numbers keep "." as decimal separator whatever the
// user's locale, and an exception that escapes an event handler is shown in a
// box while the message loop goes on.
#pragma once
#include <QApplication>

class ToolApplication : public QApplication {
 public:
  ToolApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
