#pragma once
#include <QFile>
#include <QString>
#include <memory>

#include "sim/sim_bus.h"

namespace sim {

// Where tarvix-demo and tarvix-cli --demo keep the one demo shop they share.
QString DemoShopPath();

// The demo shop kept in a file, so that it remembers from one command to the next as a
// real shop does. The file starts with a version line; then one line per scale and per
// stored entry, then one line per later change, appended as it happens (a journal), so
// that a program ended at any moment leaves every change it answered. Loading plays the
// journal and writes the file anew, compacted.
//
// The caller holds the file's lock (as a controller's) before Attach: two programs must
// never write the same shop.
class DemoShopStore {
 public:
  enum class Loaded {
    Kept,     // the shop as the file left it
    Fresh,    // there was none yet (or a reset asked for one): the demo's first shop
    Damaged,  // the file could not be read as a shop: a fresh one replaces it
  };

  // Loads path into network (emptied first), or the fresh shop when fresh is set, then
  // journals every change network makes. False with why when the file cannot be written;
  // the shop then lives in memory only, as loaded.
  bool Attach(const QString& path, ScaleNetwork& network, bool fresh, Loaded* loaded, QString* why);
  // Why the last line of the file was left out or the file was taken for damaged.
  QString Problem() const { return problem_; }

 private:
  bool Load(const QByteArray& bytes, ScaleNetwork& network);
  void Append(const QByteArray& line);

  QFile file_;
  QString problem_;
};

// The simulated controller of the shop kept in path: its device path is the file, locked
// as a controller's device node is (so a second program on the same shop is refused as
// on a controller). The file is made when missing; false and why when it cannot be.
bool MakeDemoShopBus(const QString& path, std::unique_ptr<SimBus>& bus, QString* why);

// The file's text for a whole network, version line first.
QByteArray DemoShopText(const ScaleNetwork& network);

}  // namespace sim
