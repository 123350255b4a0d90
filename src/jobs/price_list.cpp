#include "jobs/price_list.h"

#include <csv.h>

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <array>
#include <map>

#include "frames/text_bytes.h"
#include "jobs/whole_file.h"

namespace {

constexpr int kCodeDigits = 12;
constexpr int kShelfDigits = 6;

struct ColumnNames {
  PriceColumn column;
  const char* english;
  const char* polish;
};

constexpr std::array<ColumnNames, kPriceColumnCount> kColumns{{
    {PriceColumn::Plu, "plu", "plu"},
    {PriceColumn::Text0, "name", "nazwa"},
    {PriceColumn::Text1, "desc1", "opis1"},
    {PriceColumn::Text2, "desc2", "opis2"},
    {PriceColumn::Text3, "desc3", "opis3"},
    {PriceColumn::Text4, "desc4", "opis4"},
    {PriceColumn::Text5, "desc5", "opis5"},
    {PriceColumn::Text6, "desc6", "opis6"},
    {PriceColumn::Text7, "desc7", "opis7"},
    {PriceColumn::Text8, "desc8", "opis8"},
    {PriceColumn::Price, "price", "cena"},
    {PriceColumn::Offer, "offer", "cena_oferta"},
    {PriceColumn::Vat, "vat", "vat"},
    {PriceColumn::Group, "group", "grupa"},
    {PriceColumn::Code, "code", "kod"},
    {PriceColumn::ShelfLife, "shelf_life", "okres"},
    {PriceColumn::Type, "type", "rodzaj"},
    {PriceColumn::Locked, "locked", "blokada"},
    {PriceColumn::ActivePrice, "active_price", "aktywna_cena"},
}};

int Index(PriceColumn c) { return static_cast<int>(c); }
bool IsText(PriceColumn c) { return c >= PriceColumn::Text0 && c <= PriceColumn::Text8; }
int TextRow(PriceColumn c) { return Index(c) - Index(PriceColumn::Text0); }

std::optional<PriceColumn> ColumnOf(const QString& header) {
  const QString name = header.trimmed().toLower();
  for (const ColumnNames& c : kColumns)
    if (name == QLatin1String(c.english) || name == QLatin1String(c.polish)) return c.column;
  return std::nullopt;
}

// Cells of one record, with the file line it starts on.
struct CsvRecord {
  int line = 0;
  std::vector<std::optional<QString>> cells;  // nothing for an empty unquoted cell
};

struct Collector {
  std::vector<CsvRecord> records;
  CsvRecord current;
  int line = 0;
  bool atRecordStart = true;
};

void OnField(void* data, size_t size, void* out) {
  auto* c = static_cast<Collector*>(out);
  if (data == nullptr)
    c->current.cells.emplace_back();
  else
    c->current.cells.emplace_back(QString::fromUtf8(static_cast<const char*>(data), static_cast<qsizetype>(size)));
}

void OnRecord(int, void* out) {
  auto* c = static_cast<Collector*>(out);
  c->records.push_back(std::move(c->current));
  c->current = CsvRecord{};
  c->atRecordStart = true;
}

// Texts keep their spaces: a name may start with one.
int NoSpace(unsigned char) { return 0; }

char DetectSeparator(const QString& header) {
  int semicolons = 0, commas = 0, tabs = 0;
  bool quoted = false;
  for (QChar ch : header) {
    if (ch == QLatin1Char('"')) quoted = !quoted;
    if (quoted) continue;
    if (ch == QLatin1Char(';')) ++semicolons;
    if (ch == QLatin1Char(',')) ++commas;
    if (ch == QLatin1Char('\t')) ++tabs;
  }
  if (tabs > semicolons && tabs > commas) return '\t';
  if (commas > semicolons) return ',';
  return ';';
}

// UTF-8 (a BOM is dropped), or windows-1250 when the bytes are not valid UTF-8.
QString DecodeFile(QByteArray bytes, bool& windows1250) {
  windows1250 = false;
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = utf8(bytes);
  if (!utf8.hasError()) return text;
  windows1250 = true;
  QStringDecoder cp1250("windows-1250", QStringConverter::Flag::Stateless);
  return cp1250(bytes);
}

// Why a cell or a line cannot be used, for the command line and for the window.
struct Reason {
  QString en;
  QString pl;
};

PriceListError Error(int line, int column, const QString& name, const Reason& reason) {
  return PriceListError{line, column, name, reason.en, reason.pl};
}

// Whole number within [low, high], or nothing.
std::optional<int> Number(const QString& text, int low, int high) {
  static const QRegularExpression digits(QStringLiteral("^\\d{1,4}$"));
  if (!digits.match(text).hasMatch()) return std::nullopt;
  const int value = text.toInt();
  if (value < low || value > high) return std::nullopt;
  return value;
}

const QRegularExpression& PriceForm() {
  static const QRegularExpression form(QStringLiteral("^(\\d{1,4}([.,]\\d{0,2})?|[.,]\\d{1,2})$"));
  return form;
}

// Checks one cell and puts its value into row; the reason when it cannot be used.
std::optional<Reason> TakeCell(PriceColumn column, const QString& cell, PriceRow& row) {
  PluRecord& r = row.values;
  if (IsText(column)) {
    if (cell.size() > kPluTextBytes)
      return Reason{QStringLiteral("text is %1 characters long, at most %2 fit").arg(cell.size()).arg(kPluTextBytes),
                    QStringLiteral("tekst ma %1 znaków, mieści się najwyżej %2").arg(cell.size()).arg(kPluTextBytes)};
    const int bad = FirstUnencodable(cell, kPluTextBytes);
    if (bad >= 0) {
      const QString c = CharacterAt(cell, bad);
      const QString code = QString::number(c.toUcs4().value(0), 16).toUpper().rightJustified(4, QLatin1Char('0'));
      return Reason{QStringLiteral("character \"%1\" (U+%2) at position %3 has no windows-1250 byte")
                        .arg(c, code)
                        .arg(bad + 1),
                    QStringLiteral("znaku „%1” (U+%2) na pozycji %3 nie ma w stronie kodowej windows-1250")
                        .arg(c, code)
                        .arg(bad + 1)};
    }
    r.Text[TextRow(column)] = cell;
    return std::nullopt;
  }
  const QString v = cell.trimmed();
  auto digitsUpTo = [&v](int n) {
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    return v.size() <= n && digits.match(v).hasMatch();
  };
  auto number = [&v](int low, int high, int& into) -> std::optional<Reason> {
    const auto n = Number(v, low, high);
    if (!n)
      return Reason{QStringLiteral("\"%1\" is not a whole number from %2 to %3").arg(v).arg(low).arg(high),
                    QStringLiteral("„%1” nie jest liczbą całkowitą od %2 do %3").arg(v).arg(low).arg(high)};
    into = *n;
    return std::nullopt;
  };
  switch (column) {
    case PriceColumn::Plu: return number(0, kMaxPluNr, r.PluNr);
    case PriceColumn::Price:
    case PriceColumn::Offer: {
      if (!PriceForm().match(v).hasMatch())
        return Reason{
            QStringLiteral("\"%1\" is not a price: up to 4 digits, then \".\" or \",\" and up to 2 digits").arg(v),
            QStringLiteral("„%1” nie jest ceną: do 4 cyfr, potem „,” lub „.” i do 2 cyfr").arg(v)};
      (column == PriceColumn::Price ? r.Price : r.Offer) = *NormalPrice(v);
      return std::nullopt;
    }
    case PriceColumn::Code:
      if (!digitsUpTo(kCodeDigits))
        return Reason{QStringLiteral("\"%1\" is not up to 12 digits").arg(v),
                      QStringLiteral("„%1” to nie jest do 12 cyfr").arg(v)};
      r.KodZwiazany = ZeroFilled(v, kCodeDigits);
      return std::nullopt;
    case PriceColumn::ShelfLife:
      if (!digitsUpTo(kShelfDigits))
        return Reason{QStringLiteral("\"%1\" is not up to 6 digits").arg(v),
                      QStringLiteral("„%1” to nie jest do 6 cyfr").arg(v)};
      r.OkresTrwalosci = ZeroFilled(v, kShelfDigits);
      return std::nullopt;
    case PriceColumn::Vat: return number(0, kPluVatCount - 1, r.VAT);
    case PriceColumn::Group: return number(0, kPluGroupCount - 1, r.NrGrupyTowarowej);
    case PriceColumn::Type: return number(0, kPluTypeCount - 1, r.ProductType);
    case PriceColumn::Locked: return number(0, 1, r.Blokada);
    case PriceColumn::ActivePrice: return number(0, 1, r.AktywnaCena);
    default: return Reason{QStringLiteral("unknown column"), QStringLiteral("nieznana kolumna")};
  }
}

PluRecord Normalized(PluRecord r) {
  for (QString& t : r.Text) t = t.leftJustified(kPluTextBytes, QLatin1Char(' '), true);
  r.Price = NormalPrice(r.Price).value_or(r.Price);
  r.Offer = NormalPrice(r.Offer).value_or(r.Offer);
  r.KodZwiazany = ZeroFilled(r.KodZwiazany, kCodeDigits);
  r.OkresTrwalosci = ZeroFilled(r.OkresTrwalosci, kShelfDigits);
  return r;
}

// "0024.99" -> "24,99": a Polish spreadsheet reads it as a number. Anything else as read.
QString PriceCell(const QString& normal) {
  static const QRegularExpression form(QStringLiteral("^(\\d{4})\\.(\\d{2})$"));
  const QRegularExpressionMatch m = form.match(normal);
  if (!m.hasMatch()) return normal;
  return QString::number(m.captured(1).toInt()) + QLatin1Char(',') + m.captured(2);
}

// A blank text is written as one quoted space: an empty cell would mean "no value".
QString TextCell(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1) == QLatin1Char(' ')) --end;
  return end == 0 ? QStringLiteral(" ") : text.left(end);
}

void AppendCell(QByteArray& out, const QString& cell, bool forceQuotes) {
  const QByteArray utf8 = cell.toUtf8();
  const bool quote = forceQuotes || utf8.contains(';') || utf8.contains('"') || utf8.contains('\n') ||
                     utf8.contains('\r');
  if (!quote) {
    out += utf8;
    return;
  }
  QByteArray quoted(utf8.size() * 2 + 2, Qt::Uninitialized);
  const size_t n = csv_write(quoted.data(), static_cast<size_t>(quoted.size()), utf8.constData(),
                             static_cast<size_t>(utf8.size()));
  quoted.truncate(static_cast<qsizetype>(n));
  out += quoted;
}

}  // namespace

QString PriceColumnName(PriceColumn column) { return QLatin1String(kColumns[Index(column)].english); }

QString ErrorText(const PriceListError& e) {
  QString place;
  if (e.line > 0) place = QStringLiteral("line %1").arg(e.line);
  if (e.column > 0) {
    place += QStringLiteral(", column %1").arg(e.column);
    if (!e.columnName.isEmpty()) place += QStringLiteral(" (%1)").arg(e.columnName);
  }
  return place.isEmpty() ? e.reason : place + QStringLiteral(": ") + e.reason;
}

PriceList ParsePriceList(const QByteArray& bytes) {
  PriceList list;
  list.sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
  const QString text = DecodeFile(bytes, list.windows1250);
  if (list.windows1250) list.encoding = QStringLiteral("windows-1250");
  else if (bytes.startsWith("\xEF\xBB\xBF")) list.encoding = QStringLiteral("utf-8-bom");
  const QString header = text.section(QLatin1Char('\n'), 0, 0);
  list.separator = DetectSeparator(header);

  csv_parser parser;
  csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_EMPTY_IS_NULL);
  csv_set_delim(&parser, static_cast<unsigned char>(list.separator));
  csv_set_space_func(&parser, NoSpace);
  Collector collected;
  // Fed a line at a time, so that each record knows the line it starts on.
  const QByteArray utf8 = text.toUtf8();
  qsizetype from = 0;
  bool parsed = true;
  while (from < utf8.size() && parsed) {
    qsizetype end = utf8.indexOf('\n', from);
    end = end < 0 ? utf8.size() : end + 1;
    ++collected.line;
    const QByteArrayView line(utf8.constData() + from, end - from);
    if (collected.atRecordStart && !line.trimmed().isEmpty()) {
      collected.current.line = collected.line;
      collected.atRecordStart = false;
    }
    parsed = csv_parse(&parser, line.data(), static_cast<size_t>(line.size()), OnField, OnRecord, &collected) ==
             static_cast<size_t>(line.size());
    from = end;
  }
  if (parsed) parsed = csv_fini(&parser, OnField, OnRecord, &collected) == 0;
  csv_free(&parser);
  if (!parsed) {
    list.errors.push_back(Error(collected.line, 0, {},
                                {QStringLiteral("the quoting is broken (a quote inside an unquoted cell, "
                                                "or a quoted cell that is never closed)"),
                                 QStringLiteral("zły cudzysłów (cudzysłów wewnątrz komórki bez cudzysłowów "
                                                "albo komórka w cudzysłowie, która się nie kończy)")}));
    return list;
  }
  if (collected.records.empty()) {
    list.errors.push_back(Error(0, 0, {},
                                {QStringLiteral("the file is empty: a header line is needed"),
                                 QStringLiteral("plik jest pusty: potrzebny jest wiersz nagłówka")}));
    return list;
  }

  // The header: every cell a known column, each once, "plu" among them.
  const CsvRecord& head = collected.records.front();
  std::vector<std::optional<PriceColumn>> columnAt;
  std::vector<QString> headerName;
  for (std::size_t i = 0; i < head.cells.size(); ++i) {
    const QString name = head.cells[i].value_or(QString());
    headerName.push_back(name);
    list.header << name;
    const auto column = ColumnOf(name);
    const int cellNr = static_cast<int>(i) + 1;
    if (!column) {
      list.errors.push_back(Error(head.line, cellNr, name,
                                  {QStringLiteral("unknown column \"%1\"").arg(name),
                                   QStringLiteral("nieznana kolumna „%1”").arg(name)}));
    } else if (list.columns.test(Index(*column))) {
      list.errors.push_back(Error(head.line, cellNr, name,
                                  {QStringLiteral("column named twice"), QStringLiteral("kolumna podana dwa razy")}));
    } else {
      list.columns.set(Index(*column));
    }
    columnAt.push_back(column);
  }
  if (!list.columns.test(Index(PriceColumn::Plu)))
    list.errors.push_back(Error(head.line, 0, {},
                                {QStringLiteral("no \"plu\" column"), QStringLiteral("brak kolumny „plu”")}));
  if (!list.errors.empty()) return list;

  std::map<int, int> lineOfPlu;
  for (std::size_t r = 1; r < collected.records.size(); ++r) {
    const CsvRecord& rec = collected.records[r];
    PriceLine shown{rec.line, {}};
    for (const auto& cell : rec.cells) shown.cells << cell.value_or(QString());
    list.lines.push_back(std::move(shown));
    PriceRow row;
    row.line = rec.line;
    bool rowOk = true;
    for (std::size_t i = 0; i < rec.cells.size(); ++i) {
      const int cellNr = static_cast<int>(i) + 1;
      if (i >= columnAt.size()) {
        if (rec.cells[i] && !rec.cells[i]->trimmed().isEmpty()) {
          list.errors.push_back(Error(rec.line, cellNr, {},
                                      {QStringLiteral("a cell beyond the last column"),
                                       QStringLiteral("komórka za ostatnią kolumną")}));
          rowOk = false;
        }
        continue;
      }
      const PriceColumn column = *columnAt[i];
      const std::optional<QString>& cell = rec.cells[i];
      // An empty cell, or spaces in a number column, gives no value.
      if (!cell || (!IsText(column) && cell->trimmed().isEmpty())) continue;
      if (auto reason = TakeCell(column, *cell, row)) {
        list.errors.push_back(Error(rec.line, cellNr, headerName[i], *reason));
        rowOk = false;
        continue;
      }
      row.given.set(Index(column));
    }
    if (!row.given.test(Index(PriceColumn::Plu))) {
      if (rowOk) {
        const int plu = static_cast<int>(std::find(columnAt.begin(), columnAt.end(), PriceColumn::Plu) -
                                         columnAt.begin());
        list.errors.push_back(Error(rec.line, plu + 1, headerName[plu],
                                    {QStringLiteral("no PLU number"), QStringLiteral("brak numeru PLU")}));
      }
      continue;
    }
    const auto [seen, fresh] = lineOfPlu.emplace(row.values.PluNr, rec.line);
    if (!fresh) {
      const int plu = static_cast<int>(std::find(columnAt.begin(), columnAt.end(), PriceColumn::Plu) -
                                       columnAt.begin());
      list.errors.push_back(Error(rec.line, plu + 1, headerName[plu],
                                  {QStringLiteral("PLU %1 is already on line %2").arg(row.values.PluNr).arg(seen->second),
                                   QStringLiteral("PLU %1 jest już w wierszu %2").arg(row.values.PluNr).arg(seen->second)}));
      continue;
    }
    if (rowOk) list.rows.push_back(std::move(row));
  }
  return list;
}

PriceList ReadPriceListFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    PriceList list;
    list.errors.push_back(Error(0, 0, {},
                                {QStringLiteral("cannot read %1: %2").arg(path, file.errorString()),
                                 QStringLiteral("nie można odczytać pliku %1: %2").arg(path, file.errorString())}));
    return list;
  }
  return ParsePriceList(file.readAll());
}

PluRecord DefaultRecord(int plu) {
  PluRecord r;
  r.PluNr = plu;
  for (QString& t : r.Text) t = QString(kPluTextBytes, QLatin1Char(' '));
  r.Price = QStringLiteral("0000.00");
  r.Offer = QStringLiteral("0000.00");
  r.KodZwiazany = QString(kCodeDigits, QLatin1Char('0'));
  r.OkresTrwalosci = QString(kShelfDigits, QLatin1Char('0'));
  return r;
}

PluRecord MergedRecord(const PluRecord& onScale, const PriceRow& row) {
  PluRecord r = onScale;
  const PluRecord& v = row.values;
  r.PluNr = v.PluNr;
  auto given = [&row](PriceColumn c) { return row.given.test(Index(c)); };
  for (int t = 0; t < kPluRows; ++t)
    if (given(static_cast<PriceColumn>(Index(PriceColumn::Text0) + t))) r.Text[t] = v.Text[t];
  if (given(PriceColumn::Price)) r.Price = v.Price;
  if (given(PriceColumn::Offer)) r.Offer = v.Offer;
  if (given(PriceColumn::Vat)) r.VAT = v.VAT;
  if (given(PriceColumn::Group)) r.NrGrupyTowarowej = v.NrGrupyTowarowej;
  if (given(PriceColumn::Code)) r.KodZwiazany = v.KodZwiazany;
  if (given(PriceColumn::ShelfLife)) r.OkresTrwalosci = v.OkresTrwalosci;
  if (given(PriceColumn::Type)) r.ProductType = v.ProductType;
  if (given(PriceColumn::Locked)) r.Blokada = v.Blokada;
  if (given(PriceColumn::ActivePrice)) r.AktywnaCena = v.AktywnaCena;
  return Normalized(r);
}

PluRecord ReplacedRecord(const PriceRow& row) { return MergedRecord(DefaultRecord(row.values.PluNr), row); }

QStringList DifferingFields(const PluRecord& a, const PluRecord& b) {
  const PluRecord x = Normalized(a);
  const PluRecord y = Normalized(b);
  QStringList fields;
  auto check = [&fields](bool same, PriceColumn c) {
    if (!same) fields << PriceColumnName(c);
  };
  for (int t = 0; t < kPluRows; ++t)
    check(x.Text[t] == y.Text[t], static_cast<PriceColumn>(Index(PriceColumn::Text0) + t));
  check(x.Price == y.Price, PriceColumn::Price);
  check(x.Offer == y.Offer, PriceColumn::Offer);
  check(x.VAT == y.VAT, PriceColumn::Vat);
  check(x.NrGrupyTowarowej == y.NrGrupyTowarowej, PriceColumn::Group);
  check(x.KodZwiazany == y.KodZwiazany, PriceColumn::Code);
  check(x.OkresTrwalosci == y.OkresTrwalosci, PriceColumn::ShelfLife);
  check(x.ProductType == y.ProductType, PriceColumn::Type);
  check(x.Blokada == y.Blokada, PriceColumn::Locked);
  check(x.AktywnaCena == y.AktywnaCena, PriceColumn::ActivePrice);
  return fields;
}

bool IsBlankRecord(const PluRecord& record) {
  return DifferingFields(record, DefaultRecord(record.PluNr)).isEmpty();
}

QByteArray WritePriceList(const std::vector<PluRecord>& records) {
  QByteArray out("\xEF\xBB\xBF");
  for (int c = 0; c < kPriceColumnCount; ++c) {
    if (c > 0) out += ';';
    out += kColumns[c].english;
  }
  out += "\r\n";
  for (const PluRecord& r : records) {
    out += QByteArray::number(r.PluNr);
    for (const QString& t : r.Text) {
      out += ';';
      const QString cell = TextCell(t);
      AppendCell(out, cell, cell == QLatin1String(" "));
    }
    const int group = r.NrGrupyTowarowej;
    const QString cells[] = {PriceCell(r.Price), PriceCell(r.Offer), QString::number(r.VAT),
                             // An undefined group byte gives no value: merge leaves it alone.
                             group >= 0 ? QString::number(group) : QString(), r.KodZwiazany, r.OkresTrwalosci,
                             QString::number(r.ProductType), QString::number(r.Blokada),
                             QString::number(r.AktywnaCena)};
    for (const QString& cell : cells) {
      out += ';';
      AppendCell(out, cell, false);
    }
    out += "\r\n";
  }
  return out;
}

bool SavePriceList(const QString& path, const std::vector<PluRecord>& records, QString* error) {
  QSaveFile file(path);
  if (OpenWhole(file)) WriteWhole(file, WritePriceList(records));  // a failure is kept for CommitWhole
  QString why;
  if (!CommitWhole(file, &why)) {
    if (error != nullptr) *error = QStringLiteral("cannot write %1: %2").arg(path, why);
    return false;
  }
  return true;
}
