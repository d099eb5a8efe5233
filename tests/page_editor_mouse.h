// Points and mouse events on the graphic page editor's drawing area, for the
// window tests.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QWidget>

#include "pageeditor/page_editor_model.h"

// A point of the drawing area that shows display pixel (x, y).
inline QPoint EditorScreenOf(PageEditorModel& m, int x, int y) {
  for (int dx = -2; dx <= 3; ++dx)
    for (int dy = -2; dy <= 3; ++dy) {
      const QPoint p(m.DisplayToScreenX(x) + dx, m.DisplayToScreenY(y) + dy);
      int32_t px, py;
      if (m.ScreenToDisplay(p.x(), p.y(), &px, &py) && px == x && py == y) return p;
    }
  ADD_FAILURE() << "no screen point for " << x << "," << y;
  return {};
}

// A left-button event of type at a point of the drawing area.
inline void EditorMouse(QWidget* image, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(at), image->mapToGlobal(QPointF(at)),
                type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(image, &e);
}
