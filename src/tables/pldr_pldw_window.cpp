/*
 * Builds the direct-access key window: 64 boxes, two per labelled position, on a six-by-six grid
 * whose first column stays empty in the lower four rows, and reads or writes them one key frame at
 * a time. The constructor creates the boxes in entry order and then places them by position, so
 * boxes_ stays indexed by entry while the screen shows entry p - 1 above entry p + 31. Send checks
 * every box through the codec before any frame, then checks each one again just before its own
 * frame, pads it to four digits in the box and sends it with its index in byte 7.
 */
#include "tables/pldr_pldw_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "shell/look.h"
#include "shell/typing_limit.h"

namespace {
constexpr int kColumnPitch = 780;
constexpr int kCellWidth = 660;
constexpr int kLabelHeight = 255;
constexpr int kBoxHeight = 315;
constexpr int kUpperBoxY = 270;  // below the label's top
constexpr int kLowerBoxY = kUpperBoxY + kBoxHeight + 15;
// Twips: the lower box starts 600 below the label's top and a row takes 1035, so the six rows end
// at 240 + 5 × 1035 + 915 = 6330.
constexpr int kRowPitch = kLowerBoxY + kBoxHeight + 120;

// Six column pitches less the gap after the last column, plus both margins: 2400 + 4680 - 120 +
// 240 = 7200.
constexpr int kWidthTw = TableWindow::kEntriesX + PldrPldwWindow::kColumns * kColumnPitch -
                         (kColumnPitch - kCellWidth) + 2 * TableWindow::kMargin;
constexpr int kEntriesBottomTw =
    TableWindow::kEntriesY + (PldrPldwWindow::kRows - 1) * kRowPitch + kLowerBoxY + kBoxHeight;
}  // namespace

int PldrPldwWindow::RowOf(int position) {
  // Positions 1 to 12 fill rows 0 and 1, six at a time; from 13 on there are five per row, so
  // position 20 lands in row 2 + 7 / 5 = 3.
  return position <= 12 ? (position - 1) / 6 : 2 + (position - 13) / 5;
}

int PldrPldwWindow::ColumnOf(int position) {
  // Position 20 goes to column 1 + 7 % 5 = 3, and no position from 13 on ever reaches column 0.
  return position <= 12 ? (position - 1) % 6 : 1 + (position - 13) % 5;
}

PldrPldwWindow::PldrPldwWindow(QWidget* parent)
    : TableWindow(QStringLiteral("Pldr Pldw"), Request::KeyRead, Request::KeyWrite, kWidthTw,
                  kEntriesBottomTw, parent) {
  setObjectName(QStringLiteral("PldrPldwWindow"));
  for (int k = 0; k < kKeyEntries; ++k) {
    const int position = KeyPosition(k);
    auto* box = new QLineEdit(this);
    box->setObjectName(QStringLiteral("KeyBox_%1").arg(k));
    box->setAccessibleName(QString::number(position));
    box->setAccessibleDescription(QStringLiteral("KeyBox (%1)").arg(k));
    SetTypingLimit(box, kKeyDigits);
    boxes_ << box;
  }
  for (int i = 0; i < kKeyPositions; ++i) {
    const int position = i + 1;
    const int x = kEntriesX + ColumnOf(position) * kColumnPitch;
    const int y = kEntriesY + RowOf(position) * kRowPitch;
    auto* label = new QLabel(QString::number(position), this);
    label->setObjectName(QStringLiteral("Label1_%1").arg(i));
    label->setAccessibleName(label->text());
    label->setAlignment(Qt::AlignCenter);
    label->setBuddy(boxes_[i]);
    PlaceTw(label, x, y, kCellWidth, kLabelHeight);
    labels_ << label;
    PlaceTw(boxes_[i], x, y + kUpperBoxY, kCellWidth, kBoxHeight);
    PlaceTw(boxes_[i + kKeyPositions], x, y + kLowerBoxY, kCellWidth, kBoxHeight);
  }
  connect(RcvRecord, &QPushButton::clicked, this, &PldrPldwWindow::Receive);
  connect(SndRecord, &QPushButton::clicked, this, &PldrPldwWindow::Send);
  InitPldrPldw();
}

void PldrPldwWindow::InitPldrPldw() {
  // Tab order by position: the upper box, then the lower one.
  QList<QWidget*> order;
  for (int i = 0; i < kKeyPositions; ++i) order << boxes_[i] << boxes_[i + kKeyPositions];
  InitTable(order);
}

QStringList PldrPldwWindow::Keys() const {
  QStringList keys;
  for (const QLineEdit* box : boxes_) keys << box->text();
  return keys;
}

void PldrPldwWindow::Receive() { ReceiveInto(boxes_, KeyTextFromReply); }

void PldrPldwWindow::Send() {
  // All 64 boxes are checked before the first frame; a refusal is no transfer, so
  // the button does not turn red for it. No yield comes before the first entry.
  if (!TargetChosen()) return;
  const KeyProblem problem = FirstBadKey(Keys());
  if (problem.entry >= 0) {
    RefuseKey(problem, true);
    return;
  }
  Transfer transfer(this, SndRecord);
  for (int index = 0; index < kKeyEntries; ++index) {
    // Checked again for each entry because the yield after every frame may let the selector
    // change.
    if (!TargetChosen()) return;
    // A yield may have run a read or a keystroke since the check above.
    const QString box = boxes_[index]->text();
    const KeyFault fault = CheckKey(box);
    if (fault != KeyFault::None) {
      RefuseKey({index, fault}, false);
      return;
    }
    // SndEntry takes the entry index from this byte, so it must be set before the call.
    writeRequest_[7] = static_cast<std::uint8_t>(index);
    const QString padded = PadKey(box);
    // Only a short box is rewritten, so "7" shows as "0007" once sent, and a four-digit box keeps
    // its text.
    if (padded != box) SetBoxText(boxes_[index], padded);
    EncodeKey(padded, writeRequest_);  // four digits: checked above
    if (!SndEntry()) {
      ReportNoAnswer(Target(), WriteStoppedOutcome(QStringLiteral("Klawisze"), QStringLiteral("wpisy"), index,
                                                   kKeyEntries));
      return;
    }
    Yield();
  }
}

void PldrPldwWindow::RefuseKey(const KeyProblem& problem, bool nothingSent) {
  const QString what = problem.fault == KeyFault::TooLong
                           ? QStringLiteral("ma więcej niż cztery cyfry")
                           : QStringLiteral("zawiera znak inny niż cyfra 0–9");
  Refuse(QStringLiteral("Klawisz %1, %2 pole: „%3” %4. %5")
             .arg(QString::number(KeyPosition(problem.entry)),
                  KeyInLowerBox(problem.entry) ? QStringLiteral("dolne") : QStringLiteral("górne"),
                  boxes_[problem.entry]->text(), what,
                  nothingSent ? QStringLiteral("Nic nie wysłano.")
                              : QStringLiteral("Wysyłanie przerwano przed tym klawiszem.")));
}
