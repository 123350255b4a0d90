/*
 * Sets up and tears down the simulated controller for each test and offers small helpers for tests
 * that inspect frames, windows and screen pixels. SetUp makes device errors throw DeviceFailure,
 * collects refusal messages, and plugs in a new SimBus before opening the device through it.
 * TearDown undoes these hooks and resets the device handle. The helpers read the bus log, add or
 * silence scales, describe what a window shows as text, and compare what is on screen with a fresh
 * paint.
 */
#include "support/sim_fixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QImage>
#include <QScreen>
#include <QTimer>

#include "link/access_io_device.h"
#include "shell/command_window.h"

void SimTest::SetUp() {
  // Device errors become exceptions, so a test can expect a failed exchange to throw rather than
  // show a message.
  SetDeviceErrorPresenter([](const std::string& message) { throw DeviceFailure(message); });
  SetRefusalSink([this](QWidget*, const QString& message) { refusals << message; });
  PlugNewController();
}

void SimTest::PlugNewController() {
  bus = std::make_unique<sim::SimBus>();
  // The bus is installed before OpenUSBdevice, so the open goes through the simulation.
  SetHidBus(bus.get());
  ASSERT_TRUE(OpenUSBdevice(kControllerProductName));
}

void SimTest::TearDown() {
  SetRefusalSink(nullptr);
  SetDeviceErrorPresenter(nullptr);
  SetHidBus(nullptr);
  // The handle is reset so that the next test's open starts without one.
  DeviceHandle = kNoHidHandle;
}

std::vector<std::vector<std::uint8_t>> SimTest::Frames() const {
  std::vector<std::vector<std::uint8_t>> frames;
  for (const auto& ex : bus->Log()) frames.push_back(ex.request.frame);
  return frames;
}

const sim::Request& SimTest::LastRequest() const { return bus->Log().back().request; }

sim::Scale& SimTest::AddScale(std::uint8_t channel, std::uint8_t address) {
  return bus->Network().Add(channel, address);
}

void SimTest::SilenceFrom(int exchange, std::uint8_t channel, std::uint8_t address) {
  if (exchange == 0) {
    bus->Network().Remove(channel, address);
    return;
  }
  // The reply to a request is made before onRequest runs: removing the scale at the
  // exchange before leaves that one answered.
  sim::SimBus* b = bus.get();
  // With exchange 3, the scale is removed while exchange 2 runs, after its reply is made, so
  // exchange 3 is the first one left unanswered. Any earlier onRequest is replaced.
  bus->onRequest = [=](int n, const sim::Request&) {
    if (n == exchange - 1) b->Network().Remove(channel, address);
  };
}

QStringList Shown(const QWidget* window) {
  QStringList shown;
  for (const auto* box : window->findChildren<QLineEdit*>()) shown << box->objectName() + "=" + box->text();
  for (const auto* label : window->findChildren<QLabel*>())
    shown << label->objectName() + "=" + label->text() + (label->isVisibleTo(window) ? "" : " (hidden)");
  for (const auto* list : window->findChildren<QComboBox*>())
    if (list->isVisibleTo(window)) shown << list->objectName() + "#" + QString::number(list->currentIndex());
  for (const auto* list : window->findChildren<QListWidget*>())
    shown << list->objectName() + "#" + QString::number(list->currentRow());
  for (const auto* button : window->findChildren<QAbstractButton*>())
    if (button->isCheckable()) shown << button->objectName() + (button->isChecked() ? "[x]" : "[ ]");
  return shown;
}

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

std::vector<std::uint8_t> FrameBytes(const FrameBuffer& frame, int lastIndex) {
  // lastIndex is inclusive: a frame ending at index 11 gives 12 bytes.
  return {frame.begin(), frame.begin() + lastIndex + 1};
}

QColor ColourOnScreen(const QWidget* widget, QPoint at) {
  const QPoint p = widget->mapTo(widget->window(), at);
  // Grabbing the window gives what was flushed to it, not what is merely pending.
  const QImage pixel = widget->screen()->grabWindow(widget->window()->winId(), p.x(), p.y(), 1, 1).toImage();
  // A failed grab gives an invalid QColor instead of a pixel.
  return pixel.isNull() ? QColor() : pixel.pixelColor(0, 0);
}

::testing::AssertionResult ScreenShowsAFreshPaint(QWidget* window) {
  QEvent paintPending(QEvent::UpdateRequest);
  // Sending UpdateRequest makes any pending paint happen now, before the screen is grabbed.
  QCoreApplication::sendEvent(window, &paintPending);
  const QImage screen =
      window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  const QImage fresh = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  if (screen.size() != fresh.size())
    return ::testing::AssertionFailure() << "the screen holds " << screen.width() << "x" << screen.height()
                                         << ", a fresh paint " << fresh.width() << "x" << fresh.height();
  for (int y = 0; y < screen.height(); ++y)
    for (int x = 0; x < screen.width(); ++x)
      if (screen.pixel(x, y) != fresh.pixel(x, y)) {
        // The first differing pixel is reported together with the child widget under it, or the
        // window itself if there is none.
        const QWidget* at = window->childAt(x, y);
        return ::testing::AssertionFailure()
               << "pixel " << x << "," << y << " of " << (at != nullptr ? at : window)->objectName().toStdString()
               << " is " << QColor(screen.pixel(x, y)).name().toStdString() << " on the screen, "
               << QColor(fresh.pixel(x, y)).name().toStdString() << " painted afresh";
      }
  return ::testing::AssertionSuccess();
}

// A zero-delay single shot runs the action when the event loop next handles events, not inside
// this call.
void AtNextYield(std::function<void()> action) { QTimer::singleShot(0, std::move(action)); }
