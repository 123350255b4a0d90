#include "jobs/price_list.h"

#include <csv.h>

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <concepts>
#include <array>
#include <map>
#include <optional>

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

// Texts keep their spaces: a name may start with one.
int NoSpace(unsigned char) { return 0; }

// Why a cell or a line cannot be used, for the command line and for the window.
struct Reason {
  QString en;
  QString pl;
};

// At most about this many characters of a cell or a name go into a message.
constexpr int kShownLength = 40;

// A cell or a name as a message shows it: control characters as their pictures (an ESC
// must not reach the terminal, a NUL must not end the message), other characters that
// print nothing by their code, and a long text cut with "…".
QString Shown(const QString& text) {
  const QList<uint> chars = text.left(2 * kShownLength + 2).toUcs4();
  const bool cut = chars.size() > kShownLength;
  QString out;
  for (qsizetype i = 0; i < chars.size() && (!cut || i < kShownLength - 1); ++i) {
    const char32_t c = chars[i];
    if (c < 0x20)
      out += QChar(static_cast<char16_t>(0x2400 + c));
    else if (c == 0x7F)
      out += QChar(u'\u2421');
    else if (!QChar::isPrint(c))
      out += QStringLiteral("<U+%1>").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
    else
      out += QString::fromUcs4(&c, 1);
  }
  if (cut) out += QChar(u'\u2026');
  return out;
}

PriceListError Error(int line, int column, const QString& name, const Reason& reason) {
  return PriceListError{line, column, Shown(name), reason.en, reason.pl};
}

// Errors past the kept ones are only counted, and their messages never made: a line of
// a million bad cells costs a million counts, not a million messages.
template <std::invocable MakeError>
void AddError(PriceList& list, MakeError&& make) {
  if (static_cast<int>(list.errors.size()) < kMaxKeptPriceListErrors)
    list.errors.push_back(make());
  else
    ++list.moreErrors;
}

void AddError(PriceList& list, const PriceListError& error) {
  AddError(list, [&error] { return error; });
}

// --- Lines -------------------------------------------------------------------------
// A line ends with "\n", "\r\n" or a lone "\r", as libcsv ends records.

// End of the line that starts at from, its line end included.
template <typename Text>
qsizetype LineEnd(const Text& text, qsizetype from) {
  for (qsizetype i = from; i < text.size(); ++i) {
    if (text[i] == u'\n') return i + 1;
    if (text[i] == u'\r') return i + 1 < text.size() && text[i + 1] == u'\n' ? i + 2 : i + 1;
  }
  return text.size();
}

// 1-based number of the line that holds position at.
template <typename Text>
int LineAt(const Text& text, qsizetype at) {
  int line = 1;
  for (qsizetype from = 0;; ++line) {
    from = LineEnd(text, from);
    if (from > at || from >= text.size()) return line;
  }
}

// --- Encoding ------------------------------------------------------------------------

struct Decoded {
  QByteArray utf8;  // what libcsv reads
  QString encoding;
  std::optional<PriceListError> error;
};

Decoded Refused(int line, const Reason& reason) { return Decoded{{}, {}, Error(line, 0, {}, reason)}; }

QString Hex(std::uint8_t byte) { return QStringLiteral("%1").arg(uint{byte}, 2, 16, QLatin1Char('0')).toUpper(); }

// The first byte of a line that is not UTF-8 and the character it stands at (1-based).
struct BadByte {
  std::uint8_t byte = 0;
  int character = 0;
};

// The decoder tells that a line is not UTF-8, not where: everything before the first
// replacement character that the bytes do not spell was valid, so its length in UTF-8
// is the place of the bad byte.
BadByte FirstBadByte(QByteArrayView line, const QString& decoded) {
  static const QByteArray replacement = QStringLiteral("\uFFFD").toUtf8();
  for (qsizetype i = decoded.indexOf(QChar(u'\uFFFD')); i >= 0; i = decoded.indexOf(QChar(u'\uFFFD'), i + 1)) {
    const qsizetype at = decoded.left(i).toUtf8().size();
    if (at >= line.size()) break;
    if (line.sliced(at).startsWith(replacement)) continue;
    return BadByte{static_cast<std::uint8_t>(line[at]), static_cast<int>(decoded.left(i).toUcs4().size()) + 1};
  }
  return {};
}

// A character that windows-1250 also has (ą, ł, ó, ś, ż, but also – ° € „ ”), written in
// UTF-8: two or more bytes. A letter or a sign alike: "0–4 °C" read as windows-1250 would
// reach the scale as "0â€“4 Â°C".
bool IsCodePageLetter(char32_t c) {
  std::uint8_t byte = 0;
  return c >= 0x80 && c <= 0xFFFF && CharToByte(QChar(static_cast<char16_t>(c)), byte);
}

// Where a file that is not all UTF-8 first holds a byte that is not, and where it first
// holds a UTF-8 character that windows-1250 has: both mean the file mixes two encodings.
// Characters of other scripts do not count: windows-1250 "ÓŻ" (D3 AF) is a Cyrillic letter.
struct Utf8Survey {
  int badLine = 0;
  BadByte bad;
  int letterLine = 0;
  QString letter;
};

Utf8Survey SurveyUtf8(QByteArrayView bytes, bool lettersToo) {
  Utf8Survey survey;
  int line = 1;
  for (qsizetype from = 0; from < bytes.size(); ++line) {
    const qsizetype end = LineEnd(bytes, from);
    const QByteArrayView text = bytes.sliced(from, end - from);
    from = end;
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = utf8(text);
    if (utf8.hasError() && survey.badLine == 0) {
      survey.badLine = line;
      survey.bad = FirstBadByte(text, decoded);
    }
    if (lettersToo && survey.letterLine == 0) {
      for (char32_t c : decoded.toUcs4()) {
        if (!IsCodePageLetter(c)) continue;
        survey.letterLine = line;
        survey.letter = QString::fromUcs4(&c, 1);
        break;
      }
    }
    if (survey.badLine != 0 && (!lettersToo || survey.letterLine != 0)) break;
  }
  return survey;
}

Decoded DecodeUtf8WithBom(const QByteArray& bytes) {
  const QByteArray body = bytes.sliced(3);
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QString decoded = utf8(body);  // decoded only when converted
  if (!utf8.hasError()) return Decoded{body, QStringLiteral("utf-8-bom"), {}};
  const Utf8Survey survey = SurveyUtf8(body, false);
  const QString byte = Hex(survey.bad.byte);
  return Refused(survey.badLine,
                 {QStringLiteral("byte %1 at character %2 is not UTF-8, though the file starts with a UTF-8 BOM")
                      .arg(byte)
                      .arg(survey.bad.character),
                  QStringLiteral("bajt %1 na pozycji %2 nie należy do UTF-8, choć plik zaczyna się znacznikiem "
                                 "BOM UTF-8")
                      .arg(byte)
                      .arg(survey.bad.character)});
}

// The spreadsheet's "Unicode text". Qt's decoder passes a lone surrogate and a last odd
// byte without an error, so both are looked for here.
Decoded DecodeUtf16(const QByteArray& bytes, bool bigEndian) {
  const QByteArray body = bytes.sliced(2);
  QStringDecoder utf16(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE,
                       QStringConverter::Flag::Stateless);
  const QString text = utf16(body);
  const QString name = bigEndian ? QStringLiteral("UTF-16 BE") : QStringLiteral("UTF-16 LE");
  if (body.size() % 2 != 0)
    return Refused(LineAt(text, body.size() / 2 - 1),  // the line of the last whole character
                   {QStringLiteral("the file ends in half a character: not %1 to its end").arg(name),
                    QStringLiteral("plik kończy się połową znaku: nie jest do końca w %1").arg(name)});
  const auto unit = [&body, bigEndian](qsizetype i) {
    const auto hi = static_cast<std::uint8_t>(body[2 * i + (bigEndian ? 0 : 1)]);
    const auto lo = static_cast<std::uint8_t>(body[2 * i + (bigEndian ? 1 : 0)]);
    return static_cast<char16_t>(hi << 8 | lo);
  };
  for (qsizetype i = 0; i < body.size() / 2; ++i) {
    const char16_t u = unit(i);
    if (QChar::isHighSurrogate(u) && i + 1 < body.size() / 2 && QChar::isLowSurrogate(unit(i + 1))) {
      ++i;
      continue;
    }
    if (QChar::isSurrogate(u))
      return Refused(LineAt(text, i), {QStringLiteral("half a character (%1) is not %2")
                                           .arg(static_cast<uint>(u), 4, 16, QLatin1Char('0'))
                                           .arg(name),
                                       QStringLiteral("połowa znaku (%1) nie jest poprawnym %2")
                                           .arg(static_cast<uint>(u), 4, 16, QLatin1Char('0'))
                                           .arg(name)});
  }
  return Decoded{text.toUtf8(), bigEndian ? QStringLiteral("utf-16be") : QStringLiteral("utf-16le"), {}};
}

// Valid UTF-8 is UTF-8; otherwise windows-1250, unless UTF-8 letters show that the file
// mixes both (a UTF-8 file with one windows-1250 byte would turn "ł" into "Ĺ‚").
Decoded DecodeWithoutBom(const QByteArray& bytes) {
  if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
    return Refused(LineAt(bytes, nul),
                   {QStringLiteral("the file holds NUL bytes: it looks like UTF-16 without a BOM; "
                                   "save it as UTF-8, or as Unicode text with its BOM"),
                    QStringLiteral("plik zawiera bajty NUL: wygląda na UTF-16 bez znacznika BOM; "
                                   "zapisz go jako UTF-8 albo jako tekst Unicode ze znacznikiem BOM")});
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QString decoded = utf8(bytes);  // decoded only when converted
  if (!utf8.hasError()) return Decoded{bytes, QStringLiteral("utf-8"), {}};
  const Utf8Survey survey = SurveyUtf8(bytes, true);
  if (survey.letterLine != 0) {
    const QString byte = Hex(survey.bad.byte);
    const QString letter = survey.letter;
    return Refused(survey.badLine,
                   {QStringLiteral("the file mixes two encodings: line %1 holds byte %2, which is not UTF-8, and "
                                   "line %3 the UTF-8 character \"%4\"; save the whole file as UTF-8")
                        .arg(survey.badLine)
                        .arg(byte)
                        .arg(survey.letterLine)
                        .arg(letter),
                    QStringLiteral("plik miesza dwa kodowania: wiersz %1 zawiera bajt %2 spoza UTF-8, a wiersz %3 "
                                   "znak „%4” w UTF-8; zapisz cały plik jako UTF-8")
                        .arg(survey.badLine)
                        .arg(byte)
                        .arg(survey.letterLine)
                        .arg(letter)});
  }
  QStringDecoder cp1250("windows-1250", QStringConverter::Flag::Stateless);
  const QString text = cp1250(bytes);
  return Decoded{text.toUtf8(), QStringLiteral("windows-1250"), {}};
}

// One encoding for the whole file, told by its BOM or by its bytes. UTF-32 is looked for
// first (its little-endian BOM starts like UTF-16's) and refused: no spreadsheet in a
// shop writes it.
Decoded DecodeFile(const QByteArray& bytes) {
  if (bytes.startsWith(QByteArrayView("\xFF\xFE\0\0", 4)) || bytes.startsWith(QByteArrayView("\0\0\xFE\xFF", 4)))
    return Refused(0, {QStringLiteral("the file is UTF-32, which is not read: save it as UTF-8"),
                       QStringLiteral("plik jest w UTF-32, którego program nie czyta: zapisz go jako UTF-8")});
  if (bytes.startsWith("\xEF\xBB\xBF")) return DecodeUtf8WithBom(bytes);
  if (bytes.startsWith("\xFF\xFE")) return DecodeUtf16(bytes, false);
  if (bytes.startsWith("\xFE\xFF")) return DecodeUtf16(bytes, true);
  return DecodeWithoutBom(bytes);
}

// --- CSV -----------------------------------------------------------------------------

// Spaces, tabs and separators only: a line with nothing in it.
bool IsBlankLine(QByteArrayView line, QByteArrayView separators) {
  for (char c : line)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && !separators.contains(c)) return false;
  return true;
}

// Before the header the separator is not known yet: each of them may be one.
constexpr QByteArrayView kAnySeparator(";,");

// The header is the first line with more than separators in it; before the separator is
// known, each of ";", "," and tab may be one.
QByteArrayView HeaderLine(QByteArrayView utf8) {
  for (qsizetype from = 0; from < utf8.size();) {
    const qsizetype end = LineEnd(utf8, from);
    const QByteArrayView line = utf8.sliced(from, end - from);
    if (!IsBlankLine(line, kAnySeparator)) return line;
    from = end;
  }
  return {};
}

char DetectSeparator(QByteArrayView header) {
  int semicolons = 0, commas = 0, tabs = 0;
  bool quoted = false;
  for (char ch : header) {
    if (ch == '"') quoted = !quoted;
    if (quoted) continue;
    if (ch == ';') ++semicolons;
    if (ch == ',') ++commas;
    if (ch == '\t') ++tabs;
  }
  if (tabs > semicolons && tabs > commas) return '\t';
  if (commas > semicolons) return ',';
  return ';';
}

// Follows the quoting of the bytes given to libcsv the way libcsv does (strict, no
// spaces trimmed), for what libcsv does not tell: the cell it is in, whether a line
// ends inside quotes, where an open quote started and where the quoting broke.
class QuoteTracker {
 public:
  enum class Break { None, QuoteInUnquotedCell, TextAfterClosingQuote };

  explicit QuoteTracker(char separator) : separator_(separator) {}

  bool InsideQuotes() const { return state_ == State::Quoted || state_ == State::QuoteInQuoted; }
  int OpenLine() const { return openLine_; }
  int OpenCell() const { return openCell_; }
  // Where the quoting broke in the last line scanned: the reason libcsv stopped there.
  Break LineBreak() const { return break_; }
  int BreakCell() const { return break_ == Break::None ? 0 : breakCell_; }

  // One line of the file, its line end included.
  void Scan(QByteArrayView line, int lineNr) {
    break_ = Break::None;
    for (char c : line) {
      const bool end = c == '\n' || c == '\r';
      switch (state_) {
        case State::CellStart:
        case State::Unquoted:
          if (c == '"' && state_ == State::CellStart) {
            state_ = State::Quoted;
            openLine_ = lineNr;
            openCell_ = cell_;
          } else if (c == '"') {
            Broke(Break::QuoteInUnquotedCell);
          } else if (end || c == separator_) {
            NextCell(end);
          } else {
            state_ = State::Unquoted;
          }
          break;
        case State::Quoted:
          if (c == '"') state_ = State::QuoteInQuoted;
          break;
        case State::QuoteInQuoted:  // a doubled quote, or the closing one
          if (c == '"')
            state_ = State::Quoted;
          else if (end || c == separator_)
            NextCell(end);
          else
            Broke(Break::TextAfterClosingQuote);
          break;
      }
    }
  }

 private:
  enum class State { CellStart, Unquoted, Quoted, QuoteInQuoted };

  void NextCell(bool lineEnd) {
    state_ = State::CellStart;
    cell_ = lineEnd ? 1 : cell_ + 1;
  }
  void Broke(Break why) {
    if (break_ == Break::None) {
      break_ = why;
      breakCell_ = cell_;
    }
    state_ = State::Unquoted;
  }

  char separator_;
  State state_ = State::CellStart;
  int cell_ = 1;
  int openLine_ = 0;
  int openCell_ = 0;
  Break break_ = Break::None;
  int breakCell_ = 0;
};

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

// A text starting with one of these is a formula, or a reference, to a spreadsheet.
bool StartsFormula(const QString& text) {
  static const QString starts = QStringLiteral("=+-@\t\r'");
  return !text.isEmpty() && starts.contains(text.front());
}

std::optional<Reason> TakeText(PriceColumn column, QString text, PriceRow& row) {
  // The "'" export puts before a would-be formula; a "'" before anything else is the text's own.
  const bool quoted = text.startsWith(QLatin1Char('\'')) && StartsFormula(text.sliced(1));
  if (quoted) text.remove(0, 1);
  // Spaces past the last byte are padding, as the scale pads the text itself.
  while (text.size() > kPluTextBytes && text.back() == QLatin1Char(' ')) text.chop(1);
  if (text.size() > kPluTextBytes)
    return Reason{QStringLiteral("text is %1 characters long, at most %2 fit").arg(text.size()).arg(kPluTextBytes),
                  QStringLiteral("tekst ma %1 znaków, mieści się najwyżej %2").arg(text.size()).arg(kPluTextBytes)};
  const int bad = FirstUnencodable(text, kPluTextBytes);
  if (bad >= 0) {
    const QString c = Shown(CharacterAt(text, bad));
    const QString code = QString::number(CharacterAt(text, bad).toUcs4().value(0), 16).toUpper().rightJustified(
        4, QLatin1Char('0'));
    const int position = bad + 1 + (quoted ? 1 : 0);  // in the cell as written
    return Reason{QStringLiteral("character \"%1\" (U+%2) at position %3 has no windows-1250 byte")
                      .arg(c, code)
                      .arg(position),
                  QStringLiteral("znaku „%1” (U+%2) na pozycji %3 nie ma w stronie kodowej windows-1250")
                      .arg(c, code)
                      .arg(position)};
  }
  row.values.Text[TextRow(column)] = text;
  return std::nullopt;
}

// Checks one cell and puts its value into row; the reason when it cannot be used.
std::optional<Reason> TakeCell(PriceColumn column, const QString& cell, PriceRow& row) {
  if (IsText(column)) return TakeText(column, cell, row);
  PluRecord& r = row.values;
  const QString v = cell.trimmed();
  // Made only for a message: most cells are good.
  auto shown = [&v] { return Shown(v); };
  auto digitsUpTo = [&v](int n) {
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    return v.size() <= n && digits.match(v).hasMatch();
  };
  auto number = [&v, &shown](int low, int high, int& into) -> std::optional<Reason> {
    const auto n = Number(v, low, high);
    if (!n)
      return Reason{QStringLiteral("\"%1\" is not a whole number from %2 to %3").arg(shown()).arg(low).arg(high),
                    QStringLiteral("„%1” nie jest liczbą całkowitą od %2 do %3").arg(shown()).arg(low).arg(high)};
    into = *n;
    return std::nullopt;
  };
  switch (column) {
    case PriceColumn::Plu: return number(0, kMaxPluNr, r.PluNr);
    case PriceColumn::Price:
    case PriceColumn::Offer: {
      if (!PriceForm().match(v).hasMatch())
        return Reason{
            QStringLiteral("\"%1\" is not a price: up to 4 digits, then \".\" or \",\" and up to 2 digits").arg(shown()),
            QStringLiteral("„%1” nie jest ceną: do 4 cyfr, potem „,” lub „.” i do 2 cyfr").arg(shown())};
      (column == PriceColumn::Price ? r.Price : r.Offer) = *NormalPrice(v);
      return std::nullopt;
    }
    case PriceColumn::Code:
      if (!digitsUpTo(kCodeDigits))
        return Reason{QStringLiteral("\"%1\" is not up to 12 digits").arg(shown()),
                      QStringLiteral("„%1” to nie jest do 12 cyfr").arg(shown())};
      r.KodZwiazany = ZeroFilled(v, kCodeDigits);
      return std::nullopt;
    case PriceColumn::ShelfLife:
      if (!digitsUpTo(kShelfDigits))
        return Reason{QStringLiteral("\"%1\" is not up to 6 digits").arg(shown()),
                      QStringLiteral("„%1” to nie jest do 6 cyfr").arg(shown())};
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

// Feeds libcsv the text a line at a time and checks each record as libcsv delivers it:
// the header first, then one product line after another. It stops feeding at the first
// error that leaves nothing more to check (the quoting, the header) and at the line past
// the last PLU number, so a bad file costs no more than a good one.
class PriceListReader {
 public:
  explicit PriceListReader(PriceList& list) : list_(list), quotes_(list.separator) {
    csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI | CSV_EMPTY_IS_NULL);
    csv_set_delim(&parser_, static_cast<unsigned char>(list.separator));
    csv_set_space_func(&parser_, NoSpace);
  }
  ~PriceListReader() { csv_free(&parser_); }
  PriceListReader(const PriceListReader&) = delete;
  PriceListReader& operator=(const PriceListReader&) = delete;

  void Read(QByteArrayView utf8) {
    FeedLines(utf8);
    if (!stopped_ && csv_fini(&parser_, OnField, OnRecord, this) != 0) QuoteNeverClosed();
    if (stopped_) return;
    if (!headerRead_)
      AddError(list_, Error(0, 0, {},
                            {QStringLiteral("the file is empty: a header line is needed"),
                             QStringLiteral("plik jest pusty: potrzebny jest wiersz nagłówka")}));
    else if (productLines_ == 0)
      AddError(list_, Error(0, 0, {},
                            {QStringLiteral("the file holds no product line"),
                             QStringLiteral("plik nie zawiera żadnego wiersza z produktem")}));
  }

 private:
  void FeedLines(QByteArrayView utf8) {
    int lineNr = 0;
    for (qsizetype from = 0; from < utf8.size() && !stopped_;) {
      const qsizetype end = LineEnd(utf8, from);
      const QByteArrayView line = utf8.sliced(from, end - from);
      from = end;
      ++lineNr;
      if (!quotes_.InsideQuotes()) {
        if (IsBlankLine(line, headerRead_ ? QByteArrayView(&list_.separator, 1) : kAnySeparator)) continue;
        if (!StartRecord(lineNr)) return;
      }
      quotes_.Scan(line, lineNr);
      if (csv_parse(&parser_, line.data(), static_cast<size_t>(line.size()), OnField, OnRecord, this) !=
          static_cast<size_t>(line.size()))
        QuotingBroken(lineNr);
    }
  }

  // False when the line is one product line too many.
  bool StartRecord(int lineNr) {
    recordLine_ = lineNr;
    cellNr_ = 0;
    if (!headerRead_) return true;
    if (productLines_ == kMaxPriceLines) {
      AddError(list_, Error(lineNr, 0, {},
                            {QStringLiteral("more than %1 product lines: a price list has at most one line for "
                                            "each PLU number, 0 to %2")
                                 .arg(kMaxPriceLines)
                                 .arg(kMaxPluNr),
                             QStringLiteral("ponad %1 wierszy z produktami: cennik ma najwyżej jeden wiersz na "
                                            "każdy numer PLU, od 0 do %2")
                                 .arg(kMaxPriceLines)
                                 .arg(kMaxPluNr)}));
      stopped_ = true;
      return false;
    }
    ++productLines_;
    row_ = PriceRow{};
    row_.line = lineNr;
    rowOk_ = true;
    shown_ = PriceLine{lineNr, {}};
    return true;
  }

  static void OnField(void* data, size_t size, void* out) {
    auto* reader = static_cast<PriceListReader*>(out);
    if (reader->stopped_) return;
    std::optional<QString> cell;
    if (data != nullptr) cell = QString::fromUtf8(static_cast<const char*>(data), static_cast<qsizetype>(size));
    ++reader->cellNr_;
    if (reader->headerRead_)
      reader->TakeProductCell(cell);
    else
      reader->TakeHeaderCell(cell.value_or(QString()));
  }

  static void OnRecord(int, void* out) {
    auto* reader = static_cast<PriceListReader*>(out);
    if (reader->stopped_) return;
    if (reader->headerRead_)
      reader->EndProductLine();
    else
      reader->EndHeader();
  }

  // --- the header: every named cell a known column, each once, "plu" among them.

  void TakeHeaderCell(const QString& name) {
    // Empty cells after the last name are ignored ("plu;cena;;"); a line that fills one
    // has a cell beyond the last column.
    if (name.trimmed().isEmpty()) {
      ++unnamed_;
      return;
    }
    for (; unnamed_ > 0; --unnamed_) {
      const int cellNr = cellNr_ - unnamed_;
      AddError(list_, [&] {
        return Error(recordLine_, cellNr, {},
                     {QStringLiteral("a column with no name"), QStringLiteral("kolumna bez nazwy")});
      });
      KeepHeaderCell(QString(), std::nullopt);
    }
    const auto column = ColumnOf(name);
    if (!column)
      AddError(list_, [&] {
        return Error(recordLine_, cellNr_, name,
                     {QStringLiteral("unknown column \"%1\"").arg(Shown(name)),
                      QStringLiteral("nieznana kolumna „%1”").arg(Shown(name))});
      });
    else if (list_.columns.test(Index(*column)))
      AddError(list_, [&] {
        return Error(recordLine_, cellNr_, name,
                     {QStringLiteral("column named twice"), QStringLiteral("kolumna podana dwa razy")});
      });
    else
      list_.columns.set(Index(*column));
    KeepHeaderCell(name, column);
  }

  void KeepHeaderCell(const QString& name, std::optional<PriceColumn> column) {
    // A good header has one cell for each of its columns; a bad one need not be kept whole.
    if (columnAt_.size() > 2 * kPriceColumnCount) return;
    list_.header << name;
    columnAt_.push_back(column);
  }

  void EndHeader() {
    headerRead_ = true;
    if (!list_.columns.test(Index(PriceColumn::Plu)))
      AddError(list_, Error(recordLine_, 0, {},
                            {QStringLiteral("no \"plu\" column"), QStringLiteral("brak kolumny „plu”")}));
    else
      pluCell_ = static_cast<int>(std::find(columnAt_.begin(), columnAt_.end(), PriceColumn::Plu) - columnAt_.begin());
    // Lines under a header that is wrong cannot be read right.
    if (!list_.Ok()) stopped_ = true;
  }

  // --- product lines, a cell at a time.

  void TakeProductCell(const std::optional<QString>& cell) {
    const auto i = static_cast<std::size_t>(cellNr_ - 1);
    if (i >= columnAt_.size()) {
      if (cell && !cell->trimmed().isEmpty()) {
        AddError(list_, [this] {
          return Error(recordLine_, cellNr_, {},
                       {QStringLiteral("a cell beyond the last column"),
                        QStringLiteral("komórka za ostatnią kolumną")});
        });
        rowOk_ = false;
      }
      return;
    }
    shown_.cells << cell.value_or(QString());
    const PriceColumn column = *columnAt_[i];
    // An empty cell, or spaces in a number column, gives no value.
    if (!cell || (!IsText(column) && cell->trimmed().isEmpty())) return;
    if (auto reason = TakeCell(column, *cell, row_)) {
      AddError(list_, Error(recordLine_, cellNr_, list_.header[static_cast<qsizetype>(i)], *reason));
      rowOk_ = false;
      return;
    }
    row_.given.set(Index(column));
  }

  void EndProductLine() {
    list_.lines.push_back(std::move(shown_));
    const QString pluName = list_.header[pluCell_];
    if (!row_.given.test(Index(PriceColumn::Plu))) {
      if (rowOk_)
        AddError(list_, Error(recordLine_, pluCell_ + 1, pluName,
                              {QStringLiteral("no PLU number"), QStringLiteral("brak numeru PLU")}));
      return;
    }
    const int plu = row_.values.PluNr;
    const auto [seen, fresh] = lineOfPlu_.emplace(plu, recordLine_);
    if (!fresh) {
      AddError(list_, Error(recordLine_, pluCell_ + 1, pluName,
                            {QStringLiteral("PLU %1 is already on line %2").arg(plu).arg(seen->second),
                             QStringLiteral("PLU %1 jest już w wierszu %2").arg(plu).arg(seen->second)}));
      return;
    }
    if (rowOk_) list_.rows.push_back(std::move(row_));
  }

  // --- quoting: libcsv stops at the first fault; nothing after it can be read right.

  void QuotingBroken(int lineNr) {
    const int cell = quotes_.BreakCell();
    AddError(list_, Error(lineNr, cell, ColumnName(cell), BreakReason(quotes_.LineBreak())));
    stopped_ = true;
  }

  static Reason BreakReason(QuoteTracker::Break why) {
    switch (why) {
      case QuoteTracker::Break::QuoteInUnquotedCell:
        return {QStringLiteral("the quoting is broken: a quote inside a cell that does not start with one "
                               "(put the cell in quotes and double the quote)"),
                QStringLiteral("zły cudzysłów: cudzysłów wewnątrz komórki, która nie zaczyna się cudzysłowem "
                               "(ujmij komórkę w cudzysłów i podwój go)")};
      case QuoteTracker::Break::TextAfterClosingQuote:
        return {QStringLiteral("the quoting is broken: text after the closing quote of a cell"),
                QStringLiteral("zły cudzysłów: tekst za cudzysłowem zamykającym komórkę")};
      case QuoteTracker::Break::None: break;
    }
    return {QStringLiteral("the file cannot be read as CSV"), QStringLiteral("pliku nie da się odczytać jako CSV")};
  }

  void QuoteNeverClosed() {
    const int cell = quotes_.OpenCell();
    AddError(list_, Error(quotes_.OpenLine(), cell, ColumnName(cell),
                          {QStringLiteral("the quoting is broken: the quote that opens this cell is never closed"),
                           QStringLiteral("zły cudzysłów: cudzysłów otwierający tę komórkę nigdy się nie "
                                          "zamyka")}));
    stopped_ = true;
  }

  QString ColumnName(int cellNr) const {
    return headerRead_ && cellNr >= 1 && cellNr <= list_.header.size() ? list_.header[cellNr - 1] : QString();
  }

  PriceList& list_;
  QuoteTracker quotes_;
  csv_parser parser_{};
  bool stopped_ = false;
  bool headerRead_ = false;
  int recordLine_ = 0;  // where the record being read starts
  int cellNr_ = 0;      // 1-based, of the cell just delivered
  int unnamed_ = 0;     // empty header cells since the last named one
  std::vector<std::optional<PriceColumn>> columnAt_;
  int pluCell_ = 0;  // 0-based
  int productLines_ = 0;
  PriceRow row_;
  bool rowOk_ = true;
  PriceLine shown_;
  std::map<int, int> lineOfPlu_;
};

PluRecord Normalized(PluRecord r) {
  for (QString& t : r.Text)
    if (t.size() != kPluTextBytes) t = t.leftJustified(kPluTextBytes, QLatin1Char(' '), true);
  r.Price = NormalPrice(r.Price).value_or(r.Price);
  r.Offer = NormalPrice(r.Offer).value_or(r.Offer);
  r.KodZwiazany = ZeroFilled(r.KodZwiazany, kCodeDigits);
  r.OkresTrwalosci = ZeroFilled(r.OkresTrwalosci, kShelfDigits);
  return r;
}

// --- Export ----------------------------------------------------------------------------
// A digit field the scale holds with other characters (hex letters as read back) is left
// empty, as is a group byte that names no group: import would refuse it, and a merge of
// an empty cell leaves the scale's value as it is.

// "0024.99" -> "24,99": a Polish spreadsheet reads it as a number.
QString PriceCell(const QString& price) {
  static const QRegularExpression form(QStringLiteral("^(\\d{4})\\.(\\d{2})$"));
  const QRegularExpressionMatch m = form.match(NormalPrice(price).value_or(QString()));
  if (!m.hasMatch()) return {};
  return QString::number(m.captured(1).toInt()) + QLatin1Char(',') + m.captured(2);
}

QString DigitsCell(const QString& digits, int width) {
  static const QRegularExpression form(QStringLiteral("^\\d+$"));
  const QString filled = ZeroFilled(digits, width);
  return filled.size() == width && form.match(filled).hasMatch() ? filled : QString();
}

// A blank text is written as one quoted space: an empty cell would mean "no value". A text
// a spreadsheet would run or change gets a "'" in front, which import takes off.
QString WithoutTrailingSpaces(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1) == QLatin1Char(' ')) --end;
  return text.left(end);
}

QString TextCell(const QString& text) {
  const QString cell = WithoutTrailingSpaces(text);
  if (cell.isEmpty()) return QStringLiteral(" ");
  return StartsFormula(cell) ? QLatin1Char('\'') + cell : cell;
}

// The cell of a column past the texts, as export writes it: "24,99", a group byte naming
// no group and a digit field holding other characters left empty.
QString DataCell(const PluRecord& r, PriceColumn column) {
  switch (column) {
    case PriceColumn::Price: return PriceCell(r.Price);
    case PriceColumn::Offer: return PriceCell(r.Offer);
    case PriceColumn::Vat: return QString::number(r.VAT);
    case PriceColumn::Group: return r.NrGrupyTowarowej >= 0 ? QString::number(r.NrGrupyTowarowej) : QString();
    case PriceColumn::Code: return DigitsCell(r.KodZwiazany, kCodeDigits);
    case PriceColumn::ShelfLife: return DigitsCell(r.OkresTrwalosci, kShelfDigits);
    case PriceColumn::Type: return QString::number(r.ProductType);
    case PriceColumn::Locked: return QString::number(r.Blokada);
    case PriceColumn::ActivePrice: return QString::number(r.AktywnaCena);
    default: return {};
  }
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

// Polish nouns after a number: 1 błąd, 2–4 błędy (not 12–14), 5 błędów.
QString PolishErrors(int n) {
  if (n == 1) return QStringLiteral("błąd");
  const int units = n % 10, tens = n % 100;
  return units >= 2 && units <= 4 && (tens < 12 || tens > 14) ? QStringLiteral("błędy") : QStringLiteral("błędów");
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

QString MoreErrorsText(const PriceList& list) {
  if (list.moreErrors == 0) return {};
  const QString noun = list.moreErrors == 1 ? QStringLiteral("error") : QStringLiteral("errors");
  return QStringLiteral("… and %1 more %2").arg(list.moreErrors).arg(noun);
}

QString MoreErrorsTextPl(const PriceList& list) {
  if (list.moreErrors == 0) return {};
  return QStringLiteral("… i jeszcze %1 %2").arg(list.moreErrors).arg(PolishErrors(list.moreErrors));
}

PriceList ParsePriceList(const QByteArray& bytes) {
  PriceList list;
  list.sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
  if (bytes.size() > kMaxPriceListBytes) {
    AddError(list, Error(0, 0, {},
                         {QStringLiteral("the file is larger than 16 MB: no price list is that big"),
                          QStringLiteral("plik jest większy niż 16 MB: żaden cennik nie jest tak duży")}));
    return list;
  }
  const Decoded text = DecodeFile(bytes);
  list.encoding = text.encoding;
  if (text.error) {
    AddError(list, *text.error);
    return list;
  }
  list.separator = DetectSeparator(HeaderLine(text.utf8));
  PriceListReader(list).Read(text.utf8);
  return list;
}

PriceList ReadPriceListFile(const QString& path) {
  QFile file(path);
  const auto cannotRead = [&path, &file] {
    PriceList list;
    AddError(list, Error(0, 0, {},
                         {QStringLiteral("cannot read %1: %2").arg(path, file.errorString()),
                          QStringLiteral("nie można odczytać pliku %1: %2").arg(path, file.errorString())}));
    return list;
  };
  if (!file.open(QIODevice::ReadOnly)) return cannotRead();
  // One byte past the limit tells a file too big; a pipe has no size to ask for first.
  QByteArray bytes;
  while (bytes.size() <= kMaxPriceListBytes) {
    const QByteArray chunk = file.read(kMaxPriceListBytes + 1 - bytes.size());
    if (chunk.isEmpty()) break;
    bytes += chunk;
  }
  if (file.error() != QFileDevice::NoError) return cannotRead();
  return ParsePriceList(bytes);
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

namespace {
// Equal as the scale holds them, 24 characters cut or padded with spaces, without making
// either: unread rows of a merge compare their empty texts with padded ones every record.
bool SameText(const QString& x, const QString& y) {
  for (qsizetype i = 0; i < kPluTextBytes; ++i) {
    const QChar a = i < x.size() ? x[i] : QLatin1Char(' ');
    const QChar b = i < y.size() ? y[i] : QLatin1Char(' ');
    if (a != b) return false;
  }
  return true;
}
}  // namespace

QStringList DifferingFields(const PluRecord& a, const PluRecord& b) {
  // Normal forms only where the texts differ as they are: a merge compares a record per
  // exchange, and most fields are equal.
  QStringList fields;
  auto check = [&fields](bool same, PriceColumn c) {
    if (!same) fields << PriceColumnName(c);
  };
  auto sameAs = [](const QString& x, const QString& y, auto normal) { return x == y || normal(x) == normal(y); };
  auto price = [](const QString& p) { return NormalPrice(p).value_or(p); };
  auto digits = [](int width) { return [width](const QString& d) { return ZeroFilled(d, width); }; };
  for (int t = 0; t < kPluRows; ++t)
    check(SameText(a.Text[t], b.Text[t]), static_cast<PriceColumn>(Index(PriceColumn::Text0) + t));
  check(sameAs(a.Price, b.Price, price), PriceColumn::Price);
  check(sameAs(a.Offer, b.Offer, price), PriceColumn::Offer);
  check(a.VAT == b.VAT, PriceColumn::Vat);
  check(a.NrGrupyTowarowej == b.NrGrupyTowarowej, PriceColumn::Group);
  check(sameAs(a.KodZwiazany, b.KodZwiazany, digits(kCodeDigits)), PriceColumn::Code);
  check(sameAs(a.OkresTrwalosci, b.OkresTrwalosci, digits(kShelfDigits)), PriceColumn::ShelfLife);
  check(a.ProductType == b.ProductType, PriceColumn::Type);
  check(a.Blokada == b.Blokada, PriceColumn::Locked);
  check(a.AktywnaCena == b.AktywnaCena, PriceColumn::ActivePrice);
  return fields;
}

bool IsBlankRecord(const PluRecord& record) {
  return DifferingFields(record, DefaultRecord(record.PluNr)).isEmpty();
}

QByteArray WritePriceList(const std::vector<PluRecord>& records, const PriceColumns& asked) {
  PriceColumns columns = asked;
  columns.set(Index(PriceColumn::Plu));
  QByteArray out("\xEF\xBB\xBF");
  QByteArray separator;
  for (int c = 0; c < kPriceColumnCount; ++c) {
    if (!columns.test(c)) continue;
    out += separator + kColumns[c].english;
    separator = ";";
  }
  out += "\r\n";
  for (const PluRecord& r : records) {
    out += QByteArray::number(r.PluNr);
    for (int t = 0; t < kPluRows; ++t) {
      if (!columns.test(Index(PriceColumn::Text0) + t)) continue;
      out += ';';
      const QString cell = TextCell(r.Text[t]);
      AppendCell(out, cell, cell == QLatin1String(" "));
    }
    for (int c = Index(PriceColumn::Price); c < kPriceColumnCount; ++c) {
      if (!columns.test(c)) continue;
      out += ';';
      AppendCell(out, DataCell(r, static_cast<PriceColumn>(c)), false);
    }
    out += "\r\n";
  }
  return out;
}

QString ExportValue(const PluRecord& r, const QString& column) {
  const auto c = ColumnOf(column);
  if (!c || *c == PriceColumn::Plu) return {};
  if (IsText(*c)) return WithoutTrailingSpaces(r.Text[TextRow(*c)]);
  return DataCell(r, *c);
}

std::optional<PriceColumn> PriceColumnNamed(const QString& name) { return ColumnOf(name); }

bool SavePriceList(const QString& path, const std::vector<PluRecord>& records, QString* error,
                   const PriceColumns& columns) {
  PriceListOutput output(path);
  return output.Open(error) && output.Commit(records, error, columns);
}

bool PriceListOutput::Open(QString* error) {
  if (OpenWhole(file_)) return true;
  if (error != nullptr) *error = QStringLiteral("cannot write %1: %2").arg(path_, file_.errorString());
  return false;
}

bool PriceListOutput::Commit(const std::vector<PluRecord>& records, QString* error, const PriceColumns& columns) {
  WriteWhole(file_, WritePriceList(records, columns));  // a failure is kept for CommitWhole
  QString why;
  if (!CommitWhole(file_, &why)) {
    if (error != nullptr) *error = QStringLiteral("cannot write %1: %2").arg(path_, why);
    return false;
  }
  return true;
}
