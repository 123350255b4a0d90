// The price-list file: what it accepts, what it refuses and where, and that what
// export writes reads back the same.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <csignal>
#include <thread>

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
      {"broken quoting", "plu;name\n1;a\"b\n", 2, 2, "quoting"},
      {"text after a closing quote", "plu;cena;name\n1;2;\"a\"b\n", 2, 3, "after the closing quote"},
      // libcsv ends where the file ends; the place is where the quote opened.
      {"quote never closed", "plu;name\n1;x\n2;\"abc\n3;y\n4;z\n", 3, 2, "never closed"},
      {"quote opened on the second line of a record", "plu;name;desc1\n1;x;y\n2;\"a\nb\";\"open\n3;z\n", 4, 3,
       "never closed", 2},
      {"quote in the header never closed", "plu;\"name\n1;x\n", 1, 2, "never closed"},
      {"whitespace-only line", "plu;name\n \t \n1;x;y\n", 3, 3, "beyond"},
      {"lines of separators and spaces are blank", "plu;name\n;;\n ; ;\n1;x;y\n", 4, 3, "beyond"},
      {"blank lines before the header", "\n ;,\nplu;name\n1;x;y\n", 4, 3, "beyond"},
      {"CR-only line ends", "plu;name\r1;a\r2;x;y\r", 3, 3, "beyond"},
      {"quoted CR-only line break", "plu;name\r1;\"two\rlines\"\r2;x;y\r", 4, 3, "beyond", 2},
      {"CRLF and a blank line", "plu;name\r\n\r\n1;x;y\r\n", 3, 3, "beyond"},
      // Empty header cells at the end are ignored until a line fills one.
      {"trailing unnamed column filled", "plu;cena;;\n1;2;;\n2;3;;x\n", 3, 4, "beyond"},
      {"unnamed column in the middle", "plu;;cena\n1;;2\n", 1, 2, "no name"},
      {"header only", "plu;cena;;\n", 0, 0, "no product line"},
      {"header and blank lines only", "plu;cena\n;;\n  \n", 0, 0, "no product line"},
      {"nothing but blank lines", "\n;;\n", 0, 0, "empty"},
      {"trailing spaces do not hide a 25th character", "plu;name\n1;1234567890123456789012345   \n", 2, 2,
       "25 characters"},
      {"length checked after the formula quote", "plu;name\n1;'=234567890123456789012345\n", 2, 2, "25 characters"},
      {"position in the cell as written", "plu;name\n1;'=a\xE2\x98\x83\n", 2, 2, "position 4"},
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

QByteArray Utf16(const QString& text, QStringConverter::Encoding encoding, bool bom) {
  QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
  return encoder(text);
}

// One encoding for a file: told by its BOM, else UTF-8 when it is, else windows-1250,
// and never a mix of the two.
TEST(PriceListTest, ReadsOneEncodingPerFile) {
  const QString unicode = QStringLiteral("plu\tnazwa\r\n1\tŻółw\r\n2\tGęś\r\n");
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* encoding;  // empty when refused
    QStringList names;     // when read
    int errorLine = 0;     // when refused
    const char* reasonPart = "";
  };
  const Case cases[] = {
      {"UTF-8 with a BOM", "\xEF\xBB\xBFplu;nazwa\n1;Kiełbasa\n", "utf-8-bom", {"Kiełbasa"}},
      {"UTF-8", "plu;nazwa\n1;Kiełbasa\n2;Gęś\n", "utf-8", {"Kiełbasa", "Gęś"}},
      {"windows-1250", "plu;nazwa\n1;\xA3\xF3\x64\x9F\n", "windows-1250", {"Łódź"}},
      // D3 AF, D3 A3 and CA 8C are UTF-8 for Cyrillic and IPA letters, which windows-1250 has not.
      {"windows-1250 whose pairs look like UTF-8",
       "plu;nazwa\n1;R\xD3\xAF" "A\n2;ST\xD3\xA3\n3;G\xCA\x8C\n4;\xA3\xF3\x64\x9F\n", "windows-1250",
       {"RÓŻA", "STÓŁ", "GĘŚ", "Łódź"}},
      {"UTF-16 LE (Unicode text)", Utf16(unicode, QStringConverter::Utf16LE, true), "utf-16le", {"Żółw", "Gęś"}},
      {"UTF-16 BE", Utf16(unicode, QStringConverter::Utf16BE, true), "utf-16be", {"Żółw", "Gęś"}},
      {"a BOM with a windows-1250 byte", "\xEF\xBB\xBFplu;nazwa\n1;Kiełbasa\n2;\xB3y\xBFka\n", "", {}, 3,
       "byte B3 at character 3 is not UTF-8"},
      {"UTF-8 with one windows-1250 byte", "plu;nazwa\n1;Kiełbasa\n2;Bu\xB3ka\n", "", {}, 3,
       "line 3 holds byte B3, which is not UTF-8, and line 2 the UTF-8 character \"ł\""},
      // Signs count as letters do: the tool's own export writes "0–4 °C".
      {"UTF-8 signs with one windows-1250 byte", "plu;nazwa;opis1\n1;Ser;w 0\xE2\x80\x93" "4 \xC2\xB0" "C\n2;G\xEA\x9C;x\n",
       "", {}, 3, "line 2 the UTF-8 character \"–\""},
      {"windows-1250 with one UTF-8 line", "plu;nazwa\n1;\xA3\xF3\x64\x9F\n2;Gęś\n", "", {}, 2, "line 3"},
      {"UTF-16 without a BOM", Utf16(unicode, QStringConverter::Utf16LE, false), "", {}, 1,
       "looks like UTF-16 without a BOM"},
      {"UTF-32", QByteArray("\xFF\xFE\0\0p\0\0\0", 8), "", {}, 0, "UTF-32"},
      {"UTF-16 cut in half a character", Utf16(unicode, QStringConverter::Utf16LE, true).chopped(1), "", {}, 3,
       "half a character"},
      {"UTF-16 with a lone surrogate",
       Utf16(unicode, QStringConverter::Utf16BE, true) + QByteArray("\xD8\x3D\0\n", 4), "", {}, 4,
       "half a character (d83d)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PriceList list = ParsePriceList(c.bytes);
    EXPECT_EQ(list.encoding, QString::fromLatin1(c.encoding));
    // The hash names the bytes as they are, not the text they decode to.
    EXPECT_EQ(list.sha256, QCryptographicHash::hash(c.bytes, QCryptographicHash::Sha256).toHex());
    if (!c.names.isEmpty()) {
      ASSERT_TRUE(list.Ok()) << qPrintable(ErrorText(list.errors.front()));
      QStringList names;
      for (const PriceRow& row : list.rows) names << row.values.Text[0];
      EXPECT_EQ(names, c.names);
      continue;
    }
    ASSERT_EQ(list.errors.size(), 1u);
    EXPECT_EQ(list.errors[0].line, c.errorLine);
    EXPECT_TRUE(list.errors[0].reason.contains(QString::fromUtf8(c.reasonPart))) << qPrintable(list.errors[0].reason);
    EXPECT_FALSE(list.errors[0].reasonPl.isEmpty());
  }
}

// What a cell holds reaches a message only as text that prints: no ESC for the
// terminal, no NUL to end the message, no page of a cell.
TEST(PriceListTest, MessagesShowCellsShortAndPrintable) {
  struct Case {
    const char* name;
    QByteArray file;
    const char* shown;  // as the reason quotes the cell
  };
  const QByteArray longCell = "plu;vat\n1;" + QByteArray(100, '9') + "\n";
  const Case cases[] = {
      {"escape", "plu;cena\n1;1\x1b[2J\n", "\"1\u241B[2J\""},
      {"NUL after a BOM", QByteArray("\xEF\xBB\xBFplu;cena\n1;1\0x\n", 18), "\"1\u2400x\""},
      {"delete and a C1 control", "plu;kod\n1;1\x7F\xC2\x90\n", "\"1\u2421<U+0090>\""},
      {"right-to-left override", "plu;kod\n1;1\xE2\x80\xAE" "2\n", "\"1<U+202E>2\""},
      {"long cell cut", longCell, "\"999999999999999999999999999999999999999…\""},
      {"control character in a text", "plu;name\n1;a\x1b\n", "\"\u241B\" (U+001B) at position 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PriceList list = ParsePriceList(c.file);
    ASSERT_EQ(list.errors.size(), 1u);
    const PriceListError& e = list.errors[0];
    for (const QString& text : {e.reason, e.reasonPl, ErrorText(e)})
      for (QChar ch : text) EXPECT_TRUE(ch.isPrint()) << "U+" << std::hex << int{ch.unicode()};
    EXPECT_TRUE(e.reason.contains(QString::fromUtf8(c.shown))) << qPrintable(e.reason);
  }
  // A column name as the header writes it is shown the same way.
  const PriceListError named = ParsePriceList("plu;na\x1bme\n1;x\n").errors.front();
  EXPECT_EQ(named.columnName, QStringLiteral("na\u241Bme"));
  EXPECT_TRUE(named.reason.contains(QStringLiteral("na\u241Bme")));
}

QByteArray Lines(int count, const char* line) {
  QByteArray file("plu;cena\n");
  for (int i = 0; i < count; ++i) file += QByteArray(line).replace("N", QByteArray::number(i)) + '\n';
  return file;
}

// Every cap applies while the file is read: past it nothing more is kept or read.
TEST(PriceListTest, BadFilesCostLittle) {
  // One line for each PLU number is the most a price list holds.
  EXPECT_TRUE(ParsePriceList(Lines(kMaxPriceLines, "N;1")).Ok());
  const PriceList tooMany = ParsePriceList(Lines(kMaxPriceLines + 1, "N;1") + "x;y\n");
  ASSERT_EQ(tooMany.errors.size(), 1u);  // the bad line after the cap is not read
  EXPECT_EQ(tooMany.errors[0].line, kMaxPriceLines + 2);
  EXPECT_TRUE(tooMany.errors[0].reason.contains(QStringLiteral("more than 1001 product lines")));
  EXPECT_EQ(tooMany.lines.size(), static_cast<std::size_t>(kMaxPriceLines));

  // Blank lines are no product lines, however many.
  const PriceList blank = ParsePriceList(Lines(200000, ";;"));
  ASSERT_EQ(blank.errors.size(), 1u);
  EXPECT_TRUE(blank.errors[0].reason.contains(QStringLiteral("no product line")));

  // The first errors are kept, all are counted.
  const PriceList bad = ParsePriceList(Lines(150, "N;x"));
  EXPECT_EQ(bad.errors.size(), static_cast<std::size_t>(kMaxKeptPriceListErrors));
  EXPECT_EQ(bad.errors.back().line, kMaxKeptPriceListErrors + 1);
  EXPECT_EQ(bad.moreErrors, 50);
  EXPECT_EQ(bad.ErrorCount(), 150);
  EXPECT_EQ(MoreErrorsText(bad), QStringLiteral("… and 50 more errors"));
  EXPECT_EQ(MoreErrorsTextPl(bad), QStringLiteral("… i jeszcze 50 błędów"));
  const PriceList oneMore = ParsePriceList(Lines(101, "N;x"));
  EXPECT_EQ(MoreErrorsText(oneMore), QStringLiteral("… and 1 more error"));
  EXPECT_EQ(MoreErrorsTextPl(oneMore), QStringLiteral("… i jeszcze 1 błąd"));
  EXPECT_EQ(MoreErrorsTextPl(ParsePriceList(Lines(122, "N;x"))), QStringLiteral("… i jeszcze 22 błędy"));
  EXPECT_EQ(MoreErrorsTextPl(ParsePriceList(Lines(112, "N;x"))), QStringLiteral("… i jeszcze 12 błędów"));
  EXPECT_EQ(MoreErrorsText(ParsePriceList(Lines(100, "N;x"))), QString());
  // Cells past the header on one line cost no more than the errors they make.
  const PriceList wide = ParsePriceList("plu\n1;" + QByteArray(300000, 'x').replace("xx", "x;") + "\n");
  EXPECT_EQ(wide.ErrorCount(), 150000);
  EXPECT_EQ(wide.lines.front().cells, QStringList{"1"});

  // More than 16 MB is refused before anything is decoded.
  QByteArray big = Lines(1, "N;1");
  big += QByteArray(kMaxPriceListBytes - big.size(), '\n');
  EXPECT_TRUE(ParsePriceList(big).Ok());
  big += '\n';
  const PriceList tooBig = ParsePriceList(big);
  ASSERT_EQ(tooBig.errors.size(), 1u);
  EXPECT_TRUE(tooBig.errors[0].reason.contains(QStringLiteral("16 MB")));
}

// A pipe has no size: the reader stops one byte past the limit, and the writer gets a
// broken pipe instead of filling the memory.
TEST(PriceListTest, ReadsAPipeOnlyUpToTheLimit) {
  QTemporaryDir dir;
  const QByteArray fifo = dir.filePath(QStringLiteral("prices.csv")).toLocal8Bit();
  ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
  qint64 written = 0;
  std::thread writer([&fifo, &written] {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    const int fd = open(fifo.constData(), O_WRONLY);
    const QByteArray chunk = "1;2\n" + QByteArray(64 * 1024 - 4, '\n');
    for (int i = 0; i < 512; ++i) {  // 32 MB
      const ssize_t n = write(fd, chunk.constData(), static_cast<size_t>(chunk.size()));
      if (n <= 0) break;
      written += n;
    }
    close(fd);
    timespec none{};
    sigtimedwait(&pipe, nullptr, &none);  // the SIGPIPE the reader's close left pending
  });
  const PriceList list = ReadPriceListFile(QString::fromLocal8Bit(fifo));
  writer.join();
  ASSERT_EQ(list.errors.size(), 1u);
  EXPECT_TRUE(list.errors[0].reason.contains(QStringLiteral("16 MB")));
  EXPECT_LT(written, 2 * kMaxPriceListBytes);
}

// Spreadsheets run a cell that starts with "=", "+", "-" or "@": export puts a "'" in
// front of such a text (and of one that starts with "'"), import takes exactly that off.
TEST(PriceListTest, FormulaLikeTextsComeBackAsTheyWere) {
  const QStringList texts = {QStringLiteral("=HYPERLINK(\"x\")"), QStringLiteral("+48 600 100 200"),
                             QStringLiteral("-20% taniej"),       QStringLiteral("@sklep"),
                             QStringLiteral("'cytat'"),           QStringLiteral("''"),
                             QStringLiteral("'"),                 QStringLiteral("=23456789012345678901234"),
                             QStringLiteral("a=b"),               QStringLiteral(" =spacja")};
  std::vector<PluRecord> records;
  for (int i = 0; i < texts.size(); ++i) {
    PluRecord r = DefaultRecord(i);
    r.Text[i % kPluRows] = texts[i];
    records.push_back(r);
  }
  const QByteArray file = WritePriceList(records);
  EXPECT_TRUE(file.contains(";\"'=HYPERLINK(\"\"x\"\")\";")) << file.constData();
  EXPECT_TRUE(file.contains("\r\n1;\" \";'+48 600"));
  EXPECT_TRUE(file.contains(";''';"));
  EXPECT_TRUE(file.contains(";a=b;"));
  EXPECT_TRUE(file.contains("; =spacja;"));
  const PriceList list = ParsePriceList(file);
  ASSERT_TRUE(list.Ok()) << qPrintable(ErrorText(list.errors.front()));
  for (std::size_t i = 0; i < records.size(); ++i)
    EXPECT_EQ(DifferingFields(records[i], ReplacedRecord(list.rows[i])), QStringList()) << "record " << i;

  // A "'" that no formula follows is the text's own.
  const PriceList typed = ParsePriceList("plu;name;desc1;desc2\n1;'0012;'=1+1;'\n");
  ASSERT_TRUE(typed.Ok());
  EXPECT_EQ(typed.rows[0].values.Text[0], QStringLiteral("'0012"));
  EXPECT_EQ(typed.rows[0].values.Text[1], QStringLiteral("=1+1"));
  EXPECT_EQ(typed.rows[0].values.Text[2], QStringLiteral("'"));
}

// Spaces after the 24th character are the padding a spreadsheet or a scale adds.
TEST(PriceListTest, TrailingSpacesPastTheLastByteArePadding) {
  const QString name = QStringLiteral("Ser żółty z dziurami 24z");
  const PriceList list = ParsePriceList(("plu;name\n1;" + name + "      \n").toUtf8());
  ASSERT_TRUE(list.Ok()) << qPrintable(ErrorText(list.errors.front()));
  EXPECT_EQ(list.rows[0].values.Text[0], name);
}

// A digit field the scale holds with hex letters cannot be imported: export leaves it
// empty, so the file reads back and a merge leaves the scale's value alone.
TEST(PriceListTest, DigitFieldsThatAreNotDigitsExportEmpty) {
  PluRecord odd = DefaultRecord(5);
  odd.KodZwiazany = QStringLiteral("5901234A0017");
  odd.OkresTrwalosci = QStringLiteral("0000B5");
  odd.Price = QStringLiteral("00C1.99");
  odd.Offer = QStringLiteral("0001.99");
  const QByteArray file = WritePriceList({odd});
  EXPECT_TRUE(file.endsWith(";;1,99;0;0;;;0;0;0\r\n")) << file.constData();
  const PriceList list = ParsePriceList(file);
  ASSERT_TRUE(list.Ok()) << qPrintable(ErrorText(list.errors.front()));
  const PriceRow& row = list.rows.front();
  for (PriceColumn c : {PriceColumn::Code, PriceColumn::ShelfLife, PriceColumn::Price})
    EXPECT_FALSE(row.given.test(static_cast<int>(c)));
  EXPECT_EQ(DifferingFields(odd, MergedRecord(odd, row)), QStringList());
}

// A record differs where the scale would hold something else: texts as 24 characters
// (padded with spaces, cut after the 24th), prices in their normal form.
TEST(PriceListTest, DiffersOnlyWhereTheScaleWouldHoldSomethingElse) {
  const QString name = QStringLiteral("MASŁO EKSTRA 200G");
  struct Case {
    const char* what;
    QString scaleText, otherText;
    QString scalePrice, otherPrice;
    QStringList fields;
  };
  const QString full = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWX");  // 24 characters
  const Case cases[] = {
      {"padded", name, name.leftJustified(24), QStringLiteral("0012.50"), QStringLiteral("12,5"), {}},
      {"empty and spaces", QString(), QString(24, QLatin1Char(' ')), QStringLiteral("0012.50"), QStringLiteral("0012.50"), {}},
      {"past the 24th", full, full + QStringLiteral("YZ"), QStringLiteral("0000.00"), QString(), {}},
      {"the 24th", full, full.left(23) + QLatin1Char('Y'), QStringLiteral("0012.50"), QStringLiteral("0012.50"),
       {QStringLiteral("name")}},
      {"a space more inside", name, name + QStringLiteral(" X"), QStringLiteral("0012.50"), QStringLiteral("0012.51"),
       {QStringLiteral("name"), QStringLiteral("price")}},
      {"a price in other digits", name, name, QStringLiteral("0012.50"), QStringLiteral("0021.50"), {QStringLiteral("price")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PluRecord a = DefaultRecord(7), b = DefaultRecord(7);
    a.Text[0] = c.scaleText;
    b.Text[0] = c.otherText;
    a.Price = c.scalePrice;
    b.Price = c.otherPrice;
    EXPECT_EQ(DifferingFields(a, b), c.fields);
    EXPECT_EQ(DifferingFields(b, a), c.fields);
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
