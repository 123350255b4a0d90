// The two logo windows on the simulated controller: bitmaps from real tools sent
// row by row, refused files, and the yields of the transfer.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QCheckBox>
#include <QDir>
#include <QFontComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <deque>
#include <memory>

#include "app/window_table.h"
#include "frames/catalogue.h"
#include "link/access_io_device.h"
#include "logo/logo_text.h"
#include "logo/logo_window.h"
#include "logo/picture/logo_picture.h"
#include "logo_files.h"
#include "shell/display_window.h"
#include "shell/look.h"
#include "support/sim_fixture.h"

namespace {

struct Member {
  const char* caption;
  std::uint8_t recordType;
  int rows;
  int menuRow;
};
constexpr Member kSmall{"Logor Logow", REC_LOGO_SMALL, 48, 5};
constexpr Member kLarge{"Form1", REC_LOGO_LARGE, 256, 6};

std::unique_ptr<LogoWindow> MakeWindow(const Member& m) {
  if (m.rows == 48) return std::make_unique<LogorLogowWindow>();
  return std::make_unique<FomrFomwWindow>();
}

QImage Picture(const QString& path) { return QImage(path).convertToFormat(QImage::Format_RGB32); }

// The same picture saved again by Qt as a one-bit bitmap.
QByteArray QtOneBit(const QString& path) {
  QImage mono = Picture(path).convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  mono.save(&buffer, "BMP");
  return out;
}

// Answers the window's question about a file that goes as it is, on the real message box,
// once it is up: with the button of that text, or with the Return key when `answer` is empty.
class QuestionAnswerer : public QObject {
 public:
  struct Asked {
    QString text;
    QStringList buttons;
    QString defaultButton;
    QString focused;
  };
  QString answer = QStringLiteral("Wyślij tak, jak jest");
  std::vector<Asked> asked;
  std::function<void()> onAsk;  // runs while the box is up, before the answer

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box != nullptr && event->type() == QEvent::Show) {
      QPointer<QMessageBox> shown(box);
      QTimer::singleShot(0, this, [this, shown] {
        if (shown) Answer(*shown);
      });
    }
    return false;
  }

 private:
  static QString Text(const QAbstractButton* b) { return b == nullptr ? QString() : b->text().remove('&'); }
  void Answer(QMessageBox& box) {
    Asked a{box.text(), {}, Text(box.defaultButton()), Text(qobject_cast<QAbstractButton*>(box.focusWidget()))};
    QAbstractButton* chosen = nullptr;
    for (QAbstractButton* b : box.buttons()) {
      a.buttons << Text(b);
      if (Text(b) == answer) chosen = b;
    }
    asked.push_back(a);
    if (onAsk) onAsk();
    if (answer.isEmpty())
      QTest::keyClick(&box, Qt::Key_Return);
    else if (chosen != nullptr)
      chosen->click();
    else
      box.reject();
  }
};

class LogoWindowTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    ASSERT_TRUE(dir.isValid());
    qApp->installEventFilter(&question);
    SetLogoFileChooser([this](QWidget*) {
      ++chooserCalls;
      if (choices.empty()) return QString();
      QString path = choices.front();
      choices.pop_front();
      return path;
    });
    AddScale(3, 1);
  }
  void TearDown() override {
    qApp->removeEventFilter(&question);
    SetLogoFileChooser(nullptr);
    SimTest::TearDown();
  }

  QString Temp(const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QLatin1String(name));
    EXPECT_TRUE(WriteFile(path, bytes));
    return path;
  }

  // Clicks "Nadaj" with the operator choosing `path` (empty: cancel).
  void Send(LogoWindow& w, const QString& path) {
    choices.push_back(path);
    QTest::mouseClick(w.SndRecord, Qt::LeftButton);
  }

  // Every frame of the log is a row write of the member, rows 0 to rows - 1 in order.
  void ExpectRowFrames(const Member& m, std::uint8_t channel, std::uint8_t address, int firstExchange = 0) {
    const auto& log = bus->Log();
    ASSERT_EQ(static_cast<int>(log.size()) - firstExchange, m.rows);
    for (int r = 0; r < m.rows; ++r) {
      const sim::Request& q = log[firstExchange + r].request;
      SCOPED_TRACE(r);
      ASSERT_TRUE(q.wellFormed);
      ASSERT_EQ(q.frame.size(), 36u);
      EXPECT_EQ(q.channel, channel);
      EXPECT_EQ(q.address, address);
      EXPECT_EQ(q.command, CMD_WRITE);
      EXPECT_EQ(q.recordType, m.recordType);
      EXPECT_EQ(q.frame[7], r);
      EXPECT_EQ(q.frame[8], 0);
      EXPECT_EQ(q.frame[9], 0);
      EXPECT_EQ(q.frame[35], FRAME_END);
    }
  }

  // The logo a scale holds against a picture: frame row r shows picture line
  // firstLine + r (upside down: firstLine + rows - 1 - r); a set bit is a black
  // pixel, or a white one for a negative.
  static void ExpectLogo(const sim::Scale& scale, const Member& m, const QImage& picture, bool negative,
                         int firstLine = 0, bool upsideDown = false) {
    int mismatches = 0;
    for (int r = 0; r < m.rows; ++r) {
      const auto row = scale.Read(m.recordType, r, 0);
      ASSERT_EQ(row.size(), 24u);
      const int line = firstLine + (upsideDown ? m.rows - 1 - r : r);
      for (int x = 0; x < 192; ++x) {
        const bool set = (row[x / 8] >> (7 - x % 8)) & 1;
        if (set != (IsBlack(picture, x, line) != negative) && mismatches++ < 5)
          ADD_FAILURE() << "row " << r << " pixel " << x << " (picture line " << line << ")";
      }
    }
    EXPECT_EQ(mismatches, 0);
  }

  // A picture whose rows tell top from bottom and which has both colours, so
  // that a wrong order or a negative cannot pass unseen.
  static void ExpectTellingPicture(const QImage& picture, int firstLine, int rows) {
    int black = 0;
    bool mirrored = true;
    for (int y = firstLine; y < firstLine + rows; ++y)
      for (int x = 0; x < 192; ++x) {
        black += IsBlack(picture, x, y);
        mirrored = mirrored && IsBlack(picture, x, y) == IsBlack(picture, x, 2 * firstLine + rows - 1 - y);
      }
    EXPECT_GT(black, 0);
    EXPECT_LT(black, 192 * rows);
    EXPECT_FALSE(mirrored);
  }

  QTemporaryDir dir;
  std::deque<QString> choices;
  int chooserCalls = 0;
  QuestionAnswerer question;
};

TEST_F(LogoWindowTest, WorkedFrameOfTheSmallLogo) {
  // Data row 47 (the top line of a bottom-up picture) all 255, the rest 0.
  QByteArray pixels(24 * 48, '\0');
  pixels.replace(24 * 47, 24, QByteArray(24, '\xff'));
  LogorLogowWindow w;
  Send(w, Temp("worked.bmp", OneBitBmp(48, pixels)));
  ASSERT_TRUE(refusals.isEmpty()) << refusals.join('\n').toStdString();
  ASSERT_EQ(bus->Log().size(), 48u);

  std::vector<std::uint8_t> expected = Bytes({3, 124, 124, 1, 0, 76, 38, 0, 0, 0});
  expected.insert(expected.end(), 24, 0);
  expected.push_back(141);
  expected.push_back(125);
  EXPECT_EQ(bus->Log()[0].request.frame, expected);
  // Nothing needed escaping: the wire carries the same bytes, then zeros.
  const auto& out = bus->Log()[0].out;
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
  EXPECT_TRUE(std::all_of(out.begin() + 36, out.end(), [](std::uint8_t b) { return b == 0; }));
  // Row 1 carries data row 46: zeros sent as 255.
  EXPECT_EQ(std::vector<std::uint8_t>(bus->Log()[1].request.payload), std::vector<std::uint8_t>(24, 255));
}

struct RealToolCase {
  const char* name;
  Member member;
  const char* fixture;
  bool resavedByQt;  // the ImageMagick picture saved again through QImage
  bool negative;     // white first in the colour table: the scale gets the negative
  int firstLine;     // picture line that becomes row 0
};

TEST_F(LogoWindowTest, BitmapsFromRealToolsArriveLineByLine) {
  const RealToolCase cases[] = {
      {"ImageMagick small", kSmall, "im_small.bmp", false, false, 0},
      {"ImageMagick large", kLarge, "im_large.bmp", false, false, 0},
      {"Qt small", kSmall, "im_small.bmp", true, true, 0},
      {"Qt large", kLarge, "im_large.bmp", true, true, 0},
      // Taller pictures give their bottom part: the first data rows of the file.
      {"256 lines to the small logo", kSmall, "im_large.bmp", false, false, 256 - 48},
      {"300 lines to the large logo", kLarge, "im_tall.bmp", false, false, 300 - 256},
      {"Qt, 256 lines to the small logo", kSmall, "im_large.bmp", true, true, 256 - 48},
  };
  for (const RealToolCase& c : cases) {
    SCOPED_TRACE(c.name);
    bus->ClearLog();
    bus->Network().Remove(3, 1);
    const sim::Scale& scale = AddScale(3, 1);

    QString path = Fixture(c.fixture);
    QByteArray file = ReadAll(path);
    ASSERT_FALSE(file.isEmpty()) << path.toStdString();
    if (c.resavedByQt) {
      file = QtOneBit(path);
      path = Temp("qt.bmp", file);
      ASSERT_TRUE(WhiteFirst(file));
    } else {
      ASSERT_TRUE(BlackFirst(file));
    }
    // What the window relies on without looking: one bit a pixel, data at byte 62.
    ASSERT_EQ(Field32(file, 10), 62);
    ASSERT_EQ(file[28], 1);
    ASSERT_EQ(Field32(file, 18), 192);
    const QImage picture = Picture(path);
    ASSERT_EQ(picture.height(), Field32(file, 22));
    if (c.resavedByQt) {
      ASSERT_EQ(picture, Picture(Fixture(c.fixture)));
    }
    ExpectTellingPicture(picture, c.firstLine, c.member.rows);

    auto w = MakeWindow(c.member);
    Send(*w, path);
    ASSERT_TRUE(refusals.isEmpty()) << refusals.join('\n').toStdString();
    ExpectRowFrames(c.member, 3, 1);
    ExpectLogo(scale, c.member, picture, c.negative, c.firstLine);
    // The preview: the picture from its top left corner, as much as the box holds.
    EXPECT_EQ(w->Image1->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
              picture.copy(QRect(0, 0, 192, std::min(picture.height(), 256))));
    EXPECT_EQ(ButtonColour(w->SndRecord), QApplication::palette(w->SndRecord).color(QPalette::Button));
  }
}

TEST_F(LogoWindowTest, UsableFilesGoOutByteForByteAndAWhiteFirstTableIsPointedOut) {
  const struct {
    const char* name;
    Member member;
    const char* fixture;
    bool resavedByQt;
    bool taller;  // more lines than the logo: only the bottom ones go, and the window says so
  } cases[] = {
      {"BMP3 small", kSmall, "im_small.bmp", false, false},
      {"BMP3 large", kLarge, "im_large.bmp", false, false},
      {"the refusal's own command, small", kSmall, "im_advice_small.bmp", false, false},
      {"the refusal's own command, large", kLarge, "im_advice_large.bmp", false, false},
      {"taller than the logo", kLarge, "im_tall.bmp", false, true},
      {"large to the small logo", kSmall, "im_large.bmp", false, true},
      {"Qt, white first", kSmall, "im_small.bmp", true, false},
  };
  LogorLogowWindow small;
  FomrFomwWindow large;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bus->ClearLog();
    QString path = Fixture(c.fixture);
    if (c.resavedByQt) path = Temp("qt.bmp", QtOneBit(path));
    const QByteArray file = ReadAll(path);
    ASSERT_GE(file.size(), 62 + 24 * c.member.rows);
    LogoWindow& w = c.member.rows == 48 ? static_cast<LogoWindow&>(small) : large;
    question.asked.clear();
    Send(w, path);
    ASSERT_TRUE(refusals.isEmpty()) << refusals.join('\n').toStdString();
    EXPECT_EQ(w.Preparation(), nullptr);
    // Asked first (and answered "as it is") exactly where a note comes.
    ASSERT_EQ(question.asked.size(), c.resavedByQt || c.taller ? 1u : 0u);
    ExpectRowFrames(c.member, 3, 1);
    // Frame row r: data row rows - 1 - r of the file, each byte inverted, nothing else.
    for (int r = 0; r < c.member.rows; ++r) {
      const auto& payload = bus->Log()[r].request.payload;
      ASSERT_EQ(payload.size(), 24u);
      for (int j = 0; j < 24; ++j)
        ASSERT_EQ(payload[j], 255 - static_cast<std::uint8_t>(file[62 + 24 * (c.member.rows - 1 - r) + j]))
            << "row " << r << " byte " << j;
    }
    EXPECT_EQ(WhiteFirst(file), c.resavedByQt);
    EXPECT_EQ(w.PaletteNote->isVisibleTo(&w), c.resavedByQt);
    EXPECT_EQ(w.TallNote->isVisibleTo(&w), c.taller);
    if (c.taller) {
      EXPECT_EQ(w.TallNote->text(), QStringLiteral("obraz ma %1 linii – waga dostanie tylko dolne %2")
                                        .arg(Field32(file, 22))
                                        .arg(c.member.rows));
    }
    // Either note comes with the offer to prepare the picture instead.
    EXPECT_EQ(w.Prepare->isVisibleTo(&w), c.resavedByQt || c.taller);
  }
  EXPECT_TRUE(small.PaletteNote->isVisibleTo(&small));
  EXPECT_EQ(small.PaletteNote->text(), QStringLiteral("paleta zaczyna się od bieli – waga wydrukuje negatyw tego obrazu"));
  EXPECT_EQ(small.PaletteNote->accessibleName(), small.PaletteNote->text());
  // A refused file is a new file chosen: the note and the offer about the one before go
  // (they stayed before; "Przygotuj" then opened the old file).
  Send(small, Temp("text.bmp", QByteArray(3000, 't')));
  EXPECT_EQ(refusals.size(), 1);
  EXPECT_FALSE(small.PaletteNote->isVisibleTo(&small));
  EXPECT_FALSE(small.Prepare->isVisibleTo(&small));
}

TEST_F(LogoWindowTest, ScaleThatStopsAnsweringEndsTheLogoThere) {
  const struct {
    Member member;
    int silentFrom;  // first row the scale does not answer
    const char* says;
  } cases[] = {
      {kSmall, 0, "Waga T1 (kanał 4) nie odpowiada – małe logo: nic nie zapisano, reszty nie wysłano."},
      {kSmall, 1, "Waga T1 (kanał 4) nie odpowiada – małe logo: zapisano wiersze 0 z 48, reszty nie wysłano."},
      {kSmall, 20, "Waga T1 (kanał 4) nie odpowiada – małe logo: zapisano wiersze 0–19 z 48, reszty nie wysłano."},
      {kSmall, 47, "Waga T1 (kanał 4) nie odpowiada – małe logo: zapisano wiersze 0–46 z 48, reszty nie wysłano."},
      {kLarge, 0, "Waga T1 (kanał 4) nie odpowiada – duże logo: nic nie zapisano, reszty nie wysłano."},
      {kLarge, 128, "Waga T1 (kanał 4) nie odpowiada – duże logo: zapisano wiersze 0–127 z 256, reszty nie wysłano."},
      {kLarge, 255, "Waga T1 (kanał 4) nie odpowiada – duże logo: zapisano wiersze 0–254 z 256, reszty nie wysłano."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    bus->ClearLog();
    refusals.clear();
    bus->Network().Remove(3, 1);
    if (c.silentFrom > 0) AddScale(3, 1);
    // The scale goes away once the row before is answered.
    int row = 0;
    bus->onRequest = [&](int, const sim::Request&) {
      if (row++ == c.silentFrom - 1) bus->Network().Remove(3, 1);
    };
    auto w = MakeWindow(c.member);
    Send(*w, Fixture(c.member.rows == 48 ? "im_small.bmp" : "im_large.bmp"));
    bus->onRequest = nullptr;
    // Every row up to the silent one went out, in order, and not one more.
    const auto& log = bus->Log();
    ASSERT_EQ(static_cast<int>(log.size()), c.silentFrom + 1);
    for (int r = 0; r <= c.silentFrom; ++r) EXPECT_EQ(log[r].request.frame[7], r);
    EXPECT_EQ(log.back().in[0], REPLY_FAIL);
    EXPECT_EQ(refusals, QStringList{QString::fromUtf8(c.says)});
    EXPECT_EQ(ButtonColour(w->SndRecord), QApplication::palette(w->SndRecord).color(QPalette::Button));
    // The next logo goes out whole to a scale that answers.
    AddScale(3, 1);
    bus->ClearLog();
    refusals.clear();
    Send(*w, Fixture(c.member.rows == 48 ? "im_small.bmp" : "im_large.bmp"));
    EXPECT_TRUE(refusals.isEmpty());
    ExpectRowFrames(c.member, 3, 1);
  }
}

TEST_F(LogoWindowTest, OppositeColourTablesGiveNegatives) {
  // The same picture from both tools, sent one after the other to one scale.
  const QString im = Fixture("im_small.bmp");
  const QString qt = Temp("qt.bmp", QtOneBit(im));
  ASSERT_EQ(Picture(im), Picture(qt));
  const sim::Scale& scale = *bus->Network().Find(3, 1);
  LogorLogowWindow w;
  Send(w, im);
  std::vector<std::vector<std::uint8_t>> first;
  for (int r = 0; r < 48; ++r) first.push_back(scale.Read(REC_LOGO_SMALL, r, 0));
  Send(w, qt);
  ASSERT_EQ(bus->Log().size(), 96u);
  for (int r = 0; r < 48; ++r) {
    const auto second = scale.Read(REC_LOGO_SMALL, r, 0);
    for (int j = 0; j < 24; ++j) ASSERT_EQ(second[j], 255 - first[r][j]) << r << ":" << j;
  }
}

TEST_F(LogoWindowTest, HugeFileSendsItsFirstRows) {
  const QString path = Temp("huge.bmp", ReadAll(Fixture("im_small.bmp")));
  {
    QFile f(path);
    ASSERT_TRUE(f.resize(qint64{2} << 30));  // sparse: costs no disk
  }
  LogorLogowWindow w;
  Send(w, path);
  ASSERT_TRUE(refusals.isEmpty()) << refusals.join('\n').toStdString();
  ExpectRowFrames(kSmall, 3, 1);
  ExpectLogo(*bus->Network().Find(3, 1), kSmall, Picture(Fixture("im_small.bmp")), false);
}

// A photograph-like JPEG: a dark disc on a light grey gradient.
QByteArray PhotoJpeg(int width, int height) {
  QImage photo(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int dx = x - width / 2, dy = y - height / 2;
      const bool disc = dx * dx + dy * dy < (height / 3) * (height / 3);
      const int g = disc ? 40 + x * 40 / width : 170 + y * 80 / height;
      photo.setPixel(x, y, qRgb(g, g, std::min(255, g + 10)));
    }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  photo.save(&buffer, "JPEG", 90);
  return bytes;
}

// The rows of a picture placed at line `top` of a logo: a set bit for a black dot.
std::vector<LogoRow> RowsOfPicture(const QImage& picture, int rows, int top = 0) {
  std::vector<LogoRow> out(static_cast<std::size_t>(rows), LogoRow{});
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < 192; ++x)
      if (IsBlack(picture, x, y)) out[top + y][x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  return out;
}

struct BadFileCase {
  const char* name;
  Member member;
  std::function<QString()> file;
  // What the refusal says; empty for a picture that opens the preparation step instead.
  QString says;
  // Prepared: the first line the ImageMagick small picture takes in the logo, -1 when
  // the picture does not come out dot for dot (another width, a missing byte).
  int pictureAt = -1;
};

TEST_F(LogoWindowTest, BadFilesAreRefusedOrPreparedBeforeAnyFrame) {
  const QByteArray small = ReadAll(Fixture("im_small.bmp"));
  ASSERT_EQ(small.size(), 1214);  // exactly what the small logo needs
  const QImage smallPicture = Picture(Fixture("im_small.bmp"));
  QByteArray huge = small;  // a header that asks for 60000 x 60000 dots of 24 bits
  for (int at : {18, 22}) huge.replace(at, 4, QByteArray("\x60\xea\0\0", 4));
  huge[28] = 24;
  const BadFileCase cases[] = {
      {"missing", kSmall, [&] { return dir.filePath("missing.bmp"); },
       QStringLiteral("Nie można otworzyć")},
      {"a folder", kSmall,
       [&] {
         QDir(dir.path()).mkpath("folder.bmp");
         return dir.filePath("folder.bmp");
       },
       QStringLiteral("Nie można otworzyć")},
      // Cut short: refused, no longer prepared with the missing byte black.
      {"one byte short", kSmall, [&] { return Temp("short.bmp", small.left(1213)); },
       QStringLiteral("jest za krótki: logo potrzebuje 1214 bajtów, a plik ma tylko 1213")},
      {"cut at 600 bytes", kSmall, [&] { return Temp("t.bmp", small.left(600)); },
       QStringLiteral("jest za krótki: logo potrzebuje 1214 bajtów, a plik ma tylko 600")},
      {"24-bit bitmap cut short", kSmall, [&] { return Temp("cut24.bmp", ReadAll(Fixture("im_24bit.bmp")).chopped(100)); },
       QStringLiteral("jest ucięty")},
      {"JPEG cut short", kSmall, [&] { return Temp("cut.jpg", PhotoJpeg(1200, 900).chopped(5000)); },
       QStringLiteral("jest ucięty")},
      // Read whole before it is scaled, past Qt's allocation limit: said so, with its size.
      {"20000 x 20000 grey PNG", kSmall, [&] { return Temp("big.png", GreyPngHeader(20000, 20000)); },
       QStringLiteral("jest za duży: ma 20000 × 20000 punktów")},
      // Not a bitmap: judged as a picture, not by a bitmap's length.
      {"19 bytes of text named .png", kSmall, [&] { return Temp("note.png", "just some text here"); },
       QStringLiteral("nie jest obrazem, który da się wyświetlić")},
      {"empty", kSmall, [&] { return Temp("empty.bmp", {}); },
       QStringLiteral("za krótki")},
      // Placed whole in the middle of the large logo.
      {"small bitmap for the large logo", kLarge, [&] { return Temp("s.bmp", small); }, QString(), (256 - 48) / 2},
      {"text named .bmp", kSmall, [&] { return Temp("text.bmp", QByteArray(4000, 'a')); },
       QStringLiteral("nie jest obrazem, który da się wyświetlić")},
      {"bitmap header cut off from a long file", kLarge,
       [&] { return Temp("cut.bmp", small.left(20) + QByteArray(8000, '\x55')); },
       QStringLiteral("nie jest obrazem, który da się wyświetlić")},
      // Its header promises 10 GB of dots in a file of 1214 bytes: cut short as far as the file tells.
      {"more dots than the loader allocates", kSmall, [&] { return Temp("huge.bmp", huge); },
       QStringLiteral("jest ucięty")},
      // As ImageMagick writes them, or patched by hand where it cannot: each the same picture.
      {"ImageMagick's default BMP", kSmall, [] { return Fixture("im_default.bmp"); }, QString(), 0},
      {"24 bits a pixel", kSmall, [] { return Fixture("im_24bit.bmp"); }, QString(), 0},
      {"8-bit RLE", kSmall, [] { return Fixture("im_rle.bmp"); }, QString(), 0},
      // Upright, where the transfer as it is would send it upside down.
      {"top-down", kSmall, [&] { return Temp("topdown.bmp", TopDown(small)); }, QString(), 0},
      {"190 wide", kSmall, [] { return Fixture("im_190.bmp"); }, QString()},
      {"200 wide", kSmall, [] { return Fixture("im_200.bmp"); }, QString()},
      {"PNG named .bmp", kLarge, [] { return Fixture("im_png.bmp"); }, QString(), (256 - 48) / 2},
  };
  for (const BadFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = MakeWindow(c.member);
    // A good transfer first: its preview must survive.
    const QString good = Fixture(c.member.rows == 48 ? "im_small.bmp" : "im_large.bmp");
    Send(*w, good);
    ASSERT_TRUE(refusals.isEmpty()) << refusals.join('\n').toStdString();
    const QImage preview = w->Image1->pixmap().toImage();
    ASSERT_FALSE(preview.isNull());
    bus->ClearLog();
    const int writes = bus->Network().Find(3, 1)->WriteCount();

    const QString path = c.file();
    Send(*w, path);
    if (c.says.isEmpty()) {
      EXPECT_TRUE(refusals.isEmpty()) << refusals.join('\n').toStdString();
      LogoPrepareDialog* prepare = w->Preparation();
      ASSERT_NE(prepare, nullptr);
      EXPECT_TRUE(prepare->isVisible());
      EXPECT_TRUE(prepare->windowTitle().contains(QFileInfo(path).fileName()));
      ASSERT_EQ(static_cast<int>(prepare->Rows().size()), c.member.rows);
      if (c.pictureAt >= 0) {
        EXPECT_EQ(prepare->Rows(), RowsOfPicture(smallPicture, c.member.rows, c.pictureAt));
      }
      // "Anuluj" sends nothing.
      QTest::mouseClick(prepare->CancelButton, Qt::LeftButton);
      EXPECT_FALSE(prepare->isVisible());
    } else {
      ASSERT_EQ(refusals.size(), 1);
      EXPECT_TRUE(refusals[0].contains(c.says)) << refusals[0].toStdString();
      EXPECT_TRUE(refusals[0].contains(QDir::toNativeSeparators(path))) << refusals[0].toStdString();
      // The program makes the logo itself now: no command for another tool.
      EXPECT_FALSE(refusals[0].contains(QStringLiteral("convert "))) << refusals[0].toStdString();
      EXPECT_EQ(w->Preparation(), nullptr);
    }
    EXPECT_TRUE(bus->Log().empty());
    EXPECT_EQ(bus->Network().Find(3, 1)->WriteCount(), writes);
    EXPECT_EQ(w->Image1->pixmap().toImage(), preview);
    EXPECT_EQ(ButtonColour(w->SndRecord), QApplication::palette(w->SndRecord).color(QPalette::Button));
    refusals.clear();
  }
}

TEST_F(LogoWindowTest, CancelDoesNothing) {
  for (const Member& m : {kSmall, kLarge}) {
    SCOPED_TRACE(m.caption);
    chooserCalls = 0;
    auto w = MakeWindow(m);
    Send(*w, QString());
    EXPECT_EQ(chooserCalls, 1);
    EXPECT_TRUE(bus->Log().empty());
    EXPECT_TRUE(refusals.isEmpty());
    EXPECT_TRUE(w->Image1->pixmap().isNull());
    EXPECT_EQ(ButtonColour(w->SndRecord), QApplication::palette(w->SndRecord).color(QPalette::Button));
  }
  // After a transfer, a cancelled one keeps the preview.
  LogorLogowWindow w;
  Send(w, Fixture("im_small.bmp"));
  const QImage preview = w.Image1->pixmap().toImage();
  bus->ClearLog();
  Send(w, QString());
  EXPECT_TRUE(bus->Log().empty());
  EXPECT_EQ(w.Image1->pixmap().toImage(), preview);
}

// --- The preparation step: any picture, or typed text, made into the logo.

// The rows as the frames carried them.
std::vector<LogoRow> SentRows(const sim::SimBus& bus, int first, int rows) {
  std::vector<LogoRow> out;
  for (int r = 0; r < rows; ++r) {
    LogoRow row{};
    const auto& payload = bus.Log()[first + r].request.payload;
    std::copy(payload.begin(), payload.end(), row.begin());
    out.push_back(row);
  }
  return out;
}

// Rows that differ between two logos; -1 when they differ in number.
int Differing(const std::vector<LogoRow>& a, const std::vector<LogoRow>& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (std::size_t r = 0; r < a.size(); ++r) n += a[r] != b[r];
  return n;
}

std::vector<LogoRow> Negative(std::vector<LogoRow> rows) {
  for (LogoRow& row : rows)
    for (std::uint8_t& b : row) b = static_cast<std::uint8_t>(255 - b);
  return rows;
}

QImage Shown(const QLabel* label) { return label->pixmap().toImage().convertToFormat(QImage::Format_RGB32); }

TEST_F(LogoWindowTest, AJpegIsPreparedAsThePreviewShowsAndSentWithWyslij) {
  for (const Member& m : {kSmall, kLarge}) {
    SCOPED_TRACE(m.caption);
    bus->ClearLog();
    const QString path = Temp("photo.jpg", PhotoJpeg(800, 600));
    auto w = MakeWindow(m);
    w->show();
    Send(*w, path);
    ASSERT_TRUE(refusals.isEmpty()) << refusals.join('\n').toStdString();
    EXPECT_TRUE(bus->Log().empty());
    LogoPrepareDialog* prepare = w->Preparation();
    ASSERT_NE(prepare, nullptr);
    ASSERT_TRUE(prepare->isVisible());
    const LogoSource source = ReadLogoSource(path, m.rows);
    ASSERT_TRUE(source.Ok());

    // Each choice gives the rows of the conversion with that style, and both previews show them.
    struct Step {
      const char* name;
      std::function<void()> act;
      LogoStyle style;
    };
    const Step steps[] = {
        {"as opened: whole picture, auto", [] {}, {}},
        {"wypełnij", [&] { prepare->FitCover->click(); }, {.fit = LogoFit::Cover}},
        {"slider at 100", [&] { prepare->Threshold->setValue(100); }, {.fit = LogoFit::Cover, .threshold = 100}},
        {"auto again", [&] { prepare->AutoThreshold->click(); }, {.fit = LogoFit::Cover}},
        {"rozciągnij", [&] { prepare->FitStretch->click(); }, {.fit = LogoFit::Stretch}},
        {"dithering", [&] { prepare->Dither->click(); },
         {.fit = LogoFit::Stretch, .dither = true}},
        {"odwróć", [&] { prepare->Invert->click(); },
         {.fit = LogoFit::Stretch, .dither = true, .invert = true}},
        {"threshold again, dopasuj", [&] {
           prepare->Dither->click();
           prepare->FitContain->click();
         }, {.invert = true}},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      step.act();
      EXPECT_EQ(prepare->Style(), step.style);
      const auto expected = ConvertLogo(source.grey, m.rows, step.style);
      ASSERT_EQ(Differing(prepare->Rows(), expected), 0);
      const QImage printed = LogoRowsPicture(expected).convertToFormat(QImage::Format_RGB32);
      EXPECT_EQ(Shown(prepare->Actual), printed);
      EXPECT_EQ(Shown(prepare->Enlarged), printed.scaled(printed.size() * prepare->Zoom()));
      EXPECT_EQ(prepare->Threshold->isEnabled(), !step.style.dither);
    }
    // "auto" shows Otsu's threshold on the slider; moving the slider turns "auto" off.
    ASSERT_TRUE(prepare->AutoThreshold->isChecked());
    const FittedLogo fitted = FitLogo(source.grey, m.rows, LogoFit::Contain);
    EXPECT_EQ(prepare->Threshold->value(), OtsuThreshold(fitted.grey, fitted.placed));
    EXPECT_EQ(prepare->ThresholdValue->text(), QString::number(prepare->Threshold->value()));
    QTest::keyClick(prepare->Threshold, Qt::Key_Right);
    EXPECT_FALSE(prepare->AutoThreshold->isChecked());
    EXPECT_EQ(prepare->ThresholdUsed(), OtsuThreshold(fitted.grey, fitted.placed) + 1);

    // "Wyślij": the rows shown go out, with the busy colour on "Nadaj", and the window shows what prints.
    const std::vector<LogoRow> chosen = prepare->Rows();
    std::vector<QColor> duringRows;
    bus->onRequest = [&](int, const sim::Request&) { duringRows.push_back(ButtonColour(w->SndRecord)); };
    QTest::mouseClick(prepare->SendButton, Qt::LeftButton);
    bus->onRequest = nullptr;
    EXPECT_FALSE(prepare->isVisible());
    ExpectRowFrames(m, 3, 1);
    EXPECT_EQ(Differing(SentRows(*bus, 0, m.rows), chosen), 0);
    ASSERT_EQ(static_cast<int>(duringRows.size()), m.rows);
    EXPECT_EQ(duringRows.front(), kBusyRed);
    EXPECT_EQ(ButtonColour(w->SndRecord), QApplication::palette(w->SndRecord).color(QPalette::Button));
    EXPECT_EQ(Shown(w->Image1).copy(0, 0, 192, m.rows), LogoRowsPicture(chosen).convertToFormat(QImage::Format_RGB32));
    EXPECT_FALSE(w->PaletteNote->isVisibleTo(w.get()));
    EXPECT_FALSE(w->Prepare->isVisibleTo(w.get()));
  }
}

TEST_F(LogoWindowTest, SavedAsBmpItGoesOutByteForByteAsItIs) {
  QString savePath = dir.filePath("saved.bmp");
  SetLogoSaveChooser([&](QFileDialog&) { return savePath; });
  LogorLogowWindow w;
  Send(w, Temp("photo.jpg", PhotoJpeg(640, 160)));
  LogoPrepareDialog* prepare = w.Preparation();
  ASSERT_NE(prepare, nullptr);
  prepare->Invert->click();
  const std::vector<LogoRow> rows = prepare->Rows();
  QTest::mouseClick(prepare->SaveButton, Qt::LeftButton);
  // Saving sends nothing and leaves the step open.
  EXPECT_TRUE(bus->Log().empty());
  EXPECT_TRUE(prepare->isVisible());
  const QByteArray saved = ReadAll(savePath);
  EXPECT_EQ(saved, NativeLogoFile(rows));
  EXPECT_TRUE(BlackFirst(saved));
  QTest::mouseClick(prepare->CancelButton, Qt::LeftButton);
  EXPECT_TRUE(bus->Log().empty());

  // Chosen after "Nadaj", the saved file is sent as it is: no step, the same rows.
  Send(w, savePath);
  ASSERT_TRUE(refusals.isEmpty()) << refusals.join('\n').toStdString();
  EXPECT_FALSE(w.Preparation()->isVisible());
  ExpectRowFrames(kSmall, 3, 1);
  EXPECT_EQ(Differing(SentRows(*bus, 0, 48), rows), 0);
  EXPECT_FALSE(w.PaletteNote->isVisibleTo(&w));

  // A place that cannot be written is refused, nothing lost.
  savePath = dir.filePath("no-such-folder/saved.bmp");
  Send(w, Temp("photo.jpg", PhotoJpeg(640, 160)));
  QTest::mouseClick(w.Preparation()->SaveButton, Qt::LeftButton);
  ASSERT_EQ(refusals.size(), 1);
  EXPECT_TRUE(refusals[0].contains(QStringLiteral("Nie można zapisać pliku"))) << refusals[0].toStdString();
  EXPECT_TRUE(w.Preparation()->isVisible());
  SetLogoSaveChooser(nullptr);
}

TEST_F(LogoWindowTest, NotedNativeFileIsSentAndCanBePreparedInstead) {
  const QString im = Fixture("im_small.bmp");
  const QString qt = Temp("qt.bmp", QtOneBit(im));
  LogorLogowWindow w;
  Send(w, qt);
  // Sent as it is, the default: the negative.
  const auto positive = RowsOfPicture(Picture(im), 48);
  ExpectRowFrames(kSmall, 3, 1);
  EXPECT_EQ(Differing(SentRows(*bus, 0, 48), Negative(positive)), 0);
  ASSERT_TRUE(w.Prepare->isVisibleTo(&w));
  EXPECT_EQ(w.Preparation(), nullptr);
  // "Przygotuj" opens the step for that file: the picture as it looks, black where black.
  bus->ClearLog();
  QTest::mouseClick(w.Prepare, Qt::LeftButton);
  ASSERT_NE(w.Preparation(), nullptr);
  EXPECT_TRUE(w.Preparation()->isVisible());
  EXPECT_TRUE(bus->Log().empty());
  EXPECT_EQ(Differing(w.Preparation()->Rows(), positive), 0);
  QTest::mouseClick(w.Preparation()->SendButton, Qt::LeftButton);
  ExpectRowFrames(kSmall, 3, 1);
  EXPECT_EQ(Differing(SentRows(*bus, 0, 48), positive), 0);
  EXPECT_FALSE(w.PaletteNote->isVisibleTo(&w));
  EXPECT_FALSE(w.Prepare->isVisibleTo(&w));
}

TEST_F(LogoWindowTest, AWhiteFirstOrTallerFileIsAskedAboutBeforeAnyRow) {
  const QString im = Fixture("im_small.bmp");
  const QString qt = Temp("qt.bmp", QtOneBit(im));
  const auto positive = RowsOfPicture(Picture(im), 48);
  const QString whiteNote = QStringLiteral("paleta zaczyna się od bieli – waga wydrukuje negatyw tego obrazu");
  const struct {
    const char* name;
    QString path;
    QString answer;  // empty: the Return key
    QString note;
    bool sent;
    bool prepared;
  } cases[] = {
      {"white first, Return", qt, QString(), whiteNote, true, false},
      {"white first, Przygotuj", qt, QStringLiteral("Przygotuj"), whiteNote, false, true},
      {"white first, Anuluj", qt, QStringLiteral("Anuluj"), whiteNote, false, false},
      {"taller, Return", Fixture("im_large.bmp"), QString(), TallFileNote(256, 48), true, false},
      {"taller, Przygotuj", Fixture("im_large.bmp"), QStringLiteral("Przygotuj"), TallFileNote(256, 48), false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bus->ClearLog();
    question.asked.clear();
    question.answer = c.answer;
    std::size_t framesWhenAsked = 99;
    question.onAsk = [&] { framesWhenAsked = bus->Log().size(); };
    LogorLogowWindow w;
    w.show();
    Send(w, c.path);
    question.onAsk = nullptr;
    ASSERT_EQ(question.asked.size(), 1u);
    const QuestionAnswerer::Asked& asked = question.asked[0];
    EXPECT_EQ(framesWhenAsked, 0u);
    EXPECT_TRUE(asked.text.contains(c.note)) << asked.text.toStdString();
    EXPECT_TRUE(asked.text.contains(QDir::toNativeSeparators(c.path))) << asked.text.toStdString();
    QStringList buttons = asked.buttons;
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Anuluj", "Przygotuj", "Wyślij tak, jak jest"}));
    // Sending it as it is stays the default, and has the focus.
    EXPECT_EQ(asked.defaultButton, QStringLiteral("Wyślij tak, jak jest"));
    EXPECT_EQ(asked.focused, QStringLiteral("Wyślij tak, jak jest"));
    EXPECT_TRUE(refusals.isEmpty()) << refusals.join('\n').toStdString();
    if (c.sent) {
      ExpectRowFrames(kSmall, 3, 1);
    } else {
      EXPECT_TRUE(bus->Log().empty());
    }
    EXPECT_EQ(w.Preparation() != nullptr && w.Preparation()->isVisible(), c.prepared);
    if (c.prepared) {
      EXPECT_TRUE(w.Preparation()->windowTitle().contains(QFileInfo(c.path).fileName()));
      if (c.path == qt) {
        EXPECT_EQ(Differing(w.Preparation()->Rows(), positive), 0);
      }
    }
    // The note stays beside what was sent, with the offer to prepare it instead.
    EXPECT_EQ(w.Prepare->isVisibleTo(&w), c.sent);
  }
  question.answer = QStringLiteral("Wyślij tak, jak jest");
  // A file that prints as it looks is sent without a question.
  question.asked.clear();
  LogorLogowWindow w;
  Send(w, im);
  EXPECT_TRUE(question.asked.empty());
}

TEST_F(LogoWindowTest, ANewFileClearsTheNotesOfTheOneBefore) {
  const QString qt = Temp("qt.bmp", QtOneBit(Fixture("im_small.bmp")));
  const QString jpeg = Temp("photo.jpg", PhotoJpeg(640, 160));
  const struct {
    const char* name;
    QString next;
    std::function<void(LogoWindow&)> then;
  } cases[] = {
      {"a picture, then Anuluj", jpeg,
       [](LogoWindow& w) { QTest::mouseClick(w.Preparation()->CancelButton, Qt::LeftButton); }},
      {"a picture prepared and sent", jpeg,
       [](LogoWindow& w) { QTest::mouseClick(w.Preparation()->SendButton, Qt::LeftButton); }},
      {"a refused file", Temp("text.png", "not a picture at all"), [](LogoWindow&) {}},
      {"a file that cannot be opened", dir.filePath("none.bmp"), [](LogoWindow&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogorLogowWindow w;
    Send(w, qt);
    ASSERT_TRUE(w.PaletteNote->isVisibleTo(&w));
    ASSERT_TRUE(w.Prepare->isVisibleTo(&w));
    Send(w, c.next);
    c.then(w);
    EXPECT_FALSE(w.PaletteNote->isVisibleTo(&w));
    EXPECT_FALSE(w.TallNote->isVisibleTo(&w));
    EXPECT_FALSE(w.Prepare->isVisibleTo(&w));
    refusals.clear();
  }
}

TEST_F(LogoWindowTest, EmptyTextCannotBeSentAndShrunkTextIsPointedOut) {
  LogorLogowWindow w;
  QTest::mouseClick(w.TextLogo, Qt::LeftButton);
  LogoPrepareDialog* prepare = w.Preparation();
  ASSERT_NE(prepare, nullptr);
  prepare->Font->setCurrentFont(QFont(QStringLiteral("FreeSans")));
  const struct {
    const char* name;
    QString line1, line2;
    int height;
    bool sendable;
    QString note;  // empty: no note
  } cases[] = {
      {"no text", QString(), QString(), 32, false, QString()},
      {"spaces", QStringLiteral("   "), QStringLiteral(" "), 32, false, QString()},
      {"second line only", QString(), QStringLiteral("Kraków"), 32, true, QString()},
      {"fits", QStringLiteral("Sklep"), QString(), 32, true, QString()},
      {"too wide at that height", QStringLiteral("Delikatesy Mięsne"), QString(), 40,
       true, QStringLiteral("Tekst zmniejszono, żeby zmieścił się w szerokości logo: ma %1 punktów wysokości zamiast 40.")},
      {"shrunk past reading", QStringLiteral("Delikatesy Mięsne Jana Kowalskiego i Synów, Zakopane"), QString(), 40,
       true, QStringLiteral("litery mogą być nieczytelne")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prepare->Line1->setText(c.line1);
    prepare->Line2->setText(c.line2);
    prepare->TextHeight->setValue(c.height);
    EXPECT_EQ(prepare->SendButton->isEnabled(), c.sendable);
    EXPECT_EQ(prepare->SaveButton->isEnabled(), c.sendable);
    EXPECT_EQ(prepare->TextNote->isVisibleTo(prepare), !c.note.isEmpty());
    if (!c.note.isEmpty()) {
      const int got = InkRect(LogoRowsPicture(prepare->Rows())).height();
      ASSERT_LT(got, c.height);
      const QString note = c.note.contains(QLatin1String("%1")) ? c.note.arg(got) : c.note;
      EXPECT_TRUE(prepare->TextNote->text().contains(note)) << prepare->TextNote->text().toStdString();
      EXPECT_EQ(prepare->TextNote->accessibleName(), prepare->TextNote->text());
    }
  }
  // A click on the disabled "Wyślij" sends no blank logo.
  prepare->Line1->clear();
  prepare->Line2->clear();
  QTest::mouseClick(prepare->SendButton, Qt::LeftButton);
  EXPECT_TRUE(prepare->isVisible());
  EXPECT_TRUE(bus->Log().empty());
}

TEST_F(LogoWindowTest, SaveDialogStartsInThePicturesFolderAndAddsBmp) {
  QDir(dir.path()).mkpath(QStringLiteral("pictures"));
  const QString folder = dir.filePath(QStringLiteral("pictures"));
  const QString jpeg = folder + QStringLiteral("/photo.jpg");
  ASSERT_TRUE(WriteFile(jpeg, PhotoJpeg(640, 160)));
  QString started;
  // The operator types a name without its extension, twice.
  SetLogoSaveChooser([&](QFileDialog& dialog) {
    started = dialog.directory().absolutePath();
    dialog.selectFile(QStringLiteral("sklep"));
    QMetaObject::invokeMethod(&dialog, "accept");  // its "Zapisz"
    return dialog.result() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  });
  LogorLogowWindow w;
  Send(w, jpeg);
  LogoPrepareDialog* prepare = w.Preparation();
  ASSERT_NE(prepare, nullptr);
  question.asked.clear();
  QTest::mouseClick(prepare->SaveButton, Qt::LeftButton);
  EXPECT_EQ(started, QFileInfo(folder).absoluteFilePath());
  const QString saved = folder + QStringLiteral("/sklep.bmp");
  EXPECT_EQ(ReadAll(saved), NativeLogoFile(prepare->Rows()));
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/sklep")));
  EXPECT_TRUE(question.asked.empty());
  // The same name again: the dialog asks about replacing sklep.bmp, and "Nie" keeps it.
  prepare->Invert->click();
  question.answer = QStringLiteral("Nie");
  QTest::mouseClick(prepare->SaveButton, Qt::LeftButton);
  ASSERT_EQ(question.asked.size(), 1u);
  EXPECT_TRUE(question.asked[0].text.contains(QStringLiteral("sklep.bmp"))) << question.asked[0].text.toStdString();
  EXPECT_NE(ReadAll(saved), NativeLogoFile(prepare->Rows()));
  // "Tak" replaces it.
  question.answer = QStringLiteral("Tak");
  QTest::mouseClick(prepare->SaveButton, Qt::LeftButton);
  EXPECT_EQ(question.asked.size(), 2u);
  EXPECT_EQ(ReadAll(saved), NativeLogoFile(prepare->Rows()));
  EXPECT_TRUE(refusals.isEmpty()) << refusals.join('\n').toStdString();
  question.answer = QStringLiteral("Wyślij tak, jak jest");
  SetLogoSaveChooser(nullptr);
}

TEST_F(LogoWindowTest, LogoFromText) {
  const struct {
    Member member;
    QString line1, line2;
    int height;
    bool widthBound;  // as tall would be wider than the logo: as wide as the logo instead
  } cases[] = {
      {kSmall, QStringLiteral("Sklep"), QString(), 16, false},
      {kSmall, QStringLiteral("Mięso"), QStringLiteral("Kraków"), 40, false},
      {kLarge, QStringLiteral("Jan"), QStringLiteral("Łódź"), 120, false},
      {kLarge, QStringLiteral("Sklep"), QStringLiteral("Jana"), 20, false},
      {kSmall, QStringLiteral("Delikatesy Mięsne Kowalski"), QStringLiteral("Zakopane"), 48, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.line1 + " " + c.line2).toStdString());
    bus->ClearLog();
    auto w = MakeWindow(c.member);
    QTest::mouseClick(w->TextLogo, Qt::LeftButton);
    LogoPrepareDialog* prepare = w->Preparation();
    ASSERT_NE(prepare, nullptr);
    ASSERT_NE(prepare->Line1, nullptr);
    EXPECT_TRUE(prepare->isVisible());
    EXPECT_EQ(prepare->windowTitle(), QStringLiteral("Logo z tekstu"));
    prepare->Font->setCurrentFont(QFont(QStringLiteral("FreeSans")));
    ASSERT_EQ(prepare->Font->currentFont().family(), QStringLiteral("FreeSans"));
    prepare->Line1->setText(c.line1);
    prepare->Line2->setText(c.line2);
    prepare->TextHeight->setValue(c.height);
    // What prints: the letters' box of the chosen height, centred within a dot.
    const QRect ink = InkRect(LogoRowsPicture(prepare->Rows()));
    ASSERT_FALSE(ink.isEmpty());
    if (c.widthBound) {
      EXPECT_LT(ink.height(), c.height);
      EXPECT_GE(ink.width(), 190);
    } else {
      EXPECT_EQ(ink.height(), c.height);
    }
    EXPECT_LE(std::abs((ink.left() + ink.right()) - 191), 2) << ink.left() << " " << ink.right();
    EXPECT_LE(std::abs((ink.top() + ink.bottom()) - (c.member.rows - 1)), 2) << ink.top() << " " << ink.bottom();
    EXPECT_TRUE(bus->Log().empty());
    // The same choices as for a picture.
    prepare->Invert->click();
    const auto rows = prepare->Rows();
    QTest::mouseClick(prepare->SendButton, Qt::LeftButton);
    ExpectRowFrames(c.member, 3, 1);
    EXPECT_EQ(Differing(SentRows(*bus, 0, c.member.rows), rows), 0);
  }
}

TEST_F(LogoWindowTest, EveryControlHasAName) {
  LogorLogowWindow w;
  QTest::mouseClick(w.TextLogo, Qt::LeftButton);
  ASSERT_NE(w.Preparation(), nullptr);
  // The font box's edit field is where the focus goes: named like the box.
  ASSERT_NE(w.Preparation()->Font->lineEdit(), nullptr);
  EXPECT_EQ(w.Preparation()->Font->lineEdit()->accessibleName(), QStringLiteral("krój pisma"));
  for (QWidget* top : {static_cast<QWidget*>(&w), static_cast<QWidget*>(w.Preparation())})
    for (QWidget* child : top->findChildren<QWidget*>()) {
      if (child->focusPolicy() == Qt::NoFocus && !qobject_cast<QLabel*>(child)) continue;
      if (qobject_cast<QLabel*>(child) && child->objectName().isEmpty()) continue;  // captions
      if (child->objectName().startsWith(QLatin1String("qt_"))) continue;  // parts of Qt's own widgets
      bool part = false;  // a part of a list or number box, named by the box
      for (QWidget* up = child->parentWidget(); up != nullptr && up != top; up = up->parentWidget())
        part = part || up->inherits("QComboBox") || up->inherits("QAbstractSpinBox") ||
               up->inherits("QComboBoxPrivateContainer");
      if (part || child->inherits("QComboBoxPrivateContainer")) continue;
      EXPECT_FALSE(child->accessibleName().isEmpty())
          << child->metaObject()->className() << " " << child->objectName().toStdString();
    }
}

// --- The yields: after the preview, after the busy colour, and none between rows.

TEST_F(LogoWindowTest, YieldsComeAfterThePreviewAndAfterTheBusyColour) {
  LogorLogowWindow w;
  w.show();
  const QColor face = QApplication::palette(w.SndRecord).color(QPalette::Button);
  std::vector<QColor> atYield;
  std::vector<bool> previewAtYield;
  auto look = [&] {
    atYield.push_back(ButtonColour(w.SndRecord));
    previewAtYield.push_back(!w.Image1->pixmap().isNull());
  };
  // The second look is queued at the first yield, so it runs at the next one.
  AtNextYield([&] {
    look();
    AtNextYield(look);
  });
  std::vector<QColor> duringRows;
  bus->onRequest = [&](int, const sim::Request&) { duringRows.push_back(ButtonColour(w.SndRecord)); };
  Send(w, Fixture("im_small.bmp"));
  ASSERT_EQ(atYield.size(), 2u);
  EXPECT_EQ(atYield[0], face);
  EXPECT_EQ(atYield[1], kBusyRed);
  EXPECT_EQ(previewAtYield, (std::vector<bool>{true, true}));
  ASSERT_EQ(duringRows.size(), 48u);
  for (const QColor& c : duringRows) EXPECT_EQ(c, kBusyRed);
  EXPECT_EQ(ButtonColour(w.SndRecord), face);
}

TEST_F(LogoWindowTest, SelectorChangedInAYieldTakesAllRows) {
  AddScale(0, 159);
  FomrFomwWindow w;
  w.show();
  AtNextYield([&] {
    w.Selector()->Channel->setCurrentIndex(0);
    w.Selector()->SecTerm->setCurrentIndex(1);
    w.Selector()->TermNumber->setCurrentIndex(30);
  });
  Send(w, Fixture("im_large.bmp"));
  ExpectRowFrames(kLarge, 0, 159);
  ExpectLogo(*bus->Network().Find(0, 159), kLarge, Picture(Fixture("im_large.bmp")), false);
  EXPECT_FALSE(bus->Network().Find(3, 1)->Has(REC_LOGO_LARGE, 0));
}

TEST_F(LogoWindowTest, NoYieldBetweenRows) {
  AddScale(1, 2);
  LogorLogowWindow w;
  w.show();
  bool ran = false;
  // Queued while row 0 is on the wire: it may only run after the last row.
  bus->onRequest = [&](int n, const sim::Request&) {
    if (n != 0) return;
    AtNextYield([&] {
      ran = true;
      w.Selector()->Channel->setCurrentIndex(1);
      w.Selector()->TermNumber->setCurrentIndex(1);
      QTest::mouseClick(w.TheEnd, Qt::LeftButton);
    });
  };
  Send(w, Fixture("im_small.bmp"));
  EXPECT_FALSE(ran);
  ExpectRowFrames(kSmall, 3, 1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(ran);
  EXPECT_FALSE(w.isVisible());
}

TEST_F(LogoWindowTest, SecondClickInAYieldRunsAWholeTransferFirst) {
  const QString outer = Fixture("im_small.bmp");
  const QString nested = Temp("qt.bmp", QtOneBit(outer));
  LogorLogowWindow w;
  w.show();
  AtNextYield([&] {
    choices.push_back(nested);
    QTest::mouseClick(w.SndRecord, Qt::LeftButton);
  });
  Send(w, outer);
  EXPECT_EQ(chooserCalls, 2);
  EXPECT_TRUE(refusals.isEmpty());
  ASSERT_EQ(bus->Log().size(), 96u);
  // The nested transfer's 48 rows, then the outer one's, each complete and in order.
  ExpectRowFrames(kSmall, 3, 1, 48);
  for (int r = 0; r < 48; ++r) {
    const auto& inner = bus->Log()[r].request;
    const auto& outerRow = bus->Log()[48 + r].request;
    EXPECT_EQ(inner.frame[7], r);
    for (int j = 0; j < 24; ++j) ASSERT_EQ(inner.payload[j], 255 - outerRow.payload[j]);
  }
  ExpectLogo(*bus->Network().Find(3, 1), kSmall, Picture(outer), false);
  EXPECT_EQ(ButtonColour(w.SndRecord), QApplication::palette(w.SndRecord).color(QPalette::Button));
}

TEST_F(LogoWindowTest, ZamknijInAYieldHidesAndTheRowsStillGo) {
  LogorLogowWindow w;
  w.show();
  AtNextYield([&] { QTest::mouseClick(w.TheEnd, Qt::LeftButton); });
  Send(w, Fixture("im_small.bmp"));
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.Discarded());
  ExpectRowFrames(kSmall, 3, 1);
  EXPECT_FALSE(w.Image1->pixmap().isNull());
}

TEST_F(LogoWindowTest, CloseBoxInAYieldDiscardsAfterTheLastRow) {
  QPointer<LogoWindow> w = new FomrFomwWindow;
  w->show();
  bool aliveAtEnd = false;
  bus->onRequest = [&](int n, const sim::Request&) {
    if (n == 255) aliveAtEnd = !w.isNull() && w->Busy();
  };
  AtNextYield([&] { w->close(); });
  Send(*w, Fixture("im_large.bmp"));
  EXPECT_TRUE(aliveAtEnd);
  ExpectRowFrames(kLarge, 3, 1);
  ASSERT_FALSE(w.isNull());
  EXPECT_TRUE(w->Discarded());
  EXPECT_FALSE(w->Busy());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.isNull());
}

TEST_F(LogoWindowTest, DeviceFailureMidLogoEndsTheProgram) {
  EXPECT_EXIT(
      {
        SetDeviceErrorPresenter([](const std::string& m) { fprintf(stderr, "%s\n", m.c_str()); });
        bus->InjectFault(20, sim::Fault::FailWrite);
        LogorLogowWindow w;
        Send(w, Fixture("im_small.bmp"));
      },
      ::testing::ExitedWithCode(1), "Could not write an Output Report");
}

// --- The windows as the menu opens them.

TEST_F(LogoWindowTest, MenuOpensBothWindowsAndKeepsThemWhenHidden) {
  AddScale(1, 130);
  DisplayWindow menu(MakeWindowFactories());
  for (const Member& m : {kSmall, kLarge}) {
    SCOPED_TRACE(m.caption);
    bus->ClearLog();
    LogoWindow* opened = nullptr;
    QTimer::singleShot(0, [&] {
      opened = qobject_cast<LogoWindow*>(menu.OpenedWindow(m.menuRow));
      ASSERT_NE(opened, nullptr);
      opened->Selector()->Channel->setCurrentIndex(1);
      opened->Selector()->SecTerm->setCurrentIndex(1);
      opened->Selector()->TermNumber->setCurrentIndex(1);
      Send(*opened, Fixture(m.rows == 48 ? "im_small.bmp" : "im_large.bmp"));
      QTest::mouseClick(opened->TheEnd, Qt::LeftButton);
    });
    QTest::mouseClick(menu.MenuButton(m.menuRow), Qt::LeftButton);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->windowTitle(), QString::fromUtf8(m.caption));
    EXPECT_EQ(Info(opened->WriteRequest()).recordType, m.recordType);
    EXPECT_EQ(opened->Rows(), m.rows);
    ExpectRowFrames(m, 1, 130);

    // Opened again: the same window, its selector and preview as they were.
    LogoWindow* again = nullptr;
    QString selection;
    bool preview = false;
    QTimer::singleShot(0, [&] {
      again = qobject_cast<LogoWindow*>(menu.OpenedWindow(m.menuRow));
      selection = again->Selector()->Channel->currentText() + again->Selector()->SecTerm->currentText() +
                  again->Selector()->TermNumber->currentText();
      preview = !again->Image1->pixmap().isNull();
      QTest::mouseClick(again->TheEnd, Qt::LeftButton);
    });
    QTest::mouseClick(menu.MenuButton(m.menuRow), Qt::LeftButton);
    EXPECT_EQ(again, opened);
    EXPECT_EQ(selection, "2S2");
    EXPECT_TRUE(preview);
  }
  // Each window keeps its own selector; a fresh one starts at "4", "T", "1".
  auto fresh = MakeWindow(kSmall);
  EXPECT_EQ(fresh->Selector()->Target().channel, 3);
  EXPECT_EQ(fresh->Selector()->Target().address, 1);
}

TEST_F(LogoWindowTest, LayoutAndPreviewAtItsOwnSize) {
  for (const Member& m : {kSmall, kLarge}) {
    SCOPED_TRACE(m.caption);
    auto w = MakeWindow(m);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(m.caption));
    const QRect selector = w->Selector()->geometry();
    EXPECT_EQ(selector.size(), QSize(Tw(2055), Tw(2655)));
    EXPECT_LE(selector.left(), Tw(240));
    EXPECT_LE(selector.top(), Tw(240));
    // Buttons in one column below the selector, "Nadaj" first, "Zamknij" last.
    for (QPushButton* b : {w->SndRecord, w->TextLogo, w->TheEnd}) {
      EXPECT_EQ(b->size(), QSize(Tw(1575), Tw(615)));
      EXPECT_GT(b->y(), selector.bottom());
      EXPECT_LT(b->x(), selector.right());
    }
    EXPECT_EQ(w->SndRecord->text(), "Nadaj");
    EXPECT_EQ(w->TheEnd->text(), "Zamknij");
    EXPECT_EQ(w->TextLogo->text(), "Logo z tekstu");
    EXPECT_LT(w->SndRecord->geometry().bottom(), w->TextLogo->y());
    EXPECT_LT(w->TextLogo->geometry().bottom(), w->TheEnd->y());
    auto* banner = w->findChild<QLabel*>("Picture1");
    ASSERT_NE(banner, nullptr);
    EXPECT_GT(banner->y(), w->TheEnd->geometry().bottom());
    EXPECT_LE(banner->geometry().bottom(), w->height());
    // The preview box at the top right, room for the large logo.
    const QRect image = w->Image1->geometry();
    EXPECT_GT(image.left(), selector.right());
    EXPECT_LE(image.top(), selector.top());
    EXPECT_GE(image.width(), 192);
    EXPECT_GE(image.height(), 256);
    EXPECT_LE(image.right(), w->width());
    EXPECT_LT(image.bottom(), banner->y());
    EXPECT_EQ(w->Image1->accessibleName(), QStringLiteral("podgląd logo"));
    // The palette note: beside the preview, clear of it and of every other control, all
    // of its text within its place and the window.
    const QRect note = w->PaletteNote->geometry();
    EXPECT_TRUE(w->rect().contains(note));
    EXPECT_FALSE(note.intersects(image));
    EXPECT_FALSE(note.intersects(banner->geometry()));
    EXPECT_FALSE(note.intersects(selector));
    for (QPushButton* b : {w->SndRecord, w->TheEnd}) EXPECT_FALSE(note.intersects(b->geometry()));
    EXPECT_GE(note.left(), image.left());
    EXPECT_LE(w->PaletteNote->heightForWidth(note.width()), note.height())
        << w->PaletteNote->heightForWidth(note.width()) << " " << note.height();
    EXPECT_FALSE(w->PaletteNote->isVisibleTo(w.get()));
    EXPECT_EQ(w->findChild<QPushButton*>("SndRecord"), w->SndRecord);
    // The note about a taller file and the offer to prepare: clear of everything else too.
    const QList<QRect> others{image, banner->geometry(), selector, note, w->SndRecord->geometry(),
                              w->TextLogo->geometry(), w->TheEnd->geometry()};
    for (const QWidget* extra : {static_cast<QWidget*>(w->TallNote), static_cast<QWidget*>(w->Prepare)}) {
      SCOPED_TRACE(extra->objectName().toStdString());
      EXPECT_TRUE(w->rect().contains(extra->geometry()));
      for (const QRect& other : others) EXPECT_FALSE(extra->geometry().intersects(other));
      EXPECT_FALSE(extra->isVisibleTo(w.get()));
    }
    EXPECT_FALSE(w->TallNote->geometry().intersects(w->Prepare->geometry()));
    // Hidden, the note is named for what it is about, not by its longest text.
    EXPECT_EQ(w->TallNote->accessibleName(), QStringLiteral("uwaga o obrazie wyższym niż logo"));
    w->TallNote->setText(TallFileNote(65535, 256));
    EXPECT_LE(w->TallNote->heightForWidth(w->TallNote->width()), w->TallNote->height());
    EXPECT_GE(w->Prepare->width(), w->Prepare->sizeHint().width());

    // Shown as it is: unscaled, from the box's top left corner.
    const char* fixture = m.rows == 48 ? "im_small.bmp" : "im_large.bmp";
    Send(*w, Fixture(fixture));
    const QImage picture = Picture(Fixture(fixture));
    const QImage shown = w->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_GE(shown.width(), picture.width());
    ASSERT_GE(shown.height(), picture.height());
    EXPECT_EQ(shown.copy(0, 0, picture.width(), picture.height()), picture);
  }
}

}  // namespace
