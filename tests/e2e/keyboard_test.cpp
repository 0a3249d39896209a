// The real window reached from the keyboard alone: Alt with a menu's first letter and F10 open
// the menus, Tab walks the controls and marks the one it stands on; the About box's title bar
// is empty rather than the program's name; the tile-mode text is drawn whole at scale 1 and 2.
#include "windowtest.h"
#include "xsession.h"

#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace e2e {
namespace {

class KeyboardInWindow : public WindowTest {
protected:
  // Opens a 64 x 32 picture of four colours through Ctrl+O; its top left on the screen.
  QPoint OpenPicture() {
    QImage sheet(64, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x)
        sheet.setPixel(x, y, qRgb(40 + 3 * x, 200 - 5 * y, x < 32 ? 30 : 220));
    const QString path = folder.filePath("sheet.png");
    EXPECT_TRUE(sheet.save(path));
    QPoint topLeft;
    if (!x.Key("ctrl+o") || !AnswerFileDialog(x, openDialogPattern, path))
      return topLeft;
    const QString shown = WaitForPictureInView(x, sheet, &topLeft);
    EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
    return topLeft;
  }

  // True once the screen inside area differs from before.
  bool WaitForChange(const QImage &before, QRect area) {
    return WaitFor([&] { return !DifferenceOutside(before, x.GrabScreen(), area, QRect()).isEmpty(); });
  }
};

// The menu lies open under its title: the controls' row there looks different.
TEST_F(KeyboardInWindow, AltWithAMenuLetterAndF10OpenTheMenusAndTheirItemsWork) {
  const QImage closed = x.GrabScreen();
  const std::vector<QRect> titles = MenuTitles(x, closed);
  ASSERT_EQ(titles.size(), 4u);
  const struct {
    const char *keys;
    int menu;
  } cases[] = {{"alt+f", 0}, {"alt+m", 1}, {"alt+s", 2}, {"alt+h", 3}, {"F10", 0}};
  for (const auto &c : cases) {
    const QRect below(titles[c.menu].left(), x.ClientOrigin().y() + 2, 40, 20);
    ASSERT_TRUE(x.Key(c.keys));
    EXPECT_TRUE(WaitForChange(closed, below)) << c.keys << " opened no menu under its title";
    x.Screenshot(QString("menu-%1").arg(c.keys));
    ASSERT_TRUE(x.Key("Escape"));
    EXPECT_TRUE(WaitFor([&] { return DifferenceOutside(closed, x.GrabScreen(), below, QRect()).isEmpty(); }));
  }

  // Alt+F, Return: a menu opened from the keyboard stands on its first item, so Return
  // chooses the first item of the File menu, the open dialog.
  ASSERT_TRUE(x.Key("alt+f"));
  ASSERT_TRUE(WaitForChange(closed, QRect(titles[0].left(), x.ClientOrigin().y() + 2, 40, 20)));
  ASSERT_TRUE(x.Key("Return"));
  EXPECT_TRUE(x.FindWindow(openDialogPattern)) << "Alt+F, Return opened no dialog";
  ASSERT_TRUE(x.Key("Escape"));
  ASSERT_TRUE(x.WaitForNoWindow(openDialogPattern));
  ASSERT_TRUE(x.WaitForFocus(x.MainWindow()));

  // F10, Return opens the same dialog.
  ASSERT_TRUE(x.Key("F10"));
  ASSERT_TRUE(WaitForChange(closed, QRect(titles[0].left(), x.ClientOrigin().y() + 2, 40, 20)));
  ASSERT_TRUE(x.Key("Return"));
  EXPECT_TRUE(x.FindWindow(openDialogPattern)) << "F10, Return opened no dialog";
  ASSERT_TRUE(x.Key("Escape"));
  ASSERT_TRUE(x.WaitForNoWindow(openDialogPattern));
  EXPECT_TRUE(x.ProgramRunning());
}

// The About box has no title of its own; its title bar stays empty instead of showing
// the program's name.
TEST_F(KeyboardInWindow, AboutBoxTitleIsEmptyNotTheProgramName) {
  ASSERT_TRUE(x.Key("alt+h"));
  const QImage closed = x.GrabScreen();
  ASSERT_TRUE(x.Key("Down Return"));
  std::optional<WindowId> box;
  ASSERT_TRUE(WaitFor([&] {
    box = x.FocusedWindow();
    return box && *box != x.MainWindow() && x.InnerRect(*box).width() > 0;
  })) << x.Diagnostics().toStdString();
  x.Screenshot("about");
  const QString title = x.WindowTitle(*box);
  EXPECT_TRUE(title.trimmed().isEmpty()) << "the About box is titled \"" << title.toStdString() << "\"";
  ASSERT_TRUE(x.Key("Return"));
  EXPECT_TRUE(x.WaitForFocus(x.MainWindow()));
}

// Tab from the view: the combo box, Add Grid, Reset Map (Remove Grid is disabled with no
// grid) and the view again, each marked while it has the focus and unmarked after.
TEST_F(KeyboardInWindow, TabReachesEveryEnabledControlAndMarksIt) {
  const QPoint picture = OpenPicture();
  ASSERT_FALSE(picture.isNull());
  ASSERT_TRUE(x.Drag(picture + QPoint(8, 8), picture + QPoint(40, 8))); // Reset Map becomes enabled
  ASSERT_TRUE(x.MoveMouse(x.ViewRect().bottomRight() - QPoint(5, 5)));
  const QPoint client = x.ClientOrigin();
  const int width = x.InnerRect(x.MainWindow()).width();
  const QRect combo = ControlRect(Control::TileModeBox);
  const QRect addGrid = ControlRect(Control::AddGridButton);
  const QRect resetMap = ControlRect(Control::ResetMapButton);
  const QRect view = x.ViewRect();
  const int frame = view.left() - client.x() - 5;
  const QRect ring(QPoint(client.x() + 2, view.top() - frame - 3),
                   QPoint(client.x() + width - 3, view.bottom() + frame + 3)); // the view's 5-pixel margin
  ASSERT_TRUE(WaitFor([&] {
    const QImage screen = x.GrabScreen();
    return DifferenceOutside(screen, x.GrabScreen(), ring, QRect()).isEmpty();
  }));
  const QImage unmarked = x.Screenshot("before-tab");

  const struct {
    const char *name;
    QRect marked;
  } stops[] = {{"combo", combo}, {"add-grid", addGrid}, {"reset-map", resetMap}, {"view", ring}};
  for (const auto &stop : stops) {
    ASSERT_TRUE(x.Key("Tab"));
    EXPECT_TRUE(WaitForChange(unmarked, stop.marked)) << stop.name << " shows no focus";
    const QImage screen = x.Screenshot(QString("tab-%1").arg(stop.name));
    // Nothing but the focused control looks different: one mark at a time.
    for (const auto &other : stops) {
      if (&other != &stop && other.marked != ring) {
        EXPECT_TRUE(DifferenceOutside(unmarked, screen, other.marked, QRect()).isEmpty())
            << other.name << " still marked while " << stop.name << " has the focus";
      }
    }
    if (stop.marked == ring) {
      EXPECT_TRUE(DifferenceOutside(unmarked, screen, view, QRect()).isEmpty()) << "the mark covers the picture";
    }
  }
}

// The box's text ends in ")": the parentheses are the only glyphs of "16x16 Grid (default)"
// that reach below the baseline, so under the text two separate marks stand, the "(" and
// the ")", and the ")" is as wide as the "(" it mirrors.
struct Glyphs {
  int baseline = -1;                // the lowest row of the "1" that starts the text
  std::vector<QRect> belowBaseline; // runs of columns with ink below the baseline
  int openWidth = 0, closeWidth = 0;
};

Glyphs ReadComboText(const QImage &box) {
  // Ink: clearly darker than the row's usual colour (the box's face).
  auto ink = [&](int x, int y) {
    std::vector<int> row;
    for (int i = 0; i < box.width(); ++i)
      row.push_back(qGray(box.pixel(i, y)));
    std::nth_element(row.begin(), row.begin() + row.size() / 2, row.end());
    return qGray(box.pixel(x, y)) < row[row.size() / 2] - 22; // the text of a disabled box is light grey
  };
  auto columnHasInk = [&](int x, int top, int bottom) {
    for (int y = top; y <= bottom; ++y)
      if (ink(x, y))
        return true;
    return false;
  };
  Glyphs glyphs;
  const int inner = box.height() / 8; // leave the box's border out
  int first = inner;
  while (first < box.width() && !columnHasInk(first, inner, box.height() - 1 - inner))
    ++first;
  for (int y = inner; y < box.height() - inner; ++y)
    for (int x = first; x < box.width() && columnHasInk(x, inner, box.height() - 1 - inner); ++x)
      if (ink(x, y))
        glyphs.baseline = y;
  if (glyphs.baseline < 0)
    return glyphs;
  // Columns of the arrow are left out: they lie right of the last text, after a gap.
  for (int x = first; x < box.width() - box.height() / 2; ++x) {
    if (!columnHasInk(x, glyphs.baseline + 1, box.height() - 1 - inner))
      continue;
    if (!glyphs.belowBaseline.empty() && glyphs.belowBaseline.back().right() >= x - 1)
      glyphs.belowBaseline.back().setRight(x);
    else
      glyphs.belowBaseline.emplace_back(x, glyphs.baseline + 1, 1, 1);
  }
  if (glyphs.belowBaseline.size() == 2) {
    const int top = inner, bottom = box.height() - 1 - inner;
    int openLeft = glyphs.belowBaseline[0].left();
    while (openLeft > 0 && columnHasInk(openLeft - 1, top, bottom))
      --openLeft;
    int closeRight = glyphs.belowBaseline[1].right();
    while (closeRight + 1 < box.width() && columnHasInk(closeRight + 1, top, bottom))
      ++closeRight;
    glyphs.openWidth = glyphs.belowBaseline[0].right() - openLeft + 1;
    glyphs.closeWidth = closeRight - glyphs.belowBaseline[1].left() + 1;
  }
  return glyphs;
}

class ComboTextAtScale : public ::testing::TestWithParam<int> {};

TEST_P(ComboTextAtScale, TheClosingParenthesisIsOnScreen) {
  const int scale = GetParam();
  XSession x{TestArtifactPrefix()};
  if (scale != 1)
    x.SetProgramVariable("QT_SCALE_FACTOR", QString::number(scale));
  ASSERT_TRUE(x.StartDisplay()) << x.Diagnostics().toStdString();
  ASSERT_TRUE(x.StartProgram()) << x.Diagnostics().toStdString();
  // The client area's top left from the view, in screen pixels: the view's grey starts
  // scale x (5 + frame) right of the window's edge and scale x (30 + frame) below the client top.
  const QRect inner = x.InnerRect(x.MainWindow());
  const QRect view = x.ViewRect();
  const int frame = (view.left() - inner.left()) / scale - 5;
  const QPoint client(inner.left(), view.top() - scale * (30 + frame));
  const QRect area = ControlArea(Control::TileModeBox, inner.width() / scale);
  const QRect combo(client + scale * area.topLeft(), scale * area.size());
  const QImage screen = x.Screenshot("combo");
  const QImage box = screen.copy(combo);
  box.save(TestArtifactPrefix() + "-combo-box.png");
  const Glyphs glyphs = ReadComboText(box);
  ASSERT_GE(glyphs.baseline, 0) << "no text in the box";
  ASSERT_EQ(glyphs.belowBaseline.size(), 2u) << "the parentheses are not both below the text";
  EXPECT_GE(glyphs.closeWidth, glyphs.openWidth - scale) << "the closing parenthesis is cut";
  EXPECT_LE(glyphs.closeWidth, glyphs.openWidth + scale);
}

INSTANTIATE_TEST_SUITE_P(OneAndTwo, ComboTextAtScale, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int> &info) { return "x" + std::to_string(info.param); });

} // namespace
} // namespace e2e
