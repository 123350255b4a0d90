#pragma once
#include <QComboBox>
#include <QPushButton>
#include <QtTest/QTest>

#include "shell/look.h"
#include "support/sim_fixture.h"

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

  sim::Scale* home = nullptr;
  sim::Scale* away = nullptr;
};

inline std::vector<int> Range(int from, int to) {  // from .. to - 1
  std::vector<int> v;
  for (int i = from; i < to; ++i) v.push_back(i);
  return v;
}
