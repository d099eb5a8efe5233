// Answers modal dialogs in window tests: the test sets what the user does.
#pragma once
#include <QDialog>

#include <functional>

#include "toolbase/qt_dialogs.h"

inline std::function<int(QDialog*)>& ModalAnswer() {
  static std::function<int(QDialog*)> answer;
  return answer;
}

inline int AnswerModal(QDialog* dialog) { return ModalAnswer() ? ModalAnswer()(dialog) : 2; }

// Installs the answer for its lifetime.
class ScopedModalAnswer {
 public:
  explicit ScopedModalAnswer(std::function<int(QDialog*)> answer) {
    ModalAnswer() = std::move(answer);
    old_ = SetModalDialogHook(AnswerModal);
  }
  ~ScopedModalAnswer() {
    SetModalDialogHook(old_);
    ModalAnswer() = nullptr;
  }

 private:
  ModalDialogHook old_;
};
