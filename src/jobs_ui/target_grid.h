#pragma once
#include <QGroupBox>
#include <array>
#include <set>
#include <utility>
#include <vector>

#include "frames/catalogue.h"
#include "jobs/targets.h"

class QComboBox;
class QHBoxLayout;
class QToolButton;

// The scales a job goes to: 4 channels x 31 terminals of the side chosen in "S/T";
// the ticks of both sides are kept, so a job can go to "T" and "S" scales together.
class TargetGrid : public QGroupBox {
  Q_OBJECT
 public:
  explicit TargetGrid(QWidget* parent);

  // Ticked scales, channel by channel, "T" before "S", terminals ascending.
  std::vector<ScaleTarget> Chosen() const;
  void SetChosen(const std::vector<ScaleTarget>& scales);
  void Tick(ScaleTarget scale, bool on);
  // Puts controls of the window on the line of "S/T" (buttons that tick many at once).
  void AddToHeader(const QList<QWidget*>& controls);

  QComboBox* Side;
  // Button of channel c (0 to 3), terminal t (1 to 31) on the side shown.
  QToolButton* Button(int channel, int terminal) const { return buttons_[channel * kTerminalsPerSide + terminal - 1]; }

 protected:
  // The grid is one Tab stop: arrow keys move between its buttons, Space ticks.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Makes (channel, terminal) the grid's one Tab stop.
  void MakeCurrent(int channel, int terminal);
  void ShowSide();
  bool SideS() const;
  QHBoxLayout* header_ = nullptr;
  std::array<QToolButton*, kChannels * kTerminalsPerSide> buttons_{};
  std::set<std::pair<int, int>> ticked_;  // (channel byte, address)
  int currentChannel_ = 0, currentTerminal_ = 1;
};
