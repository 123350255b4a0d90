/*
 * Lays out the left column shared by the table windows and runs their per-entry exchanges.
 * RcvEntry and SndEntry fill a request header with the target and the entry index, then exchange
 * it using the read or write request type given to the constructor. The window height comes from
 * whichever is lower, the button column or the entry area, so the banner sits below both.
 */
#include "tables/table_window.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "shell/look.h"
#include "shell/typing_limit.h"

namespace {
// The buttons start at 2895, 3615 and 4335; the last one ends at 4335 + 615 = 4950, which is
// kLeftColumnBottom.
constexpr int kButtonPitch = 720;  // 615 high, 105 apart
constexpr int kFirstButtonY = 2895;
}  // namespace

int TableWindow::HeightFor(int entriesBottomTw) {
  // The banner spans the entry area's left edge, so it stands below the entries too.
  const int bannerY = std::max(kLeftColumnBottom, entriesBottomTw) + kMargin;
  return bannerY + kBannerHeightTw + kMargin;
}

TableWindow::TableWindow(const QString& caption, Request read, Request write, int widthTw,
                         int entriesBottomTw, QWidget* parent)
    : CommandWindow(caption, widthTw, HeightFor(entriesBottomTw), parent), read_(read), write_(write) {
  RcvRecord = MakeButton("RcvRecord", QStringLiteral("Odbierz"), kMargin, kFirstButtonY);
  SndRecord = MakeButton("SndRecord", QStringLiteral("Nadaj"), kMargin, kFirstButtonY + kButtonPitch);
  TheEnd = MakeCloseButton(kMargin, kFirstButtonY + 2 * kButtonPitch);
  Picture1 = MakeBanner(kMargin, HeightFor(entriesBottomTw) - kMargin - kBannerHeightTw);
}

void TableWindow::InitTable(const QList<QWidget*>& entries) {
  MakeSelector(ScaleSelector::Arrangement::Column, kMargin, kMargin);
  SetEntryOrder(entries);
}

bool TableWindow::TargetChosen() {
  if (Selector()->Complete()) return true;
  Refuse(QStringLiteral("Nie wybrano wagi: wybierz kanał, S/T i nr wagi."));
  return false;
}

void TableWindow::ReceiveInto(const QList<QLineEdit*>& boxes, QString (*decode)(const FrameBuffer& reply)) {
  Transfer transfer(this, RcvRecord);
  Yield();
  QStringList read;
  const auto showRead = [&] {
    // Only the boxes read so far are set, and the rest keep their text.
    for (int index = 0; index < read.size(); ++index) SetBoxText(boxes[index], read[index]);
  };
  for (int index = 0; index < boxes.size(); ++index) {
    if (!TargetChosen()) {
      showRead();
      return;
    }
    if (!RcvEntry(index)) {
      // Nothing more is asked of a scale that is silent.
      ReportNoAnswer(Target(), kNothingRead);
      return;
    }
    read << decode(readReply_);
    Yield();
  }
  showRead();
}

bool TableWindow::RcvEntry(int index) {
  FillRequestHeader(readRequest_, read_, Target(), index);
  return Exchange(read_, readRequest_, readReply_);
}

bool TableWindow::SndEntry() {
  // The index is taken from byte 7, so every caller stores it there before each call.
  FillRequestHeader(writeRequest_, write_, Target(), writeRequest_[7]);
  return Exchange(write_, writeRequest_, writeReply_);
}
