// Long work shows a progress dialog once it has run for half a second; saving can be
// cancelled there. The tests drive the clock the half second is measured on: every
// look at the clock is a moment at which the work reports, so the test looks at what
// the user sees at each of them.
#include "app/ids.h"
#include "app/state.h"
#include "platform/progress.h"
#include "platform/ui_widgets.h"
#include "tests/support/apptest.h"
#include "tilemap/tilemap.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <functional>

namespace {

const QString saveFilters = "Portable Network Graphics (*.png)|*.png|Windows Bitmap (*.bmp)|*.bmp";

QWidget *ShownProgressDialog() {
  QWidget *modal = QApplication::activeModalWidget();
  return modal && modal->objectName() == "progressDialog" ? modal : nullptr;
}

bool BusyCursorShown() {
  return QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

// What the user saw while the work ran, looked at each time the work read the clock.
struct Watch {
  int looks = 0;
  int looksWithDialog = 0;
  bool busyBeforeDialog = false, busyWithDialog = false;
  QString title, text;
  std::vector<int> barValues;
  std::function<void(QWidget *)> onDialog; // what the user does while the dialog is up

  void Look() {
    ++looks;
    QWidget *dialog = ShownProgressDialog();
    if (!dialog) {
      busyBeforeDialog = busyBeforeDialog || BusyCursorShown();
      return;
    }
    ++looksWithDialog;
    busyWithDialog = busyWithDialog || BusyCursorShown();
    title = dialog->windowTitle();
    text = dialog->findChild<QLabel *>()->text();
    barValues.push_back(dialog->findChild<QProgressBar *>()->value());
    if (onDialog)
      onDialog(dialog);
  }
};

class Progress : public AppTest {
protected:
  // Every look at the clock moves it on by stepMs.
  void DriveClock(int64_t stepMs) {
    SetProgressClock([this, stepMs] {
      watch.Look();
      return now += stepMs;
    });
  }
  Watch watch;
  int64_t now = 0;
};

struct LongWork {
  const char *name;
  QString title, text;
  std::function<void()> prepare;                  // on a fresh 256 x 256 picture, unseen
  std::function<void(const QString &folder)> run; // the work watched
};

// Exchanges each 16 x 16 tile of the 256 x 256 sheet with its mirror through the centre,
// so that Reset Map has every tile to move.
void MirrorTheSheet() {
  for (int tile = 0; tile < 128; ++tile) {
    const int mirror = 255 - tile;
    Feed(GadgetAt(ViewCanvas, GadgetLeftPressed, tile % 16 * 16 + 1, tile / 16 * 16 + 1));
    Feed(GadgetAt(ViewCanvas, GadgetLeftReleased, mirror % 16 * 16 + 1, mirror / 16 * 16 + 1));
  }
}

void SaveAs(const QString &path, int entry) {
  ScriptDialogs({FileDialogStep(SaveFileDialog, saveTitle, saveFilters, path, entry)});
  Feed(MenuChosen(MenuSaveImage));
}

const auto nothing = [] {};

const std::vector<LongWork> longWork = {
    {"Add Grid", "Add Grid", "Adding the grid…", nothing, [](const QString &) { Feed(Clicked(AddGridButton)); }},
    {"Remove Grid", "Remove Grid", "Removing the grid…", [] { Feed(Clicked(AddGridButton)); },
     [](const QString &) { Feed(Clicked(RemoveGridButton)); }},
    {"Reset Map", "Reset Map", "Putting every tile back in its place…", MirrorTheSheet,
     [](const QString &) { Feed(MenuChosen(MenuResetMap)); }},
    {"Save PNG", "Saving", "Saving sheet.png…", nothing,
     [](const QString &folder) { SaveAs(folder + "/sheet.png", 0); }},
    {"Save BMP", "Saving", "Saving sheet.bmp…", nothing,
     [](const QString &folder) { SaveAs(folder + "/sheet.bmp", 1); }},
};

} // namespace

// With and without the dialog the work ends in exactly the same picture and files; the
// dialog shows the work's title, grows and is gone afterwards; the busy cursor is on
// until the dialog appears and off when the work has ended.
TEST_F(Progress, LongWorkShowsTheDialogAndEndsAsWithout) {
  for (const LongWork &work : longWork) {
    SCOPED_TRACE(work.name);
    const QString quiet = TempPath(QString(work.name) + " quiet"), shown = TempPath(QString(work.name) + " shown");
    ASSERT_TRUE(QDir().mkdir(quiet) && QDir().mkdir(shown));

    SetProgressClock([] { return int64_t(0); });
    OpenPicture(PatternPicture(256, 256));
    work.prepare();
    work.run(quiet);
    const QImage quietPicture = WorkPicture();

    OpenPicture(PatternPicture(256, 256));
    work.prepare();
    watch = Watch{};
    DriveClock(100);
    work.run(shown);
    SetProgressClock([] { return int64_t(0); });

    EXPECT_EQ(WorkPicture(), quietPicture);
    for (const QString name : {"sheet.png", "sheet.bmp"})
      EXPECT_EQ(FileBytes(shown + "/" + name), FileBytes(quiet + "/" + name)) << name.toStdString();
    EXPECT_GT(watch.looksWithDialog, 2);
    EXPECT_EQ(watch.title, work.title);
    EXPECT_EQ(watch.text, work.text);
    ASSERT_FALSE(watch.barValues.empty());
    EXPECT_TRUE(std::is_sorted(watch.barValues.begin(), watch.barValues.end()));
    EXPECT_GT(watch.barValues.back(), watch.barValues.front());
    EXPECT_TRUE(watch.busyBeforeDialog);
    EXPECT_FALSE(watch.busyWithDialog);
    EXPECT_EQ(ShownProgressDialog(), nullptr);
    EXPECT_FALSE(BusyCursorShown());
  }
}

// Work that ends within half a second shows no dialog, only the busy cursor.
TEST_F(Progress, ShortWorkShowsNoDialog) {
  OpenPicture(PatternPicture(256, 256));
  DriveClock(1); // 16 tile rows, 256 picture rows: far below half a second
  Feed(Clicked(AddGridButton));
  MirrorTheSheet();
  Feed(MenuChosen(MenuResetMap));
  SaveAs(TempPath("quick.png"), 0);
  EXPECT_GT(watch.looks, 256);
  EXPECT_EQ(watch.looksWithDialog, 0);
  EXPECT_TRUE(watch.busyBeforeDialog);
  EXPECT_TRUE(QFile::exists(TempPath("quick.png")));
}

// Cancelling a save, by the button or by Escape, writes nothing: a file already there
// keeps every byte, no temporary file is left, no warning follows, and the picture and
// its map are as they were.
TEST_F(Progress, CancellingASaveLeavesTheOldFile) {
  struct Case {
    const char *name;
    int entry;
    std::function<void(QWidget *)> cancel;
  };
  const auto clickCancel = [](QWidget *dialog) {
    QTest::mouseClick(dialog->findChild<QPushButton *>("progressCancel"), Qt::LeftButton);
  };
  const auto pressEscape = [](QWidget *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); };
  const std::vector<Case> cases = {
      {"sheet.png", 0, clickCancel}, {"sheet.bmp", 1, clickCancel}, {"sheet.png", 0, pressEscape}};
  OpenPicture(PatternPicture(256, 256));
  MirrorTheSheet();
  const QImage picture = WorkPicture();
  const std::vector<int32_t> map = MapNumbers();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = TempPath(c.name);
    WriteBytes(path, "the old file");
    watch = Watch{};
    watch.onDialog = c.cancel;
    DriveClock(100);
    ScriptDialogs({FileDialogStep(SaveFileDialog, saveTitle, saveFilters, path, c.entry), ReplaceQuestion(path, true)});
    Feed(MenuChosen(MenuSaveImage));
    EXPECT_EQ(FileBytes(path), QByteArray("the old file"));
    EXPECT_EQ(watch.looksWithDialog, 1); // the work stopped at the first report after the cancel
    EXPECT_EQ(ShownProgressDialog(), nullptr);
    EXPECT_TRUE(DialogScriptFailures().isEmpty()) << DialogScriptFailures().join("\n").toStdString();
  }
  EXPECT_EQ(FolderEntries(tempDir.path()), QStringList({"sheet.bmp", "sheet.png"}));
  EXPECT_EQ(WorkPicture(), picture);
  EXPECT_EQ(MapNumbers(), map);
}

// Work that cannot be cancelled has no Cancel button, and Escape or the close box do not
// stop it: the grid is still added.
TEST_F(Progress, WorkThatCannotBeCancelledIgnoresEscapeAndClose) {
  OpenPicture(PatternPicture(256, 256));
  watch.onDialog = [](QWidget *dialog) {
    EXPECT_EQ(dialog->findChild<QPushButton *>("progressCancel"), nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    dialog->close();
  };
  DriveClock(100);
  Feed(Clicked(AddGridButton));
  EXPECT_GT(watch.looksWithDialog, 2);
  EXPECT_EQ(gridOn, 1);
  EXPECT_EQ(WorkPicture().size(), QSize(272, 272));
}

// Input that reaches the main window while the dialog is up waits in the queue and is
// handled after the work, in order.
TEST_F(Progress, InputWaitsUntilTheWorkHasEnded) {
  OpenPicture(PatternPicture(256, 256));
  bool turned = false;
  watch.onDialog = [&turned](QWidget *) {
    if (turned)
      return;
    turned = true;
    QWidget *canvas = ControlWidget(ViewCanvas);
    QWheelEvent wheel(QPointF(5, 5), canvas->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
  };
  DriveClock(100);
  Feed(Clicked(AddGridButton));
  EXPECT_TRUE(turned);
  EXPECT_EQ(zoom, 1);
  std::vector<Event> waiting;
  for (Event event; TakeEvent(event);)
    waiting.push_back(event);
  EXPECT_EQ(std::count_if(waiting.begin(), waiting.end(), [](const Event &e) { return e.kind == WheelEvent; }), 1);
  for (const Event &event : waiting)
    Feed(event);
  EXPECT_NE(zoom, 1);
}
