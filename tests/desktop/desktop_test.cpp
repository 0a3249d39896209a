// The window as a keyboard user and assistive technology meet it, the tile-mode text that
// must fit its box, and the file dialogs that keep what the user typed and where they were.
#include "app/controlhelp.h"
#include "app/ids.h"
#include "app/mainwindow.h"
#include "app/state.h"
#include "platform/dialogs.h"
#include "platform/dialogscript.h"
#include "platform/ui.h"
#include "platform/ui_widgets.h"
#include "tests/support/apptest.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <set>

using KeyboardAccess = AppTest;
using ControlTexts = AppTest;
using FileDialogMemory = AppTest;

static QWidget *Widget(int id) { return ControlWidget(id); }

// The widgets Tab stops at, in order, starting after the canvas.
static std::vector<QWidget *> TabStops() {
  std::vector<QWidget *> stops;
  QWidget *canvas = Widget(ViewCanvas);
  for (QWidget *w = canvas->nextInFocusChain(); w != canvas; w = w->nextInFocusChain())
    if (w->window() == MainWindowWidget() && (w->focusPolicy() & Qt::TabFocus) && w->isVisible())
      stops.push_back(w);
  stops.push_back(canvas);
  return stops;
}

TEST_F(KeyboardAccess, TabVisitsTheComboTheThreeButtonsAndTheViewOnly) {
  const std::vector<QWidget *> expected = {Widget(TileModeCombo), Widget(AddGridButton), Widget(RemoveGridButton),
                                           Widget(ResetMapButton), Widget(ViewCanvas)};
  EXPECT_EQ(TabStops(), expected);
}

TEST_F(KeyboardAccess, TabFromTheViewReachesEveryEnabledControlAndBack) {
  OpenPicture(PatternPicture(64, 32));
  remapped = 1;
  UpdateControls(); // Add Grid, the combo and Reset Map enabled; Remove Grid not
  FocusControl(ViewCanvas);
  PumpToolkit();
  std::vector<QWidget *> visited;
  for (int step = 0; step < 4; ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited.push_back(QApplication::focusWidget());
  }
  const std::vector<QWidget *> expected = {Widget(TileModeCombo), Widget(AddGridButton), Widget(ResetMapButton),
                                           Widget(ViewCanvas)};
  EXPECT_EQ(visited, expected);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), Widget(ResetMapButton));
  ClearEvents();
}

// The view shows its focus with a ring in the highlight colour just outside its frame,
// once the focus was moved there with the keyboard; the buttons show theirs in their face.
TEST_F(KeyboardAccess, TheFocusedControlIsMarkedAfterTab) {
  OpenPicture(PatternPicture(64, 32));
  auto *view = static_cast<QScrollArea *>(Widget(ViewScroller));
  const QPoint leftOfView(view->x() - 1, view->y() + view->height() / 2);
  const QPoint aboveView(view->x() + view->width() / 2, view->y() - 2);
  const QColor highlight = ClientWidget()->palette().color(QPalette::Highlight);
  auto clientPixel = [](QPoint at) { return QColor(ClientWidget()->grab().toImage().pixel(at)); };
  const QImage addGridUnfocused = Widget(AddGridButton)->grab().toImage();
  EXPECT_NE(clientPixel(leftOfView), highlight) << "marked before the keyboard was used";

  FocusControl(ViewCanvas);
  QTest::keyClick(Widget(ViewCanvas), Qt::Key_Tab); // to the combo
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), Widget(AddGridButton));
  EXPECT_NE(Widget(AddGridButton)->grab().toImage(), addGridUnfocused) << "Add Grid shows no focus";
  EXPECT_NE(clientPixel(leftOfView), highlight);

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // Remove Grid and Reset Map are disabled
  ASSERT_EQ(QApplication::focusWidget(), Widget(ViewCanvas));
  PumpToolkit();
  EXPECT_EQ(clientPixel(leftOfView), highlight);
  EXPECT_EQ(clientPixel(aboveView), highlight);
  EXPECT_EQ(Widget(AddGridButton)->grab().toImage(), addGridUnfocused);
  ClearEvents();
}

TEST_F(KeyboardAccess, AltAndTheFirstLetterOpenEachMenuAndF10TheFirst) {
  QMenuBar *bar = MainWindowWidget()->menuBar();
  const QList<QAction *> titles = bar->actions();
  ASSERT_EQ(titles.size(), 4);
  const struct {
    QKeyCombination keys;
    int menu;
  } cases[] = {{Qt::ALT | Qt::Key_F, 0},
               {Qt::ALT | Qt::Key_M, 1},
               {Qt::ALT | Qt::Key_S, 2},
               {Qt::ALT | Qt::Key_H, 3},
               {QKeyCombination(Qt::Key_F10), 0}};
  for (const auto &c : cases) {
    QTest::keyClick(Widget(ViewCanvas), c.keys.key(), c.keys.keyboardModifiers());
    PumpToolkit();
    QMenu *menu = titles[c.menu]->menu();
    EXPECT_EQ(bar->activeAction(), titles[c.menu]) << QKeySequence(c.keys).toString().toStdString();
    EXPECT_TRUE(menu->isVisible()) << QKeySequence(c.keys).toString().toStdString();
    menu->close();
    PumpToolkit();
  }
  // The texts stay as they are: no mnemonic marks.
  for (QAction *title : titles)
    EXPECT_FALSE(title->text().contains('&')) << title->text().toStdString();
  ClearEvents();
}

// Holding Alt underlines the first letter of each title; releasing it takes the lines away.
TEST_F(KeyboardAccess, HoldingAltUnderlinesTheTitlesFirstLetters) {
  QMenuBar *bar = MainWindowWidget()->menuBar();
  const QImage plain = bar->grab().toImage();
  QTest::keyPress(Widget(ViewCanvas), Qt::Key_Alt, Qt::AltModifier);
  const QImage held = bar->grab().toImage();
  QTest::keyRelease(Widget(ViewCanvas), Qt::Key_Alt);
  EXPECT_EQ(bar->grab().toImage(), plain) << "the underline stays after Alt is released";
  ASSERT_EQ(held.size(), plain.size());
  const qreal ratio = plain.devicePixelRatio();
  for (QAction *title : bar->actions()) {
    // The lowest row in which the title looks different is the underline: it lies under the
    // first letter only (the left half of the title), never under the rest.
    const QRect item = bar->actionGeometry(title);
    const int left = int(item.left() * ratio), middle = int(item.center().x() * ratio),
              right = int(item.right() * ratio);
    int underline = -1;
    for (int y = 0; y < plain.height(); ++y)
      for (int x = left; x <= right; ++x)
        if (plain.pixel(x, y) != held.pixel(x, y))
          underline = y;
    ASSERT_GE(underline, 0) << title->text().toStdString() << " is not underlined";
    int under = 0, beyond = 0;
    for (int x = left; x <= right; ++x)
      if (plain.pixel(x, underline) != held.pixel(x, underline))
        ++(x <= middle ? under : beyond);
    EXPECT_GE(under, int(3 * ratio)) << title->text().toStdString();
    EXPECT_EQ(beyond, 0) << title->text().toStdString();
  }
  ClearEvents();
}

// Every control tells assistive technology its name; every one but the canvas
// has a tooltip that says what it does, and the picture controls name the undo keys.
TEST_F(ControlTexts, EveryControlHasItsAccessibleNameAndTooltip) {
  int count = 0;
  const ControlHelp *table = ControlHelpTable(count);
  std::set<int> described;
  for (int i = 0; i < count; ++i) {
    const ControlHelp &help = table[i];
    described.insert(help.id);
    QWidget *control = Widget(help.id);
    ASSERT_NE(control, nullptr) << help.id;
    EXPECT_EQ(control->accessibleName(), QString(help.name)) << help.id;
    EXPECT_FALSE(QString(help.name).isEmpty()) << help.id;
    // What a screen reader reads. A combo box is named by its label on Linux, and says its
    // text as its name; everything else says its own name.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(accessible, nullptr);
    if (help.id != TileModeCombo) {
      EXPECT_EQ(accessible->text(QAccessible::Name), QString(help.name)) << help.id;
    }
    EXPECT_EQ(control->toolTip(), QString(help.toolTip)) << help.id;
  }
  EXPECT_EQ(described, (std::set<int>{TileModeLabel, TileModeCombo, AddGridButton, RemoveGridButton, ResetMapButton,
                                      ViewScroller, ViewCanvas}));
  for (int id : {TileModeLabel, TileModeCombo, AddGridButton, RemoveGridButton, ResetMapButton})
    EXPECT_FALSE(Widget(id)->toolTip().isEmpty()) << id;
  // The view's tooltip, seen over its frame and scroll bars, and what a screen reader says
  // of the picture, name every key and button of the view.
  for (const char *keys : {"left button", "Escape", "right button", "wheel", "+", "Ctrl++", "Ctrl+=", "-", "Ctrl+-",
                           "Ctrl+0", "middle button", "Space", "arrow keys", "Page Up", "Page Down", "Home", "End",
                           "Ctrl+Home", "Ctrl+End", "Alt+F", "Alt+M", "Alt+S", "Alt+H", "F10", "Tab", "Shift+Tab",
                           "Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+Y"}) {
    EXPECT_TRUE(Widget(ViewScroller)->toolTip().contains(keys)) << keys;
    EXPECT_TRUE(Widget(ViewCanvas)->accessibleDescription().contains(keys)) << keys;
  }
  for (int id : {TileModeCombo, AddGridButton, RemoveGridButton, ResetMapButton})
    for (const char *keys : {"Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+Y"})
      EXPECT_TRUE(Widget(id)->toolTip().contains(keys)) << id << " " << keys;
  QAccessibleInterface *combo = QAccessible::queryAccessibleInterface(Widget(TileModeCombo));
  bool labelled = false;
  for (const auto &relation : combo->relations(QAccessible::Label))
    labelled = labelled || relation.first->object() == Widget(TileModeLabel);
  EXPECT_TRUE(labelled) << "the TileMode label does not label the box";
  // The canvas explains the tile under the pointer itself; a fixed tooltip would hide that.
  EXPECT_TRUE(Widget(ViewCanvas)->toolTip().isEmpty());
  EXPECT_FALSE(Widget(ViewCanvas)->accessibleDescription().isEmpty());
}

// The closing parenthesis of "16x16 Grid (default)" is drawn whole: the box drawn with it
// and without it differ by at least the parenthesis's own ink, left of the arrow. Run at
// scale 1 and, in desktop_tests_scale2, at scale 2.
TEST_F(ControlTexts, TheTileModeItemsFitTheirBoxWhole) {
  auto *combo = static_cast<QComboBox *>(Widget(TileModeCombo));
  auto *button = static_cast<QPushButton *>(Widget(AddGridButton));
  ASSERT_EQ(combo->size(), QSize(120, 20));
  EXPECT_GE(combo->font().pointSizeF(), button->font().pointSizeF()) << "the text is smaller than the buttons'";
  combo->setEnabled(true);
  ASSERT_EQ(combo->currentText(), "16x16 Grid (default)");
  const QImage whole = combo->grab().toImage();
  combo->setItemText(1, "16x16 Grid (default");
  const QImage cut = combo->grab().toImage();
  combo->setItemText(1, "16x16 Grid (default)");
  ASSERT_EQ(whole.size(), cut.size());
  const qreal ratio = whole.devicePixelRatio();
  int left = whole.width(), right = -1;
  for (int y = 0; y < whole.height(); ++y)
    for (int x = 0; x < whole.width(); ++x)
      if (whole.pixel(x, y) != cut.pixel(x, y)) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  ASSERT_GE(right, 0) << "the closing parenthesis is not drawn at all";
  const QFontMetricsF metrics(combo->font());
  const qreal ink = metrics.boundingRect(")").width(); // in logical pixels
  EXPECT_GE((right - left + 1) / ratio, ink - 1) << "the closing parenthesis is cut";
  // The arrow takes the right end of the box: the parenthesis stands left of it.
  QStyleOptionComboBox option;
  option.initFrom(combo);
  const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo);
  EXPECT_LT(right / ratio, arrow.left());
  EXPECT_GE(arrow.width(), 10) << "the arrow is too narrow to hit";
}

// Runs look on the modal dialog once it is open; look must close it.
template <typename Dialog> static void WhenOpen(std::function<void(Dialog *)> look) {
  QTimer::singleShot(0, [look] {
    auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    look(dialog);
  });
}

static const QString saveFilters = "Portable Network Graphics (*.png)|*.png|Windows Bitmap (*.bmp)|*.bmp";

// The user types a name, then picks the BMP entry with the keyboard (a key on the file type
// box) or in the open list (the mouse): the name stays as typed, and BMP is reported.
TEST_F(FileDialogMemory, ChoosingAnotherFileTypeKeepsTheTypedName) {
  StopScriptingDialogs();
  RememberFileFolder(TempPath("any"));
  const struct {
    const char *name;
    std::function<void(QComboBox *)> chooseBmp;
  } ways[] = {
      {"key", [](QComboBox *types) { QTest::keyClick(types, Qt::Key_Down); }},
      {"list",
       [](QComboBox *types) {
         types->showPopup();
         QAbstractItemView *list = types->view();
         const QRect item = list->visualRect(types->model()->index(1, 0));
         QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
       }},
  };
  for (const auto &way : ways) {
    QString shownName;
    WhenOpen<QFileDialog>([&shownName, &way](QFileDialog *dialog) {
      auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
      auto *types = dialog->findChild<QComboBox *>("fileTypeCombo");
      ASSERT_TRUE(name && types);
      QTest::keyClicks(name, "tiles.png");
      way.chooseBmp(types);
      QApplication::processEvents();
      shownName = name->text();
      EXPECT_EQ(types->currentIndex(), 1) << way.name;
      static_cast<QDialog *>(dialog)->accept();
    });
    int chosen = -1;
    const QString path = AskSaveFileName("Please choose file to save..", "*.png", saveFilters, 0, chosen);
    EXPECT_EQ(shownName, "tiles.png") << way.name;
    EXPECT_EQ(path, QDir(tempDir.path()).filePath("tiles.png")) << way.name;
    EXPECT_EQ(chosen, 1) << way.name;
  }
}

TEST_F(FileDialogMemory, EveryFileDialogStartsInTheFolderOfTheLastFileChosenOrDropped) {
  QDir(tempDir.path()).mkpath("first");
  QDir(tempDir.path()).mkpath("second");
  QDir(tempDir.path()).mkpath("dropped");
  // A file chosen in a scripted open dialog counts as much as one from the real dialog.
  ScriptDialogs({FileDialogStep(OpenFileDialog, "t", "f|*", TempPath("first/a.png"))});
  EXPECT_EQ(AskOpenFileName("t", "*.*", "f|*", 0), TempPath("first/a.png"));
  StopScriptingDialogs();

  QString started;
  auto startedIn = [&started](QFileDialog *dialog) {
    started = dialog->directory().absolutePath();
    dialog->selectFile(QFileInfo(started + "/../second/b.bmp").absoluteFilePath());
    static_cast<QDialog *>(dialog)->accept();
  };
  WhenOpen<QFileDialog>(startedIn);
  int chosen = 0;
  AskSaveFileName("s", "*.png", saveFilters, 0, chosen);
  EXPECT_EQ(started, TempPath("first"));
  EXPECT_EQ(FileDialogFolder(), TempPath("second")) << "the save moved the folder";

  // A file dropped on the window is opened from its folder too.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(TempPath("dropped/c.zirf-map")), QUrl::fromLocalFile(TempPath("first/d.png"))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(MainWindowWidget(), &enter);
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(MainWindowWidget(), &drop);
  ClearEvents();
  EXPECT_EQ(FileDialogFolder(), TempPath("dropped"));
  WhenOpen<QFileDialog>([&started](QFileDialog *dialog) {
    started = dialog->directory().absolutePath();
    dialog->reject();
  });
  EXPECT_EQ(AskOpenFileName("t", "*.*", "f|*", 0), QString());
  EXPECT_EQ(started, TempPath("dropped"));
  EXPECT_EQ(FileDialogFolder(), TempPath("dropped")) << "a cancelled dialog changes nothing";
}
