#include "test/test_window.h"

#include <QFrame>
#include <QPushButton>

#include "shell/look.h"

namespace {
QFrame* MakeBusPart(QWidget* parent, const QString& name, const QRect& tw) {
  auto* part = new QFrame(parent);
  part->setObjectName(name);
  part->setAccessibleName(name);
  part->setAutoFillBackground(true);
  QPalette p = part->palette();
  p.setColor(QPalette::Window, Qt::black);
  part->setPalette(p);
  PlaceTw(part, tw.x(), tw.y(), tw.width(), tw.height());
  return part;
}
}  // namespace

TestWindow::TestWindow(QWidget* parent)
    : CommandWindow(QStringLiteral("test"), kTestWindowWidthTw, kTestWindowHeightTw, parent) {
  setObjectName(QStringLiteral("TestWindow"));

  MakeBusPart(this, QStringLiteral("BusBar"), BusBarRectTw());
  for (int r = 0; r < kGridChannels; ++r) {
    MakeBusPart(this, QStringLiteral("BusTap_%1").arg(r), BusTapRectTw(r));
    const QRect tw = RowButtonRectTw(r);
    Command1[r] = MakeButton("Command1", QString::number(r + 1), tw.x(), tw.y(), tw.width(), tw.height());
    Command1[r]->setObjectName(QStringLiteral("Command1_%1").arg(r));
    connect(Command1[r], &QPushButton::clicked, this, [this, r] { TestRow(r); });
  }
  for (int i = 0; i < kGridButtons; ++i) {
    const QRect tw = GridButtonRectTw(i);
    TstNet[i] = MakeButton("TstNet", GridCaption(i), tw.x(), tw.y(), tw.width(), tw.height());
    TstNet[i]->setObjectName(QStringLiteral("TstNet_%1").arg(i));
    TstNet[i]->setAccessibleName(GridScaleName(i));
    TstNet[i]->setToolTip(GridScaleName(i));
    PaintButton(TstNet[i], kAnswerGreen);
    connect(TstNet[i], &QPushButton::clicked, this, [this, i] { TestOne(i); });
  }

  const QRect alarm = AlarmButtonRectTw();
  KasujAlarm = MakeButton("KasujAlarm", QStringLiteral("Kasuj alarm"), alarm.x(), alarm.y(), alarm.width(),
                          alarm.height());
  connect(KasujAlarm, &QPushButton::clicked, this, &TestWindow::ClearAlarm);
  const QRect close = CloseButtonRectTw();
  TheEnd = MakeCloseButton(close.x(), close.y(), close.width(), close.height());
}

// No busy colour here: the grid's own colours are the display. The transfer guard
// still keeps the window alive when its close box is used during a row test.
void TestWindow::TestOne(int index) {
  Transfer transfer(this, nullptr);
  Probe(index);
}

void TestWindow::TestRow(int channel) {
  Transfer transfer(this, nullptr);
  const int first = channel * kGridTerminals;
  for (int i = first; i < first + kGridTerminals; ++i) PaintButtonFace(TstNet[i]);
  // Each colour is painted before the next probe goes out: the row shows its reset and
  // every answer as it comes, as quick as the scales answer.
  ShowNow();
  Yield();
  for (int i = first; i < first + kGridTerminals; ++i) {
    Probe(i);
    ShowNow();
    Yield();
  }
}

void TestWindow::ClearAlarm() {
  Transfer transfer(this, nullptr);
  FillAlarmClearRequest(request_);
  Exchange(Request::AlarmClear, request_, reply_);
}

void TestWindow::Probe(int index) {
  FillProbeRequest(request_, index);
  Exchange(Request::CommProbe, request_, reply_);
  PaintButton(TstNet[index], ProbeAnswered(reply_) ? kAnswerGreen : kBusyRed);
}
