/*
 * Checks where the four table windows put their controls and how they come up from the menu. Menu
 * rows 1 to 4 must build each window with the expected class, object name, title and selector
 * defaults. A window hidden and then opened again from the menu must be the same object, with its
 * edits kept. Controls must neither overlap nor leave the window. Further tests pin the left
 * column of selector, buttons and banner, the pairing of labels and text boxes, the two twenty-row
 * columns of group names, and how the 32 key positions map to rows, columns and their two rows of
 * boxes.
 */
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <memory>

#include "app/window_table.h"
#include "shell/display_window.h"
#include "tables/pldr_pldw_window.h"
#include "tables/text_table_window.h"
#include "tables_fixture.h"

namespace {

using TablesLayout = TablesTest;

// Builds one of each table window, each owned by a unique_ptr, so every window is deleted when the
// loop over the returned vector ends.
std::vector<std::unique_ptr<TableWindow>> AllFour() {
  std::vector<std::unique_ptr<TableWindow>> w;
  w.emplace_back(new CarCawWindow);
  w.emplace_back(new CbrCbwWindow);
  w.emplace_back(new FamrFamwWindow);
  w.emplace_back(new PldrPldwWindow);
  return w;
}

TEST_F(TablesLayout, MenuRowsOneToFourOpenTheTableWindows) {
  const WindowFactories f = MakeWindowFactories();
  const std::pair<const char*, const char*> want[] = {
      {"CarCawWindow", "Car Caw"}, {"CbrCbwWindow", "Cbr Cbw"}, {"FamrFamwWindow", "Famr Famw"},
      {"PldrPldwWindow", "Pldr Pldw"}};
  // Row 0 of the factory table is not checked here; rows 1 to 4 map onto want[row - 1], so row 3
  // must build FamrFamwWindow titled "Famr Famw".
  for (int row = 1; row <= 4; ++row) {
    ASSERT_TRUE(f[row]) << row;
    // The factory is called with a null parent, and the unique_ptr deletes each window before the
    // next row is built.
    std::unique_ptr<CommandWindow> w(f[row](nullptr));
    EXPECT_STREQ(w->metaObject()->className(), want[row - 1].first);
    EXPECT_EQ(w->objectName(), QLatin1String(want[row - 1].first));
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(want[row - 1].second));
    EXPECT_EQ(w->Selector()->ChannelByte(), 3);  // filled at load: "4", "T", "1"
    EXPECT_EQ(w->Selector()->Address(), 1);
  }
}

TEST_F(TablesLayout, HiddenWindowOpenedAgainFromTheMenuKeepsItsBoxesAndSelector) {
  DisplayWindow menu(MakeWindowFactories());
  menu.show();
  // Set inside each window's modal loop and checked after it: a window that never
  // showed fails the test instead of skipping its checks.
  bool firstShown = false, secondShown = false;
  // A zero-delay single shot runs once an event loop spins, which here is the loop OpenRow enters,
  // so the lambda sees the open window; clicking TheEnd ends that loop and lets OpenRow return.
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<FamrFamwWindow*>(menu.OpenedWindow(3));
    ASSERT_NE(w, nullptr);
    firstShown = w->isVisible();
    w->Box(25)->setText(QStringLiteral("Sery"));
    w->Selector()->Channel->setCurrentIndex(1);
    Click(w->TheEnd);
  });
  // OpenRow returns only after the window's loop ends, so the timer above must be queued before
  // this call.
  menu.OpenRow(3);
  CommandWindow* first = menu.OpenedWindow(3);
  // The second open must return the same object, not a fresh one, still holding the text of box 25
  // and channel index 1 from the first visit.
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<FamrFamwWindow*>(menu.OpenedWindow(3));
    ASSERT_EQ(w, first);
    secondShown = w->isVisible();
    EXPECT_EQ(w->Box(25)->text(), QStringLiteral("Sery"));
    EXPECT_EQ(w->Selector()->ChannelByte(), 1);
    Click(w->TheEnd);
  });
  menu.OpenRow(3);
  EXPECT_TRUE(firstShown);
  EXPECT_TRUE(secondShown);
}

TEST_F(TablesLayout, ControlsDoNotOverlapAndStayInsideTheWindow) {
  for (const auto& w : AllFour()) {
    SCOPED_TRACE(w->windowTitle().toStdString());
    QList<QWidget*> controls;
    // Only direct children that are not windows count, so widgets nested inside the selector are
    // covered by the selector's own geometry.
    for (QObject* child : w->children())
      if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow()) controls << widget;
    // Requiring more than eight controls stops a window that built almost nothing from passing the
    // overlap checks trivially.
    ASSERT_GT(controls.size(), 8);
    // Each pair is compared once, with j starting after i; a control must lie wholly inside
    // rect(), which starts at (0, 0) like the children's geometry.
    for (int i = 0; i < controls.size(); ++i) {
      EXPECT_TRUE(w->rect().contains(controls[i]->geometry())) << controls[i]->objectName().toStdString();
      for (int j = i + 1; j < controls.size(); ++j)
        EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
            << controls[i]->objectName().toStdString() << " / " << controls[j]->objectName().toStdString();
    }
  }
}

TEST_F(TablesLayout, LeftColumnSelectorButtonsAndBannerAtTheBottomLeft) {
  for (const auto& w : AllFour()) {
    SCOPED_TRACE(w->windowTitle().toStdString());
    const QRect frame = w->Selector()->geometry();
    EXPECT_EQ(frame, TwRect(120, 120, 2055, 2655));
    // top walks down the column: each button must start below the bottom of the previous one,
    // beginning at the selector frame's bottom edge.
    int top = frame.bottom();
    for (QPushButton* b : {w->RcvRecord, w->SndRecord, w->TheEnd}) {
      EXPECT_EQ(b->size(), QSize(Tw(1575), Tw(615)));
      EXPECT_EQ(b->x(), frame.x());
      EXPECT_GT(b->y(), top);
      top = b->geometry().bottom();
    }
    EXPECT_EQ(w->RcvRecord->text(), QStringLiteral("Odbierz"));
    EXPECT_EQ(w->SndRecord->text(), QStringLiteral("Nadaj"));
    EXPECT_EQ(w->TheEnd->text(), QStringLiteral("Zamknij"));
    const QRect banner = w->Picture1->geometry();
    // The banner size is compared in plain pixels, not passed through Tw.
    EXPECT_EQ(banner.size(), QSize(250, 61));
    EXPECT_EQ(banner.x(), frame.x());
    EXPECT_GT(banner.y(), top);
    // QRect::bottom() is top + height - 1, so height - bottom - 1 is the gap between the banner's
    // last row and the window's lower edge.
    EXPECT_EQ(w->height() - banner.bottom() - 1, Tw(120));
  }
}

TEST_F(TablesLayout, TextBoxesShowTwentyFourCharactersBesideTheirLabels) {
  // Only the three text table windows have Member(); owner deletes each one at the end of its
  // iteration.
  for (auto* w : std::initializer_list<TextTableWindow*>{new CarCawWindow, new CbrCbwWindow, new FamrFamwWindow}) {
    std::unique_ptr<TextTableWindow> owner(w);
    SCOPED_TRACE(w->windowTitle().toStdString());
    const TextTableMember& m = w->Member();
    for (int k = 0; k < m.entries; ++k) {
      QLineEdit* box = w->Box(k);
      // Box k is named from the member's boxName and k, and its label shows k + firstLabel
      // followed by a dot, so with firstLabel 1, box 0 sits beside "1.".
      EXPECT_EQ(box->objectName(), QStringLiteral("%1_%2").arg(QLatin1String(m.boxName)).arg(k));
      EXPECT_EQ(w->Label1(k)->text(), QStringLiteral("%1.").arg(k + m.firstLabel));
      EXPECT_EQ(box->accessibleName(), w->Label1(k)->text());
      EXPECT_EQ(w->Label1(k)->y(), box->y());
      EXPECT_LT(w->Label1(k)->geometry().right(), box->x());
      // Each label shares its box's top edge and ends left of it, and every box stands to the
      // right of the selector.
      EXPECT_GT(box->x(), w->Selector()->geometry().right());
      // Frame and inner margins of a line edit take about 8 pixels.
      EXPECT_GE(box->width() - 8, box->fontMetrics().horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWX")));
      // Both a run of wide capitals and a run of digits must fit, because a proportional font
      // gives them different widths.
      EXPECT_GE(box->width() - 8, box->fontMetrics().horizontalAdvance(QString(24, QLatin1Char('0'))));
    }
  }
}

TEST_F(TablesLayout, GroupNamesStandInTwoColumnsOfTwenty) {
  FamrFamwWindow w;
  for (int k = 0; k < 40; ++k) {
    // Box k shares its x with box 0 or box 20 and its y with box k % 20; box 27, for example,
    // lines up with box 20 horizontally and with box 7 vertically.
    const int row = k % 20;
    EXPECT_EQ(w.Box(k)->x(), w.Box(k < 20 ? 0 : 20)->x()) << k;
    EXPECT_EQ(w.Box(k)->y(), w.Box(row)->y()) << k;
    if (row > 0) {
      // Within a column each box is lower than the one before; row 0 is skipped because box 20
      // follows box 19 from the other column.
      EXPECT_GT(w.Box(k)->y(), w.Box(k - 1)->y()) << k;
    }
  }
  // The right column begins past the left column's right edge, and its first label continues the
  // numbering at 21.
  EXPECT_GT(w.Box(20)->x(), w.Box(0)->geometry().right());
  EXPECT_EQ(w.Label1(20)->text(), QStringLiteral("21."));
}

TEST_F(TablesLayout, KeyPositionsInSixRowsWithEntriesPAndPPlus32UnderLabelP) {
  PldrPldwWindow w;
  // Position -> (row, column): two rows of six, then rows of five from column two on.
  const std::vector<std::tuple<int, int, int>> cases = {
      {1, 0, 0}, {6, 0, 5}, {7, 1, 0}, {12, 1, 5}, {13, 2, 1}, {17, 2, 5},
      {18, 3, 1}, {22, 3, 5}, {23, 4, 1}, {27, 4, 5}, {28, 5, 1}, {32, 5, 5}};
  // Positions are 1-based while Label1 and KeyBox take 0-based indices, hence position - 1.
  for (const auto& [position, row, column] : cases) {
    SCOPED_TRACE(position);
    QLabel* label = w.Label1(position - 1);
    EXPECT_EQ(label->text(), QString::number(position));
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
    EXPECT_EQ(PldrPldwWindow::RowOf(position), row);
    EXPECT_EQ(PldrPldwWindow::ColumnOf(position), column);
    EXPECT_EQ(label->x(), w.Label1(column)->x());  // lines up with the first row
    // A row's first label has index 6 * row for the two six-wide rows and 12 + 5 * (row - 2) after
    // them; row 3 gives index 17, which is position 18, the case {18, 3, 1}.
    EXPECT_EQ(label->y(), w.Label1(row < 2 ? 6 * row : 12 + 5 * (row - 2))->y());
    QLineEdit* upper = w.KeyBox(position - 1);
    // The 32 lower boxes follow the 32 upper ones, so position p has its lower box at index p +
    // 31; position 1 uses index 32.
    QLineEdit* lower = w.KeyBox(position + 31);
    EXPECT_EQ(upper->x(), label->x());
    EXPECT_EQ(lower->x(), label->x());
    EXPECT_GT(upper->y(), label->geometry().bottom());
    EXPECT_GT(lower->y(), upper->geometry().bottom());
    EXPECT_EQ(upper->accessibleName(), label->text());
    EXPECT_GE(upper->width() - 8, upper->fontMetrics().horizontalAdvance(QStringLiteral("AB12")));
  }
  // Over positions 2 to 32, each one either stays on the previous row one column to the right or
  // starts the next row, so no row is skipped.
  for (int p = 2; p <= 32; ++p) {
    const int r = PldrPldwWindow::RowOf(p), prev = PldrPldwWindow::RowOf(p - 1);
    EXPECT_TRUE(r == prev || r == prev + 1) << p;
    if (r == prev) {
      EXPECT_EQ(PldrPldwWindow::ColumnOf(p), PldrPldwWindow::ColumnOf(p - 1) + 1) << p;
    }
  }
  // Key box names carry the 0-based index.
  EXPECT_EQ(w.KeyBox(12)->objectName(), QStringLiteral("KeyBox_12"));
}

}  // namespace
