#pragma once
#include <QString>
#include <functional>

#include "frames/frame_buffer.h"
#include "shell/command_window.h"

class QLabel;

inline const QString kWhiteFirstNote =
    QStringLiteral("paleta zaczyna się od bieli – waga wydrukuje negatyw tego obrazu");
class QPushButton;

// Asks the operator for the bitmap to send; an empty path means cancelled.
using LogoFileChooser = std::function<QString(QWidget* parent)>;
// Replaces the system's file-open dialog (tests); null puts the dialog back.
void SetLogoFileChooser(LogoFileChooser chooser);

// A logo taken row by row from a bitmap file and written to one scale. The two
// members differ only in their write request, whose catalogue entry gives the
// record type and the number of rows.
class LogoWindow : public CommandWindow {
  Q_OBJECT
 public:
  Request WriteRequest() const { return request_; }
  int Rows() const;

  QPushButton* SndRecord;
  QPushButton* TheEnd;
  QLabel* Image1;  // the preview, at the picture's own size from its top left corner
  // Under the preview, shown while the picture sent last has white first in its colour table.
  QLabel* PaletteNote;

 protected:
  LogoWindow(const QString& caption, const char* objectName, Request request, QWidget* parent);
  void InitLogo();

 private:
  void Send();
  // Write exchange of the row whose bytes stand at 10 to 33 of the request;
  // false when the scale did not answer.
  bool SndEntry(int row);

  Request request_;
  FrameBuffer write_{};
  FrameBuffer reply_{};
};

// "Logor Logow": the small logo, 48 rows.
class LogorLogowWindow : public LogoWindow {
  Q_OBJECT
 public:
  explicit LogorLogowWindow(QWidget* parent = nullptr);

 private:
  void InitLogorLogow() { InitLogo(); }
};

// "Form1": the large logo, 256 rows.
class FomrFomwWindow : public LogoWindow {
  Q_OBJECT
 public:
  explicit FomrFomwWindow(QWidget* parent = nullptr);

 private:
  void InitFomrFomw() { InitLogo(); }
};
