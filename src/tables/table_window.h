#pragma once
#include <QList>

#include "frames/frame_buffer.h"
#include "shell/command_window.h"

class QLabel;
class QLineEdit;
class QPushButton;

// What the text-line tables and the keys window share: a read and a write request
// of one record type, one frame per entry, and the left column of the window
// (selector, "Odbierz", "Nadaj", "Zamknij", banner at the bottom).
class TableWindow : public CommandWindow {
  Q_OBJECT
 public:
  QPushButton* RcvRecord;
  QPushButton* SndRecord;
  QPushButton* TheEnd;
  QLabel* Picture1;

  // Left column and the entry area to its right, in twips.
  static constexpr int kMargin = 120;
  static constexpr int kEntriesX = 2400;
  static constexpr int kEntriesY = 240;
  static constexpr int kBannerHeightTw = 915;  // 61 pixels
  // Below the three buttons under the selector frame.
  static constexpr int kLeftColumnBottom = 4950;

 protected:
  // heightTw leaves room for the banner below entriesBottomTw and the buttons.
  TableWindow(const QString& caption, Request read, Request write, int widthTw, int entriesBottomTw,
              QWidget* parent);

  // Shared part of the init routines: fills the selector; the entries are tabbed
  // through in their numbering, after the selector and before the buttons.
  void InitTable(const QList<QWidget*>& entries);

  // Read exchange of one entry; the reply lands in readReply_. False when the scale did
  // not answer.
  bool RcvEntry(int index);
  // Write exchange of the entry whose index is in byte 7 of writeRequest_; false when
  // the scale did not answer.
  bool SndEntry();
  // The read flow: one entry per box, in ascending order, with a yield after each. What
  // was read is shown only once the scale has answered every entry; a scale that stops
  // answering leaves every box as it was. A refusal midway shows what was read so far.
  void ReceiveInto(const QList<QLineEdit*>& boxes, QString (*decode)(const FrameBuffer& reply));
  // Refuses (nothing sent) while a list of the selector has no chosen item.
  bool TargetChosen();

  FrameBuffer readRequest_{};
  FrameBuffer readReply_{};
  FrameBuffer writeRequest_{};
  FrameBuffer writeReply_{};

 private:
  static int HeightFor(int entriesBottomTw);

  Request read_;
  Request write_;
};
