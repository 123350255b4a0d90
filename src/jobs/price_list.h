#pragma once
#include <QSaveFile>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <bitset>
#include <vector>

#include "plu/plu_record.h"

// The price-list file: CSV with a header line, one product a line (docs/price-list.md).
// Columns are named in Polish or English, in any order, any case; only "plu" is needed.
// An empty cell gives no value: merge keeps the scale's, replace takes the default.

enum class PriceColumn {
  Plu,
  Text0,  // nazwa / name
  Text1, Text2, Text3, Text4, Text5, Text6, Text7, Text8,  // opis1..opis8 / desc1..desc8
  Price,        // cena / price
  Offer,        // cena_oferta / offer
  Vat,          // vat
  Group,        // grupa / group
  Code,         // kod / code (KodZwiazany)
  ShelfLife,    // okres / shelf_life
  Type,         // rodzaj / type
  Locked,       // blokada / locked
  ActivePrice,  // aktywna_cena / active_price
};
inline constexpr int kPriceColumnCount = 19;
using PriceColumns = std::bitset<kPriceColumnCount>;

// English name of a column, as the export header and messages use it ("name", "desc3").
QString PriceColumnName(PriceColumn column);

// One product of the file: the values of the cells that were not empty, in record
// form (Price "dddd.dd", KodZwiazany 12 digits, OkresTrwalosci 6 digits, texts as given).
struct PriceRow {
  int line = 0;  // line of the file, the header being line 1
  PluRecord values;
  PriceColumns given;
};

struct PriceListError {
  int line = 0;    // 0 for the file as a whole (cannot be read, no header)
  int column = 0;  // 1-based cell number, 0 when no cell is meant
  QString columnName;  // as in the header, empty when no cell is meant
  QString reason;      // English, for the command line
  QString reasonPl;    // the same in Polish, for the window
};
// "line 4, column 3 (cena): ..." as the command line prints it.
QString ErrorText(const PriceListError& error);

// One line of the file as written, for showing it: its cells under the header's columns
// as text (an empty cell empty).
struct PriceLine {
  int line = 0;
  QStringList cells;
};

// Bounds that keep a bad file cheap: no real price list comes near them.
inline constexpr qsizetype kMaxPriceListBytes = 16 * 1024 * 1024;
inline constexpr int kMaxPriceLines = kMaxPluNr + 1;  // product lines: one for each PLU number
inline constexpr int kMaxKeptPriceListErrors = 100;   // the rest are only counted

struct PriceList {
  QStringList header;             // the header's cells as written, up to its last named one
  std::vector<PriceLine> lines;   // every product line as written, good or not, in file order
  std::vector<PriceRow> rows;  // the good lines, in file order
  // The first kMaxKeptPriceListErrors errors in file order; any error means nothing may be sent.
  std::vector<PriceListError> errors;
  int moreErrors = 0;                  // errors found past the kept ones
  PriceColumns columns;                // the columns the header names
  char separator = ';';
  // How the bytes were read: "utf-8", "utf-8-bom", "utf-16le", "utf-16be" or "windows-1250";
  // empty when they could not be read as text.
  QString encoding;
  // SHA-256 of the bytes checked, in hex: a job's log names the file by it.
  QByteArray sha256;
  bool Ok() const { return errors.empty(); }
  int ErrorCount() const { return static_cast<int>(errors.size()) + moreErrors; }
};

// "… and 23 more errors" after the kept errors, or empty when every error was kept.
QString MoreErrorsText(const PriceList& list);
QString MoreErrorsTextPl(const PriceList& list);  // the same in Polish

// Checks the whole file. Never throws; every problem is an error with its place.
// More than kMaxPriceListBytes bytes, or more than kMaxPriceLines product lines, are refused.
PriceList ParsePriceList(const QByteArray& bytes);
// Reads at most kMaxPriceListBytes + 1 bytes, so that a pipe cannot fill the memory.
PriceList ReadPriceListFile(const QString& path);

// Record of a row under replace: the documented defaults where the file gave nothing
// (texts blank, prices 0000.00, code and shelf life zeros, lists 0).
PluRecord DefaultRecord(int plu);
// Record of a row under merge: the given cells replace those fields of what the scale holds.
PluRecord MergedRecord(const PluRecord& onScale, const PriceRow& row);
PluRecord ReplacedRecord(const PriceRow& row);

// Fields of b that differ from a, by column name; texts compared as the scale stores
// them (padded to 24 with spaces), prices and digits in normal form.
QStringList DifferingFields(const PluRecord& a, const PluRecord& b);

// All texts spaces, prices zero, every other field zero.
bool IsBlankRecord(const PluRecord& record);

// The export form: ";" separated, UTF-8 with a BOM, every column, one line per record.
// A text a spreadsheet would take for a formula gets a "'" in front, which import removes;
// a digit field holding other characters (hex read from a scale) is left empty.
// With columns, only those (and "plu") are written, in the file's order of columns.
QByteArray WritePriceList(const std::vector<PluRecord>& records, const PriceColumns& columns = PriceColumns().set());
// One field of a record by its column name ("price", "desc3") in the form export writes
// it: "24,99", a text with its trailing spaces cut (no spreadsheet quoting).
QString ExportValue(const PluRecord& record, const QString& column);

// Written to a temporary name and renamed when complete. False and a reason on failure.
bool SavePriceList(const QString& path, const std::vector<PluRecord>& records, QString* error,
                   const PriceColumns& columns = PriceColumns().set());

// The same in two steps: opened before the records are read, so that a file that cannot
// be written is refused before the first exchange, and put in place whole by Commit.
// Dropped uncommitted, it leaves the old file as it was.
class PriceListOutput {
 public:
  explicit PriceListOutput(const QString& path) : path_(path), file_(path) {}
  bool Open(QString* error);
  bool Commit(const std::vector<PluRecord>& records, QString* error,
              const PriceColumns& columns = PriceColumns().set());

 private:
  QString path_;
  QSaveFile file_;
};

// The column a header or --columns names, in English or Polish, any case ("cena", "Price").
std::optional<PriceColumn> PriceColumnNamed(const QString& name);
