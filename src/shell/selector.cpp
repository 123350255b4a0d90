/*
 * Builds the scale selector group box: three choose-only lists for channel, side and terminal
 * number, each with its label, placed in twips as a row or a column. Fill has to run before the
 * lists have any items. ChannelByte and Address then turn the chosen positions, never the item
 * texts, into frame bytes, with ScaleAddress joining terminal and side into one byte.
 */
#include "shell/selector.h"

#include <QComboBox>
#include <QLabel>

#include "shell/look.h"
#include "shell/number_list.h"

std::uint8_t ScaleAddress(int termPosition, int secTermPosition) {
  // Terminal position 0 to 30 becomes 1 to 31, and side position 1 (S) adds 128: position 4 on
  // side S gives 5 + 128 = 133.
  return static_cast<std::uint8_t>((termPosition + 1) + 128 * secTermPosition);
}

namespace {
QComboBox* MakeList(QWidget* parent, const char* name) {
  auto* list = new QComboBox(parent);
  list->setObjectName(QLatin1String(name));
  list->setEditable(false);  // a list always has a chosen item once filled
  return list;
}

// The label's text also becomes the list's accessible name, so each list is named by its label.
QLabel* MakeLabel(QWidget* parent, const QString& text, QWidget* buddy) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  buddy->setAccessibleName(text);
  return label;
}
}  // namespace

ScaleSelector::ScaleSelector(Arrangement arrangement, QWidget* parent)
    : QGroupBox(QStringLiteral("Wybór urządzenia (wagi)"), parent) {
  setObjectName(QStringLiteral("ScaleSelector"));
  setAccessibleName(title());
  Channel = MakeList(this, "Channel");
  SecTerm = MakeList(this, "SecTerm");
  TermNumber = MakeList(this, "TermNumber");
  LetNumberBeTyped(Channel);
  LetNumberBeTyped(TermNumber);
  QLabel* labels[3] = {MakeLabel(this, QStringLiteral("kanał"), Channel),
                       MakeLabel(this, QStringLiteral("S/T"), SecTerm),
                       MakeLabel(this, QStringLiteral("nr wagi"), TermNumber)};
  QComboBox* lists[3] = {Channel, SecTerm, TermNumber};
  const int widths[3] = {855, 735, 975};
  // Row sets the three pairs side by side, each label 200 twips wider than its list; Column stacks
  // them 780 twips apart, each label above its list.
  if (arrangement == Arrangement::Row) {
    resize(Tw(3375), Tw(1095));
    const int xs[3] = {120, 1080, 1920};
    for (int i = 0; i < 3; ++i) {
      PlaceTw(labels[i], xs[i], 300, widths[i] + 200, 255);
      PlaceTw(lists[i], xs[i], 600, widths[i], 315);
    }
  } else {
    resize(Tw(2055), Tw(2655));
    for (int i = 0; i < 3; ++i) {
      PlaceTw(labels[i], 240, 300 + 780 * i, 1500, 255);
      PlaceTw(lists[i], 240, 580 + 780 * i, widths[i], 315);
    }
  }
}

void ScaleSelector::Fill() {
  // Clearing first lets Fill run again without doubling the items.
  Channel->clear();
  SecTerm->clear();
  TermNumber->clear();
  Channel->addItems({"1", "2", "3", "4"});
  SecTerm->addItems({"T", "S"});
  for (int n = 1; n <= 31; ++n) TermNumber->addItem(QString::number(n));
  ShowFifteenAtATime(TermNumber);
  // Index 3 is channel "4", so ChannelByte gives 3; TermNumber index 0 is terminal 1, which gives
  // address 1 on side T.
  Channel->setCurrentIndex(3);
  SecTerm->setCurrentIndex(0);
  TermNumber->setCurrentIndex(0);
}

bool ScaleSelector::Complete() const {
  return Channel->currentIndex() >= 0 && SecTerm->currentIndex() >= 0 && TermNumber->currentIndex() >= 0;
}

std::uint8_t ScaleSelector::ChannelByte() const {
  // std::max turns the -1 of an empty list into 0, so before Fill the channel byte is 0 and
  // Address gives 1.
  return static_cast<std::uint8_t>(std::max(0, Channel->currentIndex()));
}

std::uint8_t ScaleSelector::Address() const {
  return ScaleAddress(std::max(0, TermNumber->currentIndex()), std::max(0, SecTerm->currentIndex()));
}
