#pragma once
#include <array>

#include "frames/frame_buffer.h"
#include "shell/command_window.h"
#include "test/net_grid.h"

class QFrame;

// "test": which scales of the network answer. Each grid button tests its own
// scale; a row button tests the 31 scales of its channel in turn.
class TestWindow : public CommandWindow {
  Q_OBJECT
 public:
  explicit TestWindow(QWidget* parent = nullptr);

  std::array<QPushButton*, kGridButtons> TstNet{};
  std::array<QPushButton*, kGridChannels> Command1{};
  QPushButton* KasujAlarm;
  QPushButton* TheEnd;

 private:
  void TestOne(int index);
  void TestRow(int channel);
  void ClearAlarm();
  // One probe and the colour it gives; never yields.
  void Probe(int index);

  // The probes and the alarm clear share this pair.
  FrameBuffer request_{};
  FrameBuffer reply_{};
};
