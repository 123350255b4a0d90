/*
 * Keeps the demo shop's network in a text file between runs. DemoShopText writes a whole network
 * as a version line and one line per scale and entry; Load replays such text; Attach loads or
 * seeds the network, rewrites the file compacted and then hooks onChange so that each later change
 * is appended as one line. MakeDemoShopBus creates the file and builds a SimBus whose only device
 * path is that file. Changes the network makes before Attach succeeds reach no file.
 */
#include "sim/demo_state.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "sim/demo_shop.h"

namespace sim {
namespace {

const QByteArray kVersionLine = "tarvix-demo-shop 1";
constexpr std::uint8_t kReceiptType = 30;  // a write of this type clears the receipts

// Line forms, each ended by a newline: "S channel address" opens a scale, "R channel address type
// index row hex" gives an entry's stored bytes, and "C channel address" clears its receipts.
QByteArray ScaleLine(int channel, int address) {
  return "S " + QByteArray::number(channel) + ' ' + QByteArray::number(address) + '\n';
}

QByteArray EntryLine(int channel, int address, const Scale::Key& key, const std::vector<std::uint8_t>& bytes) {
  const auto [type, index, row] = key;
  return "R " + QByteArray::number(channel) + ' ' + QByteArray::number(address) + ' ' + QByteArray::number(type) +
         ' ' + QByteArray::number(index) + ' ' + QByteArray::number(row) + ' ' +
         QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())).toHex() + '\n';
}

QByteArray ClearLine(int channel, int address) {
  return "C " + QByteArray::number(channel) + ' ' + QByteArray::number(address) + '\n';
}

}  // namespace

QString DemoShopPath() {
  // The generic folder, not the program's own: tarvix-demo and tarvix-cli share it.
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
      .filePath(QStringLiteral("tarvix/demo-shop"));
}

bool MakeDemoShopBus(const QString& path, std::unique_ptr<SimBus>& bus, QString* why) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile touch(path);
  if (!touch.open(QIODevice::Append)) {
    if (why != nullptr) *why = touch.errorString();
    return false;
  }
  touch.close();
  bus = std::make_unique<SimBus>(std::vector<SimDevice>{SimDevice{QFile::encodeName(path).toStdString(), u"TARVIX CONTROLLER"}});
  bus->SetPathsAreDeviceNodes(true);
  bus->SetSharedWithOtherProcesses(true);
  return true;
}

QByteArray DemoShopText(const ScaleNetwork& network) {
  QByteArray text = kVersionLine + '\n';
  for (const auto& [where, scale] : network.Scales()) {
    text += ScaleLine(where.first, where.second);
    for (const auto& [key, bytes] : scale.Records()) text += EntryLine(where.first, where.second, key, bytes);
  }
  return text;
}

bool DemoShopStore::Load(const QByteArray& bytes, ScaleNetwork& network) {
  QList<QByteArray> lines = bytes.split('\n');
  // A last line without its end was being written when the program stopped: its change
  // was never answered.
  if (!lines.isEmpty() && !lines.last().isEmpty()) problem_ = QStringLiteral("an unfinished last line was left out");
  // split leaves an empty last element when the text ends with a newline, so dropping the last
  // element drops either that or the unfinished line. A missing ending only sets problem_; the
  // load goes on.
  lines.removeLast();
  if (lines.isEmpty() || lines.first() != kVersionLine) {
    problem_ = lines.isEmpty() || !lines.first().startsWith("tarvix-demo-shop ")
                   ? QStringLiteral("it is not a demo shop file")
                   : QStringLiteral("it is of another version (%1)").arg(QString::fromLatin1(lines.first()));
    return false;
  }
  for (qsizetype n = 1; n < lines.size(); ++n) {
    const QList<QByteArray> f = lines[n].split(' ');
    // Each line needs a one-letter kind and an exact field count, seven for R and three otherwise.
    // Any other letter, an empty line, a channel outside 0 to 3 or an address outside 1 to 255
    // makes the whole file damaged, as does an R or C line before its scale's S line.
    bool ok = !f.isEmpty() && f[0].size() == 1;
    int number[5] = {};
    const int numbers = f.isEmpty() ? 0 : (f[0] == "R" ? 5 : 2);
    ok = ok && f.size() == numbers + (f[0] == "R" ? 2 : 1);
    for (int i = 0; ok && i < numbers; ++i) number[i] = f[i + 1].toInt(&ok);
    ok = ok && number[0] >= 0 && number[0] < 4 && number[1] > 0 && number[1] < 256;
    Scale* scale = ok ? network.Find(number[0], number[1]) : nullptr;
    if (ok && f[0] == "S") {
      network.Add(number[0], number[1]);
    } else if (ok && f[0] == "C" && scale != nullptr) {
      scale->ClearReceipts();
    } else if (ok && f[0] == "R" && scale != nullptr && number[2] >= 0 && number[2] < 256) {
      const QByteArray payload = QByteArray::fromHex(f[6]);
      // fromHex skips characters it cannot read, so the length check turns them into a refusal;
      // the bytes must also be exactly RecordSize for the type, the size Scale::Write always
      // stores.
      ok = payload.size() * 2 == f[6].size() && payload.size() == RecordSize(number[2]);
      if (ok)
        scale->Write(number[2], number[3], number[4], std::vector<std::uint8_t>(payload.begin(), payload.end()));
    } else {
      ok = false;
    }
    if (!ok) {
      problem_ = QStringLiteral("line %1 cannot be read").arg(n + 1);
      return false;
    }
  }
  return true;
}

bool DemoShopStore::Attach(const QString& path, ScaleNetwork& network, bool fresh, Loaded* loaded, QString* why) {
  problem_.clear();
  network = ScaleNetwork();
  Loaded how = Loaded::Fresh;
  QFile in(path);
  if (!fresh && in.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = in.readAll();
    in.close();
    if (!bytes.isEmpty()) {
      if (Load(bytes, network)) {
        how = Loaded::Kept;
      } else {
        how = Loaded::Damaged;
        // Load may have added part of the file before failing, so the network is emptied again
        // before the fresh shop goes in.
        network = ScaleNetwork();
        // Kept aside for a look; the shop starts afresh.
        QFile aside(path + QStringLiteral(".damaged"));
        if (aside.open(QIODevice::WriteOnly)) aside.write(bytes);
      }
    }
  }
  if (how != Loaded::Kept) LoadDemoShop(network);
  if (loaded != nullptr) *loaded = how;

  // Compacted in place: the lock is on this file, so it is never replaced by another.
  QDir().mkpath(QFileInfo(path).absolutePath());
  file_.close();
  file_.setFileName(path);
  const QByteArray text = DemoShopText(network);
  // The open mode has no truncate, so resize(0) empties the file; the write and flush must both
  // complete. On any failure no journal is hooked, and changes stay in memory only.
  if (!file_.open(QIODevice::ReadWrite | QIODevice::Unbuffered) || !file_.resize(0) ||
      file_.write(text) != text.size() || !file_.flush()) {
    if (why != nullptr) *why = file_.errorString();
    file_.close();
    return false;
  }
  file_.close();
  if (!file_.open(QIODevice::Append | QIODevice::Unbuffered)) {
    if (why != nullptr) *why = file_.errorString();
    return false;
  }
  // The hook captures this and network by reference, so both must outlive the network's answering.
  // Answer calls it after the change, so a write is journaled as the entry is stored: a short
  // barcode write becomes a full-size R line, which Load then accepts.
  network.onChange = [this, &network](std::uint8_t channel, std::uint8_t address, const Request& request) {
    // A receipt-type write is a clear, so it is journaled as a C line.
    if (request.recordType == kReceiptType) {
      Append(ClearLine(channel, address));
      return;
    }
    const Scale* scale = network.Find(channel, address);
    if (scale == nullptr) return;
    const Scale::Key key{request.recordType, request.index, request.row};
    const auto stored = scale->Records().find(key);
    if (stored != scale->Records().end()) Append(EntryLine(channel, address, key, stored->second));
  };
  return true;
}

void DemoShopStore::Append(const QByteArray& line) {
  // One write a change, unbuffered: in the file before the reply goes back, whatever ends
  // the program after it.
  if (file_.isOpen()) file_.write(line);
}

}  // namespace sim
