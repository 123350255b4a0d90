/*
 * Builds the captioned frames, number lists and value boxes the receipt windows share, each placed
 * in twips and given an object and accessible name.
 */
#include "receipts/receipt_controls.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>

#include "shell/look.h"

QGroupBox* MakeFrame(QWidget* parent, const QString& name, const QString& caption, int x, int y, int w,
                     int h) {
  auto* frame = new QGroupBox(caption, parent);
  frame->setObjectName(name);
  frame->setAccessibleName(caption);
  PlaceTw(frame, x, y, w, h);
  return frame;
}

QComboBox* MakeNumberList(QGroupBox* frame, const char* name) {
  auto* list = new QComboBox(frame);
  list->setObjectName(QLatin1String(name));
  list->setAccessibleName(frame->title());
  // Lines in the same place as the selector's lists beside it.
  PlaceTw(list, 240, 600, 1215, 315);
  return list;
}

QLineEdit* MakeValueBox(QWidget* parent, const char* name, const QString& caption, const QString& initialText,
                        int x, int y, int w) {
  // The frame is named Frame plus the box name, e.g. FrameCena.
  QGroupBox* frame = MakeFrame(parent, QStringLiteral("Frame%1").arg(QLatin1String(name)), caption, x, y, w,
                               kValueFrameHeight);
  auto* box = new QLineEdit(initialText, frame);
  box->setObjectName(QLatin1String(name));
  box->setAccessibleName(caption);
  // The box sits 120 twips inside each side of its frame, so a 2055-wide frame gives an 1815-wide
  // box.
  PlaceTw(box, 120, 300, w - 240, 315);
  return box;
}
