// A long random session: thousands of events through the dispatcher, each followed by
// the checks that must hold whatever came before. Undo and redo are among the events:
// every state the sheet was in since the picture was opened is kept, and each undo or
// redo must bring back its neighbour exactly; at the end, undoing everything gives the
// freshly opened picture and redoing everything the final sheet, byte for byte. The seed is printed; set
// ZIRF_SESSION_SEED to replay a run and ZIRF_SESSION_EVENTS to change its length.
#include "app/history.h"
#include "app/ids.h"
#include "app/state.h"
#include "platform/imagelib.h"
#include "platform/ui.h"
#include "platform/ui_widgets.h"
#include "tests/support/apptest.h"
#include "tilemap/resetcommands.h"
#include "tilemap/tilemap.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <random>

namespace {

uint64_t EnvNumber(const char *name, uint64_t fallback) {
  const char *text = std::getenv(name);
  return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

// The grid rule, written out plainly: the whole tiles of picture laid out `to` apart on a
// field of colour; what lies beyond the last whole tile, and the line at offset `tile` of
// every cell when tiles move closer, is dropped.
QImage Relaid(const QImage &picture, int tile, int from, int to, int32_t colour) {
  const int across = picture.width() / from, down = picture.height() / from;
  if (across == 0 || down == 0)
    return picture;
  QImage result(across * to, down * to, QImage::Format_RGB888);
  result.fill(QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
  for (int row = 0; row < down; ++row)
    for (int col = 0; col < across; ++col)
      for (int y = 0; y < tile; ++y)
        for (int x = 0; x < tile; ++x)
          result.setPixel(col * to + x, row * to + y, picture.pixel(col * from + x, row * from + y));
  return result;
}

bool IsPermutation(std::vector<int32_t> numbers) {
  std::sort(numbers.begin(), numbers.end());
  for (size_t i = 0; i < numbers.size(); ++i)
    if (numbers[i] != int32_t(i))
      return false;
  return true;
}

class RandomSession : public AppTest {
protected:
  std::mt19937_64 random;
  int Below(int n) { return int(random() % uint64_t(n)); }
  bool Chance(int percent) { return Below(100) < percent; }

  // The picture that restoring the tiles gives back: the picture at the last fresh map,
  // changed by grid operations since. Unknown after reading a map that did not come from it.
  QImage home;
  bool homeKnown = false;
  int mapFiles = 0, pictureFiles = 0;
  int restoresChecked = 0, remappedEvents = 0; // how much of the session the strongest check saw

  void FreshMap() {
    home = WorkPicture();
    homeKnown = true;
  }

  // One state of the sheet in the history, with what restoring gave back then.
  struct Moment {
    QByteArray bytes;
    ProgramState state; // without the zoom, which is no part of a step
    QImage home;
    bool homeKnown;
  };
  std::vector<Moment> moments; // since the picture was opened, oldest first
  size_t done = 0;             // moments[done] is the sheet now
  int undos = 0, redos = 0;

  Moment Now() const {
    Moment now{WorkBytes(), TakeProgramState(), home, homeKnown};
    now.state.zoomValue = 0;
    return now;
  }
  static bool SameSheet(const Moment &a, const Moment &b) { return a.bytes == b.bytes && a.state == b.state; }

  void StartHistory() {
    moments = {Now()};
    done = 0;
  }

  // After every event: a changed sheet is one new step, which drops what was undone.
  void FollowHistory() {
    const Moment now = Now();
    if (!SameSheet(now, moments[done])) {
      moments.resize(done + 1);
      moments.push_back(now);
      ++done;
    }
    ASSERT_EQ(StepsToUndo(), done) << "every change to the sheet is one step";
    ASSERT_EQ(StepsToRedo(), moments.size() - 1 - done);
  }

  void UndoOrRedo(bool undo) {
    const Moment before = Now();
    Feed(MenuChosen(undo ? UndoShortcut : RedoShortcut));
    if (undo && done > 0)
      --done, ++undos;
    else if (!undo && done + 1 < moments.size())
      ++done, ++redos;
    const Moment &expected = moments[done];
    ASSERT_TRUE(SameSheet(Now(), expected)) << (undo ? "undo" : "redo") << " to step " << done;
    home = expected.home;
    homeKnown = expected.homeKnown;
  }

  // Scripts the dialogs an event will show, feeds it, and checks they were all shown.
  void FeedWith(const std::vector<DialogStep> &steps, const Event &event) {
    ScriptDialogs(steps);
    Feed(event);
    ASSERT_TRUE(DialogScriptFailures().isEmpty()) << DialogScriptFailures().join("\n").toStdString();
  }

  void OpenNewPicture() {
    // Sizes with and without partial edge tiles at 8, 16 and after the grid.
    static const QSize sizes[] = {{48, 32}, {96, 64}, {80, 48}, {40, 24}, {100, 70}, {51, 34}, {64, 45}, {73, 27}};
    const QSize size = Chance(50) ? sizes[Below(8)] : QSize(40 + Below(61), 24 + Below(47));
    QImage picture(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x)
        picture.setPixel(x, y, qRgb(Below(256), Below(256), Below(256)));
    const QString path = TempPath(QString("start%1.png").arg(pictureFiles++));
    ASSERT_TRUE(picture.save(path, "PNG"));
    FeedWith({FileDialogStep(OpenFileDialog, openTitle, openPictureFilters, path)}, MenuChosen(MenuOpenImage));
    ASSERT_EQ(WorkPicture(), picture);
    FreshMap();
    StartHistory();
  }

  void Swap() {
    const int w = ImageWidth(workImage) * zoom, h = ImageHeight(workImage) * zoom;
    Feed(GadgetAt(ViewCanvas, GadgetLeftPressed, Below(w + 8) - 4, Below(h + 8) - 4));
    Feed(GadgetAt(ViewCanvas, GadgetLeftReleased, Below(w + 8) - 4, Below(h + 8) - 4));
  }

  void ChangeTileMode() {
    if (!ControlEnabled(TileModeCombo))
      return;
    const bool yes = Chance(50), asked = remapped == 1;
    const QImage before = home;
    const bool knew = homeKnown;
    SetComboSelection(TileModeCombo, Below(2));
    FeedWith(asked ? std::vector<DialogStep>{TileModeQuestion(yes)} : std::vector<DialogStep>{},
             GadgetAt(TileModeCombo, GadgetSelectionChanged));
    if (asked && yes && knew) {
      ASSERT_EQ(WorkPicture(), before) << "Yes restores the tiles first";
    }
    const std::vector<int32_t> numbers = MapNumbers();
    ASSERT_TRUE(IsPermutation(numbers));
    ASSERT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << "a fresh map";
    FreshMap();
  }

  void ResetMap(bool button) {
    if (button && !ControlEnabled(ResetMapButton))
      return;
    const QImage before = home;
    const bool knew = homeKnown;
    Feed(button ? Clicked(ResetMapButton) : MenuChosen(MenuResetMap));
    if (knew) {
      ASSERT_EQ(WorkPicture(), before);
    }
    ASSERT_EQ(remapped, 0);
    FreshMap();
  }

  void Grid(bool add) {
    const int button = add ? AddGridButton : RemoveGridButton;
    if (!ControlEnabled(button))
      return;
    Feed(Clicked(button));
    home = add ? Relaid(home, tileSize, tileSize, tileSize + 1, gridColor)
               : Relaid(home, tileSize, tileSize + 1, tileSize, gridColor);
    ASSERT_EQ(gridOn, add ? 1 : 0);
  }

  void SaveAndReloadMap() {
    const QString path = TempPath(QString("map%1.zirf-map").arg(mapFiles++ % 3));
    const std::vector<int32_t> numbers = MapNumbers();
    std::vector<DialogStep> steps = {FileDialogStep(SaveFileDialog, saveTitle, mapFilters, path)};
    if (QFile::exists(path))
      steps.push_back(ReplaceQuestion(path, true));
    FeedWith(steps, MenuChosen(MenuSaveMap));
    // Scramble the map first, by reading one of sevens, so that reading it back has something to undo.
    const QString sevens = TempPath("sevens.zirf-map");
    WriteBytes(sevens, QByteArray("7\r\n").repeated(int(numbers.size())));
    FeedWith({FileDialogStep(OpenFileDialog, openTitle, mapFilters, sevens)}, MenuChosen(MenuOpenMap));
    const bool knew = homeKnown;
    homeKnown = false; // as the map of sevens stands, which an undo can bring back
    FollowHistory();
    FeedWith({FileDialogStep(OpenFileDialog, openTitle, mapFilters, path)}, MenuChosen(MenuOpenMap));
    homeKnown = knew;
    ASSERT_EQ(MapNumbers(), numbers);
    ASSERT_EQ(remapped, 1);
  }

  // A map that is no permutation of the tiles: afterwards only a fresh map says what comes home.
  void ReadForeignMap() {
    const QString path = TempPath("foreign.zirf-map");
    QByteArray text;
    for (int i = 0; i < 3; ++i)
      text += QByteArray::number(Below(5) + 100000) + "\r\n";
    WriteBytes(path, text);
    FeedWith({FileDialogStep(OpenFileDialog, openTitle, mapFilters, path)}, MenuChosen(MenuOpenMap));
    homeKnown = false;
  }

  void SaveAndReloadPicture() {
    const int entry = Below(2);
    const QString path = TempPath(QString("saved%1").arg(pictureFiles++) + (entry == 0 ? ".png" : ".bmp"));
    const QImage picture = WorkPicture();
    FeedWith({FileDialogStep(SaveFileDialog, saveTitle, pictureFilters, path, entry)}, MenuChosen(MenuSaveImage));
    FeedWith({FileDialogStep(OpenFileDialog, openTitle, openPictureFilters, path)}, MenuChosen(MenuOpenImage));
    ASSERT_EQ(WorkPicture(), picture);
    ASSERT_EQ(gridOn, 0);
    ASSERT_EQ(tileSize, 16);
    ASSERT_EQ(zoom, 1);
    FreshMap();
    StartHistory();
    QFile::remove(path);
  }

  void Resize() {
    MainWindowWidget()->resize(400 + Below(500), 300 + Below(400));
    FeedQueued();
  }

  void CheckInvariants() {
    ASSERT_TRUE(ImageExists(workImage));
    const int pitch = CellPitch();
    ASSERT_EQ(tileCols, ImageWidth(workImage) / pitch);
    ASSERT_EQ(tileRows, ImageHeight(workImage) / pitch);
    ASSERT_EQ(tileMap.size(), size_t(tileCols + 1) * size_t(tileRows + 1));
    ASSERT_GE(zoom, 1);
    ASSERT_LE(zoom, 10);
    ASSERT_EQ(ControlEnabled(AddGridButton), gridOn == 0);
    ASSERT_EQ(ControlEnabled(RemoveGridButton), gridOn != 0);
    ASSERT_EQ(ControlEnabled(TileModeCombo), gridOn == 0);
    ASSERT_EQ(ControlEnabled(ResetMapButton), remapped != 0);
    ASSERT_EQ(ComboSelection(TileModeCombo), tileSize == 8 ? 0 : 1);
    if (!homeKnown || !IsPermutation(MapNumbers()))
      return;
    // Restore on a copy of the state, compare, and put everything back.
    const int saved = AllocateImageNumber();
    ASSERT_TRUE(CopyImage(saved, workImage));
    const std::vector<int32_t> map = tileMap;
    const int remappedBefore = remapped;
    RestoreTiles();
    const QImage restored = WorkPicture();
    MoveImage(workImage, saved);
    tileMap = map;
    remapped = remappedBefore;
    ASSERT_EQ(restored, home) << "restoring does not bring back the picture of the last fresh map";
    ++restoresChecked;
    remappedEvents += restored != WorkPicture();
  }

  // A few undos, then some of them redone.
  void TravelInHistory() {
    const int back = 1 + Below(3), forward = Below(back + 1);
    for (int i = 0; i < back + forward && !HasFatalFailure(); ++i)
      UndoOrRedo(i < back);
  }

  void RandomEvent() {
    const int pick = Below(110);
    if (pick >= 100)
      TravelInHistory();
    else if (pick < 40)
      Swap();
    else if (pick < 52)
      Feed(WheelTurned(Chance(50) ? 120 : -120 * (1 + Below(2))));
    else if (pick < 60)
      Grid(true);
    else if (pick < 68)
      Grid(false);
    else if (pick < 76)
      ChangeTileMode();
    else if (pick < 80)
      ResetMap(true);
    else if (pick < 84)
      ResetMap(false);
    else if (pick < 88)
      SaveAndReloadMap();
    else if (pick < 90)
      ReadForeignMap();
    else if (pick < 93)
      SaveAndReloadPicture();
    else if (pick < 95)
      Resize();
    else if (pick < 97)
      OpenNewPicture();
    else
      Feed(WheelTurned(0));
  }
};

TEST_F(RandomSession, InvariantsHoldAfterEveryEvent) {
  const uint64_t seed = EnvNumber("ZIRF_SESSION_SEED", std::random_device()());
  const uint64_t events = EnvNumber("ZIRF_SESSION_EVENTS", 10000);
  std::cout << "random session: seed " << seed << ", " << events << " events (replay with ZIRF_SESSION_SEED=" << seed
            << ")" << std::endl;
  RecordProperty("seed", std::to_string(seed));
  random.seed(seed);
  OpenNewPicture();
  for (uint64_t i = 0; i < events; ++i) {
    RandomEvent();
    if (!HasFatalFailure())
      FollowHistory();
    if (HasFatalFailure())
      FAIL() << "seed " << seed << ", event " << i;
    CheckInvariants();
    if (HasFatalFailure())
      FAIL() << "seed " << seed << ", after event " << i;
  }
  std::cout << "restoring checked after " << restoresChecked << " events, " << remappedEvents
            << " of them with tiles out of place; " << undos << " undos, " << redos << " redos" << std::endl;
  EXPECT_GT(remappedEvents, int(events / 4)) << "the session hardly moved a tile";
  // Everything undone: the picture as it was opened; everything redone: the sheet as it is.
  const size_t steps = done;
  for (size_t i = 0; i < steps; ++i)
    Feed(MenuChosen(UndoShortcut));
  EXPECT_TRUE(SameSheet(Now(), moments.front())) << "undoing all " << steps << " steps";
  EXPECT_EQ(StepsToUndo(), 0u);
  for (size_t i = 0; i < moments.size() - 1; ++i)
    Feed(MenuChosen(RedoShortcut));
  EXPECT_TRUE(SameSheet(Now(), moments.back())) << "redoing all " << moments.size() - 1 << " steps";
  home = moments.back().home; // the session may have ended with steps undone
  homeKnown = moments.back().homeKnown;
  CheckInvariants();
}

} // namespace
