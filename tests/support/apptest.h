// A fresh start of the program for every test: offscreen window, start state, scripted
// dialogs with nothing expected (so any dialog a test does not announce fails it).
#pragma once

#include "platform/dialogscript.h"
#include "platform/events.h"

#include <QImage>
#include <QRegion>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

class QScrollArea;

// The file dialogs' titles and filter lists, as the window shows them.
inline const QString openTitle = "Please choose file to open..";
inline const QString saveTitle = "Please choose file to save..";
inline const QString openPictureFilters = "Supported Images (*.bmp;*.jpg;*.png;*.gif)|*.bmp;*.jpg;*.png;*.gif";
inline const QString pictureFilters = "Portable Network Graphics (*.png)|*.png|Windows Bitmap (*.bmp)|*.bmp";
inline const QString mapFilters = "ZIRF Image MapData (*.zirf-map)|*.zirf-map";

class AppTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A path inside this test's own temporary folder.
  QString TempPath(const QString &name) const;
  // Writes picture to the temporary folder in format ("PNG", "BMP", ...) and returns its path.
  QString WritePicture(const QImage &picture, const QString &name, const char *format = "PNG") const;

  QTemporaryDir tempDir;
};

// Event values as the platform would post them.
Event GadgetAt(int id, int type, int x = 0, int y = 0);
Event Clicked(int id);
Event MenuChosen(int id);
Event WheelTurned(int rotation);
Event FilesDropped(const QString &files);
Event SimpleEvent(EventKind kind);

// Every event queued now, once Qt has delivered pending input, in order.
std::vector<Event> TakeAll();
// The scroll area that holds the view.
QScrollArea *Scroller();
// Dispatches one event, as the loop does.
void Feed(const Event &event);
// Lets Qt deliver pending input, then dispatches every queued event in order.
void FeedQueued();

// A picture whose every pixel differs from its neighbours: red = x, green = y, blue = x ^ y (mod 256).
QImage PatternPicture(int width, int height);
// The working picture as a QImage in RGB888 (colours only).
QImage WorkPicture();
// Every byte of every pixel of the working picture, every channel, row after row.
QByteArray WorkBytes();

// Puts picture (RGB888 or RGBA8888) into workImage in the state a freshly opened picture
// starts in, without reading a file: 16x16 tiles, no grid, fresh map, empty history,
// zoom 1, view drawn.
void OpenPicture(const QImage &picture);

// Dialog steps that several areas expect.
DialogStep ReplaceQuestion(const QString &path, bool yes); // "Confirm Save As" for path, answered
DialogStep SaveWarning(const QString &path);               // the warning after a failed save of path
// The warning after a failed open of the picture at path, for reason ("the file is cut short").
DialogStep OpenWarning(const QString &path, const QString &reason);
// The same after a map file at path could not be read.
DialogStep MapWarning(const QString &path, const QString &reason);

// Writes bytes to path, failing the test when that is not possible.
void WriteBytes(const QString &path, const QByteArray &bytes);
// The bytes of the file at path; "<unreadable>" when there is no file to read, so that a
// missing file never equals an empty one.
QByteArray FileBytes(const QString &path);

// Everything a step that fails (a save, a file that cannot be read, memory running out)
// must leave as it was: the picture, its depth, the zoom, the grid and tile state, the
// tile-mode box and the whole map.
struct ProgramState {
  QImage picture;
  int depth, zoomValue, grid, tiles, remap, cols, rows, comboSelection;
  std::vector<int32_t> map;
  bool operator==(const ProgramState &) const = default;
};
ProgramState TakeProgramState();

// The numbers of the whole-tile cells of the tile map, in reading order.
std::vector<int32_t> MapNumbers();

// A file dialog expected with title and filter list, answered with path (empty: cancelled)
// and, for a save dialog, the filter entry chosen.
DialogStep FileDialogStep(DialogKind kind, const QString &title, const QString &filters, const QString &path,
                          int entry = 0);
// The question before the tile mode changes, answered Yes or No.
DialogStep TileModeQuestion(bool yes);

// Every name in folder, hidden ones included, sorted: a temporary file left behind shows here.
QStringList FolderEntries(const QString &folder);

// What the canvas shows now, colours only.
QImage CanvasPixels();

// Where shown differs from expected, pixel by pixel.
QRegion Differences(const QImage &shown, const QImage &expected);

// The view of picture at zoom factor, built pixel by pixel.
QImage Enlarged(const QImage &picture, int factor);

// Turns the wheel away from the user until the zoom is factor.
void ZoomTo(int factor);
