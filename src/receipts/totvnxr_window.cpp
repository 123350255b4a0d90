/*
 * Window that reads the totals of one stored receipt. The constructor builds the receipt number
 * list, the scale selector, the buttons and one value box per kTotalsBoxes entry. Odbierz runs
 * ReadTotals, which checks the inputs, sends one ReceiptTotalsRead request and writes the decoded
 * texts into the boxes by index.
 */
#include "receipts/totvnxr_window.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "receipts/receipt_controls.h"
#include "shell/number_list.h"

namespace {
constexpr int kLastReceipt = 1024;
// The value frames stand in three columns of four, right of the buttons.
constexpr int kValueLeft = 1935;
constexpr int kValueTop = 1440;
constexpr int kValueWidth = 2895;
constexpr int kColumnPitch = 3015;
constexpr int kRowPitch = 855;
}  // namespace

TotvnxrWindow::TotvnxrWindow(QWidget* parent)
    : CommandWindow(QStringLiteral("Odczyt sum zapamiętanych rachunków"), 11100, 5040, parent) {
  setObjectName(QStringLiteral("TotvnxrWindow"));
  QGroupBox* numberFrame =
      MakeFrame(this, QStringLiteral("FrameNrRachunku"), QStringLiteral("Numer Rachunku"), 3615, 120, 1815, 1095);
  NrRachunku = MakeNumberList(numberFrame, "NrRachunku");
  RcvRecord = MakeButton("RcvRecord", QStringLiteral("Odbierz"), 120, 1440);
  TheEnd = MakeCloseButton(120, 2280);
  for (int i = 0; i < kTotalsBoxCount; ++i) {
    const TotalsBox& b = kTotalsBoxes[i];
    // Columns follow i % 3 and rows follow i / 3. For i = 5 that is column 2, row 1, at x = 1935 +
    // 6030 = 7965 and y = 1440 + 855 = 2295.
    Boxes[i] = MakeValueBox(this, b.name, QString::fromUtf8(b.caption), QString::fromUtf8(b.initialText),
                            kValueLeft + kColumnPitch * (i % 3), kValueTop + kRowPitch * (i / 3), kValueWidth);
  }
  // Runs after the boxes exist and before the click is connected, so the selector and the list
  // (receipts 0 to 1024) are filled first.
  InitTotvnxr();

  connect(RcvRecord, &QPushButton::clicked, this, &TotvnxrWindow::ReadTotals);
}

void TotvnxrWindow::InitTotvnxr() {
  MakeSelector(ScaleSelector::Arrangement::Row, 120, 120);
  FillNumberList(NrRachunku, 0, kLastReceipt);
}

void TotvnxrWindow::ReadTotals() {
  // Held until return, early returns included, so the button goes back to its face on every path.
  Transfer transfer(this, RcvRecord);
  Yield();
  // The yield may have run any click: read the controls only now.
  const int receipt = TypedChoice(NrRachunku);
  // A negative choice is refused before any frame is built.
  if (receipt < 0) {
    Refuse(NumberRefusal(QStringLiteral("Numer Rachunku"), NrRachunku) + QStringLiteral(" Nic nie wysłano."));
    return;
  }
  if (!Selector()->Complete()) {
    Refuse(QStringLiteral("Nie wybrano wagi – nic nie wysłano."));
    return;
  }
  FillRequestHeader(request_, Request::ReceiptTotalsRead, Target(), receipt);
  if (!Exchange(Request::ReceiptTotalsRead, request_, reply_)) {
    ReportNoAnswer(Target(), kNothingRead);
    return;
  }
  const auto texts = DecodeReceiptTotals(reply_);
  for (int i = 0; i < kTotalsBoxCount; ++i) {
    Boxes[i]->setText(texts[i]);
    // Puts a long value's start in view instead of its end.
    Boxes[i]->setCursorPosition(0);
  }
}
