// tarvix-cli logo send / logo convert: a logo from any picture, to many scales or to a file.
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QSaveFile>
#include <type_traits>

#include "cli/cli.h"
#include "jobs/logo_jobs.h"
#include "jobs/targets.h"
#include "jobs/whole_file.h"
#include "logo/picture/logo_picture.h"

// The rows made by the picture library go to RunLogoSend as they are, so the two row types must be
// one type; otherwise the build fails.
static_assert(std::is_same_v<LogoRow, LogoRowBytes>, "the job sends the rows the picture library makes");

namespace {

// Names of the picture options, declared by AddPictureOptions and read by PictureOptions.
const QString kSize = QStringLiteral("size");
const QString kFit = QStringLiteral("fit");
const QString kThreshold = QStringLiteral("threshold");
const QString kDither = QStringLiteral("dither");
const QString kInvert = QStringLiteral("invert");

// The picture options of both actions.
void AddPictureOptions(QCommandLineParser& parser) {
  parser.addPositionalArgument(QStringLiteral("picture"),
                               QStringLiteral("A logo bitmap, or any picture: PNG, JPEG, GIF, BMP and more."));
  // There is no default, so a missing --size is refused by PictureOptions.
  parser.addOption({kSize, QStringLiteral("small (192 x 48) or large (192 x 256)."), QStringLiteral("size")});
  parser.addOption({kFit,
                    QStringLiteral("contain (whole picture, white margins; the default), cover (fills, edges cut) "
                                   "or stretch."),
                    QStringLiteral("fit")});
  parser.addOption({kThreshold,
                    QStringLiteral("auto (Otsu's method; the default) or 0-255: dots darker than this print black."),
                    QStringLiteral("threshold")});
  parser.addOption({kDither, QStringLiteral("Floyd-Steinberg dithering instead of a threshold, for photographs.")});
  parser.addOption({kInvert, QStringLiteral("Print the negative.")});
}

// The picture options, checked and converted: the file, the row count from --size, and the
// conversion style.
struct PictureArguments {
  QString file;
  int rows = 0;
  LogoStyle style;
  // A conversion was asked for: even a file the transfer could take as it is is converted.
  bool convert = false;
};

// Nothing (the reason in *why) when they are not right.
std::optional<PictureArguments> PictureOptions(const QCommandLineParser& parser, QString* why) {
  // Returns nothing, with the reason in *why, when the options are not right.
  PictureArguments a;
  const QStringList files = parser.positionalArguments();
  if (files.size() != 1) {
    *why = QStringLiteral("give exactly one picture");
    return std::nullopt;
  }
  a.file = files.front();
  // Only small or large is accepted; the empty value of a missing --size fails too.
  const QString size = parser.value(kSize);
  if (size == QLatin1String("small")) {
    a.rows = kSmallLogoRows;
  } else if (size == QLatin1String("large")) {
    a.rows = kLargeLogoRows;
  } else {
    *why = QStringLiteral("--size must be small or large");
    return std::nullopt;
  }
  // An empty --fit keeps the style's default fit, which the help calls contain.
  const QString fit = parser.value(kFit);
  if (fit == QLatin1String("cover")) {
    a.style.fit = LogoFit::Cover;
  } else if (fit == QLatin1String("stretch")) {
    a.style.fit = LogoFit::Stretch;
  } else if (!fit.isEmpty() && fit != QLatin1String("contain")) {
    *why = QStringLiteral("--fit must be contain, cover or stretch");
    return std::nullopt;
  }
  // style.threshold changes only when --threshold is given.
  if (parser.isSet(kThreshold)) {
    const QString t = parser.value(kThreshold);
    bool number = false;
    const int value = t.toInt(&number);
    if (parser.isSet(kDither)) {
      *why = QStringLiteral("give --threshold or --dither, not both");
      return std::nullopt;
    }
    // "auto" fails toInt, so number is false and kAutoThreshold is used. "128" gives 128, while
    // "300" and "dark" are refused.
    if (t != QLatin1String("auto") && (!number || value < 0 || value > 255)) {
      *why = QStringLiteral("--threshold must be auto or a number 0-255");
      return std::nullopt;
    }
    a.style.threshold = number ? value : kAutoThreshold;
  }
  a.style.dither = parser.isSet(kDither);
  a.style.invert = parser.isSet(kInvert);
  // --size alone does not count, so a bitmap that is already of the right kind still goes byte for
  // byte.
  a.convert = parser.isSet(kFit) || parser.isSet(kThreshold) || parser.isSet(kDither) || parser.isSet(kInvert);
  return a;
}

// The rows of the picture, notes about a file that goes as it is on stderr. Nothing (a
// message printed) when the file gives none.
// nothing: what did not happen because of it ("nothing was sent").
std::optional<PreparedLogo> Prepare(const PictureArguments& a, CliReport& report, const QString& nothing) {
  // Runs before any controller is opened, so a bad picture ends the command with nothing sent. A
  // failure is already reported through report.Fail, so callers only return kExitBadInput.
  PreparedLogo logo = PrepareLogo(a.file, a.rows, a.style, a.convert);
  if (logo.kind == PreparedLogo::Failed) {
    report.Fail(kExitBadInput, QStringLiteral("file"), logo.error + QStringLiteral("; ") + nothing);
    return std::nullopt;
  }
  // The notes apply only to a file sent as it is; a converted picture has neither problem.
  if (logo.kind == PreparedLogo::Native) {
    if (logo.whiteFirst)
      Complain(QStringLiteral("note: %1 lists white first in its colour table, so the scale prints its negative; "
                              "--threshold auto converts it instead")
                   .arg(a.file));
    // A taller bitmap loses its top lines: with 256 lines and 48 rows, only the bottom 48 go.
    if (logo.lines > a.rows)
      Complain(QStringLiteral("note: %1 has %2 lines and only its bottom %3 go; --fit contain converts the whole "
                              "picture instead")
                   .arg(a.file)
                   .arg(logo.lines)
                   .arg(a.rows));
  }
  return logo;
}

QString SourceText(const PreparedLogo& logo) {
  return logo.kind == PreparedLogo::Native ? QStringLiteral("as it is") : QStringLiteral("converted");
}

// "sent", "not answered", "cancelled"; a dry run says what would happen.
// The same file by two names (a link, "./", another case of a path that exists).
bool SameFile(const QString& a, const QString& b) {
  // Cleaned absolute paths catch "./a.png" and "a.png" even before either exists. Canonical paths,
  // compared only when both files exist, catch links.
  const QFileInfo fa(a), fb(b);
  if (QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath())) return true;
  return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

// Checks the options and the picture, and opens the session. It probes first when "answering" is
// asked for. Then it either probes each scale (dry run) or sends the rows to each scale in turn,
// and reports per scale.
int Send(const QStringList& args) {
  // The report exists before parsing, so ParseOrExit finds it as the current one.
  CliReport report(QStringLiteral("logo send"), args);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Sends a logo to scales, one after another. A logo bitmap the logo windows send as it is goes out byte for "
      "byte; any other picture is converted first (--fit, --threshold, --dither or --invert convert even such a "
      "bitmap). Logos cannot be read back: a scale that answered every row is reported \"sent\"."));
  AddCommonOptions(parser);
  AddPictureOptions(parser);
  parser.addOption({QStringLiteral("scales"), QStringLiteral("Targets, e.g. 1:T1-T5,2:S3, or answering."),
                    QStringLiteral("targets")});
  parser.addOption({QStringLiteral("dry-run"),
                    QStringLiteral("Convert the picture and ask the scales whether they answer; send no logo.")});
  if (auto code = ParseOrExit(parser, args)) return *code;

  QString why;
  const auto picture = PictureOptions(parser, &why);
  if (!picture) return report.Fail(kExitBadInput, QStringLiteral("options"), why);
  report.Set(QStringLiteral("file"), picture->file);
  const auto targets = ParseTargets(parser.value(QStringLiteral("scales")), &why);
  // --scales is required: an unset option is refused even if its empty value would parse.
  if (!parser.isSet(QStringLiteral("scales")) || !targets)
    return report.Fail(kExitBadInput, QStringLiteral("options"), QStringLiteral("--scales: %1").arg(why));
  const bool dryRun = parser.isSet(QStringLiteral("dry-run"));
  const auto logo = Prepare(*picture, report, QStringLiteral("nothing was sent"));
  if (!logo) return kExitBadInput;

  CliSession session(parser);
  if (!session.Open(&why)) return report.Fail(kExitController, QStringLiteral("controller"), why);
  std::vector<ScaleTarget> scales = targets->scales;
  JobEngine& engine = session.Engine();
  int probes = 0;
  if (targets->answering) {
    // Probes both sides. Those exchanges are counted in probes and added to the total at the end.
    scales = session.Probe(true);
    probes = engine.Done();
    report.Set(QStringLiteral("probed"), probes);
    // A cancel during probing stops here, before any row is sent.
    if (engine.CancelRequested())
      return report.Fail(kExitIncomplete, QStringLiteral("cancelled"),
                         QStringLiteral("interrupted while probing; nothing was sent"));
    if (scales.empty()) return report.Fail(kExitIncomplete, QStringLiteral("no-answer"), QStringLiteral("no scale answered"));
  }

  const int rows = picture->rows;
  JobResult result;
  const ResultView view{ResultJob::Logo, dryRun};
  // Captures result by reference, so a report printed mid-job by a controller failure shows the
  // results so far.
  auto perScale = [&result, view] {
    QJsonArray list;
    for (const ScaleResult& s : result.scales) list.append(ScaleResultJson(s, view));
    return list;
  };
  report.SetRunning([&](QJsonObject& o) {
    o.insert(QStringLiteral("exchanges"), probes + engine.Done());
    o.insert(QStringLiteral("scales"), perScale());
  });
  if (dryRun) {
    // The probe of the communication test, so that nothing is written.
    engine.Begin(static_cast<int>(scales.size()));
    for (const ScaleTarget& scale : scales) {
      ScaleResult s;
      s.scale = scale;
      s.section = QStringLiteral("row");
      // Once a cancel is requested, the remaining scales are marked cancelled without an exchange.
      // A failed probe counts as cancelled if the cancel came during it.
      if (engine.CancelRequested())
        s.outcome = ScaleOutcome::Cancelled;
      else if (!ProbeScale(engine, scale))
        s.outcome = engine.CancelRequested() ? ScaleOutcome::Cancelled : ScaleOutcome::NotAnswered;
      result.scales.push_back(s);
    }
    result.cancelled = engine.CancelRequested();
    result.exchanges = engine.Done();
  } else {
    // One exchange per row per scale, so a 48-row logo to three scales counts 144.
    engine.Begin(rows * static_cast<int>(scales.size()));
    // The row count picks the request: kSmallLogoRows uses the small logo write, and any other
    // count the large one.
    result = RunLogoSend(engine, scales, rows == kSmallLogoRows ? Request::SmallLogoWrite : Request::LargeLogoWrite,
                         logo->rows);
  }
  session.EndProgress();
  // Added after the job so that probing exchanges count; the running hook adds them on its own.
  result.exchanges += probes;

  report.Set(QStringLiteral("size"), parser.value(kSize));
  report.Set(QStringLiteral("rows"), rows);
  report.Set(QStringLiteral("picture"), SourceText(*logo));
  report.Set(QStringLiteral("dry_run"), dryRun);
  report.Set(QStringLiteral("cancelled"), result.cancelled);
  if (!report.Json()) {
    for (const ScaleResult& s : result.scales) Say(ScaleResultLine(s, view));
    if (scales.empty()) Say(QStringLiteral("no scale to send to"));
    Say(QStringLiteral("%1 logo, picture %2%3; %4 exchanges")
            .arg(parser.value(kSize), SourceText(*logo), dryRun ? QStringLiteral(", dry run: no logo sent") : QString())
            .arg(result.exchanges));
  }
  if (result.cancelled) report.Set(QStringLiteral("error"), ErrorJson(QStringLiteral("cancelled"), QStringLiteral("interrupted")));
  // Any scale not done, or a cancel, gives kExitIncomplete.
  return report.Exit(result.AllDone() ? kExitDone : kExitIncomplete);
}

// Writes the logo bitmap, and the preview PNG when asked, without opening a controller.
int Convert(const QStringList& args) {
  CliReport report(QStringLiteral("logo convert"), args);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Converts a picture into a logo bitmap that the logo windows and logo send take as it is, without touching "
      "a scale."));
  AddCommonOptions(parser);
  AddPictureOptions(parser);
  parser.addOption({{QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("The logo bitmap to write."),
                    QStringLiteral("file")});
  parser.addOption({QStringLiteral("preview"), QStringLiteral("Also write a PNG of what the scale prints."),
                    QStringLiteral("png")});
  if (auto code = ParseOrExit(parser, args)) return *code;

  QString why;
  const auto picture = PictureOptions(parser, &why);
  if (!picture) return report.Fail(kExitBadInput, QStringLiteral("options"), why);
  report.Set(QStringLiteral("file"), picture->file);
  const QString output = parser.value(QStringLiteral("o"));
  if (output.isEmpty())
    return report.Fail(kExitBadInput, QStringLiteral("options"), QStringLiteral("give the bitmap to write with -o FILE"));
  const QString preview = parser.value(QStringLiteral("preview"));
  // Checked before anything is written, so one output cannot overwrite the other.
  if (!preview.isEmpty() && SameFile(output, preview))
    return report.Fail(kExitBadInput, QStringLiteral("options"),
                       QStringLiteral("-o and --preview name the same file: %1").arg(preview));
  const auto logo = Prepare(*picture, report, QStringLiteral("nothing was written"));
  if (!logo) return kExitBadInput;

  // Both files whole or neither: each is written in full beside its place before either
  // takes its place.
  QByteArray png;
  // The PNG is rendered into memory first, so a failure here leaves no file on disk.
  if (!preview.isEmpty()) {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!LogoRowsPicture(logo->rows).save(&buffer, "PNG"))
      return report.Fail(kExitBadInput, QStringLiteral("output"), QStringLiteral("cannot make the preview"));
  }
  QSaveFile bitmapFile(output), previewFile(preview);
  const QByteArray bitmap = NativeLogoFile(logo->rows);
  // The other QSaveFile is dropped without a commit, which discards its temporary file, so no
  // half-written file replaces an existing one.
  auto cannotWrite = [&](QSaveFile& file, const QString& path) {
    CommitWhole(file, &why);  // fails, giving the reason; the other file is dropped with its object
    return report.Fail(kExitBadInput, QStringLiteral("output"), QStringLiteral("cannot write %1: %2").arg(path, why));
  };
  if (!OpenWhole(bitmapFile) || !WriteWhole(bitmapFile, bitmap)) return cannotWrite(bitmapFile, output);
  if (!preview.isEmpty() && (!OpenWhole(previewFile) || !WriteWhole(previewFile, png)))
    return cannotWrite(previewFile, preview);
  // The bitmap is committed before the preview.
  if (!CommitWhole(bitmapFile, &why))
    return report.Fail(kExitBadInput, QStringLiteral("output"), QStringLiteral("cannot write %1: %2").arg(output, why));
  if (!preview.isEmpty() && !CommitWhole(previewFile, &why))
    return report.Fail(kExitBadInput, QStringLiteral("output"), QStringLiteral("cannot write %1: %2").arg(preview, why));
  report.Set(QStringLiteral("size"), parser.value(kSize));
  report.Set(QStringLiteral("rows"), picture->rows);
  report.Set(QStringLiteral("picture"), SourceText(*logo));
  report.Set(QStringLiteral("output"), output);
  report.Set(QStringLiteral("preview"), preview);
  if (!report.Json())
    Say(QStringLiteral("%1: %2 logo (picture %3) written to %4%5")
            .arg(picture->file, parser.value(kSize), SourceText(*logo), output,
                 preview.isEmpty() ? QString() : QStringLiteral(", preview %1").arg(preview)));
  return report.Exit(kExitDone);
}

}  // namespace

// The action is the second argument. The rest keep the first argument joined with the action, so
// the action's parser and messages name both words.
int RunLogoCommand(const QStringList& args) {
  const QString action = args.value(1);
  QStringList rest = args.mid(2);
  rest.prepend(args.value(0) + QLatin1Char(' ') + action);
  if (action == QLatin1String("send")) return Send(rest);
  if (action == QLatin1String("convert")) return Convert(rest);
  // Only a help request in the action's place is answered with usage here; --help after an action
  // goes to that action's parser.
  if (action == QLatin1String("--help") || action == QLatin1String("-h")) {
    Say(QStringLiteral("Usage: tarvix-cli logo send|convert [options]; tarvix-cli logo send --help tells more."));
    return kExitDone;
  }
  // Any other action, or none, is an option error.
  CliReport report(QStringLiteral("logo"), args);
  return report.Fail(kExitBadInput, QStringLiteral("options"), QStringLiteral("logo wants send or convert"));
}
