// The price-list file: what it accepts, what it refuses and where, and that what
// export writes reads back the same.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QStringEncoder>

#include "frames/text_bytes.h"
#include "jobs/price_list.h"

namespace {

PriceList Parse(const char* utf8) { return ParsePriceList(QByteArray(utf8)); }

TEST(PriceListTest, ReadsGoodFiles) {
  struct Case {
    const char* name;
    QByteArray bytes;
    char separator;
    int plu;
    QString text0, price, code;
    bool priceGiven;
  };
  const Case cases[] = {
      {"semicolon, Polish names", "plu;nazwa;cena;kod\n7;Jabłka;12,5;123\n", ';', 7, "Jabłka", "0012.50",
       "000000000123", true},
      {"comma, English names in any case and order", "Price,NAME,Plu\n1.05,Pear,8\n", ',', 8, "Pear", "0001.05",
       {}, true},
      {"tab", "plu\tname\n9\tPlum\n", '\t', 9, "Plum", {}, {}, false},
      {"BOM and CRLF", "\xEF\xBB\xBFplu;name;price\r\n3;Milk;7\r\n", ';', 3, "Milk", "0007.00", {}, true},
      {"quoted separator and quote", "plu;name;price\n4;\"a;\"\"b\"\"\";,5\n", ';', 4, "a;\"b\"", "0000.50",
       {}, true},
      {"spaces kept in texts", "plu;name\n5;  two  \n", ';', 5, "  two  ", {}, {}, false},
      {"windows-1250 when not UTF-8", QByteArray("plu;name\n6;\xA3\xF3\x64\x9F\n"), ';', 6, "Łódź", {}, {}, false},
      {"quoted comma in a comma file", "plu,price\n2,\"3,99\"\n", ',', 2, {}, "0003.99", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PriceList list = ParsePriceList(c.bytes);
    ASSERT_TRUE(list.Ok()) << qPrintable(ErrorText(list.errors.front()));
    EXPECT_EQ(list.separator, c.separator);
    ASSERT_EQ(list.rows.size(), 1u);
    const PriceRow& row = list.rows.front();
    EXPECT_EQ(row.line, 2);
    EXPECT_EQ(row.values.PluNr, c.plu);
    if (!c.text0.isNull()) {
      EXPECT_EQ(row.values.Text[0], c.text0);
    }
    EXPECT_EQ(row.given.test(static_cast<int>(PriceColumn::Price)), c.priceGiven);
    if (c.priceGiven) {
      EXPECT_EQ(row.values.Price, c.price);
    }
    if (!c.code.isNull()) {
      EXPECT_EQ(row.values.KodZwiazany, c.code);
    }
  }
}

TEST(PriceListTest, EmptyCellGivesNoValueAndQuotedEmptyTextIsBlank) {
  const PriceList list = Parse("plu;name;desc1;vat\n1;;\"\";\n");
  ASSERT_TRUE(list.Ok());
  const PriceRow& row = list.rows.front();
  EXPECT_FALSE(row.given.test(static_cast<int>(PriceColumn::Text0)));
  EXPECT_TRUE(row.given.test(static_cast<int>(PriceColumn::Text1)));
  EXPECT_FALSE(row.given.test(static_cast<int>(PriceColumn::Vat)));

  PluRecord onScale = DefaultRecord(1);
  onScale.Text[0] = QStringLiteral("Kept name");
  onScale.Text[1] = QStringLiteral("cleared");
  onScale.VAT = 3;
  const PluRecord merged = MergedRecord(onScale, row);
  EXPECT_EQ(merged.Text[0].trimmed(), QStringLiteral("Kept name"));
  EXPECT_EQ(merged.Text[1].trimmed(), QString());
  EXPECT_EQ(merged.VAT, 3);
  const PluRecord replaced = ReplacedRecord(row);
  EXPECT_EQ(replaced.VAT, 0);
  EXPECT_TRUE(IsBlankRecord(replaced));
}

TEST(PriceListTest, EveryErrorHasItsLineAndColumn) {
  struct Case {
    const char* name;
    const char* file;
    int line, column;
    const char* reasonPart;
    std::size_t errors = 1;  // the last one is checked
  };
  const Case cases[] = {
      {"unknown column", "plu;cena;kolor\n1;2;3\n", 1, 3, "unknown column"},
      {"column twice", "plu;name;nazwa\n", 1, 3, "twice"},
      {"no plu column", "name;price\nA;1\n", 1, 0, "no \"plu\""},
      {"text too long", "plu;name\n1;1234567890123456789012345\n", 2, 2, "25 characters"},
      {"character without a byte", "plu;desc2\n1;a€b☃\n", 2, 2, "U+2603"},
      {"price with three decimals", "plu;cena\n1;1,234\n", 2, 2, "not a price"},
      {"price too big", "plu;price\n1;12345\n", 2, 2, "not a price"},
      {"vat out of range", "plu;vat\n1;4\n", 2, 2, "0 to 3"},
      {"group out of range", "plu;grupa\n1;40\n", 2, 2, "0 to 39"},
      {"type not a number", "plu;rodzaj\n1;x\n", 2, 2, "0 to 3"},
      {"locked 2", "plu;blokada\n1;2\n", 2, 2, "0 to 1"},
      {"active price negative", "plu;aktywna_cena\n1;-1\n", 2, 2, "0 to 1"},
      {"code of 13 digits", "plu;kod\n1;1234567890123\n", 2, 2, "12 digits"},
      {"shelf life with a letter", "plu;okres\n1;12a\n", 2, 2, "6 digits"},
      {"plu beyond 1000", "plu;name\n1001;x\n", 2, 1, "0 to 1000"},
      {"no plu number", "name;plu\nx;\n", 2, 2, "no PLU"},
      {"duplicate plu names the first line", "plu\n5\n6\n5\n", 4, 1, "already on line 2"},
      {"cell beyond the header", "plu;name\n1;a;b\n", 2, 3, "beyond"},
      // A line break has no byte either; the line after it is still counted right.
      {"line after a quoted line break", "plu;name\n1;\"two\nlines\"\n2;x;y\n", 4, 3, "beyond", 2},
      {"broken quoting", "plu;name\n1;a\"b\n", 2, 0, "quoting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PriceList list = Parse(c.file);
    ASSERT_EQ(list.errors.size(), c.errors);
    const PriceListError& e = list.errors.back();
    EXPECT_EQ(e.line, c.line);
    EXPECT_EQ(e.column, c.column);
    EXPECT_TRUE(e.reason.contains(QString::fromUtf8(c.reasonPart))) << qPrintable(e.reason);
    // The window says the same in Polish, with the same values in it.
    EXPECT_FALSE(e.reasonPl.isEmpty());
    EXPECT_NE(e.reasonPl, e.reason);
    static const QRegularExpression number(QStringLiteral("\\d+"));
    QStringList en, pl;
    for (auto m = number.globalMatch(e.reason); m.hasNext();) en << m.next().captured();
    for (auto m = number.globalMatch(e.reasonPl); m.hasNext();) pl << m.next().captured();
    EXPECT_EQ(pl, en) << qPrintable(e.reasonPl);
  }
}

TEST(PriceListTest, WholeFileIsCheckedAndEveryBadLineReported) {
  const PriceList list = Parse("PLU;Cena\n1;1\n2;x\n3;2\n4;5,555\n");
  ASSERT_EQ(list.errors.size(), 2u);
  // Every line stays there to be shown, the bad ones too; only good ones become rows.
  EXPECT_EQ(list.header, QStringList({"PLU", "Cena"}));
  ASSERT_EQ(list.lines.size(), 4u);
  EXPECT_EQ(list.lines[1].line, 3);
  EXPECT_EQ(list.lines[1].cells, QStringList({"2", "x"}));
  ASSERT_EQ(list.rows.size(), 2u);
  EXPECT_EQ(list.rows[1].line, 4);
  EXPECT_EQ(list.errors[0].line, 3);
  EXPECT_EQ(list.errors[0].columnName, QStringLiteral("Cena"));
  EXPECT_EQ(list.errors[1].line, 5);
  EXPECT_EQ(ErrorText(list.errors[1]).left(25), QStringLiteral("line 5, column 2 (Cena): "));
}

// Every byte a scale can hold in a text, and every list value, come back as they were.
TEST(PriceListTest, ExportReadsBackTheSameForEveryByteValue) {
  std::vector<PluRecord> records;
  for (int start = 0; start < 256; start += kPluTextBytes) {
    PluRecord r = DefaultRecord(start / kPluTextBytes);
    std::uint8_t bytes[kPluTextBytes];
    for (int i = 0; i < kPluTextBytes; ++i) bytes[i] = static_cast<std::uint8_t>((start + i) % 256);
    r.Text[r.PluNr % kPluRows] = BytesToText(bytes, kPluTextBytes);
    r.Text[(r.PluNr + 1) % kPluRows] = QStringLiteral("  lead and trail  ");
    r.Price = QStringLiteral("0012.30");
    r.Offer = QStringLiteral("9999.99");
    r.KodZwiazany = QStringLiteral("000000000042");
    r.OkresTrwalosci = QStringLiteral("000365");
    r.VAT = 3;
    r.NrGrupyTowarowej = 39;
    r.ProductType = 2;
    r.Blokada = 1;
    r.AktywnaCena = 1;
    records.push_back(r);
  }
  const PriceList list = ParsePriceList(WritePriceList(records));
  ASSERT_TRUE(list.Ok()) << qPrintable(ErrorText(list.errors.front()));
  ASSERT_EQ(list.rows.size(), records.size());
  EXPECT_EQ(list.columns.count(), static_cast<std::size_t>(kPriceColumnCount));
  for (std::size_t i = 0; i < records.size(); ++i) {
    const PluRecord back = ReplacedRecord(list.rows[i]);
    EXPECT_EQ(DifferingFields(records[i], back), QStringList()) << "record " << i;
    // Same bytes on the wire, not only equal texts.
    EXPECT_EQ(EncodePluRows(back).rows, EncodePluRows(records[i]).rows) << "record " << i;
  }
}

TEST(PriceListTest, BlankTextsAndUndefinedGroupLeaveTheScaleAlone) {
  PluRecord blank = DefaultRecord(12);
  blank.NrGrupyTowarowej = kNoChoice;
  const PriceList list = ParsePriceList(WritePriceList({blank}));
  ASSERT_TRUE(list.Ok());
  const PriceRow& row = list.rows.front();
  EXPECT_TRUE(row.given.test(static_cast<int>(PriceColumn::Text8)));
  EXPECT_FALSE(row.given.test(static_cast<int>(PriceColumn::Group)));
  PluRecord onScale = DefaultRecord(12);
  onScale.NrGrupyTowarowej = kNoChoice;
  EXPECT_EQ(DifferingFields(onScale, MergedRecord(onScale, row)), QStringList());
}

}  // namespace
