/*
 * Builds a window that reads one stored receipt operation: the operator picks an operation number
 * and a scale, and Odbierz sends an operation-read request. The reply is decoded into a
 * ReceiptOperation and shown in the type list, the cancelled box and four value boxes. InitOpvnxr
 * fills the number list and the type list and leaves no type chosen. ShowType falls back to a
 * hidden label when a code has no list entry. The request and reply buffers are members reused by
 * every read.
 */
#include "receipts/opvnxr_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "receipts/receipt_controls.h"
#include "receipts/receipt_records.h"
#include "shell/look.h"
#include "shell/number_list.h"

namespace {
// Upper bound passed, with 0, to FillNumberList for the operation numbers.
constexpr int kLastOperation = 1260;
constexpr int kValueLeft = 5070;
constexpr int kValueWidth = 2055;
constexpr int kValueTop = 1440;
// The four value boxes stand one below another, each kRowPitch twips lower: tops 1440, 2295, 3150
// and 4005.
constexpr int kRowPitch = 855;
}  // namespace

OpvnxrWindow::OpvnxrWindow(QWidget* parent)
    : CommandWindow(QStringLiteral("odczyt operacji zapamiętanych w rachunku"), 7365, 5040, parent) {
  setObjectName(QStringLiteral("OpvnxrWindow"));
  QGroupBox* numberFrame =
      MakeFrame(this, QStringLiteral("FrameOperNr"), QStringLiteral("Numer operacji"), 3615, 120, 1815, 1095);
  OperNr = MakeNumberList(numberFrame, "OperNr");
  RcvRecord = MakeButton("RcvRecord", QStringLiteral("Odbierz"), 120, 1440);
  TheEnd = MakeCloseButton(120, 2280);

  QGroupBox* typeFrame =
      MakeFrame(this, QStringLiteral("FrameTypOperacji"), QStringLiteral("Typ operacji"), 1935, 1440, 2895, 2115);
  TypOperacji = new QListWidget(typeFrame);
  TypOperacji->setObjectName(QStringLiteral("TypOperacji"));
  TypOperacji->setAccessibleName(typeFrame->title());
  TypOperacji->setSelectionMode(QAbstractItemView::SingleSelection);
  PlaceTw(TypOperacji, 120, 300, 2655, 1395);
  KodTypu = new QLabel(typeFrame);
  KodTypu->setObjectName(QStringLiteral("KodTypu"));
  KodTypu->setAccessibleName(QStringLiteral("kod typu"));
  PlaceTw(KodTypu, 120, 1755, 2655, 255);
  // Stays hidden until ShowType meets a code without a list entry.
  KodTypu->hide();

  OperacjaAnulowana = new QCheckBox(QStringLiteral("OperacjaAnulowana"), this);
  OperacjaAnulowana->setObjectName(QStringLiteral("OperacjaAnulowana"));
  OperacjaAnulowana->setAccessibleName(OperacjaAnulowana->text());
  PlaceTw(OperacjaAnulowana, 1935, 3675, 2895, 315);

  IloscSztuk = MakeValueBox(this, "IloscSztuk", QStringLiteral("Masa / ilość sztuk"), QStringLiteral("Ilosc sztuk"),
                            kValueLeft, kValueTop, kValueWidth);
  Cena = MakeValueBox(this, "Cena", QStringLiteral("Cena"), QStringLiteral("Cena"), kValueLeft,
                      kValueTop + kRowPitch, kValueWidth);
  Naleznosc = MakeValueBox(this, "Naleznosc", QStringLiteral("Należność"), QStringLiteral("Należność"), kValueLeft,
                           kValueTop + 2 * kRowPitch, kValueWidth);
  NumerTowaru = MakeValueBox(this, "NumerTowaru", QStringLiteral("Numer PLU towaru"), QStringLiteral("numer towaru"),
                             kValueLeft, kValueTop + 3 * kRowPitch, kValueWidth);
  InitOpvnxr();

  connect(RcvRecord, &QPushButton::clicked, this, &OpvnxrWindow::ReadOperation);
}

void OpvnxrWindow::InitOpvnxr() {
  MakeSelector(ScaleSelector::Arrangement::Row, 120, 120);
  FillNumberList(OperNr, 0, kLastOperation);
  TypOperacji->clear();
  for (const char* type : kOperationTypes) TypOperacji->addItem(QString::fromUtf8(type));
  // No type is chosen before the first read.
  TypOperacji->setCurrentRow(-1);
}

void OpvnxrWindow::ShowType(int typeCode) {
  // A negative entry means the list has no item for this code.
  const int entry = OperationTypeEntry(typeCode);
  if (entry >= 0) {
    TypOperacji->setCurrentRow(entry);
    KodTypu->hide();
    return;
  }
  // No entry for this code: nothing chosen, and the code is shown beside the list.
  TypOperacji->setCurrentRow(-1);
  // Both calls, so that neither a current row nor a selection is left over from the previous read.
  TypOperacji->clearSelection();
  KodTypu->setText(QStringLiteral("kod typu: %1").arg(typeCode));
  KodTypu->show();
}

void OpvnxrWindow::ReadOperation() {
  Transfer transfer(this, RcvRecord);
  Yield();
  // The yield may have run any click: read the controls only now.
  const int operation = TypedChoice(OperNr);
  // On a negative value the refusal names the field and nothing is sent; the scale check comes
  // after, so a bad number is reported first.
  if (operation < 0) {
    Refuse(NumberRefusal(QStringLiteral("Numer operacji"), OperNr) + QStringLiteral(" Nic nie wysłano."));
    return;
  }
  if (!Selector()->Complete()) {
    Refuse(QStringLiteral("Nie wybrano wagi – nic nie wysłano."));
    return;
  }
  FillRequestHeader(request_, Request::OperationRead, Target(), operation);
  // Without an answer the controls keep what the last read showed.
  if (!Exchange(Request::OperationRead, request_, reply_)) {
    ReportNoAnswer(Target(), kNothingRead);
    return;
  }
  const ReceiptOperation op = DecodeReceiptOperation(reply_);
  OperacjaAnulowana->setChecked(op.cancelled);
  ShowType(op.typeCode);
  IloscSztuk->setText(op.iloscSztuk);
  Cena->setText(op.cena);
  Naleznosc->setText(op.naleznosc);
  NumerTowaru->setText(op.numerTowaru);
  // Cursor at 0 so each box shows the start of a value longer than its width.
  for (QLineEdit* box : {IloscSztuk, Cena, Naleznosc, NumerTowaru}) box->setCursorPosition(0);
}
