#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGlyphRun>
#include <QGroupBox>
#include <QMessageBox>
#include <QRawFont>
#include <QScreen>
#include <QStyleFactory>
#include <QTextLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <cstdlib>
#include <memory>

#include "app/window_table.h"
#include "frames/text_bytes.h"
#include "link/access_io_device.h"
#include "plu/plr_plw_window.h"
#include "receipts/clrvnx_window.h"
#include "shell/display_window.h"
#include "shell/look.h"
#include "shell/selector.h"
#include "shell/startup_window.h"
#include "shell/typing_limit.h"
#include "support/sim_fixture.h"
#include "test/test_window.h"

namespace {

TEST(Selector, AddressFromSideAndTerminal) {
  struct Case { int side, term; int address; };
  const Case cases[] = {{0, 0, 1}, {0, 30, 31}, {1, 0, 129}, {1, 30, 159}, {1, 12, 141}};
  QWidget host;
  ScaleSelector s(ScaleSelector::Arrangement::Row, &host);
  s.Fill();
  EXPECT_EQ(s.ChannelByte(), 3);
  EXPECT_EQ(s.Address(), 1);
  for (const Case& c : cases) {
    s.SecTerm->setCurrentIndex(c.side);
    s.TermNumber->setCurrentIndex(c.term);
    EXPECT_EQ(s.Address(), c.address) << c.side << "/" << c.term;
  }
  s.Channel->setCurrentIndex(0);
  EXPECT_EQ(s.ChannelByte(), 0);
  EXPECT_EQ(s.Channel->currentText(), "1");
}

TEST(Selector, ListsHoldTheirItemsAndSizesDependOnArrangement) {
  QWidget host;
  ScaleSelector row(ScaleSelector::Arrangement::Row, &host);
  ScaleSelector column(ScaleSelector::Arrangement::Column, &host);
  row.Fill();
  EXPECT_EQ(row.title(), QStringLiteral("Wybór urządzenia (wagi)"));
  EXPECT_EQ(row.Channel->count(), 4);
  EXPECT_EQ(row.SecTerm->itemText(1), "S");
  EXPECT_EQ(row.TermNumber->count(), 31);
  EXPECT_EQ(row.TermNumber->itemText(30), "31");
  EXPECT_EQ(row.size(), QSize(225, 73));  // 3375 x 1095 twips
  EXPECT_EQ(column.size(), QSize(137, 177));  // 2055 x 2655 twips
  EXPECT_EQ(row.Channel->width(), 57);  // 855 twips
  EXPECT_EQ(row.SecTerm->width(), 49);  // 735 twips
  EXPECT_EQ(row.TermNumber->width(), 65);  // 975 twips
  // Row: side by side; column: one below the other, channel first.
  EXPECT_LT(row.Channel->x(), row.SecTerm->x());
  EXPECT_EQ(row.Channel->y(), row.TermNumber->y());
  EXPECT_LT(column.Channel->y(), column.SecTerm->y());
  EXPECT_LT(column.SecTerm->y(), column.TermNumber->y());
}

// Digits typed on a list choose the item of that number: "1" is terminal 1 even while
// 2 is chosen (a plain list would jump to the next item starting with 1, which is 10).
TEST(Selector, TypedDigitsChooseTheItemOfThatNumber) {
  QWidget host;
  ScaleSelector s(ScaleSelector::Arrangement::Row, &host);
  s.Fill();
  host.show();
  s.TermNumber->setFocus();
  s.TermNumber->setCurrentIndex(1);
  struct Step {
    Qt::Key key;
    const char* shown;
  };
  // Keys follow each other at once, so they make one number until it names no item.
  for (const Step& step : {Step{Qt::Key_1, "1"}, Step{Qt::Key_2, "12"}, Step{Qt::Key_4, "4"},
                           Step{Qt::Key_5, "5"}, Step{Qt::Key_X, "5"}}) {
    QTest::keyClick(s.TermNumber, step.key);
    EXPECT_EQ(s.TermNumber->currentText(), step.shown);
  }
  EXPECT_EQ(s.Address(), 5);
  s.Channel->setFocus();
  QTest::keyClick(s.Channel, Qt::Key_2);
  EXPECT_EQ(s.ChannelByte(), 1);
  EXPECT_EQ(s.TermNumber->maxVisibleItems(), 15);
}

TEST(TypingLimitTest, LimitsTypingButNotTextTheProgramSets) {
  QLineEdit box;
  SetTypingLimit(&box, 4);
  box.setText(QStringLiteral("long text from a read"));
  EXPECT_EQ(box.text().size(), 21);
  box.show();
  box.setFocus();
  box.end(false);
  QTest::keyClicks(&box, "x");
  EXPECT_EQ(box.text(), QStringLiteral("long text from a read")) << "no growth past the limit";
  QTest::keyClick(&box, Qt::Key_Backspace);
  EXPECT_EQ(box.text(), QStringLiteral("long text from a rea")) << "shortening is allowed";
  box.clear();
  QTest::keyClicks(&box, "123456");
  EXPECT_EQ(box.text(), QStringLiteral("1234"));
  // After the operator's edits, a long text set by the program again stays whole and capped.
  box.setText(QStringLiteral("0123456789"));
  EXPECT_EQ(box.text(), QStringLiteral("0123456789"));
  box.end(false);
  QTest::keyClicks(&box, "y");
  EXPECT_EQ(box.text(), QStringLiteral("0123456789"));
}

// Every control a screen reader or UI automation can reach is named.
void ExpectAccessibleNames(QWidget* root) {
  for (QWidget* w : root->findChildren<QWidget*>()) {
    const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                         qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w);
    if (!control || (w->parent() != nullptr && qobject_cast<QComboBox*>(w->parent()))) continue;
    if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget())) continue;
    EXPECT_FALSE(w->accessibleName().isEmpty()) << qPrintable(w->objectName()) << " in "
                                                << qPrintable(root->objectName());
  }
}

// The one conversion every window's layout goes through: 15 twips to a pixel at 96 dpi,
// to the nearest pixel. The layout checks elsewhere may then write places in twips.
TEST(Twips, ToPixelsAtNinetySixDpi) {
  const std::pair<int, int> cases[] = {{0, 0},     {7, 0},      {8, 1},      {15, 1},     {22, 1},
                                       {23, 2},    {120, 8},    {255, 17},   {315, 21},   {495, 33},
                                       {735, 49},  {855, 57},   {975, 65},   {1095, 73},  {1335, 89},
                                       {1935, 129}, {2055, 137}, {2430, 162}, {2655, 177}, {3255, 217},
                                       {3375, 225}, {3510, 234}, {8595, 573}, {11880, 792}};
  for (const auto& [twips, pixels] : cases) EXPECT_EQ(Tw(twips), pixels) << twips << " twips";
  EXPECT_EQ(TwRect(120, 1080, 1335, 495), QRect(8, 72, 89, 33));
}

// Places in pixels at 96 dpi (15 twips to a pixel), written out, not derived.
TEST(Menu, RowsButtonsLabelsAndPlaces) {
  DisplayWindow menu(MakeWindowFactories());
  EXPECT_EQ(menu.windowTitle(), "TARVIX");
  EXPECT_EQ(menu.size(), QSize(692, 413));
  EXPECT_EQ(menu.palette().color(QPalette::Window), QColor(128, 128, 255));
  struct Row {
    const char* caption;
    const char* label;
  };
  const Row rows[] = {{"plr plw", "programowanie nazw produktów"},
                      {"car caw", "programowanie nagłówka"},
                      {"cbr cbw", "programowanie kodu kreskowego"},
                      {"famr famw", "programowanie nazw grup towarowych"},
                      {"pldr pldw", "programowanie klawiszy dostępu bezpośredniego"},
                      {"logor logow", "programowanie małego logo graficznego"},
                      {"fomr fomw", "programowanie dużego logo graficznego"},
                      {"test konfiguracji", "testowanie komunikacji z wagami"},
                      {"totvnxr", "odczyt sum zapamiętanych rachunków"},
                      {"opvnxr", "odczyt operacji zapamiętanych w rachunku"},
                      {"clrvnx", "kasowanie zapamiętanych rachunków"},
                      {"cennik PLU", "ceny z pliku do wielu wag"},
                      {"kopia wagi", "kopia całej wagi w pliku"}};
  for (int row = 0; row < kMenuButtons; ++row) {
    SCOPED_TRACE(rows[row].caption);
    QPushButton* b = menu.MenuButton(row);
    EXPECT_EQ(b->text().toStdString(), rows[row].caption);
    EXPECT_EQ(b->accessibleName(), b->text());
    EXPECT_EQ(menu.MenuLabel(row)->text().toStdString(), rows[row].label);
    EXPECT_EQ(b->size(), QSize(97, 25));
    if (row < kMenuRows) {
      EXPECT_EQ(b->pos(), QPoint(24, 16 + 32 * row));
      EXPECT_EQ(menu.MenuLabel(row)->geometry(), QRect(136, 24 + 32 * row, 249, 17));
    } else {
      // Right of the labels, below the banner.
      EXPECT_EQ(b->pos(), QPoint(416, 96 + 32 * (row - kMenuRows)));
    }
  }
  auto* end = menu.findChild<QPushButton*>("TheEnd");
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->text(), "koniec");
  EXPECT_EQ(end->geometry(), QRect(584, 360, 97, 41));
  auto* banner = menu.findChild<QLabel*>("Picture1");
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->geometry(), QRect(416, 16, 252, 63));
  EXPECT_EQ(banner->pixmap().size(), QSize(250, 61));
  ExpectAccessibleNames(&menu);
}

// Caption, colour, font and place of the startup window, in pixels.
TEST(StartupLook, CaptionColourFontAndPlace) {
  StartupWindow startup;
  EXPECT_EQ(startup.windowTitle(), "TARVIX");
  EXPECT_TRUE(startup.windowFlags() & Qt::Tool);  // not in the task bar
  EXPECT_EQ(startup.palette().color(QPalette::Window), QColor(128, 128, 255));
  // The client area, not the frame, at 3000, 2145 twips.
  EXPECT_EQ(startup.geometry(), QRect(200, 143, 234, 162));
  EXPECT_EQ(startup.StatusBox->geometry(), QRect(8, 8, 217, 129));
  EXPECT_EQ(startup.OKbutton->geometry(), QRect(72, 72, 89, 33));
  EXPECT_EQ(startup.OKbutton->text(), "OK");
  for (QWidget* w : {static_cast<QWidget*>(startup.StatusBox), static_cast<QWidget*>(startup.OKbutton)}) {
    EXPECT_EQ(w->font().families().value(0).toStdString(), "MS Sans Serif") << w->objectName().toStdString();
    EXPECT_EQ(w->font().pointSizeF(), 12.0) << w->objectName().toStdString();
  }
}

TEST(Menu, ARowWithoutItsWindowIsShownButDisabled) {
  WindowFactories only{};
  only[10] = [](QWidget* p) -> CommandWindow* { return new ClrvnxWindow(p); };
  DisplayWindow menu(only);
  EXPECT_FALSE(menu.MenuButton(0)->isEnabled());
  EXPECT_TRUE(menu.MenuButton(10)->isEnabled());
  EXPECT_FALSE(menu.MenuButton(0)->isHidden());
}

class Startup : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    DeviceHandle = kNoHidHandle;
    SetProgramEnder([this](int code) { ended.push_back(code); });
  }
  void TearDown() override {
    SetProgramEnder(nullptr);
    SimTest::TearDown();
  }
  std::vector<int> ended;
};

TEST_F(Startup, WithoutControllerShowsCantConnectAndOkEnds) {
  bus->Devices().clear();
  StartupWindow startup;
  bool menuSeen = false;
  QTimer::singleShot(0, [&] { menuSeen = QApplication::activeModalWidget() != nullptr; });
  startup.Load(MakeWindowFactories());
  EXPECT_EQ(startup.Status(), QStringLiteral("\r\nCan't connect to TARVIX\r\n"));
  EXPECT_TRUE(startup.StatusBox->toPlainText().contains("Can't connect to TARVIX"));
  EXPECT_EQ(startup.size(), QSize(234, 162));
  EXPECT_EQ(startup.StatusBox->geometry(), QRect(8, 8, 217, 129));
  EXPECT_EQ(startup.OKbutton->geometry(), QRect(72, 72, 89, 33));
  EXPECT_EQ(startup.StatusBox->alignment(), Qt::AlignHCenter);
  ExpectAccessibleNames(&startup);
  startup.show();
  QTest::mouseClick(startup.OKbutton, Qt::LeftButton);
  EXPECT_EQ(ended, std::vector<int>{0});
  QCoreApplication::processEvents();
  EXPECT_FALSE(menuSeen);
}

TEST_F(Startup, MenuComesFirstAndItsCloseBoxLeadsToTheEnd) {
  StartupWindow startup;
  QString seenTitle;
  bool startupVisible = true;
  QTimer::singleShot(0, [&] {
    QWidget* menu = QApplication::activeModalWidget();
    ASSERT_NE(menu, nullptr);
    seenTitle = menu->objectName();
    startupVisible = startup.isVisible();
    menu->close();  // the close box
  });
  startup.Load(MakeWindowFactories());
  EXPECT_EQ(seenTitle, "DisplayWindow");
  EXPECT_FALSE(startupVisible);
  EXPECT_EQ(startup.Status(), QStringLiteral("\r\nThe End "));
  EXPECT_TRUE(ended.empty());
}

TEST_F(Startup, KoniecEndsWithoutShowingTheStartupWindow) {
  StartupWindow startup;
  // What "koniec" did, seen from inside the menu's loop; checked once Load() is back,
  // so that a menu that never showed fails the test.
  std::vector<int> endedByKoniec;
  bool startupVisible = true;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<DisplayWindow*>(QApplication::activeModalWidget());
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(menu->findChild<QPushButton*>("TheEnd"), Qt::LeftButton);
    endedByKoniec = ended;
    startupVisible = startup.isVisible();
    menu->close();
  });
  startup.Load(MakeWindowFactories());
  EXPECT_EQ(endedByKoniec, std::vector<int>{0});
  EXPECT_FALSE(startupVisible);
}

// Window life: loaded at the first opening, hidden by "Zamknij", discarded by the close box.
class WindowLife : public SimTest {
 protected:
  DisplayWindow menu{MakeWindowFactories()};
  static constexpr int kRow = 10;  // clrvnx

  // Opens the row modally and runs steps inside its modal loop.
  ClrvnxWindow* OpenAndDo(const std::function<void(ClrvnxWindow*)>& steps) {
    ClrvnxWindow* seen = nullptr;
    QTimer::singleShot(0, [&] {
      seen = qobject_cast<ClrvnxWindow*>(QApplication::activeModalWidget());
      ASSERT_NE(seen, nullptr);
      EXPECT_TRUE(seen->isModal());
      steps(seen);
      if (seen->isVisible()) QTest::mouseClick(seen->TheEnd, Qt::LeftButton);
    });
    menu.OpenRow(kRow);
    return seen;
  }
};

TEST_F(WindowLife, ZamknijKeepsStateAndCloseBoxStartsAfresh) {
  ClrvnxWindow* first = OpenAndDo([](ClrvnxWindow* w) {
    w->Selector()->Channel->setCurrentIndex(1);
    w->Selector()->SecTerm->setCurrentIndex(1);
    w->Selector()->TermNumber->setCurrentIndex(6);
  });
  ClrvnxWindow* again = OpenAndDo([](ClrvnxWindow* w) {
    EXPECT_EQ(w->Selector()->Target().channel, 1);
    EXPECT_EQ(w->Selector()->Target().address, 135);
    w->close();  // the close box
  });
  EXPECT_EQ(first, again);
  QPointer<ClrvnxWindow> old = again;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(old.isNull());
  ClrvnxWindow* fresh = OpenAndDo([](ClrvnxWindow* w) {
    EXPECT_EQ(w->Selector()->Target().channel, 3);
    EXPECT_EQ(w->Selector()->Target().address, 1);
    EXPECT_EQ(w->Selector()->Channel->currentText(), "4");
  });
  EXPECT_NE(fresh, nullptr);
}

// "Zamknij" during a transfer's yield, then the menu button again: the window comes back
// with its state while the transfer runs on, its own modal loop still under way.
TEST_F(WindowLife, ReopenedWhileItsTransferRunsItShowsAgainWithItsState) {
  AddScale(1, 1);
  bool hidden = false, shownAgain = false, modalAgain = false;
  ClrvnxWindow* w = OpenAndDo([&](ClrvnxWindow* w) {
    w->Selector()->Channel->setCurrentIndex(1);
    AtNextYield([&, w] {
      QTest::mouseClick(w->TheEnd, Qt::LeftButton);
      hidden = !w->isVisible();
      QTest::mouseClick(menu.MenuButton(kRow), Qt::LeftButton);
      shownAgain = w->isVisible();
      modalAgain = QApplication::activeModalWidget() == w;
    });
    QTest::mouseClick(w->SndRecord, Qt::LeftButton);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Selector()->Channel->currentText(), "2");
  });
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(shownAgain);
  EXPECT_TRUE(modalAgain);
  ASSERT_EQ(Frames().size(), 1u);  // the transfer went on to its end, once
  EXPECT_EQ(Frames()[0][0], 1);
  EXPECT_TRUE(refusals.isEmpty());
  EXPECT_EQ(menu.OpenedWindow(kRow), w);
}

TEST_F(WindowLife, TwoWindowsKeepIndependentSelectors) {
  WindowFactories two{};
  two[0] = two[10] = [](QWidget* p) -> CommandWindow* { return new ClrvnxWindow(p); };
  DisplayWindow m(two);
  bool firstShown = false;
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<ClrvnxWindow*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    firstShown = true;
    w->Selector()->Channel->setCurrentIndex(1);
    w->hide();
  });
  m.OpenRow(0);
  QString secondChannel;
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<ClrvnxWindow*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    secondChannel = w->Selector()->Channel->currentText();
    w->hide();
  });
  m.OpenRow(10);
  EXPECT_TRUE(firstShown);
  EXPECT_EQ(secondChannel, "4");
  EXPECT_NE(m.OpenedWindow(0), m.OpenedWindow(10));
}

}  // namespace

namespace {

// --- Keyboard -------------------------------------------------------------------------

void Activate(QWidget* window) {
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

TEST_F(Startup, EscapeLeavesTheMenuOpenAndOnlyTheCloseBoxClosesIt) {
  StartupWindow startup;
  bool openAfterEscape = false;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<DisplayWindow*>(QApplication::activeModalWidget());
    ASSERT_NE(menu, nullptr);
    // On the menu itself and on a focused button: neither closes it.
    QTest::keyClick(menu, Qt::Key_Escape);
    menu->MenuButton(3)->setFocus();
    QTest::keyClick(menu->MenuButton(3), Qt::Key_Escape);
    QCoreApplication::processEvents();
    openAfterEscape = menu->isVisible() && QApplication::activeModalWidget() == menu;
    menu->close();
  });
  startup.Load(MakeWindowFactories());
  EXPECT_TRUE(openAfterEscape);
  EXPECT_EQ(startup.Status(), QStringLiteral("\r\nThe End "));
  EXPECT_TRUE(ended.empty());
}

struct EnterKey {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};
const EnterKey kEnterKeys[] = {{"Return", Qt::Key_Return, Qt::NoModifier},
                               {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
                               {"Space", Qt::Key_Space, Qt::NoModifier}};

// The startup window opens with the focus on OK, so Enter ends the program there.
TEST_F(Startup, EnterOnTheStartupWindowEndsTheProgram) {
  bus->Devices().clear();
  for (const EnterKey& k : kEnterKeys) {
    SCOPED_TRACE(k.name);
    ended.clear();
    StartupWindow startup;
    startup.Load(MakeWindowFactories());
    Activate(&startup);
    ASSERT_EQ(QApplication::focusWidget(), startup.OKbutton);
    QTest::keyClick(QApplication::focusWidget(), k.key, k.modifiers);
    EXPECT_EQ(ended, std::vector<int>{0});
  }
}

TEST_F(WindowLife, EnterPressesTheFocusedButtonAndEscapeDoesNothing) {
  for (const EnterKey& k : kEnterKeys) {
    SCOPED_TRACE(k.name);
    // In the menu: the focused row's button opens its window.
    Activate(&menu);
    menu.MenuButton(kRow)->setFocus();
    QString opened;
    QTimer::singleShot(0, [&] {
      QWidget* w = QApplication::activeModalWidget();
      opened = w->objectName();
      QTest::keyClick(w, Qt::Key_Escape);
      EXPECT_TRUE(w->isVisible());
      w->hide();
    });
    QTest::keyClick(menu.MenuButton(kRow), k.key, k.modifiers);
    EXPECT_EQ(opened, "ClrvnxWindow");

    // In the window: "Kasuj" sends its frame, "Zamknij" hides the window.
    auto* w = qobject_cast<ClrvnxWindow*>(menu.OpenedWindow(kRow));
    ASSERT_NE(w, nullptr);
    Activate(w);
    const int before = bus->ExchangeCount();
    w->SndRecord->setFocus();
    QTest::keyClick(w->SndRecord, k.key, k.modifiers);
    EXPECT_EQ(bus->ExchangeCount(), before + 1);
    w->TheEnd->setFocus();
    QTest::keyClick(w->TheEnd, k.key, k.modifiers);
    EXPECT_FALSE(w->isVisible());
  }
}

// Dark pixels on the line kFocusInset inside the button's left edge: the focus mark, as
// the window last showed it (the widget's own grab() would paint it afresh).
bool FocusMarked(QPushButton* button) {
  const QPoint at = button->mapTo(button->window(), QPoint(kFocusInset, 0));
  const QImage image =
      button->screen()->grabWindow(button->window()->winId(), at.x(), at.y(), 1, button->height()).toImage();
  for (int y = kFocusInset; y < image.height() - kFocusInset; ++y)
    if (qGray(image.pixel(0, y)) < 64) return true;
  return false;
}

TEST_F(WindowLife, TheFocusedButtonIsMarkedOnEveryBackground) {
  TestWindow grid;
  PaintButton(grid.TstNet[5], kBusyRed);
  StartupWindow startup;
  const std::vector<std::pair<const char*, QPushButton*>> buttons = {
      {"menu row on blue", menu.MenuButton(0)}, {"koniec", menu.findChild<QPushButton*>("TheEnd")},
      {"green grid button", grid.TstNet[4]},    {"red grid button", grid.TstNet[5]},
      {"row button", grid.Command1[0]},         {"startup OK", startup.OKbutton}};
  for (const auto& [name, button] : buttons) {
    SCOPED_TRACE(name);
    Activate(button->window());
    button->setFocus();
    ASSERT_TRUE(button->hasFocus());
    EXPECT_TRUE(QTest::qWaitFor([&] { return FocusMarked(button); }, 2000));
    button->clearFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !FocusMarked(button); }, 2000));
  }
}

// The widget that has the focus, as the operator sees it: a list, not its edit field.
QWidget* Focused() {
  QWidget* w = QApplication::focusWidget();
  if (w != nullptr && qobject_cast<QComboBox*>(w->parentWidget())) w = w->parentWidget();
  return w;
}

// Object names in the order Tab visits them, from the first control once around.
std::string TabWalk(QWidget* window, QWidget* start) {
  Activate(window);
  EXPECT_EQ(Focused(), start) << "the focus starts elsewhere";
  start->setFocus();
  QStringList names;
  for (QWidget* w = Focused(); w != nullptr && names.size() < 400;) {
    names << w->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    w = Focused();
    if (w == start) break;
  }
  return names.join(' ').toStdString();
}

TEST_F(WindowLife, TabFollowsTheScreen) {
  WindowFactories withJobs = MakeWindowFactories();
  // Stand-ins for the job windows, so that their buttons take the focus.
  withJobs[11] = withJobs[12] = withJobs[10];
  DisplayWindow full(withJobs);
  QStringList menuOrder;
  for (const MenuRowText& t : kMenuRowTexts) menuOrder << t.name;
  menuOrder << "TheEnd";
  EXPECT_EQ(TabWalk(&full, full.MenuButton(0)), menuOrder.join(' ').toStdString());

  ClrvnxWindow clear;
  EXPECT_EQ(TabWalk(&clear, clear.Selector()->Channel),
            "Channel SecTerm TermNumber SndRecord TheEnd");

  PlrPlwWindow plu;
  EXPECT_EQ(TabWalk(&plu, plu.Selector()->Channel),
            "Channel SecTerm TermNumber Price Offer PluNr Text0 Text1 AktywnaCena Text2 Text3 Text4 "
            "NrGrupyTowarowej Text5 Text6 ProductType Text7 Text8 VAT KodZwiazany Blokada OkresTrwalosci "
            "RcvRecord SndRecord TheEnd");

  // The grid: each row button, its line of terminals 1 to 15, the line of 16 to 31.
  TestWindow grid;
  QStringList gridOrder;
  for (int r = 0; r < kGridChannels; ++r) {
    gridOrder << QStringLiteral("Command1_%1").arg(r);
    for (int t = 0; t < kGridTerminals; ++t) gridOrder << QStringLiteral("TstNet_%1").arg(r * kGridTerminals + t);
  }
  gridOrder << "KasujAlarm" << "TheEnd";
  EXPECT_EQ(TabWalk(&grid, grid.Command1[0]), gridOrder.join(' ').toStdString());
}

}  // namespace

namespace {

// Qt's own dialogs speak Polish: message-box buttons and the file dialog.
// Equal size, and no colour channel of any pixel more than one step apart: smoothed text
// copied from a picture with see-through pixels may land one step off where drawn afresh.
bool LooksTheSame(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return false;
  const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      if (std::abs(qRed(p) - qRed(q)) > 1 || std::abs(qGreen(p) - qGreen(q)) > 1 || std::abs(qBlue(p) - qBlue(q)) > 1 ||
          std::abs(qAlpha(p) - qAlpha(q)) > 1)
        return false;
    }
  return true;
}

// The tool style draws box frames, button captions and group boxes once and copies them
// after: each copy must look as the style draws afresh, whatever text, size or state comes next.
TEST(ToolStyle, CopiedFramesAndCaptionsLookAsDrawnAfresh) {
  const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  ASSERT_TRUE(fusion);
  QLineEdit box, freshBox;
  QPushButton button, freshButton;
  QGroupBox group, freshGroup;
  freshBox.setStyle(fusion.get());
  freshButton.setStyle(fusion.get());
  freshGroup.setStyle(fusion.get());
  struct Case {
    const char* text;
    QSize size;
    bool enabled;
  };
  const Case cases[] = {{"Towar 1", {120, 21}, true},
                        {"Kiełbasa śląska", {120, 21}, true},
                        {"Towar 1", {200, 30}, true},
                        {"Towar 1", {120, 21}, false},
                        {"Towar 1", {120, 21}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + (" " + std::to_string(c.size.width()) + (c.enabled ? "" : " disabled")));
    for (QWidget* w : std::initializer_list<QWidget*>{&box, &freshBox, &button, &freshButton, &group, &freshGroup}) {
      w->resize(c.size);
      w->setEnabled(c.enabled);
    }
    box.setText(QString::fromUtf8(c.text));
    freshBox.setText(QString::fromUtf8(c.text));
    button.setText(QString::fromUtf8(c.text));
    freshButton.setText(QString::fromUtf8(c.text));
    group.setTitle(QString::fromUtf8(c.text));
    freshGroup.setTitle(QString::fromUtf8(c.text));
    for (int pass = 0; pass < 2; ++pass) {  // drawn, then copied
      EXPECT_TRUE(LooksTheSame(box.grab().toImage(), freshBox.grab().toImage())) << "box, pass " << pass;
      EXPECT_TRUE(LooksTheSame(button.grab().toImage(), freshButton.grab().toImage())) << "button, pass " << pass;
      EXPECT_TRUE(LooksTheSame(group.grab().toImage(), freshGroup.grab().toImage())) << "group, pass " << pass;
    }
  }
}

TEST(PolishQt, DialogButtonsAndFileDialogInPolish) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("TARVIX"), QStringLiteral("?"),
                  QMessageBox::Open | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove('&').toStdString(), "Anuluj");
  EXPECT_EQ(box.button(QMessageBox::Open)->text().remove('&').toStdString(), "Otwórz");
  EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&').toStdString(), "Tak");
  EXPECT_EQ(box.button(QMessageBox::No)->text().remove('&').toStdString(), "Nie");
  QFileDialog files(nullptr, QStringLiteral("Logo"));
  files.setOption(QFileDialog::DontUseNativeDialog);
  auto* lookIn = files.findChild<QLabel*>(QStringLiteral("lookInLabel"));
  ASSERT_NE(lookIn, nullptr);
  EXPECT_EQ(lookIn->text().remove('&').toStdString(), "Szukaj w:");
}

// Every picture that stands for a byte without a printable character is drawn from a
// face that has it, not as the empty box of a missing glyph.
TEST(ControlPictures, EveryPictureHasAGlyphInTheBoxFace) {
  QString pictures;
  for (int b = 0; b < 256; ++b) {
    const QChar c = ByteToChar(static_cast<std::uint8_t>(b));
    if (c.unicode() >= 0x2400 && c.unicode() <= 0x2426) pictures += c;
  }
  ASSERT_EQ(pictures.size(), 39);  // 0x00 to 0x1F, 0x7F and the six spare bytes
  QTextLayout layout(pictures, ToolFont(8.25));
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  int drawn = 0;
  // The face each run was actually laid out in: the window's font names only its primary
  // face, not the fallback that draws these.
  for (const QGlyphRun& run : layout.glyphRuns()) {
    EXPECT_EQ(run.rawFont().familyName().toStdString(), kControlPicturesFamily.toStdString());
    for (quint32 glyph : run.glyphIndexes()) EXPECT_NE(glyph, 0u) << run.rawFont().familyName().toStdString();
    drawn += run.glyphIndexes().size();
  }
  EXPECT_EQ(drawn, pictures.size());
}

}  // namespace
