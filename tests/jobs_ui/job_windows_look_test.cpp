// The two job windows as one family: the same places for the same things.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "backup/scale_copy_window.h"
#include "jobs_ui/price_list_window.h"
#include "sim/demo_shop.h"
#include "support/sim_fixture.h"

namespace {

class JobWindowsLook : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    sim::LoadDemoShop(bus->Network());
  }
  // The window as a picture, when TARVIX_SCREENSHOTS names a folder for them.
  static void Screenshot(QWidget* window, const QString& name) {
    const QString folder = qEnvironmentVariable("TARVIX_SCREENSHOTS");
    if (!folder.isEmpty()) window->grab().save(QDir(folder).filePath(name));
  }
};

QRect InWindow(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

TEST_F(JobWindowsLook, BothWindowsShareTheirGrid) {
  QTemporaryDir dir;
  const QString csv = dir.filePath("ceny.csv");
  {
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray bytes = "plu;nazwa;cena;grupa\n";
    for (int i = 1; i <= 40; ++i) bytes += QByteArray::number(i) + ";Towar " + QByteArray::number(i) + ";1,99;1\n";
    bytes += "41;Zły;1,999;1\n";
    f.write(bytes);
  }
  SetJobFileChooser([&](QWidget*, bool, const QString&) { return csv; });
  PriceListWindow prices;
  prices.show();
  QTest::mouseClick(prices.WczytajPlik, Qt::LeftButton);
  ScaleCopyWindow copy;
  copy.show();
  SetJobFileChooser(nullptr);
  Screenshot(&prices, "cennik.png");
  Screenshot(&copy, "kopia.png");

  struct Window {
    JobWindow* window;
    QList<QPushButton*> buttons;
    QTableWidget* table;
  };
  const Window windows[] = {
      {&prices, {prices.WczytajPlik, prices.Wyslij, prices.Eksportuj, prices.Przerwij, prices.TheEnd}, prices.Wiersze},
      {&copy, {copy.ZapiszKopie, copy.Porownaj, copy.Przywroc, copy.Przerwij, copy.TheEnd}, copy.Roznice},
  };
  const QRect screen(0, 0, 1366, 768 - 40);  // a laptop screen less its panel
  for (const Window& w : windows) {
    SCOPED_TRACE(w.window->windowTitle().toStdString());
    EXPECT_TRUE(screen.contains(QRect(QPoint(0, 0), w.window->frameSize()))) << w.window->width() << "x" << w.window->height();
    // "Przerwij" beside the bar, on its line.
    const QRect bar = InWindow(w.window->Postep), stop = InWindow(w.window->Przerwij);
    EXPECT_GT(stop.left(), bar.right());
    EXPECT_LT(std::abs(stop.center().y() - bar.center().y()), 4);
    // One button width.
    for (QPushButton* b : w.buttons) EXPECT_EQ(b->width(), w.buttons.front()->width()) << b->objectName().toStdString();
    // The banner at the bottom left.
    const QLabel* banner = w.window->findChild<QLabel*>("Picture1");
    ASSERT_NE(banner, nullptr);
    EXPECT_LT(InWindow(banner).left(), 20);
    EXPECT_GT(InWindow(banner).bottom(), w.window->height() - 20);
    // Nothing closer than 6 px to the window's edge.
    for (QWidget* c : w.window->findChildren<QWidget*>()) {
      if (!c->isVisible() || c->parentWidget() != w.window) continue;
      const QRect r = InWindow(c);
      EXPECT_TRUE(r.left() >= 6 && r.top() >= 6 && r.right() <= w.window->width() - 7 &&
                  r.bottom() <= w.window->height() - 7)
          << c->objectName().toStdString() << " at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }
    // Table rows one line of text high, not the header's 30 px.
    EXPECT_LE(w.table->verticalHeader()->defaultSectionSize(), w.table->fontMetrics().height() + 8);
  }
  // Rows of a price list: ten in view on a laptop screen (five at the header's 30 px).
  EXPECT_GE(prices.Wiersze->viewport()->height() / prices.Wiersze->rowHeight(0), 10);
  // The same box for a PLU range in both.
  EXPECT_EQ(prices.PluOd->metaObject(), copy.PluOd->metaObject());
  // The export's scale inside the export's group.
  auto* exportBox = prices.findChild<QGroupBox*>("EksportZWagi");
  ASSERT_NE(exportBox, nullptr);
  EXPECT_TRUE(exportBox->isAncestorOf(prices.Selector()));
  EXPECT_TRUE(exportBox->isAncestorOf(prices.Eksportuj));
  EXPECT_FALSE(exportBox->isAncestorOf(prices.Wyslij));
  // "sprawdź odczytem" below every section box, apart from them.
  for (QCheckBox* section : copy.Sekcje) EXPECT_GT(InWindow(copy.Sprawdz).top(), InWindow(section).bottom() + 6);
}

}  // namespace
