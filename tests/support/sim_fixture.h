#pragma once
#include <gtest/gtest.h>

#include <QColor>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "frames/frame_buffer.h"
#include "sim/sim_bus.h"

class QWidget;

// A device failure seen by a test: ReportDeviceError throws this instead of ending.
struct DeviceFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Every test starts on a fresh simulated controller, opened as the startup would.
// Refusals and device failures are captured instead of shown.
class SimTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh simulated controller in place of the current one, opened as the startup would.
  void PlugNewController();
  // The unescaped request frames on the wire, oldest first.
  std::vector<std::vector<std::uint8_t>> Frames() const;
  const sim::Request& LastRequest() const;
  sim::Scale& AddScale(std::uint8_t channel, std::uint8_t address);
  // The scale answers the exchanges before `exchange` (0 is the first) and none from it
  // on: it is taken off the network. Sets bus->onRequest.
  void SilenceFrom(int exchange, std::uint8_t channel, std::uint8_t address);

  std::unique_ptr<sim::SimBus> bus;
  QStringList refusals;
};

// Bytes of a frame as a list, for readable comparisons.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values);
std::vector<std::uint8_t> FrameBytes(const FrameBuffer& frame, int lastIndex);

// What a window shows: the text of every box and label, the chosen item of every
// visible list, the state of every check box. Equal before and after a read that
// must change nothing.
QStringList Shown(const QWidget* window);

// The colour of one pixel of a widget as it was last painted to the screen, not as its
// palette says: what the operator sees. The point is in the widget's own coordinates.
QColor ColourOnScreen(const QWidget* widget, QPoint at = {1, 1});

// Whether the window on the screen, once what is pending is painted, shows what painting it
// afresh shows: no change left unpainted, no control's pixels left from before. On failure
// it names the first pixel that differs and the control there.
::testing::AssertionResult ScreenShowsAFreshPaint(QWidget* window);

// Posts a call that runs at the next yield of a running transfer.
void AtNextYield(std::function<void()> action);
