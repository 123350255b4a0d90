#include "shell/command_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>
#include <cstdio>
#include <cstdlib>

#include "frames/exchange.h"
#include "shell/keys.h"
#include "shell/look.h"

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace {
RefusalSink g_refusalSink;
ProgramEnder g_ender;
int g_showNowCount = 0;
qint64 g_showNowNanos = 0;
}  // namespace

void SetRefusalSink(RefusalSink sink) { g_refusalSink = std::move(sink); }
void SetProgramEnder(ProgramEnder ender) { g_ender = std::move(ender); }

void EndProgram(int code) {
  if (g_ender) {
    g_ender(code);
    return;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

CommandWindow::CommandWindow(const QString& caption, int widthTw, int heightTw, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(caption);
  setAccessibleName(caption);
  setModal(true);
  setFixedSize(Tw(widthTw), Tw(heightTw));
  setFont(ToolFont(8.25));
}

CommandWindow::~CommandWindow() = default;

QPushButton* CommandWindow::MakeButton(const char* name, const QString& caption, int x, int y, int w,
                                       int h) {
  auto* button = new QPushButton(caption, this);
  button->setObjectName(QLatin1String(name));
  button->setAccessibleName(caption);
  button->setAutoDefault(false);
  PaintOwnBackground(button);
  PlaceTw(button, x, y, w, h);
  return button;
}

QPushButton* CommandWindow::MakeCloseButton(int x, int y, int w, int h) {
  QPushButton* button = MakeButton("TheEnd", QStringLiteral("Zamknij"), x, y, w, h);
  connect(button, &QPushButton::clicked, this, &QWidget::hide);
  return button;
}

ScaleSelector* CommandWindow::MakeSelector(ScaleSelector::Arrangement arrangement, int x, int y) {
  selector_ = new ScaleSelector(arrangement, this);
  selector_->move(Tw(x), Tw(y));
  selector_->Fill();
  return selector_;
}

QLabel* CommandWindow::MakeBanner(int x, int y) {
  auto* banner = new QLabel(this);
  banner->setObjectName(QStringLiteral("Picture1"));
  banner->setAccessibleName(QStringLiteral("Picture1"));
  banner->setPixmap(BannerPicture());
  banner->setGeometry(Tw(x), Tw(y), 250, 61);
  return banner;
}

CommandWindow::Transfer::Transfer(CommandWindow* window, QPushButton* busyButton)
    : window_(window), button_(busyButton) {
  ++window_->depth_;
  if (button_ != nullptr) window_->BusyOn(button_);
}

CommandWindow::Transfer::~Transfer() {
  if (button_ != nullptr) window_->BusyOff(button_);
  if (--window_->depth_ == 0 && window_->discarded_) window_->deleteLater();
}

void CommandWindow::BusyOn(QPushButton* button) {
  if (busy_[button]++ == 0) {
    PaintButton(button, kBusyRed);
    // The click has just repainted the window, so the interval would hold the red back
    // until after the first exchanges, or for good in a one-exchange transfer.
    ShowNow();
  }
}

void CommandWindow::BusyOff(QPushButton* button) {
  // A nested transfer of the same button leaves it red until the outer one ends.
  if (--busy_[button] == 0) PaintButtonFace(button);
}

void CommandWindow::ShowNow() {
  if (!isVisible()) return;
  QElapsedTimer clock;
  clock.start();
  painted_.invalidate();
  QEvent paintPending(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(this, &paintPending);
  g_showNowNanos += clock.nsecsElapsed();
  ++g_showNowCount;
  // The picture is drawn, but on X it waits in the connection's buffer until the event
  // loop next runs, which a transfer waiting for its reply does not: send it now, without
  // running events (QGuiApplication::sync would).
#if QT_CONFIG(xcb)
  if (QGuiApplication::platformName() == QLatin1String("xcb"))
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
      if (xcb_connection_t* connection = x11->connection()) xcb_flush(connection);
#endif
}

int CommandWindow::ShowNowCount() { return g_showNowCount; }
qint64 CommandWindow::ShowNowNanos() { return g_showNowNanos; }

void CommandWindow::Yield() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

bool CommandWindow::event(QEvent* event) {
  if (event->type() == QEvent::UpdateRequest) {
    // While a transfer runs, the window is painted at most once per interval: a yield
    // between every two exchanges would otherwise spend far longer painting than the
    // exchange takes. Input is still handled at every yield; what is put off is painted
    // once the interval is over, or when the transfer has ended.
    if (depth_ > 0 && painted_.isValid() && painted_.elapsed() < paintIntervalMs_) {
      if (!paintQueued_) {
        paintQueued_ = true;
        QTimer::singleShot(paintIntervalMs_ - static_cast<int>(painted_.elapsed()), this, [this] {
          paintQueued_ = false;
          QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
        });
      }
      return true;
    }
    painted_.start();
  }
  return QDialog::event(event);
}

bool CommandWindow::Exchange(Request request, FrameBuffer& frame, FrameBuffer& reply) {
  return ExchangeFrame(request, frame, reply);
}

void CommandWindow::Refuse(const QString& message) {
  if (g_refusalSink) {
    g_refusalSink(this, message);
    return;
  }
  QMessageBox::warning(isVisible() ? this : nullptr, windowTitle(), message);
}

void CommandWindow::ReportNoAnswer(ScaleTarget target, const QString& outcome) {
  Refuse(QStringLiteral("%1 nie odpowiada – %2").arg(ScaleName(target), outcome));
}

QString WriteStoppedOutcome(const QString& record, const QString& units, int written, int total,
                            int first) {
  const QString prefix = record.isEmpty() ? QString() : record + QStringLiteral(": ");
  if (written <= 0) return prefix + QStringLiteral("nic nie zapisano, reszty nie wysłano.");
  const QString range = written == 1 ? QString::number(first)
                                     : QStringLiteral("%1–%2").arg(first).arg(first + written - 1);
  return prefix + QStringLiteral("zapisano %1 %2 z %3, reszty nie wysłano.").arg(units, range).arg(total);
}

void CommandWindow::closeEvent(QCloseEvent* event) {
  // The close box discards the window; a transfer still running finishes first.
  discarded_ = true;
  event->accept();
  QDialog::closeEvent(event);
}

void CommandWindow::showEvent(QShowEvent* event) {
  // Each opening starts at the first control as Tab goes, not at the first one built.
  const QList<QWidget*> order = TabOrderByScreen(this, selector_, entries_);
  if (!order.isEmpty()) order.front()->setFocus(Qt::ActiveWindowFocusReason);
  // The style marks the focus only once it has moved by key; the operator must see where
  // the arrow keys act before the first Tab.
  setAttribute(Qt::WA_KeyboardFocusChange);
  QDialog::showEvent(event);
}

bool CommandWindow::focusNextPrevChild(bool next) {
  // The selector, the boxes, then the buttons, each as the screen reads.
  return MoveFocusAlong(TabOrderByScreen(this, selector_, entries_), next) || QDialog::focusNextPrevChild(next);
}

void CommandWindow::keyPressEvent(QKeyEvent* event) {
  // Escape would hide the window like "Zamknij"; only the buttons and the close box do that.
  if (event->key() == Qt::Key_Escape) {
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}
