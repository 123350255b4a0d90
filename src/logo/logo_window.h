#pragma once
#include <QImage>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

#include "frames/frame_buffer.h"
#include "logo/picture/logo_rows.h"
#include "logo/logo_prepare.h"
#include "shell/command_window.h"

class QLabel;

inline const QString kWhiteFirstNote =
    QStringLiteral("paleta zaczyna się od bieli – waga wydrukuje negatyw tego obrazu");
class QPushButton;

// Under the preview, while the file sent last is taller than the logo.
QString TallFileNote(int lines, int rows);

// Asks the operator for the picture to send; an empty path means cancelled.
using LogoFileChooser = std::function<QString(QWidget* parent)>;
// Replaces the system's file-open dialog (tests); null puts the dialog back.
void SetLogoFileChooser(LogoFileChooser chooser);

// A logo written row by row to one scale. A bitmap the transfer can take as it is goes
// out byte for byte; any other picture, or typed text, goes through the preparation
// step first. The two members differ only in their write request, whose catalogue
// entry gives the record type and the number of rows.
class LogoWindow : public CommandWindow {
  Q_OBJECT
 public:
  Request WriteRequest() const { return request_; }
  int Rows() const;

  QPushButton* SndRecord;
  QPushButton* TextLogo;  // "Logo z tekstu"
  QPushButton* TheEnd;
  // The preview: the file sent as it is at its own size from its top left corner, or
  // the prepared logo as it prints.
  QLabel* Image1;
  // Under the preview, shown while the picture sent last has white first in its colour table.
  QLabel* PaletteNote;
  // Under that, shown while the file sent last is taller than the logo.
  QLabel* TallNote;
  // Beside the notes: opens the preparation step for the file they are about.
  QPushButton* Prepare;

  // The preparation step open now, or null.
  LogoPrepareDialog* Preparation() const { return prepare_; }

 protected:
  LogoWindow(const QString& caption, const char* objectName, Request request, QWidget* parent);
  void InitLogo();

 private:
  void Send();
  // The rows of a file the transfer takes as it is, with its notes.
  void SendNative(const LogoFile& logo, const QString& path);
  // Rows made by the preparation step.
  void SendPrepared(const std::vector<LogoRow>& rows);
  // The preview is up: the busy colour, then every row.
  void SendRows(const std::vector<LogoRow>& rows);
  enum class NativeChoice { AsItIs, Prepare, Cancel };
  // A file that goes as it is but prints otherwise than it looks: send it, prepare it, or neither.
  NativeChoice AskAboutNative(const LogoFile& logo, const QString& path);
  // The notes and the offer to prepare hidden: they were about another file.
  void ForgetNotedFile();
  void OpenPreparation(LogoPrepareDialog* dialog);
  // The preparation step for a picture file, or the reason it cannot be had.
  void PrepareFile(const QString& path);
  // Write exchange of the row whose bytes stand at 10 to 33 of the request;
  // false when the scale did not answer.
  bool SndEntry(int row);

  Request request_;
  QString notedPath_;  // the file the notes are about
  QPointer<LogoPrepareDialog> prepare_;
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
