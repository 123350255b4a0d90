// tarvix-cli logo send and logo convert as a process on the demo shop.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "logo/picture/logo_picture.h"
#include "support/cli_run.h"

namespace {

// Runs the built command-line program at the TARVIX_CLI path as a separate process and returns its
// exit code, standard output and standard error, with `Json()` to read the output as JSON.
CliRun Cli(const QStringList& args) { return RunCli(QStringLiteral(TARVIX_CLI), args); }

// Decides the colour of each logo pixel; the conversion tests check every converted bit against
// it. For x=0, y=0 it gives 0 % 7 = 0, black; for x=1, y=0, 37 % 7 = 2, black; for x=2, y=0, 74 %
// 7 = 4, white.
bool PatternBlack(int x, int y) { return ((x * 37 + y * 11) ^ (x * y)) % 7 < 3; }

// Black shapes on white on 2 x 2 blocks, twice the logo's size, white stored as
// transparent black at places.
QImage Doubled(int rows) {
  // ARGB32 keeps the alpha channel, so the transparent pixels below survive into the saved PNG.
  QImage picture(2 * kLogoWidth, 2 * rows, QImage::Format_ARGB32);
  // Both x/2 and y/2 map each 2 x 2 block back to one logo pixel. Every fourth column of white is
  // stored as fully transparent black. The convert test expects no wrong bits, so the converter
  // must read those pixels as white.
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      picture.setPixel(x, y,
                       PatternBlack(x / 2, y / 2) ? qRgb(0, 0, 0)
                       : (x / 2) % 4 == 0         ? qRgba(0, 0, 0, 0)
                                                  : qRgb(255, 255, 255));
  return picture;
}

QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  // A file that cannot be opened gives an empty array, so size and content checks fail instead of
  // the test stopping.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::vector<LogoRow> RowsOfFile(const QByteArray& file, int rows) {
  // Parses a logo file the same way the program's own code does, so the tests can read back the
  // rows a converted file holds.
  return BuildLogoRows(std::span(reinterpret_cast<const std::uint8_t*>(file.constData()), file.size()), rows);
}

class LogoCliTest : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary folder. The PNGs are 96 and 512 pixels tall, twice the 48 and
  // 256 rows of the small and large logos. `native.bmp` is made by the program itself, so every
  // test relies on `convert` working.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(Doubled(48).save(In("small.png")));
    ASSERT_TRUE(Doubled(256).save(In("large.png")));
    // A native logo: converted once, it is a file the transfer takes as it is.
    ASSERT_EQ(Cli({"logo", "convert", In("small.png"), "--size", "small", "-o", In("native.bmp")}).exitCode, 0);
  }
  // Names are Latin-1 and always resolve inside this test's temporary folder.
  QString In(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  // A failed assertion here leaves only this helper; the calling test goes on.
  void Write(const char* name, const QByteArray& bytes) {
    QFile f(In(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // Removed with everything in it when the fixture is destroyed, so files never carry over between
  // tests.
  QTemporaryDir dir;
};

// The scales are given out of order to show they are handled in the order named. In the demo shop
// 1:T3 does not answer, and exit code 3 reports that some scales were not served.
TEST_F(LogoCliTest, ThreeScalesWithTheMiddleOneAbsent) {
  const CliRun r = Cli({"logo", "send", In("small.png"), "--size", "small", "--scales", "1:T1,1:T3,1:T2", "--demo",
                        "--json"});
  // The error stream is printed on failure to show why the exit code differs.
  EXPECT_EQ(r.exitCode, 3) << qPrintable(r.err);
  const QJsonObject o = r.Json();
  // 48 rows to 1:T1, one unanswered exchange for 1:T3, then 48 rows to 1:T2, giving 97 exchanges.
  EXPECT_EQ(o.value("exchanges").toInt(), 48 + 1 + 48);
  EXPECT_EQ(o.value("picture").toString(), "converted");
  const QJsonArray scales = o.value("scales").toArray();
  ASSERT_EQ(scales.size(), 3);
  const struct {
    const char* scale;
    const char* outcome;
    int rowsSent;
  } expected[] = {{"1:T1", "sent", 48}, {"1:T3", "not answered", 0}, {"1:T2", "sent", 48}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].scale);
    const QJsonObject s = scales[i].toObject();
    EXPECT_EQ(s.value("scale").toString(), expected[i].scale);
    EXPECT_EQ(s.value("outcome").toString(), expected[i].outcome);
    EXPECT_EQ(s.value("rows_sent").toInt(), expected[i].rowsSent);
  }
  // A default of -1 tells a missing `row` key apart from the expected row 0, where the silent
  // scale failed.
  EXPECT_EQ(scales[1].toObject().value("row").toInt(-1), 0);

  // The same as text: never "verified", the silent scale with its row.
  const CliRun text = Cli({"logo", "send", In("large.png"), "--size", "large", "--scales", "1:T1,1:T3", "--demo"});
  EXPECT_EQ(text.exitCode, 3);
  EXPECT_TRUE(text.out.contains(QRegularExpression("1:T1 +sent: 256 rows\n"))) << qPrintable(text.out);
  EXPECT_TRUE(text.out.contains(QRegularExpression("1:T3 +not answered at row 0\n"))) << qPrintable(text.out);
  EXPECT_TRUE(text.out.contains("257 exchanges")) << qPrintable(text.out);
  // Even when other scales succeed, the text output must not claim anything was verified.
  EXPECT_FALSE(text.out.contains("verified"));
}

// Each PNG is twice the logo's size, so converting it must halve it back exactly to the pattern.
TEST_F(LogoCliTest, ConvertGivesTheRowsOfTheHalvedPicture) {
  for (int rows : {48, 256}) {
    SCOPED_TRACE(rows);
    const char* size = rows == 48 ? "small" : "large";
    const CliRun r = Cli({"logo", "convert", In(rows == 48 ? "small.png" : "large.png"), "--size", size, "-o",
                          In("out.bmp"), "--preview", In("out.png")});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    const QByteArray file = ReadBytes(In("out.bmp"));
    // The written file must be exactly the size a logo of this many rows takes.
    ASSERT_EQ(file.size(), LogoFileBytes(rows));
    const auto sent = RowsOfFile(file, rows);
    ASSERT_EQ(static_cast<int>(sent.size()), rows);
    int wrong = 0;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < kLogoWidth; ++x)
        wrong += ((sent[y][x / 8] >> (7 - x % 8)) & 1) != PatternBlack(x, y);
    EXPECT_EQ(wrong, 0);
    // The preview is what prints: black where the pattern is.
    const QImage preview(In("out.png"));
    ASSERT_EQ(preview.size(), QSize(kLogoWidth, rows));
    // Both images are compared as RGB32 so that differences in stored format or alpha do not
    // count, only the colours.
    EXPECT_EQ(preview.convertToFormat(QImage::Format_RGB32),
              LogoRowsPicture(sent).convertToFormat(QImage::Format_RGB32));
  }
  // A native file comes out giving the same rows; converted on request it is a negative when inverted.
  const QByteArray native = ReadBytes(In("native.bmp"));
  // Converting a native file again without changes must reproduce it byte for byte.
  ASSERT_EQ(Cli({"logo", "convert", In("native.bmp"), "--size", "small", "-o", In("again.bmp")}).exitCode, 0);
  EXPECT_EQ(ReadBytes(In("again.bmp")), native);
  // With `--invert`, every row byte must become its complement. For example 0x0F turns into 0xF0,
  // since 255 - 15 = 240.
  ASSERT_EQ(Cli({"logo", "convert", In("native.bmp"), "--size", "small", "--invert", "-o", In("neg.bmp")}).exitCode,
            0);
  const auto negative = RowsOfFile(ReadBytes(In("neg.bmp")), 48);
  const auto positive = RowsOfFile(native, 48);
  ASSERT_EQ(negative.size(), 48u);
  for (int y = 0; y < 48; ++y)
    for (int j = 0; j < 24; ++j) ASSERT_EQ(negative[y][j], 255 - positive[y][j]);
}

// Checks when `send` passes a file on unchanged ("as it is") or converts it first, and which cases
// print a note on the error stream.
TEST_F(LogoCliTest, NativeFilesGoAsTheyAreWithNotes) {
  QByteArray whiteFirst = ReadBytes(In("native.bmp"));
  // Replaces eight bytes with eight, so the file keeps its size and becomes the "white first" case
  // below.
  whiteFirst.replace(54, 8, QByteArray("\xff\xff\xff\0\0\0\0\0", 8));
  Write("white.bmp", whiteFirst);
  const struct {
    const char* name;
    QStringList args;
    const char* picture;
    const char* note;
  } cases[] = {
      {"native", {In("native.bmp"), "--size", "small"}, "as it is", nullptr},
      {"white first", {In("white.bmp"), "--size", "small"}, "as it is", "white first"},
      {"white first, converted", {In("white.bmp"), "--size", "small", "--threshold", "auto"}, "converted", nullptr},
      {"PNG", {In("small.png"), "--size", "small"}, "converted", nullptr},
      {"native small to the large logo", {In("native.bmp"), "--size", "large"}, "converted", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case goes to the single scale 1:T1 in the demo and must succeed.
    const CliRun r = Cli(QStringList{"logo", "send"} + c.args + QStringList{"--scales", "1:T1", "--demo", "--json"});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(r.Json().value("picture").toString(), c.picture);
    // A note must appear exactly when the case names one; a note where none is expected fails as
    // well.
    EXPECT_EQ(r.err.contains("note:"), c.note != nullptr) << qPrintable(r.err);
    if (c.note != nullptr) {
      EXPECT_TRUE(r.err.contains(c.note)) << qPrintable(r.err);
    }
  }
  // A picture that gives nothing says why, in JSON too.
  Write("text.png", QByteArray(2000, 't'));
  // 2000 bytes of text cannot be read as a picture. Exit code 2 comes with the reason inside the
  // JSON error object.
  const CliRun bad = Cli({"logo", "send", In("text.png"), "--size", "small", "--scales", "1:T1", "--demo", "--json"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_TRUE(bad.Json().value("error").toObject().value("message").toString().contains("not a picture")) << qPrintable(bad.out);
  // The large logo sent from a taller native file: only its bottom lines go, and it says so.
  ASSERT_EQ(Cli({"logo", "convert", In("large.png"), "--size", "large", "-o", In("tall.bmp")}).exitCode, 0);
  // `tall.bmp` is a native large logo of 256 lines. Sent with `--size small` it still succeeds,
  // and the note reports that only the bottom 48 lines are used.
  const CliRun tall = Cli({"logo", "send", In("tall.bmp"), "--size", "small", "--scales", "1:T1", "--demo"});
  EXPECT_EQ(tall.exitCode, 0);
  EXPECT_TRUE(tall.err.contains("has 256 lines and only its bottom 48 go")) << qPrintable(tall.err);
}

// A failed `convert` must leave earlier files unchanged and add nothing beside them.
TEST_F(LogoCliTest, ConvertWritesBothFilesOrNeither) {
  // Only the `out` folder exists; `none` is never created, which is what makes the "missing
  // folder" cases fail.
  QDir(dir.path()).mkpath("out");
  const QByteArray old("an older file");
  const struct {
    const char* name;
    QString output, preview;
    const char* says;
    QStringList untouched;  // each still holds the older file, or is still missing
  } cases[] = {
      {"one name for both", In("out/same.x"), In("out/same.x"), "-o and --preview name the same file",
       {In("out/same.x")}},
      {"one file by two spellings", In("out/same.x"), dir.path() + "/out/./../out/same.x",
       "-o and --preview name the same file", {In("out/same.x")}},
      {"preview in a missing folder", In("out/j.bmp"), In("none/p.png"), "cannot write", {In("out/j.bmp")}},
      {"bitmap in a missing folder", In("none/j.bmp"), In("out/p.png"), "cannot write", {In("out/p.png")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each file the case must not touch is first filled with older content.
    for (const QString& f : c.untouched) {
      QFile file(f);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(old);
    }
    const CliRun r =
        Cli({"logo", "convert", In("small.png"), "--size", "small", "-o", c.output, "--preview", c.preview, "--json"});
    EXPECT_EQ(r.exitCode, 2) << qPrintable(r.err);
    EXPECT_TRUE(r.Json().value("error").toObject().value("message").toString().contains(c.says)) << qPrintable(r.out);
    // The failed run must not have overwritten or truncated any of them.
    for (const QString& f : c.untouched) EXPECT_EQ(ReadBytes(f), old) << qPrintable(f);
    // The file count in `out` must equal the seeded count, so no partial or temporary file was
    // left behind.
    EXPECT_EQ(QDir(In("out")).entryList(QDir::Files).size(), c.untouched.size()) << "no file left beside";
    // Removed so the next case starts with an empty `out` folder.
    for (const QString& f : c.untouched) QFile::remove(f);
  }
  // Both given and writable: both written.
  const CliRun both =
      Cli({"logo", "convert", In("small.png"), "--size", "small", "-o", In("out/j.bmp"), "--preview", In("out/p.png")});
  EXPECT_EQ(both.exitCode, 0) << qPrintable(both.err);
  EXPECT_EQ(ReadBytes(In("out/j.bmp")).size(), LogoFileBytes(48));
  EXPECT_EQ(QImage(In("out/p.png")).size(), QSize(kLogoWidth, 48));
}

// Option errors exit with 2, carry kind "options" and the exact message in JSON, and print the
// same reason on the error stream.
TEST_F(LogoCliTest, OptionErrorsCarryTheirReasonInJson) {
  const QString png = In("small.png");
  const struct {
    const char* name;
    QStringList args;
    const char* reason;
  } cases[] = {
      {"no size", {"send", png, "--scales", "1:T1"}, "--size must be small or large"},
      {"bad fit", {"convert", png, "--size", "small", "--fit", "zoom", "-o", In("x.bmp")},
       "--fit must be contain, cover or stretch"},
      {"threshold 256", {"send", png, "--size", "small", "--threshold", "256", "--scales", "1:T1"},
       "--threshold must be auto or a number 0-255"},
      {"threshold and dither", {"send", png, "--size", "small", "--threshold", "9", "--dither", "--scales", "1:T1"},
       "give --threshold or --dither, not both"},
      {"two pictures", {"convert", png, png, "--size", "small", "-o", In("x.bmp")}, "give exactly one picture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case's arguments are placed between "logo" and the shared `--demo --json`.
    const CliRun r = Cli(QStringList{"logo"} + c.args + QStringList{"--demo", "--json"});
    EXPECT_EQ(r.exitCode, 2);
    const QJsonObject error = r.Json().value("error").toObject();
    EXPECT_EQ(error.value("kind").toString(), "options");
    EXPECT_EQ(error.value("message").toString(), c.reason) << qPrintable(r.out);
    EXPECT_TRUE(r.err.contains(c.reason)) << qPrintable(r.err);
  }
}

TEST_F(LogoCliTest, AnsweringCountsItsProbes) {
  const CliRun r =
      Cli({"logo", "send", In("small.png"), "--size", "small", "--scales", "answering", "--demo", "--json"});
  ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
  const QJsonObject o = r.Json();
  // `probed` appears only when targets are found by probing with "answering".
  ASSERT_TRUE(o.contains("probed")) << qPrintable(r.out);
  const int probed = o.value("probed").toInt();
  const int sent = static_cast<int>(o.value("scales").toArray().size());
  // Probing more than were sent shows some probed scales did not answer; at least one did.
  EXPECT_GT(probed, sent);
  EXPECT_GT(sent, 0);
  // One exchange per probe plus 48 rows per answering scale. For example, 10 probes and 3 scales
  // give 10 + 144 = 154.
  EXPECT_EQ(o.value("exchanges").toInt(), probed + 48 * sent);
  // Named targets are not probed.
  const CliRun named = Cli({"logo", "send", In("small.png"), "--size", "small", "--scales", "1:T1", "--demo", "--json"});
  EXPECT_FALSE(named.Json().contains("probed")) << qPrintable(named.out);
}

TEST_F(LogoCliTest, ExitCodes) {
  Write("text.png", QByteArray(2000, 't'));
  Write("note.png", "just some text here");
  // As a reader found them: a native logo cut at 600 bytes, a JPEG photograph cut at 100 kB.
  Write("t.bmp", ReadBytes(In("native.bmp")).left(600));
  {
    // A busy synthetic photo, so that even a high-quality JPEG of it exceeds 100 kB.
    QImage photo(800, 600, QImage::Format_RGB32);
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) photo.setPixel(x, y, qRgb((x * 7) ^ y, (y * 3 + x) & 255, (x * y) & 255));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(photo.save(&buffer, "JPEG", 95));
    // Ensures the cut at 100000 bytes truncates the JPEG rather than keeping all of it.
    ASSERT_GT(jpeg.size(), 100000);
    Write("cut.jpg", jpeg.left(100000));
  }
  const QString png = In("small.png");
  // Exit code 0 is success and 3 means some scale did not answer, even in a dry run. Code 2 covers
  // option and input errors, and 1 a controller failure.
  ExpectCliOutcomes(QStringLiteral(TARVIX_CLI), {
      {"all sent", {"logo", "send", png, "--size", "small", "--scales", "1:T1-T2", "--demo"}, 0, ""},
      {"answering", {"logo", "send", png, "--size", "small", "--scales", "answering", "--demo", "--dither"}, 0, ""},
      {"dry run", {"logo", "send", png, "--size", "large", "--scales", "1:T1", "--demo", "--dry-run"}, 0, ""},
      {"dry run, absent scale", {"logo", "send", png, "--size", "small", "--scales", "1:T3", "--demo", "--dry-run"},
       3, "", "not answered"},
      {"no size", {"logo", "send", png, "--scales", "1:T1", "--demo"}, 2, "--size must be small or large"},
      {"bad fit", {"logo", "send", png, "--size", "small", "--fit", "zoom", "--scales", "1:T1", "--demo"}, 2,
       "--fit must be contain, cover or stretch"},
      {"threshold 256", {"logo", "send", png, "--size", "small", "--threshold", "256", "--scales", "1:T1", "--demo"},
       2, "--threshold must be auto or a number 0-255"},
      {"threshold and dither",
       {"logo", "send", png, "--size", "small", "--threshold", "90", "--dither", "--scales", "1:T1", "--demo"}, 2,
       "not both"},
      {"no targets", {"logo", "send", png, "--size", "small", "--demo"}, 2, "--scales"},
      {"bad targets", {"logo", "send", png, "--size", "small", "--scales", "1:T40", "--demo"}, 2, "terminal 40"},
      {"missing picture", {"logo", "send", In("none.png"), "--size", "small", "--scales", "1:T1", "--demo"}, 2,
       "cannot open"},
      {"not a picture", {"logo", "send", In("text.png"), "--size", "small", "--scales", "1:T1", "--demo"}, 2,
       "nothing was sent"},
      {"two pictures", {"logo", "send", png, png, "--size", "small", "--scales", "1:T1", "--demo"}, 2,
       "exactly one picture"},
      {"native logo cut short", {"logo", "send", In("t.bmp"), "--size", "small", "--scales", "1:T1", "--demo"}, 2,
       "the picture is cut short"},
      {"JPEG cut short", {"logo", "send", In("cut.jpg"), "--size", "small", "--scales", "1:T1", "--demo"}, 2,
       "the picture is cut short"},
      {"19 bytes of text", {"logo", "convert", In("note.png"), "--size", "small", "-o", In("n.bmp")}, 2,
       "not a picture"},
      {"convert without -o", {"logo", "convert", png, "--size", "small"}, 2, "-o FILE"},
      {"convert to a folder", {"logo", "convert", png, "--size", "small", "-o", dir.path()}, 2, "cannot write"},
      {"unknown action", {"logo", "print"}, 2, "send or convert"},
      {"controller unplugged",
       {"logo", "send", png, "--size", "small", "--scales", "1:T1", "--demo", "--demo-unplug-at", "5"}, 1,
       "controller failure: "},
  });
}

}  // namespace
