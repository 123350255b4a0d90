#include "shell/display_window.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "shell/command_window.h"
#include "shell/keys.h"
#include "shell/look.h"

const std::array<MenuRowText, kMenuButtons> kMenuRowTexts{{
    {"plrplw", "plr plw", "programowanie nazw produktów"},
    {"carcaw", "car caw", "programowanie nagłówka"},
    {"cbrcbw", "cbr cbw", "programowanie kodu kreskowego"},
    {"famrfamw", "famr famw", "programowanie nazw grup towarowych"},
    {"pldrpldw", "pldr pldw", "programowanie klawiszy dostępu bezpośredniego"},
    {"logorlogow", "logor logow", "programowanie małego logo graficznego"},
    {"fomrfomw", "fomr fomw", "programowanie dużego logo graficznego"},
    {"test", "test konfiguracji", "testowanie komunikacji z wagami"},
    {"totvnxr", "totvnxr", "odczyt sum zapamiętanych rachunków"},
    {"opvnxr", "opvnxr", "odczyt operacji zapamiętanych w rachunku"},
    {"clrvnx", "clrvnx", "kasowanie zapamiętanych rachunków"},
    {"cennik", "cennik PLU", "ceny z pliku do wielu wag"},
    {"kopia", "kopia wagi", "kopia całej wagi w pliku"},
}};

DisplayWindow::DisplayWindow(WindowFactories factories, QWidget* parent)
    : QDialog(parent), factories_(std::move(factories)) {
  setObjectName(QStringLiteral("DisplayWindow"));
  setWindowTitle(QStringLiteral("TARVIX"));
  setAccessibleName(QStringLiteral("TARVIX"));
  setModal(true);
  setFixedSize(Tw(10380), Tw(6195));
  setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
  setFont(ToolFont(8.25));
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, kMenuBlue);
  setPalette(p);

  for (int row = 0; row < kMenuButtons; ++row) {
    const MenuRowText& t = kMenuRowTexts[row];
    // Command rows in the column on the left; job rows right of the labels, below the banner.
    const bool jobRow = row >= kMenuRows;
    const int x = jobRow ? 6240 : 360;
    const int y = jobRow ? 1440 + 480 * (row - kMenuRows) : 240 + 480 * row;
    auto* button = new QPushButton(QString::fromUtf8(t.caption), this);
    button->setObjectName(QLatin1String(t.name));
    button->setAccessibleName(button->text());
    button->setAutoDefault(false);
    PlaceTw(button, x, y, 1455, 375);
    // Until its window exists, a row's button is shown but cannot be pressed.
    button->setEnabled(static_cast<bool>(factories_[row]));
    connect(button, &QPushButton::clicked, this, [this, row] { OpenRow(row); });
    buttons_[row] = button;

    auto* label = new QLabel(QString::fromUtf8(t.label), this);
    label->setObjectName(QStringLiteral("Label1_%1").arg(row));
    label->setAccessibleName(label->text());
    if (jobRow) {
      label->setWordWrap(true);
      PlaceTw(label, x + 1575, y, 10380 - 120 - (x + 1575), 375);
    } else {
      PlaceTw(label, 2040, y + 120, 3735, 255);
    }
    labels_[row] = label;
  }

  auto* banner = new QLabel(this);
  banner->setObjectName(QStringLiteral("Picture1"));
  banner->setAccessibleName(QStringLiteral("Picture1"));
  banner->setPixmap(BannerPicture());
  banner->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  PlaceTw(banner, 6240, 240, 3780, 945);

  auto* end = new QPushButton(QStringLiteral("koniec"), this);
  end->setObjectName(QStringLiteral("TheEnd"));
  end->setAccessibleName(end->text());
  end->setAutoDefault(false);
  PlaceTw(end, 8760, 5400, 1455, 615);
  connect(end, &QPushButton::clicked, this, [] { EndProgram(0); });

  // Down the column of command rows, then the job rows beside it, then "koniec".
  tabOrder_ = QList<QWidget*>(buttons_.begin(), buttons_.end());
  tabOrder_ << end;
}

bool DisplayWindow::focusNextPrevChild(bool next) {
  return MoveFocusAlong(tabOrder_, next) || QDialog::focusNextPrevChild(next);
}

void DisplayWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void DisplayWindow::OpenRow(int row) {
  if (!factories_[row]) return;
  QPointer<CommandWindow> window = windows_[row];
  if (window.isNull() || window->Discarded()) {
    // A discarded window still finishing a transfer deletes itself when done.
    window = factories_[row](this);
    windows_[row] = window;
  }
  if (executing_[row] > 0) {
    // Hidden by "Zamknij" while its transfer goes on in a yield, its own modal loop is
    // still below on the stack: show it again in that loop, and let the transfer run on.
    window->show();
    window->raise();
    window->activateWindow();
    return;
  }
  ++executing_[row];
  window->exec();
  --executing_[row];
  if (!window.isNull() && window->Discarded() && !window->Busy()) window->deleteLater();
}
