#pragma once
#include <QComboBox>
#include <QPushButton>
#include <QtTest/QTest>

#include "frames/catalogue.h"
#include "shell/look.h"
#include "support/sim_fixture.h"
#include "tables/table_window.h"

// Two scales: the one a fresh selector addresses (channel "4", "T", "1") and one on channel "1".
class TablesTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    home = &AddScale(3, 1);
    away = &AddScale(0, 1);
  }

  static void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
  // Runs what a transfer left queued (clicks posted for a yield that never came).
  static void Settle() { QCoreApplication::processEvents(); }

  std::vector<int> Channels() const {
    std::vector<int> channels;
    for (const auto& f : Frames()) channels.push_back(f.at(0));
    return channels;
  }
  std::vector<int> Indices() const {
    std::vector<int> indices;
    for (const auto& f : Frames()) indices.push_back(f.at(7));
    return indices;
  }
  static bool IsFaceColour(const QPushButton* b) { return ButtonColour(b) != kBusyRed; }

  // "Odbierz" and "Nadaj" with the home scale silent from entry k on: entries 0 to k
  // go out and nothing after; a read changes no box; the message names the scale.
  void ReadFromSilentHome(TableWindow* window, int k) {
    const QStringList before = Shown(window);
    SilenceFrom(k, 3, 1);
    Click(window->RcvRecord);
    ExpectStoppedAt(k, CMD_READ, QStringLiteral("nic nie odczytano."));
    EXPECT_EQ(Shown(window), before);
    EXPECT_TRUE(IsFaceColour(window->RcvRecord));
  }
  void WriteToSilentHome(TableWindow* window, int k, const char* outcome) {
    SilenceFrom(k, 3, 1);
    Click(window->SndRecord);
    Settle();  // a write that went on would send its next entry at a yield
    ExpectStoppedAt(k, CMD_WRITE, QString::fromUtf8(outcome));
    EXPECT_TRUE(IsFaceColour(window->SndRecord));
  }
  void ExpectStoppedAt(int k, int command, const QString& outcome) {
    std::vector<int> indices;
    for (const auto& f : Frames()) {
      indices.push_back(f.at(7));
      EXPECT_EQ(f.at(5), command);
    }
    std::vector<int> want;
    for (int i = 0; i <= k; ++i) want.push_back(i);
    EXPECT_EQ(indices, want);
    EXPECT_EQ(refusals, QStringList{QStringLiteral("Waga T1 (kanał 4) nie odpowiada – ") + outcome});
  }

  sim::Scale* home = nullptr;
  sim::Scale* away = nullptr;
};

inline std::vector<int> Range(int from, int to) {  // from .. to - 1
  std::vector<int> v;
  for (int i = from; i < to; ++i) v.push_back(i);
  return v;
}
