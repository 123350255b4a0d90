#pragma once
#include <QGroupBox>

#include "frames/catalogue.h"

class QComboBox;
class QLabel;

// The scale selector: channel, side and terminal of the scale that every frame of
// the window goes to. Frame bytes come from the chosen positions, never the texts.
class ScaleSelector : public QGroupBox {
  Q_OBJECT
 public:
  enum class Arrangement { Row, Column };
  ScaleSelector(Arrangement arrangement, QWidget* parent);

  // Fills the three lists and chooses "4", "T", "1".
  void Fill();

  // Channel byte (frame byte 0), 0 to 3.
  std::uint8_t ChannelByte() const;
  // (terminal position + 1) + 128 x side position: 1 to 31 and 129 to 159.
  std::uint8_t Address() const;
  ScaleTarget Target() const { return {ChannelByte(), Address()}; }
  // False while a list has no chosen item (only before Fill).
  bool Complete() const;

  QComboBox* Channel;
  QComboBox* SecTerm;
  QComboBox* TermNumber;
};

std::uint8_t ScaleAddress(int termPosition, int secTermPosition);
