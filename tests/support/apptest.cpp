/*
 * Builds the shared fixture and helpers for the program's tests. SetUp destroys any window, images
 * and queued events left from before, starts the program again, and lets Qt deliver the events of
 * showing the window so they can be discarded. It then scripts dialogs with nothing expected. The
 * helpers build Event values that go through Dispatch as the loop's would, read the working image
 * and the program's globals back for comparison, and build expected dialog steps and pictures.
 * TearDown fails the test on unmet dialog steps or a busy cursor left on, and clears the cursor
 * for the next test.
 */
#include "tests/support/apptest.h"

#include "app/dispatch.h"
#include "app/history.h"
#include "app/ids.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "app/state.h"
#include "image/view.h"
#include "platform/imagelib.h"
#include "platform/progress.h"
#include "platform/ui.h"
#include "platform/ui_widgets.h"
#include "tilemap/blockdrag.h"
#include "tilemap/tilehashes.h"
#include "tilemap/tilemap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScrollArea>

void AppTest::SetUp() {
  ASSERT_TRUE(tempDir.isValid());
  DestroyMainWindow();
  FreeAllImages();
  ClearEvents();
  StartProgram();
  ClearHistory(); // it lives in globals, like the rest of the program's state
  PumpToolkit();
  ClearEvents(); // the size and focus events of showing the window
  ScriptDialogs({});
  SetProgressClock([] { return int64_t(0); }); // no progress dialog unless a test drives the clock
}

void AppTest::TearDown() {
  // Each failure the dialog script collected goes on its own line of the one failure message.
  const QStringList failures = DialogScriptFailures();
  EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
  StopScriptingDialogs();
  SetProgressClock({});
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the busy cursor was left on";
  // Qt keeps override cursors on a stack, so one restore is needed for each cursor set; the loop
  // empties it.
  while (QGuiApplication::overrideCursor())
    QGuiApplication::restoreOverrideCursor();
}

QString AppTest::TempPath(const QString &name) const { return tempDir.filePath(name); }

// EXPECT rather than ASSERT: a failed save marks the test failed but still returns the path.
QString AppTest::WritePicture(const QImage &picture, const QString &name, const char *format) const {
  const QString path = TempPath(name);
  EXPECT_TRUE(picture.save(path, format)) << path.toStdString();
  return path;
}

Event GadgetAt(int id, int type, int x, int y) {
  Event event;
  event.kind = GadgetEvent;
  event.sourceId = id;
  event.type = type;
  event.x = x;
  event.y = y;
  return event;
}

Event Clicked(int id) { return GadgetAt(id, GadgetClicked); }

Event MenuChosen(int id) {
  Event event;
  event.kind = MenuEvent;
  event.menuId = id;
  return event;
}

Event WheelTurned(int rotation) {
  Event event;
  event.kind = WheelEvent;
  event.rotation = rotation;
  return event;
}

Event FilesDropped(const QString &files) {
  Event event;
  event.kind = DropEvent;
  event.dropKind = DropFiles;
  event.files = files;
  return event;
}

Event SimpleEvent(EventKind kind) {
  Event event;
  event.kind = kind;
  return event;
}

// Feed dispatches at once without pumping Qt; FeedQueued pumps first.
void Feed(const Event &event) { Dispatch(event); }

void FeedQueued() {
  PumpToolkit();
  Event event;
  // The queue is re-checked after every dispatch, so events posted while dispatching are handled
  // in the same call.
  while (TakeEvent(event))
    Dispatch(event);
}

QImage PatternPicture(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB888);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
  return picture;
}

QByteArray WorkBytes() {
  QByteArray bytes;
  // A 10-pixel row at 24 bits gives 30 bytes; only those bytes of each row are appended.
  const int rowBytes = ImageWidth(workImage) * ImageDepth(workImage) / 8;
  for (int y = 0; y < ImageHeight(workImage); ++y)
    bytes.append(reinterpret_cast<const char *>(ImageRowConst(workImage, y)), rowBytes);
  return bytes;
}

QImage WorkPicture() {
  if (!ImageExists(workImage))
    return QImage();
  QImage picture(ImageWidth(workImage), ImageHeight(workImage), QImage::Format_RGB888);
  // bpp is 3 or 4; the first three bytes of each pixel are copied, so a fourth byte is skipped.
  const int bpp = ImageDepth(workImage) / 8;
  for (int y = 0; y < picture.height(); ++y) {
    const uint8_t *row = ImageRowConst(workImage, y);
    uchar *out = picture.scanLine(y);
    for (int x = 0; x < picture.width(); ++x)
      for (int c = 0; c < 3; ++c)
        out[x * 3 + c] = row[x * bpp + c];
  }
  return picture;
}

void OpenPicture(const QImage &picture) {
  AdoptImage(workImage,
             picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGB888));
  tileSize = 16;
  gridOn = 0;
  InitTileMap();
  remapped = 0;
  ClearHistory();
  ClearSelection();
  ForgetTileHashes();
  UpdateControls();
  zoom = 1;
  RefreshView();
}

DialogStep ReplaceQuestion(const QString &path, bool yes) {
  DialogStep step;
  step.kind = YesNoDialog;
  step.title = "Confirm Save As";
  step.text = path + " already exists. Do you want to replace it?";
  step.answerYes = yes;
  return step;
}

DialogStep SaveWarning(const QString &path) {
  DialogStep step;
  step.kind = WarningDialog;
  step.title = "Save failed";
  step.text = "Could not write " + path + ".\nAny file that was already there is unchanged.";
  return step;
}

DialogStep OpenWarning(const QString &path, const QString &reason) {
  DialogStep step;
  step.kind = WarningDialog;
  step.title = "Open failed";
  step.text = "ZIRF could not open \"" + QFileInfo(path).fileName() + "\": " + reason + ".";
  return step;
}

DialogStep MapWarning(const QString &path, const QString &reason) {
  // Keeps OpenWarning's kind and title and replaces only the text.
  DialogStep step = OpenWarning(path, reason);
  step.text = "ZIRF could not read the map \"" + QFileInfo(path).fileName() + "\": " + reason + ".";
  return step;
}

void WriteBytes(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray FileBytes(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

ProgramState TakeProgramState() {
  // The order must follow ProgramState's fields (picture, depth, zoomValue, grid, tiles, remap,
  // cols, rows, comboSelection, map); most are ints, so a swap would still compile.
  return {WorkPicture(), ImageDepth(workImage),         zoom,   gridOn, tileSize, remapped, tileCols,
          tileRows,      ComboSelection(TileModeCombo), tileMap};
}

std::vector<int32_t> MapNumbers() {
  std::vector<int32_t> numbers;
  for (int row = 0; row < tileRows; ++row)
    for (int col = 0; col < tileCols; ++col)
      numbers.push_back(TileCell(col, row));
  return numbers;
}

DialogStep FileDialogStep(DialogKind kind, const QString &title, const QString &filters, const QString &path,
                          int entry) {
  DialogStep step;
  step.kind = kind;
  step.title = title;
  // The filter list travels in the step's text field.
  step.text = filters;
  step.answerPath = path;
  step.answerFilter = entry;
  return step;
}

DialogStep TileModeQuestion(bool yes) {
  DialogStep step;
  step.kind = YesNoDialog;
  step.title = "";
  step.text = "Reset alle remapped tiles?";
  step.answerYes = yes;
  return step;
}

QStringList FolderEntries(const QString &folder) {
  // NoDotAndDotDot drops only . and ..; Hidden and System keep every other entry.
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

std::vector<Event> TakeAll() {
  PumpToolkit();
  std::vector<Event> events;
  Event event;
  while (TakeEvent(event))
    events.push_back(event);
  return events;
}

QScrollArea *Scroller() { return static_cast<QScrollArea *>(ControlWidget(ViewScroller)); }

// grab renders the widget as it is drawn now; converting to RGB888 drops alpha so it compares with
// RGB888 pictures.
QImage CanvasPixels() { return ControlWidget(ViewCanvas)->grab().toImage().convertToFormat(QImage::Format_RGB888); }

QRegion Differences(const QImage &shown, const QImage &expected) {
  QRegion region;
  // Only shown's size is walked, so expected must be at least as large.
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (shown.pixel(x, y) != expected.pixel(x, y))
        region += QRect(x, y, 1, 1);
  return region;
}

QImage Enlarged(const QImage &picture, int factor) {
  QImage view(picture.width() * factor, picture.height() * factor, QImage::Format_RGB888);
  for (int y = 0; y < view.height(); ++y)
    for (int x = 0; x < view.width(); ++x)
      view.setPixel(x, y, picture.pixel(x / factor, y / factor));
  return view;
}

void ZoomTo(int factor) {
  while (zoom < factor)
    Feed(WheelTurned(120));
}
