/*
 * Builds a group box of checkable buttons, one row per channel and one column per terminal, plus
 * an "S/T" combo that picks which side the buttons show. Ticks live in ticked_ as (channel,
 * address) pairs, where a side "S" address is the terminal plus kSideSBit, so both sides' ticks
 * survive a side switch. ShowSide repaints every button from that set. The event filter keeps a
 * single button as the grid's Tab stop and moves it with the arrow keys.
 */
#include "jobs_ui/target_grid.h"

#include <QComboBox>
#include <algorithm>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QToolButton>

TargetGrid::TargetGrid(QWidget* parent) : QGroupBox(QStringLiteral("Wagi docelowe"), parent) {
  setObjectName(QStringLiteral("WagiDocelowe"));
  setAccessibleName(title());
  auto* grid = new QGridLayout(this);
  grid->setHorizontalSpacing(0);
  grid->setVerticalSpacing(2);

  auto* sideLabel = new QLabel(QStringLiteral("S/T"), this);
  Side = new QComboBox(this);
  Side->setObjectName(QStringLiteral("Side"));
  Side->setAccessibleName(QStringLiteral("S/T"));
  Side->addItems({QStringLiteral("T"), QStringLiteral("S")});
  sideLabel->setBuddy(Side);
  header_ = new QHBoxLayout;
  header_->setSpacing(6);
  header_->addWidget(sideLabel);
  header_->addWidget(Side);
  header_->addStretch();
  // The header row spans the channel-label column plus every terminal column.
  grid->addLayout(header_, 0, 0, 1, kTerminalsPerSide + 1);

  for (int c = 0; c < kChannels; ++c) {
    auto* label = new QLabel(QStringLiteral("kanał %1").arg(c + 1), this);
    // Six pixels beyond the label's own width keep the channel column from squeezing its text
    // against the buttons.
    label->setMinimumWidth(label->sizeHint().width() + 6);
    grid->addWidget(label, c + 1, 0);
    for (int t = 1; t <= kTerminalsPerSide; ++t) {
      auto* b = new QToolButton(this);
      b->setCheckable(true);
      b->setText(QString::number(t));
      b->setFixedSize(21, 20);
      // Tab skips every button that only takes click focus; MakeCurrent later gives one of them
      // strong focus.
      b->setFocusPolicy(Qt::ClickFocus);
      // Focus and key events of every button pass through eventFilter first.
      b->installEventFilter(this);
      // The focused button is framed thick and dark, ticked or not.
      b->setStyleSheet(QStringLiteral("QToolButton:checked { background: rgb(0, 150, 0); color: white; "
                                      "font-weight: bold; border: 1px solid rgb(0, 90, 0); }"
                                      "QToolButton:focus { border: 2px solid black; }"));
      connect(b, &QToolButton::toggled, this, [this, c, t](bool on) {
        // The address is taken from the side shown at the moment of the toggle, so terminal 5 is
        // stored as 5 on "T" and as 5 + kSideSBit on "S".
        const int address = t + (SideS() ? kSideSBit : 0);
        if (on) ticked_.insert({c, address});
        else ticked_.erase({c, address});
      });
      // Row-major slot: channel c, terminal t sits at c * kTerminalsPerSide + t - 1, the same
      // formula Button() uses and eventFilter inverts.
      buttons_[c * kTerminalsPerSide + t - 1] = b;
      grid->addWidget(b, c + 1, t);
    }
  }
  // Switching side only repaints; the other side's ticks stay in ticked_.
  connect(Side, &QComboBox::currentIndexChanged, this, [this] { ShowSide(); });
  // The defaults of currentChannel_ and currentTerminal_ already name this button, so the first
  // call's reset touches the same button it then promotes.
  MakeCurrent(0, 1);
  ShowSide();
}

void TargetGrid::MakeCurrent(int channel, int terminal) {
  // The old button is demoted before the new one is promoted; when both are the same button, it
  // ends up with strong focus.
  Button(currentChannel_, currentTerminal_)->setFocusPolicy(Qt::ClickFocus);
  currentChannel_ = channel;
  currentTerminal_ = terminal;
  Button(channel, terminal)->setFocusPolicy(Qt::StrongFocus);
}

bool TargetGrid::eventFilter(QObject* watched, QEvent* event) {
  auto* b = qobject_cast<QToolButton*>(watched);
  if (b == nullptr) return QGroupBox::eventFilter(watched, event);
  const auto at = std::find(buttons_.begin(), buttons_.end(), b);
  // Only the grid's own buttons are handled; any other watched object goes to the base filter.
  if (at == buttons_.end()) return QGroupBox::eventFilter(watched, event);
  const int index = static_cast<int>(at - buttons_.begin());
  // Inverse of the slot formula: index kTerminalsPerSide + 2 gives channel 1, terminal 3.
  const int channel = index / kTerminalsPerSide, terminal = index % kTerminalsPerSide + 1;
  if (event->type() == QEvent::FocusIn) {
    // A click on a button makes it the one Tab comes back to.
    MakeCurrent(channel, terminal);
  } else if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    int c = channel, t = terminal;
    switch (key->key()) {
      // The arrows stop at the edges and never wrap, so Left on terminal 1 stays on terminal 1.
      case Qt::Key_Left: t = std::max(1, t - 1); break;
      case Qt::Key_Right: t = std::min(kTerminalsPerSide, t + 1); break;
      case Qt::Key_Up: c = std::max(0, c - 1); break;
      case Qt::Key_Down: c = std::min(kChannels - 1, c + 1); break;
      case Qt::Key_Home: t = 1; break;
      case Qt::Key_End: t = kTerminalsPerSide; break;
      // Any other key, Space among them, reaches the button itself, which toggles it.
      default: return QGroupBox::eventFilter(watched, event);
    }
    MakeCurrent(c, t);
    Button(c, t)->setFocus(Qt::OtherFocusReason);
    // Consuming the arrow key keeps the button from acting on it as well.
    return true;
  }
  return QGroupBox::eventFilter(watched, event);
}

void TargetGrid::AddToHeader(const QList<QWidget*>& controls) {
  // The controls come after the stretch added in the constructor, so they line up at the right
  // end.
  for (QWidget* c : controls) header_->addWidget(c);
}

// Index 1 is "S" because of the order in which the items were added.
bool TargetGrid::SideS() const { return Side->currentIndex() == 1; }

void TargetGrid::ShowSide() {
  const QString side = SideS() ? QStringLiteral("S") : QStringLiteral("T");
  for (int c = 0; c < kChannels; ++c) {
    for (int t = 1; t <= kTerminalsPerSide; ++t) {
      QToolButton* b = Button(c, t);
      const int address = t + (SideS() ? kSideSBit : 0);
      const QString name = QStringLiteral("kanał %1, waga %2%3").arg(c + 1).arg(side).arg(t);
      b->setAccessibleName(name);
      b->setToolTip(name);
      // setChecked here only mirrors ticked_; the blocker keeps the toggled handler from writing
      // the set back while it is being read.
      const QSignalBlocker quiet(b);
      b->setChecked(ticked_.count({c, address}) > 0);
    }
  }
}

std::vector<ScaleTarget> TargetGrid::Chosen() const {
  std::vector<ScaleTarget> out;
  for (int c = 0; c < kChannels; ++c) {
    // s = 0 is side "T" and s = 1 is side "S", which gives the order Chosen promises.
    for (int s = 0; s < 2; ++s) {
      for (int t = 1; t <= kTerminalsPerSide; ++t) {
        const int address = t + (s != 0 ? kSideSBit : 0);
        if (ticked_.count({c, address}) > 0)
          out.push_back({static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(address)});
      }
    }
  }
  return out;
}

void TargetGrid::SetChosen(const std::vector<ScaleTarget>& scales) {
  ticked_.clear();
  // Replaces the ticks of both sides; duplicates collapse in the set, and a pair outside the grid
  // stays stored but never comes back from Chosen.
  for (ScaleTarget s : scales) ticked_.insert({s.channel, s.address});
  ShowSide();
}

void TargetGrid::Tick(ScaleTarget scale, bool on) {
  if (on) ticked_.insert({scale.channel, scale.address});
  else ticked_.erase({scale.channel, scale.address});
  ShowSide();
}
