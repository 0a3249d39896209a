// Undo and redo: every step that changes the sheet comes back exactly as it was before it,
// and goes forward again exactly as it was after it, through the two shortcuts' rows.
#include "app/history.h"
#include "app/ids.h"
#include "app/state.h"
#include "platform/allocation.h"
#include "platform/colour.h"
#include "platform/imagelib.h"
#include "platform/ui.h"
#include "tests/support/apptest.h"
#include "tilemap/tilemap.h"

#include <functional>

using History = AppTest;

namespace {

// The grid colour every case starts with, so that grid lines drawn during preparation are the same
// each time.
const int32_t magenta = PackColour(255, 0, 255);

// What undo and redo must bring back: every byte of the picture, its size and depth, the
// whole map, the flags, the combo box and which controls are enabled. Not the zoom.
struct Sheet {
  // Every byte of the work picture, as WorkBytes returns it.
  QByteArray bytes;
  // The program state as TakeProgramState returns it; TakeSheet zeroes its zoom.
  ProgramState state;
  // The enabled state of the four controls, always in the same order, so that comparing vectors
  // compares control by control.
  std::vector<bool> enabled;
  // Compares all three fields together; tests use it for equality and for proving that a step
  // changed something.
  bool operator==(const Sheet &) const = default;
};

Sheet TakeSheet() {
  Sheet sheet{WorkBytes(), TakeProgramState(), {}};
  // Zoom is not part of undo, so it is cleared and a zoom change never makes two sheets differ.
  sheet.state.zoomValue = 0;
  for (int id : {AddGridButton, RemoveGridButton, TileModeCombo, ResetMapButton})
    sheet.enabled.push_back(ControlEnabled(id));
  return sheet;
}

void Undo() { Feed(MenuChosen(UndoShortcut)); }
void Redo() { Feed(MenuChosen(RedoShortcut)); }

// A press and a release fed straight to the loop with no moves between, which gives one swap of
// the tiles under the two points.
void Drag(int fromX, int fromY, int toX, int toY) {
  Feed(GadgetAt(ViewCanvas, GadgetLeftPressed, fromX, fromY));
  Feed(GadgetAt(ViewCanvas, GadgetLeftReleased, toX, toY));
}

// Dialog answers are scripted before the change is fed, because the change itself may ask the
// tile-mode question.
void ChooseTileMode(int item, std::vector<DialogStep> dialogs = {}) {
  ScriptDialogs(dialogs);
  SetComboSelection(TileModeCombo, item);
  Feed(GadgetAt(TileModeCombo, GadgetSelectionChanged));
}

// 45 x 37: partial edge tiles at both tile sizes.
void OpenEdgePicture() { OpenPicture(PatternPicture(45, 37)); }

} // namespace

TEST_F(History, EveryKindOfStepIsUndoneAndRedoneExactly) {
  // 12 lines for the 4 x 3 tiles of a 64 x 48 sheet: equal, negative and large numbers.
  const QString mapPath = TempPath("odd.zirf-map");
  // Twelve lines, one per tile of the 4 x 3 map that a 64 x 48 sheet gives.
  WriteBytes(mapPath, "5\r\n5\r\n-3\r\n0\r\n70000\r\n-32768\r\n2\r\n2\r\n11\r\n1\r\n-1\r\n9\r\n");
  const auto open64 = [] { OpenPicture(PatternPicture(64, 48)); };
  // Two swaps leave the map out of order, so Reset Map and the tile-mode question have something
  // to act on.
  const auto rearranged = [] {
    OpenPicture(PatternPicture(64, 48));
    Drag(3, 3, 40, 20);
    Drag(20, 40, 50, 3);
  };
  struct Case {
    const char *name;
    std::function<void()> prepare, step;
  };
  const std::vector<Case> cases = {
      {"swap", open64, [] { Drag(3, 3, 40, 20); }},
      {"swap with the grid on",
       [] {
         OpenPicture(PatternPicture(64, 48));
         Feed(Clicked(AddGridButton));
       },
       [] { Drag(3, 3, 60, 40); }},
      {"Reset Map button", rearranged, [] { Feed(Clicked(ResetMapButton)); }},
      {"Reset Map menu, grid on",
       [&] {
         rearranged();
         Feed(Clicked(AddGridButton));
       },
       [] { Feed(MenuChosen(MenuResetMap)); }},
      {"Reset Map after a map with equal and negative numbers",
       [&] {
         open64();
         ScriptDialogs({FileDialogStep(OpenFileDialog, openTitle, mapFilters, mapPath)});
         Feed(MenuChosen(MenuOpenMap));
       },
       [] { Feed(Clicked(ResetMapButton)); }},
      {"tile mode answered Yes", rearranged, [] { ChooseTileMode(0, {TileModeQuestion(true)}); }},
      {"tile mode answered No", rearranged, [] { ChooseTileMode(0, {TileModeQuestion(false)}); }},
      {"tile mode, nothing to ask", open64, [] { ChooseTileMode(0); }},
      {"tile mode back to 16",
       [] {
         OpenEdgePicture();
         ChooseTileMode(0);
         Drag(1, 1, 20, 20);
       },
       [] { ChooseTileMode(1, {TileModeQuestion(true)}); }},
      {"map read from a file", rearranged,
       [&] {
         ScriptDialogs({FileDialogStep(OpenFileDialog, openTitle, mapFilters, mapPath)});
         Feed(MenuChosen(MenuOpenMap));
       }},
      {"map dropped", open64, [&] { Feed(FilesDropped(mapPath + "\n")); }},
      {"Add Grid, partial edge tiles at 16", OpenEdgePicture, [] { Feed(Clicked(AddGridButton)); }},
      {"Add Grid, partial edge tiles at 8",
       [] {
         OpenEdgePicture();
         ChooseTileMode(0);
       },
       [] { Feed(Clicked(AddGridButton)); }},
      {"Add Grid on a 32-bit picture",
       [] {
         OpenEdgePicture();
         Feed(Clicked(AddGridButton));
         Feed(Clicked(RemoveGridButton));
       },
       [] { Feed(Clicked(AddGridButton)); }},
      {"Add Grid without a whole tile", [] { OpenPicture(PatternPicture(12, 40)); },
       [] { Feed(Clicked(AddGridButton)); }},
      {"Remove Grid",
       [&] {
         rearranged();
         gridColor = PackColour(0, 200, 30);
         Feed(Clicked(AddGridButton));
       },
       [] { Feed(Clicked(RemoveGridButton)); }},
      {"Remove Grid of lines in several colours",
       [] {
         OpenEdgePicture();
         ChooseTileMode(0);
         Feed(Clicked(AddGridButton));
         DrawBox(workImage, 8, 3, 1, 1, PackColour(1, 2, 3));   // a line pixel of the first tile
         DrawBox(workImage, 0, 17, 27, 1, PackColour(4, 5, 6)); // the second line row
       },
       [] { Feed(Clicked(RemoveGridButton)); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for every case, because the Remove Grid case changes the grid colour during
    // preparation.
    gridColor = magenta;
    c.prepare();
    const Sheet before = TakeSheet();
    // The preparation may already have left steps of its own; the count after the step is measured
    // from this number.
    const size_t steps = StepsToUndo();
    c.step();
    ASSERT_TRUE(DialogScriptFailures().isEmpty()) << DialogScriptFailures().join("\n").toStdString();
    const Sheet after = TakeSheet();
    // The step has to change the sheet; otherwise the undo and redo checks would pass on an
    // unchanged sheet.
    ASSERT_FALSE(after == before);
    EXPECT_EQ(StepsToUndo(), steps + 1);
    gridColor = PackColour(10, 20, 30); // a colour chosen since is no part of either side
    FocusControl(AddGridButton);
    Undo();
    EXPECT_TRUE(TakeSheet() == before);
    EXPECT_TRUE(ControlHasFocus(ViewCanvas));
    Redo();
    EXPECT_TRUE(TakeSheet() == after);
    Undo();
    Redo();
    EXPECT_TRUE(TakeSheet() == after) << "a second round";
    // Undoes the preparation's steps as well as the step itself; the expected counts of 0 to undo
    // and steps + 1 to redo show the case began with an empty history.
    for (size_t i = 0; i < steps + 1; ++i)
      Undo();
    EXPECT_EQ(StepsToUndo(), 0u);
    EXPECT_EQ(StepsToRedo(), steps + 1);
  }
}

TEST_F(History, AMapWithEqualAndNegativeNumbersThenResetMapThenTwoUndos) {
  const QImage picture = PatternPicture(64, 48);
  OpenPicture(picture);
  const Sheet opened = TakeSheet();
  const QString path = TempPath("odd.zirf-map");
  WriteBytes(path, "3\r\n3\r\n-7\r\n0\r\n-7\r\n1\r\n");
  ScriptDialogs({FileDialogStep(OpenFileDialog, openTitle, mapFilters, path)});
  Feed(MenuChosen(MenuOpenMap));
  const Sheet read = TakeSheet();
  Feed(Clicked(ResetMapButton));
  const Sheet reset = TakeSheet();
  // Reading a map moved no pixel, but Reset Map did, so the undo below has pixels to restore.
  ASSERT_NE(WorkPicture(), picture);
  Undo();
  EXPECT_TRUE(TakeSheet() == read);
  EXPECT_EQ(WorkPicture(), picture);
  EXPECT_EQ(MapNumbers()[2], -7);
  EXPECT_TRUE(ControlEnabled(ResetMapButton));
  Undo();
  EXPECT_TRUE(TakeSheet() == opened);
  // Undo on an empty history and redo past the newest step leave the sheet unchanged.
  Undo(); // nothing left: nothing changes
  EXPECT_TRUE(TakeSheet() == opened);
  Redo();
  Redo();
  EXPECT_TRUE(TakeSheet() == reset);
  Redo();
  EXPECT_TRUE(TakeSheet() == reset);
}

TEST_F(History, UndoAfterAddGridSavesA24BitPictureAgain) {
  const QImage picture = PatternPicture(45, 37);
  OpenPicture(picture);
  Feed(Clicked(AddGridButton));
  // Add Grid turns the 24-bit picture into a 32-bit one, and the undo has to bring back the depth
  // as well.
  ASSERT_EQ(ImageDepth(workImage), 32);
  Undo();
  EXPECT_EQ(ImageDepth(workImage), 24);
  EXPECT_EQ(WorkPicture(), picture) << "the cropped right and bottom edges are back";
  const QString path = TempPath("again.bmp");
  // The last argument picks the save dialog's filter; the header check below shows that this one
  // writes BMP.
  ScriptDialogs({FileDialogStep(SaveFileDialog, saveTitle, pictureFilters, path, 1)});
  Feed(MenuChosen(MenuSaveImage));
  const QByteArray file = FileBytes(path);
  // The file must be at least 29 bytes long for byte 28 to exist; that byte is biBitCount, which
  // comes after the 14-byte file header and 14 bytes of the info header.
  ASSERT_GT(file.size(), 30);
  EXPECT_EQ(uint8_t(file[28]), 24) << "bits per pixel in the BMP header";
}

TEST_F(History, ANewStepAfterAnUndoDropsTheRedoSteps) {
  OpenPicture(PatternPicture(64, 48));
  Drag(3, 3, 40, 20);
  Drag(3, 3, 40, 40);
  Undo();
  // Two swaps and one undo leave one step to redo.
  ASSERT_EQ(StepsToRedo(), 1u);
  const Sheet beforeNew = TakeSheet();
  Drag(50, 3, 20, 40);
  EXPECT_EQ(StepsToRedo(), 0u);
  // The undo steps are the first swap and the new one; the undone second swap is gone.
  EXPECT_EQ(StepsToUndo(), 2u);
  const Sheet after = TakeSheet();
  Redo(); // nothing to redo
  EXPECT_TRUE(TakeSheet() == after);
  Undo();
  EXPECT_TRUE(TakeSheet() == beforeNew);
}

TEST_F(History, OpeningAPictureStartsANewHistoryAndAFailedOpenKeepsIt) {
  const QString other = WritePicture(PatternPicture(40, 40), "other.png");
  const QString broken = TempPath("broken.png");
  WriteBytes(broken, "not a picture at all");
  // Ends with one step to undo and one to redo. A failed ASSERT inside the lambda returns only
  // from the lambda.
  const auto withSteps = [] {
    OpenPicture(PatternPicture(64, 48));
    Drag(3, 3, 40, 20);
    Feed(Clicked(AddGridButton));
    ASSERT_EQ(StepsToUndo(), 2u);
    Undo();
  };
  struct Case {
    const char *name;
    std::function<void()> open;
    bool cleared;
  };
  const std::vector<Case> cases = {
      {"menu",
       [&] {
         ScriptDialogs({FileDialogStep(OpenFileDialog, openTitle, openPictureFilters, other)});
         Feed(MenuChosen(MenuOpenImage));
       },
       true},
      {"drop", [&] { Feed(FilesDropped(other + "\n")); }, true},
      {"cancelled",
       [&] {
         ScriptDialogs({FileDialogStep(OpenFileDialog, openTitle, openPictureFilters, "")});
         Feed(MenuChosen(MenuOpenImage));
       },
       false},
      {"a file that is no picture",
       [&] {
         ScriptDialogs({OpenWarning(broken, "it is not a picture ZIRF reads (BMP, JPEG, PNG or GIF)")});
         Feed(FilesDropped(broken + "\n"));
       },
       false},
      {"a file that is not there",
       [&] {
         ScriptDialogs({OpenWarning(TempPath("gone.png"), "there is no such file")});
         Feed(FilesDropped(TempPath("gone.png") + "\n"));
       },
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    withSteps();
    c.open();
    ASSERT_TRUE(DialogScriptFailures().isEmpty()) << DialogScriptFailures().join("\n").toStdString();
    // A successful open, whether by menu or by drop, empties both lists. Cancelling or a failed
    // open keeps the 1 and 1 that withSteps left.
    EXPECT_EQ(StepsToUndo(), c.cleared ? 0u : 1u);
    EXPECT_EQ(StepsToRedo(), c.cleared ? 0u : 1u);
  }
}

TEST_F(History, ZoomSavingResizingAndTheGridColourAreNoSteps) {
  OpenPicture(PatternPicture(64, 48));
  Drag(3, 3, 40, 20);
  // One wheel notch up, which leaves zoom at 2, as the last line checks.
  Feed(WheelTurned(120));
  const QString path = TempPath("saved.png");
  ScriptDialogs({FileDialogStep(SaveFileDialog, saveTitle, pictureFilters, path, 0)});
  Feed(MenuChosen(MenuSaveImage));
  ScriptDialogs({FileDialogStep(SaveFileDialog, saveTitle, mapFilters, TempPath("saved.zirf-map"))});
  Feed(MenuChosen(MenuSaveMap));
  DialogStep colour;
  colour.kind = ColourDialog;
  colour.answerColour = PackColour(1, 2, 3);
  ScriptDialogs({colour});
  Feed(MenuChosen(MenuGridColor));
  // A size event, as from resizing the window.
  Feed(SimpleEvent(SizeEvent));
  Feed(MenuChosen(MenuResetMap));
  Feed(MenuChosen(MenuResetMap)); // the second changes nothing and is no step
  ASSERT_TRUE(DialogScriptFailures().isEmpty()) << DialogScriptFailures().join("\n").toStdString();
  // Only the swap and the first Reset Map are steps.
  EXPECT_EQ(StepsToUndo(), 2u);
  EXPECT_EQ(zoom, 2);
}

TEST_F(History, BeyondTheBudgetTheOldestStepsGo) {
  const size_t budget = HistoryBudget();
  // The budget must not exceed 256 MiB (256 shifted left by 20).
  EXPECT_LE(budget, size_t(256) << 20);
  OpenPicture(PatternPicture(512, 384)); // a map of 33 x 25 cells holds more than three swaps
  std::vector<Sheet> sheets = {TakeSheet()};
  Drag(3, 3, 40, 20);
  sheets.push_back(TakeSheet());
  const size_t swapBytes = HistoryBytes();
  // Room for three swap records, so that of the five swaps made, the two oldest are dropped.
  SetHistoryBudget(3 * swapBytes);
  for (int i = 1; i <= 4; ++i) {
    Drag(3 + 16 * i, 3, 3, 40);
    sheets.push_back(TakeSheet());
  }
  EXPECT_EQ(StepsToUndo(), 3u);
  EXPECT_EQ(HistoryBytes(), 3 * swapBytes);
  for (int i = 0; i < 3; ++i)
    Undo();
  // sheets[2] is the sheet after the second swap; undoing swaps 3 to 5 returns to it.
  EXPECT_TRUE(TakeSheet() == sheets[2]) << "the three newest swaps were undone";
  // Swaps 1 and 2 were dropped, so this undo changes nothing.
  Undo();
  EXPECT_TRUE(TakeSheet() == sheets[2]);
  // A step whose record alone is beyond the budget still runs and leaves no history.
  Feed(Clicked(ResetMapButton));
  EXPECT_EQ(remapped, 0);
  EXPECT_EQ(StepsToUndo() + StepsToRedo(), 0u);
  SetHistoryBudget(budget);
}

TEST_F(History, AStepThatChangesNothingKeepsTheHistoryWhenItsRecordRunsOut) {
  struct Case {
    const char *name;
    Event resetMap;
  };
  // Reset Map from both the button and the menu must behave the same way.
  for (const Case &c : {Case{"button", Clicked(ResetMapButton)}, Case{"menu", MenuChosen(MenuResetMap)}}) {
    SCOPED_TRACE(c.name);
    OpenPicture(PatternPicture(64, 48));
    Drag(3, 3, 40, 20);
    Drag(40, 20, 3, 3);            // every tile home again, and restoring offered
    Feed(Clicked(ResetMapButton)); // a step: remapped goes to 0
    ASSERT_EQ(StepsToUndo(), 3u);
    const Sheet before = TakeSheet();
    FailAllocationAfter(0); // the record of the next step cannot get its memory
    Feed(c.resetMap);
    // -1 turns failure injection off, so later allocations succeed again.
    FailAllocationAfter(-1);
    EXPECT_TRUE(TakeSheet() == before);
    EXPECT_EQ(StepsToUndo(), 3u) << "nothing was out of place: no step, and the history stays";
    Undo();
    Undo();
    // The three steps were still there: the two undos left one.
    EXPECT_EQ(StepsToUndo(), 1u);
  }
}
