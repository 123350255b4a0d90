#pragma once
#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <functional>

#include "frames/catalogue.h"
#include "shell/selector.h"

class QLabel;
class QPushButton;

// What every command window shares: modal opening from the menu, "Zamknij" hides
// and keeps every control, the close box discards the window, the busy colour of
// the button that started a transfer, yields between exchanges, and the exchange.
class CommandWindow : public QDialog {
  Q_OBJECT
 public:
  ~CommandWindow() override;
  // Closed with the close box: the next opening loads a fresh window.
  bool Discarded() const { return discarded_; }
  // A transfer of this window is under way (possibly waiting in a yield).
  bool Busy() const { return depth_ > 0; }
  ScaleSelector* Selector() const { return selector_; }
  // Paints what changed in this window at once, whatever the paint interval: for what
  // the operator must see before the next frame goes out (the busy colour, a row's reset).
  void ShowNow();
  // Time spent in ShowNow over the process, for the benchmarks: how many and how long,
  // in nanoseconds (the paint and its flush to the window system).
  static int ShowNowCount();
  static qint64 ShowNowNanos();

 protected:
  CommandWindow(const QString& caption, int widthTw, int heightTw, QWidget* parent);

  QPushButton* MakeButton(const char* name, const QString& caption, int x, int y, int w = 1575,
                          int h = 615);
  // "Zamknij": hides the window.
  QPushButton* MakeCloseButton(int x, int y, int w = 1575, int h = 615);
  ScaleSelector* MakeSelector(ScaleSelector::Arrangement arrangement, int x, int y);
  QLabel* MakeBanner(int x, int y);
  // Boxes whose tab order is their numbering (tables), after the window's other boxes.
  void SetEntryOrder(QList<QWidget*> entries) { entries_ = std::move(entries); }

  // Keeps the window alive and its button red while a transfer runs; a window
  // discarded meanwhile is deleted once its last transfer has ended.
  class Transfer {
   public:
    Transfer(CommandWindow* window, QPushButton* busyButton);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

   private:
    CommandWindow* window_;
    QPushButton* button_;
  };

  // Lets the window system run pending events: repaints and queued clicks.
  void Yield();
  // While a transfer runs, the window is painted at most once per this many ms.
  void SetPaintInterval(int ms) { paintIntervalMs_ = ms; }
  // One exchange with the lengths of the catalogue; false when the scale did not answer.
  bool Exchange(Request request, FrameBuffer& frame, FrameBuffer& reply);
  ScaleTarget Target() const { return selector_->Target(); }

  // Tells the operator why a transfer was refused; nothing was sent.
  void Refuse(const QString& message);
  // Tells the operator that the scale did not answer: "<scale> nie odpowiada – <outcome>".
  void ReportNoAnswer(ScaleTarget target, const QString& outcome);

  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void showEvent(QShowEvent* event) override;

  ScaleSelector* selector_ = nullptr;

 private:
  void BusyOn(QPushButton* button);
  void BusyOff(QPushButton* button);

  int paintIntervalMs_ = 25;
  QElapsedTimer painted_;
  bool paintQueued_ = false;
  int depth_ = 0;
  QList<QWidget*> entries_;
  bool discarded_ = false;
  QHash<QPushButton*, int> busy_;
};

// Where refusals go; tests replace the message box.
using RefusalSink = std::function<void(QWidget* window, const QString& message)>;
void SetRefusalSink(RefusalSink sink);

// Outcome of a write that stopped at the first unanswered frame, for ReportNoAnswer:
// "PLU 12: zapisano wiersze 0–3 z 9, reszty nie wysłano." The units are counted from
// first, as the window numbers them ("1." for the first header line).
QString WriteStoppedOutcome(const QString& record, const QString& units, int written, int total,
                            int first = 0);
inline const QString kNothingRead = QStringLiteral("nic nie odczytano.");

// Ends the program at once; tests replace it.
using ProgramEnder = std::function<void(int code)>;
void SetProgramEnder(ProgramEnder ender);
void EndProgram(int code);
