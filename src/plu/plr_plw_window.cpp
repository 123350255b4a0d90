/*
 * A window that reads and writes one PLU record of a scale as kPluRows rows, each carried by its
 * own request frame. The constructor lays out the controls, and InitPlrPlw fills the lists and
 * shapes the two request buffers. ReadRecord and WriteRecord, started by the two buttons, first
 * check the scale choice and PLU number with ReadyToSend. For each row they set the hidden RowNr
 * list to that row's index, which RcvPluRow and SndPluRow write into the request header together
 * with the PLU number. RecordFromControls, ShowRow and FaultMessage move values and faults between
 * the controls and the PluRecord encoding.
 */
#include "plu/plr_plw_window.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "frames/text_bytes.h"
#include "shell/look.h"
#include "shell/number_list.h"
#include "shell/typing_limit.h"

namespace {

constexpr double kBigPoints = 24;       // Price and Offer
constexpr double kNamePoints = 17.25;   // Text0
constexpr int kLabelHeight = 240;       // a label stands this far above its control

// The row payload runs from kPluFirstPayloadByte to two bytes before the frame's last index. The
// assert keeps a PLU row exactly that long, so the copy in WriteRecord neither falls short nor
// reaches those last two bytes.
static_assert(Info(Request::PluRowWrite).lastIndex - 2 - kPluFirstPayloadByte + 1 == kPluRowBytes,
              "a PLU row fills the write payload exactly");

QComboBox* MakeList(QWidget* parent, const char* name, int x, int y, int w) {
  auto* list = new QComboBox(parent);
  list->setObjectName(QLatin1String(name));
  list->setAccessibleName(QLatin1String(name));
  list->setEditable(false);
  PlaceTw(list, x, y, w, 315);
  return list;
}

QLineEdit* MakeBox(QWidget* parent, const QString& name, int x, int y, int w, int h) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(name);
  box->setAccessibleName(name);
  PaintOwnBackground(box);
  PlaceTw(box, x, y, w, h);
  return box;
}

// With a buddy, the label's text also becomes the buddy's accessible name, replacing the one
// MakeBox gave it. Among the extra descriptions only Text1 gets a label, so the others keep
// "TextN".
QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, int w, QWidget* buddy) {
  auto* label = new QLabel(text, parent);
  label->setAccessibleName(text);
  PlaceTw(label, x, y, w, kLabelHeight);
  if (buddy != nullptr) {
    label->setBuddy(buddy);
    buddy->setAccessibleName(text);
  }
  return label;
}

// Row 2, for example, becomes "dodatkowy opis towaru nr 2 (Text2)".
QString TextBoxName(int row) {
  return row == 0 ? QStringLiteral("Nazwa towaru")
                  : QStringLiteral("dodatkowy opis towaru nr %1 (Text%1)").arg(row);
}

// Gives the name the operator sees at the field, so a fault message points at the right control.
QString FieldName(const PluFault& fault) {
  switch (fault.field) {
    case PluField::Text: return TextBoxName(fault.textRow);
    case PluField::Price: return QStringLiteral("Cena");
    case PluField::Offer: return QStringLiteral("Cena - oferta");
    case PluField::KodZwiazany: return QStringLiteral("Kod Związany");
    case PluField::OkresTrwalosci: return QStringLiteral("okres trwałości");
    case PluField::VAT: return QStringLiteral("stawka VAT");
    case PluField::NrGrupyTowarowej: return QStringLiteral("grupa towarowa");
    case PluField::ProductType: return QStringLiteral("rodzaj towaru");
    case PluField::Blokada: return QStringLiteral("blokada");
    case PluField::AktywnaCena: return QStringLiteral("aktywność ceny");
  }
  return {};
}

// Starts with a space so it can follow a sentence directly; every refusal here ends with it.
const QString kNothingSent = QStringLiteral(" Nic nie zostało wysłane.");

QString NoChoiceMessage(const QString& list) {
  return QStringLiteral("Na liście „%1” nie wybrano żadnej pozycji. Wybierz ją z listy.").arg(list) +
         kNothingSent;
}

}  // namespace

PlrPlwWindow::PlrPlwWindow(QWidget* parent) : CommandWindow(QStringLiteral("Plr Plw"), 11880, 8595, parent) {
  setObjectName(QStringLiteral("PlrPlwWindow"));

  // Left column: the PLU frame under the selector, the buttons, the banner.
  auto* pluFrame = new QGroupBox(QStringLiteral("Wybór towaru (PLU)"), this);
  pluFrame->setObjectName(QStringLiteral("PluFrame"));
  pluFrame->setAccessibleName(pluFrame->title());
  PlaceTw(pluFrame, 600, 1680, 3375, 1095);
  PluNr = MakeList(pluFrame, "PluNr", 120, 600, 975);
  MakeLabel(pluFrame, QStringLiteral("nr PLU"), 120, 300, 1175, PluNr);

  // Never shown: it only holds the index of the row being exchanged and is set before each
  // RcvPluRow or SndPluRow.
  RowNr = MakeList(this, "RowNr", 0, 0, 855);
  RowNr->setVisible(false);

  RcvRecord = MakeButton("RcvRecord", QStringLiteral("Odbierz"), 720, 3480);
  SndRecord = MakeButton("SndRecord", QStringLiteral("Nadaj"), 720, 4320);
  TheEnd = MakeCloseButton(720, 5160);
  Picture1 = MakeBanner(720, 6960);

  // Middle column.
  Price = MakeBox(this, QStringLiteral("Price"), 5520, 720, 1935, 675);
  MakeLabel(this, QStringLiteral("Cena"), 5520, 720 - kLabelHeight, 1935, Price);
  Text[0] = MakeBox(this, QStringLiteral("Text0"), 5520, 2040, 5415, 645);
  MakeLabel(this, QStringLiteral("Nazwa towaru"), 5520, 2040 - kLabelHeight, 5415, Text[0]);
  for (int r = 1; r < kPluRows; ++r)
    Text[r] = MakeBox(this, QStringLiteral("Text%1").arg(r), 5520, 3600 + 360 * (r - 1), 2415, 285);
  MakeLabel(this, QStringLiteral("Dodoatkowe opisy towaru"), 5520, 3360, 2415, Text[1]);
  KodZwiazany = MakeBox(this, QStringLiteral("KodZwiazany"), 5520, 6840, 2415, 285);
  MakeLabel(this, QStringLiteral("Kod Związany"), 5520, 6840 - kLabelHeight, 2415, KodZwiazany);
  OkresTrwalosci = MakeBox(this, QStringLiteral("OkresTrwalosci"), 5520, 7680, 2415, 285);
  MakeLabel(this, QStringLiteral("okres trwałości"), 5520, 7680 - kLabelHeight, 2415, OkresTrwalosci);

  // Right: the offer price and the column of lists.
  Offer = MakeBox(this, QStringLiteral("Offer"), 9000, 720, 1935, 675);
  MakeLabel(this, QStringLiteral("Cena - oferta"), 9000, 720 - kLabelHeight, 1935, Offer);
  AktywnaCena = MakeList(this, "AktywnaCena", 8760, 3600, 2175);
  NrGrupyTowarowej = MakeList(this, "NrGrupyTowarowej", 8760, 4680, 2175);
  ProductType = MakeList(this, "ProductType", 8760, 5400, 2175);
  VAT = MakeList(this, "VAT", 8760, 6120, 2175);
  Blokada = MakeList(this, "Blokada", 8760, 6840, 2175);

  Price->setFont(ToolFont(kBigPoints));
  Offer->setFont(ToolFont(kBigPoints));
  Text[0]->setFont(ToolFont(kNamePoints));

  SetTypingLimit(Price, 7);
  SetTypingLimit(Text[0], kPluTextBytes);
  SetTypingLimit(KodZwiazany, 12);
  SetTypingLimit(OkresTrwalosci, 6);

  SetBoxText(Price, QStringLiteral("1234.56"));
  SetBoxText(Offer, QStringLiteral("9999.99"));
  SetBoxText(Text[0], AppendSpaces(QStringLiteral("text0"), 32));
  for (int r = 1; r < kPluRows; ++r) SetBoxText(Text[r], QStringLiteral("text%1").arg(r));
  SetBoxText(KodZwiazany, QStringLiteral("000000000000"));
  SetBoxText(OkresTrwalosci, QStringLiteral("010203"));

  InitPlrPlw();

  connect(RcvRecord, &QPushButton::clicked, this, &PlrPlwWindow::ReadRecord);
  connect(SndRecord, &QPushButton::clicked, this, &PlrPlwWindow::WriteRecord);
}

void PlrPlwWindow::InitPlrPlw() {
  MakeSelector(ScaleSelector::Arrangement::Row, 600, 360);

  // The list's index is used as the PLU number throughout, so the list must run from 0 in steps of
  // one.
  FillNumberList(PluNr, 0, kMaxPluNr);
  for (int r = 1; r <= kPluRows; ++r) RowNr->addItem(QString::number(r));
  RowNr->setCurrentIndex(0);

  AktywnaCena->addItems({QStringLiteral("nieaktywna"), QStringLiteral("aktywna")});
  for (int g = 0; g < kPluGroupCount; ++g) NrGrupyTowarowej->addItem(QStringLiteral("grupa towarowa%1").arg(g));
  ShowFifteenAtATime(NrGrupyTowarowej);
  LetNumberBeTyped(NrGrupyTowarowej);
  ProductType->addItems({QStringLiteral("nieokreślony"), QStringLiteral("ważony"),
                         QStringLiteral("nie ważony, dodawany"), QStringLiteral("nie ważony, odejmowany")});
  VAT->addItems({QStringLiteral("stawka zerowa"), QStringLiteral("stawka pierwsza"),
                 QStringLiteral("stawka druga"), QStringLiteral("stawka trzecia")});
  Blokada->addItems({QStringLiteral("bez blokady"), QStringLiteral("z blokadą")});
  // Every list starts at its first item, so RecordFromControls never reads an index of -1 before a
  // first read.
  for (QComboBox* list : {AktywnaCena, NrGrupyTowarowej, ProductType, VAT, Blokada}) list->setCurrentIndex(0);

  // Every exchange writes all header bytes again; this only gives the buffers their shape.
  FillRequestHeader(readRequest_, Request::PluRowRead, Target(), 0, 0);
  FillRequestHeader(writeRequest_, Request::PluRowWrite, Target(), 0, 0);
}

bool PlrPlwWindow::RcvPluRow() {
  // The header is rewritten on each exchange from the PLU index and RowNr's index, so RowNr must
  // already point at the row.
  FillRequestHeader(readRequest_, Request::PluRowRead, Target(), PluNr->currentIndex(), RowNr->currentIndex());
  return Exchange(Request::PluRowRead, readRequest_, readReply_);
}

bool PlrPlwWindow::SndPluRow() {
  // WriteRecord copies the row's payload into writeRequest_ before calling this.
  FillRequestHeader(writeRequest_, Request::PluRowWrite, Target(), PluNr->currentIndex(), RowNr->currentIndex());
  return Exchange(Request::PluRowWrite, writeRequest_, writeReply_);
}

bool PlrPlwWindow::ReadyToSend() {
  if (!Selector()->Complete()) {
    Refuse(NoChoiceMessage(Selector()->title()));
    return false;
  }
  // A typed number chooses its item here, so the frames carry what the operator sees.
  const int plu = TypedChoice(PluNr);
  // A result outside 0 to kMaxPluNr, a negative one included, refuses the whole exchange.
  if (plu < 0 || plu > kMaxPluNr) {
    Refuse(NumberRefusal(QStringLiteral("nr PLU"), PluNr) + kNothingSent);
    return false;
  }
  return true;
}

void PlrPlwWindow::ReadRecord() {
  // Keeps the window alive through the last yield, which comes after the busy colour is off.
  Transfer keepAlive(this, nullptr);
  {
    Transfer busy(this, RcvRecord);
    // The rows are decoded into a copy and shown only once every row has been read, so
    // that a scale which stops answering midway leaves no half of a record in the boxes.
    PluRecord record = RecordFromControls();
    for (int r = 0; r < kPluRows; ++r) {
      Yield();
      // The yield may have run any click: every control is read afresh below.
      if (!ReadyToSend()) {
        // A refusal at row r shows the r rows already decoded. At r = 2, for example, Text0, Text1
        // and the fields of rows 0 and 1 appear, while a silent scale leaves every control
        // untouched.
        ShowRows(r, record);
        return;
      }
      RowNr->setCurrentIndex(r);
      if (!RcvPluRow()) {
        // Nothing more is asked of a scale that is silent.
        ReportNoAnswer(Target(), kNothingRead);
        return;
      }
      DecodePluRow(record, r, readReply_);
    }
    ShowRows(kPluRows, record);
  }
  Yield();
}

void PlrPlwWindow::WriteRecord() {
  Transfer busy(this, SndRecord);
  // The yield comes after the busy state is set and before any control is read, so a click it runs
  // is seen by ReadyToSend.
  Yield();
  if (!ReadyToSend()) return;
  // The whole record is encoded before anything goes out, so any fault refuses with no row sent.
  const PluRows rows = EncodePluRows(RecordFromControls());
  if (rows.fault) {
    Refuse(FaultMessage(*rows.fault));
    return;
  }
  // The boxes take the encoded values, so after sending they show what went to the scale; the text
  // boxes are padded to kPluTextBytes.
  SetBoxText(Price, rows.Price);
  SetBoxText(Offer, rows.Offer);
  SetBoxText(KodZwiazany, rows.KodZwiazany);
  SetBoxText(OkresTrwalosci, rows.OkresTrwalosci);
  for (QLineEdit* box : Text) SetBoxText(box, AppendSpaces(box->text(), kPluTextBytes));

  // No yield between the rows: all nine go out for one PLU and one scale.
  for (int r = 0; r < kPluRows; ++r) {
    RowNr->setCurrentIndex(r);
    // The payload is in place before SndPluRow fills the header.
    std::copy(rows.rows[r].begin(), rows.rows[r].end(), writeRequest_.begin() + kPluFirstPayloadByte);
    // r is the row that got no answer, so r rows went out: a failure at r = 2 means rows 0 and 1
    // reached the scale.
    if (!SndPluRow()) {
      // No retry and no further row: the operator decides what to send next.
      ReportNoAnswer(Target(), WriteStoppedOutcome(QStringLiteral("PLU %1").arg(PluNr->currentIndex()),
                                                   QStringLiteral("wiersze"), r, kPluRows));
      return;
    }
  }
}

PluRecord PlrPlwWindow::RecordFromControls() const {
  PluRecord record;
  record.PluNr = PluNr->currentIndex();
  for (int r = 0; r < kPluRows; ++r) record.Text[r] = Text[r]->text();
  record.Price = Price->text();
  record.Offer = Offer->text();
  record.KodZwiazany = KodZwiazany->text();
  record.OkresTrwalosci = OkresTrwalosci->text();
  record.VAT = VAT->currentIndex();
  record.NrGrupyTowarowej = NrGrupyTowarowej->currentIndex();
  record.ProductType = ProductType->currentIndex();
  record.Blokada = Blokada->currentIndex();
  record.AktywnaCena = AktywnaCena->currentIndex();
  return record;
}

// rows is a count: ShowRows(3, record) shows rows 0, 1 and 2.
void PlrPlwWindow::ShowRows(int rows, const PluRecord& record) {
  for (int r = 0; r < rows; ++r) ShowRow(r, record);
}

// Each row sets its own text box. Rows 0, 1 and 3 also set the boxes and lists decoded from them;
// the other rows set nothing more.
void PlrPlwWindow::ShowRow(int row, const PluRecord& record) {
  SetBoxText(Text[row], record.Text[row]);
  switch (row) {
    case 0:
      SetBoxText(Price, record.Price);
      VAT->setCurrentIndex(record.VAT);
      NrGrupyTowarowej->setCurrentIndex(record.NrGrupyTowarowej);
      SetBoxText(KodZwiazany, record.KodZwiazany);
      Blokada->setCurrentIndex(record.Blokada);
      ProductType->setCurrentIndex(record.ProductType);
      AktywnaCena->setCurrentIndex(record.AktywnaCena);
      break;
    case 1:
      SetBoxText(Offer, record.Offer);
      SetBoxText(OkresTrwalosci, record.OkresTrwalosci);
      break;
    case 3:
      SetBoxText(KodZwiazany, record.KodZwiazany);
      break;
    default:
      break;
  }
}

// position is zero-based, so the messages add one: a fault at position 0 reads as position 1.
QString PlrPlwWindow::FaultMessage(const PluFault& fault) const {
  const QString field = FieldName(fault);
  switch (fault.kind) {
    case PluFault::Kind::NotADigit:
      return QStringLiteral("W polu „%1” na pozycji %2 stoi znak „%3”, a w tym miejscu może stać "
                            "tylko cyfra od 0 do 9. Popraw pole.")
                 .arg(field, QString::number(fault.position + 1), fault.character) +
             kNothingSent;
    case PluFault::Kind::NoByte: {
      // The code point is printed in upper-case hex padded to four digits, e.g. 0x3A9 becomes
      // "03A9"; an empty character gives 0, shown as "0000".
      const QList<uint> codePoints = fault.character.toUcs4();
      const QString code =
          QString::number(codePoints.value(0), 16).toUpper().rightJustified(4, QLatin1Char('0'));
      return QStringLiteral("Pole „%1” zawiera na pozycji %2 znak „%3” (U+%4), którego waga nie "
                            "zapisze (strona kodowa windows-1250). Zmień ten znak.")
                 .arg(field, QString::number(fault.position + 1), fault.character, code) +
             kNothingSent;
    }
    // A Price fault quotes the Price box; any other field quotes the Offer box.
    case PluFault::Kind::NotAPrice:
      return QStringLiteral("W polu „%1” stoi „%2”, a to nie jest cena. Wpisz liczbę o najwyżej "
                            "czterech cyfrach przed przecinkiem (lub kropką) i najwyżej dwóch po nim, "
                            "np. 12,50 albo 7.")
                 .arg(field, fault.field == PluField::Price ? Price->text() : Offer->text()) +
             kNothingSent;
    case PluFault::Kind::NoChoice:
      return NoChoiceMessage(field);
  }
  return {};
}
