#pragma once
#include "frames/frame_buffer.h"
#include "shell/command_window.h"

// "kasowanie zapamiętanych rachunków": one clear request for the chosen scale.
class ClrvnxWindow : public CommandWindow {
  Q_OBJECT
 public:
  explicit ClrvnxWindow(QWidget* parent = nullptr);

  QPushButton* SndRecord;
  QPushButton* TheEnd;

 private:
  void InitClrvnx();
  void Clear();

  FrameBuffer request_{};
  FrameBuffer reply_{};
};
