#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "cli/cli.h"
#include "jobs/targets.h"
#include "link/access_io_device.h"
#include "link/controller_lock.h"
#include "link/hidapi_bus.h"
#include "plu/plu_record.h"
#include "sim/demo_shop.h"
#include "sim/sim_bus.h"

namespace {

const QString kDemo = QStringLiteral("demo");
const QString kJson = QStringLiteral("json");
// For tests and benchmarks: the demo's time per exchange, and a lock folder that makes
// the simulated controller locked as a real one is.
const QString kDemoLatency = QStringLiteral("demo-latency-ms");
const QString kDemoLockFolder = QStringLiteral("demo-lock-folder");
// For tests: the demo controller is unplugged at this exchange (0 is the first).
const QString kDemoVanishAt = QStringLiteral("demo-unplug-at");

constexpr int kBarWidth = 30;
constexpr qint64 kRedrawMs = 100;

JobEngine* g_cancelTarget = nullptr;

void OnInterrupt(int) {
  if (g_cancelTarget != nullptr) g_cancelTarget->Cancel();
  // A second Ctrl+C ends the program at once.
  std::signal(SIGINT, SIG_DFL);
}

QString Clock(double seconds) {
  const int s = static_cast<int>(seconds + 0.5);
  return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

void AddCommonOptions(QCommandLineParser& parser) {
  parser.addHelpOption();
  parser.addOption({kDemo, QStringLiteral("Work on the simulated demo shop instead of the controller.")});
  parser.addOption({kJson, QStringLiteral("Print the result as JSON on stdout.")});
  QCommandLineOption latency(kDemoLatency, QStringLiteral("Milliseconds per exchange of the demo."),
                             QStringLiteral("ms"), QStringLiteral("0"));
  latency.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOption(latency);
  QCommandLineOption lockFolder(kDemoLockFolder, QStringLiteral("Lock the demo controller in this folder."),
                                QStringLiteral("dir"));
  lockFolder.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOption(lockFolder);
  QCommandLineOption unplug(kDemoVanishAt, QStringLiteral("Unplug the demo controller at this exchange."),
                            QStringLiteral("n"), QStringLiteral("-1"));
  unplug.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOption(unplug);
}

std::optional<int> ParseOrExit(QCommandLineParser& parser, const QStringList& args) {
  if (!parser.parse(args)) {
    Complain(parser.errorText());
    std::fprintf(stderr, "Try \"%s --help\".\n", qPrintable(args.value(0)));
    return kExitBadInput;
  }
  if (parser.isSet(QStringLiteral("help"))) {
    std::fputs(qPrintable(parser.helpText().replace(QStringLiteral("tarvix-cli"), args.value(0))), stdout);
    return kExitDone;
  }
  return std::nullopt;
}

std::optional<ScaleTarget> OneScaleOption(const QCommandLineParser& parser) {
  QString why;
  const auto target = ParseTargets(parser.value(QStringLiteral("scale")), &why);
  if (parser.isSet(QStringLiteral("scale")) && target && !target->answering && target->scales.size() == 1)
    return target->scales.front();
  Complain(QStringLiteral("--scale must name one scale, e.g. 1:T2%1")
               .arg(why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')));
  return std::nullopt;
}

void AddReadScaleOptions(QCommandLineParser& parser) {
  parser.addOption({QStringLiteral("scale"), QStringLiteral("The scale, e.g. 1:T2."), QStringLiteral("scale")});
  parser.addOption({QStringLiteral("plu"), QStringLiteral("PLU numbers, e.g. 0-1000 (the default) or 7."),
                    QStringLiteral("range"), QStringLiteral("0-1000")});
  parser.addOption({{QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("The file to write."),
                    QStringLiteral("file")});
}

std::optional<ReadScaleArguments> ReadScaleOptions(const QCommandLineParser& parser) {
  ReadScaleArguments a;
  const auto scale = OneScaleOption(parser);
  if (!scale) return std::nullopt;
  a.scale = *scale;
  // "0-1000" or "7".
  static const QRegularExpression form(QStringLiteral("^(\\d{1,4})(?:-(\\d{1,4}))?$"));
  const QRegularExpressionMatch m = form.match(parser.value(QStringLiteral("plu")).trimmed());
  if (m.hasMatch()) {
    a.firstPlu = m.captured(1).toInt();
    a.lastPlu = m.captured(2).isEmpty() ? a.firstPlu : m.captured(2).toInt();
  }
  if (!m.hasMatch() || a.firstPlu > a.lastPlu || a.lastPlu > kMaxPluNr) {
    Complain(QStringLiteral("--plu must be a PLU number or a range FROM-TO within 0-1000"));
    return std::nullopt;
  }
  a.output = parser.value(QStringLiteral("o"));
  if (a.output.isEmpty() || !parser.positionalArguments().isEmpty()) {
    Complain(QStringLiteral("give the file to write with -o FILE, and nothing else"));
    return std::nullopt;
  }
  return a;
}

void AddWriteJobOptions(QCommandLineParser& parser) {
  parser.addOption({QStringLiteral("no-verify"), QStringLiteral("Do not read back what was written.")});
  parser.addOption({QStringLiteral("resume"), QStringLiteral("Go on after the last record this log says was done."),
                    QStringLiteral("log")});
  parser.addOption({QStringLiteral("log"), QStringLiteral("Write the job log here."), QStringLiteral("path")});
}

std::optional<QString> OneFileArgument(const QCommandLineParser& parser, const QString& what) {
  const QStringList files = parser.positionalArguments();
  if (files.size() == 1) return files.front();
  Complain(QStringLiteral("give exactly one %1").arg(what));
  return std::nullopt;
}

bool OpenJobLog(const QCommandLineParser& parser, const QString& file, JobLog& log) {
  QString path = parser.value(QStringLiteral("log"));
  if (path.isEmpty()) path = parser.value(QStringLiteral("resume"));
  if (path.isEmpty()) path = DefaultLogPath(file, QDateTime::currentDateTime());
  QString why;
  if (log.Open(path, &why)) return true;
  Complain(why);
  return false;
}

void Complain(const QString& text) { std::fprintf(stderr, "tarvix-cli: %s\n", text.toLocal8Bit().constData()); }

void Say(const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), stdout);
  std::fputc('\n', stdout);
}

void PrintJson(const QJsonObject& object) {
  std::fputs(QJsonDocument(object).toJson(QJsonDocument::Indented).constData(), stdout);
}

CliSession::CliSession(const QCommandLineParser& parser) {
  demo_ = parser.isSet(kDemo);
  json_ = parser.isSet(kJson);
  demoLatencyMs_ = parser.value(kDemoLatency).toInt();
  demoLockFolder_ = parser.value(kDemoLockFolder);
  demoUnplugAt_ = parser.value(kDemoVanishAt).toInt();
  terminal_ = isatty(fileno(stderr)) != 0;
  engine_.SetProgress([this](const JobProgress& p) { ShowProgress(p); });
  g_cancelTarget = &engine_;
  std::signal(SIGINT, OnInterrupt);
  // The failure goes on a line of its own, not after the progress bar.
  SetDefaultDeviceErrorPresenter([this](const std::string& message) {
    EndProgress();
    PrintDeviceError(message);
  });
}

CliSession::~CliSession() {
  EndProgress();
  g_cancelTarget = nullptr;
  std::signal(SIGINT, SIG_DFL);
  SetDefaultDeviceErrorPresenter(nullptr);
  SetHidBus(nullptr);
}

bool CliSession::Open() {
  if (demo_) {
    auto bus = std::make_unique<sim::SimBus>();
    sim::LoadDemoShop(bus->Network());
    bus->SetLogLimit(16);
    bus->SetLatencyMicros(demoLatencyMs_ * 1000);
    if (demoUnplugAt_ >= 0) bus->InjectFault(demoUnplugAt_, sim::Fault::Vanish);
    if (!demoLockFolder_.isEmpty()) {
      SetControllerLockFolder(demoLockFolder_.toStdString());
      bus->SetSharedWithOtherProcesses(true);
    }
    bus_ = std::move(bus);
  } else {
    bus_ = std::make_unique<HidapiBus>();
  }
  SetHidBus(bus_.get());
  if (OpenUSBdevice(kControllerProductName)) return true;
  long long holder = 0;
  if (ControllerHeldElsewhere(&holder)) {
    Complain(QStringLiteral("the controller is in use by another copy of TARVIX%1; nothing was sent")
                 .arg(holder > 0 ? QStringLiteral(" (process %1)").arg(holder) : QString()));
  } else if (ControllerListedButNotOpened()) {
    Complain(QStringLiteral("the controller is there but cannot be opened: no access rights to its device "
                            "node (is the udev rule installed and the controller plugged in again?)"));
  } else {
    Complain(QStringLiteral("no %1 found").arg(QLatin1String(kControllerProductName)));
  }
  return false;
}

std::vector<ScaleTarget> CliSession::Probe(bool bothSides) {
  const std::vector<ScaleTarget> candidates = AllScales(bothSides);
  engine_.Begin(static_cast<int>(candidates.size()));
  std::vector<ScaleTarget> answering = AnsweringScales(engine_, candidates);
  EndProgress();
  return answering;
}

void CliSession::ShowProgress(const JobProgress& p) {
  if (!terminal_ || p.total <= 0) return;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const int percent = static_cast<int>(100LL * p.done / p.total);
  // A terminal is slow next to the simulated bus: redraw only when something is seen to move.
  if (percent == lastPercent_ && now - lastDrawMs_ < kRedrawMs && p.done != p.total) return;
  lastPercent_ = percent;
  lastDrawMs_ = now;
  const int filled = kBarWidth * p.done / p.total;
  QString line = QStringLiteral("\r[%1%2] %3% %4/%5 %6")
                     .arg(QString(filled, QLatin1Char('#')), QString(kBarWidth - filled, QLatin1Char('-')))
                     .arg(percent, 3)
                     .arg(p.done)
                     .arg(p.total)
                     .arg(TargetText(p.scale));
  if (p.record >= 0) line += QStringLiteral(" PLU %1").arg(p.record);
  if (p.secondsLeft >= 0) line += QStringLiteral(", %1 left").arg(Clock(p.secondsLeft));
  line += QStringLiteral("\x1b[K");
  std::fputs(line.toLocal8Bit().constData(), stderr);
  std::fflush(stderr);
  progressShown_ = true;
}

void CliSession::EndProgress() {
  if (!progressShown_) return;
  std::fputc('\n', stderr);
  progressShown_ = false;
  lastPercent_ = -1;
}
