/*
 * Builds the text-line table windows from a TextTableMember: one labelled box per entry, filled
 * column by column, with the window size derived from the entry and column counts. Receive hands
 * every box to the shared read flow together with the text decoder. Send refuses up front if any
 * entry holds a character that cannot be sent. Otherwise it pads each box with spaces and writes
 * one frame per entry, with the entry's index in byte 7. The three concrete windows differ only in
 * the member they pass.
 */
#include "tables/text_table_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "shell/look.h"
#include "shell/typing_limit.h"
#include "tables/table_codec.h"

namespace {
constexpr int kLabelWidth = 540;
constexpr int kLabelGap = 60;
constexpr int kColumnGap = 300;
// The 3450-twip box plus label, gap and spacing makes 4350 per column.
constexpr int kColumnPitch = kLabelWidth + kLabelGap + TextTableWindow::kBoxWidthTw + kColumnGap;
constexpr int kRowPitch = 390;
constexpr int kBoxHeight = 315;

// Rounded up: 40 group names in 2 columns make 20 rows, and 6 header lines in 1 column make 6.
int Rows(const TextTableMember& m) { return (m.entries + m.columns - 1) / m.columns; }
int WidthTw(const TextTableMember& m) {
  // The gap after the last column is dropped, so one column gives 2400 + 4350 - 300 + 240 = 6690.
  return TableWindow::kEntriesX + m.columns * kColumnPitch - kColumnGap + 2 * TableWindow::kMargin;
}
int EntriesBottomTw(const TextTableMember& m) {
  // The last row ends at the bottom of its box, not a full pitch below it. Six header lines end at
  // 240 + 2340 - 75 = 2505, above the button column, so the buttons set the height.
  return TableWindow::kEntriesY + Rows(m) * kRowPitch - (kRowPitch - kBoxHeight);
}
}  // namespace

TextTableWindow::TextTableWindow(const TextTableMember& member, QWidget* parent)
    : TableWindow(QString::fromUtf8(member.caption), member.read, member.write, WidthTw(member),
                  EntriesBottomTw(member), parent),
      member_(member) {
  setObjectName(QLatin1String(member.windowName));
  const int rows = Rows(member);
  for (int k = 0; k < member.entries; ++k) {
    // Column-major: with 20 rows, entry 25 sits in column 1, row 5.
    const int x = kEntriesX + (k / rows) * kColumnPitch;
    const int y = kEntriesY + (k % rows) * kRowPitch;

    auto* box = new QLineEdit(this);
    box->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(member.boxName)).arg(k));
    box->setAccessibleName(LabelText(k));
    box->setAccessibleDescription(QStringLiteral("%1 (%2)").arg(QLatin1String(member.boxName)).arg(k));
    SetTypingLimit(box, member.typingLimit);
    PlaceTw(box, x + kLabelWidth + kLabelGap, y, kBoxWidthTw, kBoxHeight);
    boxes_ << box;

    auto* label = new QLabel(LabelText(k), this);
    label->setObjectName(QStringLiteral("Label1_%1").arg(k));
    label->setAccessibleName(label->text());
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(box);
    PlaceTw(label, x, y, kLabelWidth, kBoxHeight);
    labels_ << label;
  }
  connect(RcvRecord, &QPushButton::clicked, this, &TextTableWindow::Receive);
  connect(SndRecord, &QPushButton::clicked, this, &TextTableWindow::Send);
}

QString TextTableWindow::LabelText(int entry) const {
  // The barcode settings start at 0, so their entry 0 shows "0.", while the other tables start
  // with "1.".
  return QStringLiteral("%1.").arg(entry + member_.firstLabel);
}

void TextTableWindow::InitTextTable() {
  QList<QWidget*> entries(boxes_.begin(), boxes_.end());
  InitTable(entries);
}

QStringList TextTableWindow::Texts() const {
  QStringList texts;
  for (const QLineEdit* box : boxes_) texts << box->text();
  return texts;
}

void TextTableWindow::Receive() { ReceiveInto(boxes_, TextEntryFromReply); }

bool TextTableWindow::Sendable() {
  if (!TargetChosen()) return false;
  const TextFault fault = FirstUnsendableText(Texts(), member_.written);
  if (fault.entry < 0) return true;
  RefuseText(fault.entry, fault, true);
  return false;
}

void TextTableWindow::Send() {
  // Every entry is checked before the first frame, so a bad one sends nothing at all;
  // a refusal up front never shows the busy colour.
  if (!Sendable()) return;
  Transfer transfer(this, SndRecord);
  Yield();
  // The yield may have run keystrokes.
  if (!Sendable()) return;
  const int lastIndex = Info(member_.write).lastIndex;
  // No yield between entries, so the boxes stay as checked above.
  for (int index = 0; index < member_.entries; ++index) {
    writeRequest_[7] = static_cast<std::uint8_t>(index);
    // The box keeps the padded text, and only the first `written` characters travel. A 5-character
    // header line therefore goes out as those 5 characters plus 19 spaces.
    const QString padded = PadTextEntry(boxes_[index]->text());
    SetBoxText(boxes_[index], padded);
    // Never send the previous entry's payload under this index.
    if (EncodeTextEntry(padded, member_.written, lastIndex, writeRequest_) >= 0) {
      // The fault is computed again from the padded text, to name the character and its position.
      RefuseText(index, FirstUnsendableText({padded}, member_.written), false);
      return;
    }
    if (!SndEntry()) {
      ReportNoAnswer(Target(), WriteStoppedOutcome(QString::fromUtf8(member_.record), QString::fromUtf8(member_.units),
                                                   index, member_.entries, member_.firstLabel));
      return;
    }
  }
}

void TextTableWindow::RefuseText(int entry, const TextFault& fault, bool nothingSent) {
  Refuse(QStringLiteral("Pole „%1” zawiera znak „%2” (na pozycji %3), którego nie można wysłać do wagi. %4")
             .arg(LabelText(entry), fault.character, QString::number(fault.position + 1),
                  nothingSent ? QStringLiteral("Nic nie wysłano.")
                              : QStringLiteral("Wysyłanie przerwano przed tym polem.")));
}

// Each concrete window runs its init from its constructor, so the selector and the tab order exist
// as soon as the window is built.
CarCawWindow::CarCawWindow(QWidget* parent) : TextTableWindow(kHeaderLines, parent) { InitCarCaw(); }
void CarCawWindow::InitCarCaw() { InitTextTable(); }

CbrCbwWindow::CbrCbwWindow(QWidget* parent) : TextTableWindow(kBarcodeSettings, parent) { InitCbrCbw(); }
void CbrCbwWindow::InitCbrCbw() { InitTextTable(); }

FamrFamwWindow::FamrFamwWindow(QWidget* parent) : TextTableWindow(kGroupNames, parent) { InitFamrFamw(); }
void FamrFamwWindow::InitFamrFamw() { InitTextTable(); }
