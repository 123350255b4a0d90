#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "bus_time.h"

// A full price list: every column, PLU 0 to count - 1; the first `changed` prices shifted.
inline QByteArray FullPriceFile(int count, int changed = 0) {
  QByteArray out("plu;nazwa;opis1;opis2;cena;cena_oferta;vat;grupa;kod;okres;rodzaj;blokada;aktywna_cena\n");
  for (int plu = 0; plu < count; ++plu) {
    const int price = 100 + plu + (plu < changed ? 1 : 0);
    out += QStringLiteral("%1;Towar nr %1 żółty;\"opis \"\"%1\"\"\";;%2,%3;%4;%5;%6;59012340%7;%8;%9;0;1\n")
               .arg(plu)
               .arg(price)
               .arg(plu % 100, 2, 10, QLatin1Char('0'))
               .arg(price / 2)
               .arg(plu % 4)
               .arg(plu % 40)
               .arg(plu % 10000, 4, 10, QLatin1Char('0'))
               .arg(plu % 365)
               .arg(plu % 4)
               .toUtf8();
  }
  return out;
}

// tarvix-cli run on its demo controller, whose simulated bus tells through a file what it
// waited and worked ("waits, waited ns, exchanges, busy ns"), so that the program's own time
// can be told apart.
class TimedCli {
 public:
  void Start(const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARVIX_SIM_WAITED_FILE"), WaitedFile());
    process.setProcessEnvironment(env);
    clock_.start();
    process.start(QStringLiteral(TARVIX_CLI), args);
  }
  // The wall time from the start, and what the bus waited (false when it told nothing).
  bool Finish(OwnTime& own) {
    process.waitForFinished(-1);
    own.wallNs = static_cast<double>(clock_.nsecsElapsed());
    QFile file(WaitedFile());
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> numbers = file.readAll().trimmed().split(' ');
    own.waitedNs = numbers.value(1).toDouble();
    own.exchanges = numbers.value(2).toInt();
    own.simNs = numbers.value(3).toDouble();
    return numbers.size() == 4;
  }
  qint64 ElapsedMs() const { return clock_.elapsed(); }
  QProcess process;

 private:
  QString WaitedFile() const { return dir_.filePath(QStringLiteral("waited")); }
  QTemporaryDir dir_;
  QElapsedTimer clock_;
};
