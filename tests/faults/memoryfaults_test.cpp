// Memory running out. Each allocation that a step asks for is made to fail in turn; the
// step must then leave the picture, its map, every setting, every file and the undo
// history as they were (a failed save also says so, naming the path), and once nothing
// fails it does its work. The one exception is the memory for a step's undo record: the
// step then does its work all the same, and the history is cleared.
// One more test runs the real allocator out of memory: under AddressSanitizer with a cap
// on the size of one allocation, set by the test command.
#include "app/history.h"
#include "app/ids.h"
#include "app/state.h"
#include "image/openimage.h"
#include "platform/allocation.h"
#include "platform/imagelib.h"
#include "platform/ui.h"
#include "tests/support/apptest.h"
#include "tilemap/tilemap.h"

#include <QFile>
#include <cstdlib>
#include <functional>

namespace {

class MemoryFaults : public AppTest {
protected:
  void TearDown() override {
    FailAllocationAfter(-1);
    AppTest::TearDown();
  }
  // A 200 x 120 sheet of 16 x 16 tiles (partial edge tiles), two of them exchanged.
  void StartRearranged() {
    OpenPicture(PatternPicture(200, 120));
    Feed(GadgetAt(ViewCanvas, GadgetLeftPressed, 3, 3));
    Feed(GadgetAt(ViewCanvas, GadgetLeftReleased, 40, 20));
    ASSERT_EQ(remapped, 1);
  }
  // The allocations step asks for when nothing fails, from the state prepare leaves.
  int64_t CountAllocations(const std::function<void()> &prepare, const std::function<void()> &step) {
    prepare();
    FailAllocationAfter(-1);
    step();
    return AllocationsAsked();
  }
};

struct Step {
  const char *name;
  std::function<void()> prepare; // the state the step starts from
  std::function<void()> run;     // the step, with the dialogs it shows when it fails scripted
  bool records = true;           // one of its allocations is its undo record
};

} // namespace

TEST_F(MemoryFaults, AStepThatRunsOutChangesNothing) {
  const QString other = WritePicture(PatternPicture(90, 70), "other.png");
  const auto rearranged = [this] { StartRearranged(); };
  const auto withGrid = [this] {
    StartRearranged();
    Feed(Clicked(AddGridButton));
    ASSERT_EQ(gridOn, 1);
  };
  const auto chooseTileMode8 = [](bool asked) {
    ScriptDialogs(asked ? std::vector<DialogStep>{TileModeQuestion(true)} : std::vector<DialogStep>{});
    SetComboSelection(TileModeCombo, 0);
    Feed(GadgetAt(TileModeCombo, GadgetSelectionChanged));
  };
  QByteArray homeLines; // the map of the 200 x 120 sheet with every tile at home
  for (int tile = 0; tile < 12 * 7; ++tile)
    homeLines += QByteArray::number(tile) + "\r\n";
  const QString homeMap = TempPath("home.zirf-map");
  WriteBytes(homeMap, homeLines);
  bool runningOut = false; // an allocation fails on purpose: a picture or map that cannot be read says so
  // The state after a step, and after the step and its undo, ready for the redo.
  const auto after = [](const std::function<void()> &prepare, const Event &step) {
    return [=] {
      prepare();
      Feed(step);
    };
  };
  const auto undone = [](const std::function<void()> &prepare, const Event &step) {
    return [=] {
      prepare();
      Feed(step);
      Feed(MenuChosen(UndoShortcut));
    };
  };
  const Event undo = MenuChosen(UndoShortcut), redo = MenuChosen(RedoShortcut);
  const std::vector<Step> steps = {
      {"open a picture", rearranged,
       [&] {
         std::vector<DialogStep> dialogs = {FileDialogStep(OpenFileDialog, openTitle, openPictureFilters, other)};
         if (runningOut)
           dialogs.push_back(OpenWarning(other, "it needs more memory than is available"));
         ScriptDialogs(dialogs);
         Feed(MenuChosen(MenuOpenImage));
       },
       false},
      {"drop a picture", rearranged,
       [&] {
         ScriptDialogs(runningOut
                           ? std::vector<DialogStep>{OpenWarning(other, "it needs more memory than is available")}
                           : std::vector<DialogStep>{});
         Feed(FilesDropped(other + "\n"));
       },
       false},
      {"undo an exchange", rearranged, [&] { Feed(undo); }, false},
      {"redo an exchange",
       [&] {
         rearranged();
         Feed(undo);
       },
       [&] { Feed(redo); }, false},
      {"undo Add Grid", after(rearranged, Clicked(AddGridButton)), [&] { Feed(undo); }, false},
      {"redo Add Grid", undone(rearranged, Clicked(AddGridButton)), [&] { Feed(redo); }, false},
      {"undo Remove Grid", after(withGrid, Clicked(RemoveGridButton)), [&] { Feed(undo); }, false},
      {"redo Remove Grid", undone(withGrid, Clicked(RemoveGridButton)), [&] { Feed(redo); }, false},
      {"undo Reset Map", after(rearranged, Clicked(ResetMapButton)), [&] { Feed(undo); }, false},
      {"redo Reset Map", undone(withGrid, Clicked(ResetMapButton)), [&] { Feed(redo); }, false},
      {"exchange two tiles", rearranged,
       [] {
         Feed(GadgetAt(ViewCanvas, GadgetLeftPressed, 70, 40));
         Feed(GadgetAt(ViewCanvas, GadgetLeftReleased, 3, 100));
       }},
      {"open a map", rearranged,
       [&] {
         std::vector<DialogStep> dialogs = {FileDialogStep(OpenFileDialog, openTitle, mapFilters, homeMap)};
         if (runningOut)
           dialogs.push_back(MapWarning(homeMap, "it needs more memory than is available"));
         ScriptDialogs(dialogs);
         Feed(MenuChosen(MenuOpenMap));
       }},
      {"Add Grid", rearranged, [] { Feed(Clicked(AddGridButton)); }},
      {"Remove Grid", withGrid, [] { Feed(Clicked(RemoveGridButton)); }},
      {"Reset Map button", rearranged, [] { Feed(Clicked(ResetMapButton)); }},
      {"Reset Map menu", withGrid, [] { Feed(MenuChosen(MenuResetMap)); }},
      {"tile mode, Yes to restoring", rearranged, [&] { chooseTileMode8(true); }},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    const int64_t allocations = CountAllocations(step.prepare, step.run);
    ASSERT_TRUE(DialogScriptFailures().isEmpty()) << DialogScriptFailures().join("\n").toStdString();
    const ProgramState done = TakeProgramState();
    EXPECT_GT(allocations, 0);
    int recordsFailed = 0;
    for (int64_t failing = 0; failing < allocations; ++failing) {
      SCOPED_TRACE(testing::Message() << "allocation " << failing + 1 << " of " << allocations << " fails");
      step.prepare();
      const ProgramState before = TakeProgramState();
      const size_t undoBefore = StepsToUndo(), redoBefore = StepsToRedo();
      ASSERT_FALSE(before == done);
      FailAllocationAfter(failing);
      runningOut = true;
      step.run();
      runningOut = false;
      const ProgramState after = TakeProgramState();
      if (after == before) {
        EXPECT_EQ(StepsToUndo(), undoBefore);
        EXPECT_EQ(StepsToRedo(), redoBefore);
      } else {
        EXPECT_TRUE(after == done);
        EXPECT_EQ(StepsToUndo() + StepsToRedo(), 0u) << "without its record, a step clears the history";
        ++recordsFailed;
      }
      // A step that did its work without its record gives no warning, so the warning
      // scripted for running out may stay unshown; nothing else may go amiss.
      QStringList failures = DialogScriptFailures();
      if (!(after == before) && failures.size() == 1 && failures.front().endsWith("expected but never shown"))
        failures.clear();
      EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
    }
    EXPECT_EQ(recordsFailed, step.records ? 1 : 0) << "the step's undo record is one allocation";
    FailAllocationAfter(-1);
  }
}

// Every allocation of a save fails in turn: libpng's and zlib's, the BMP writer's batch of
// rows, the map writer's block of text. The old file keeps every byte, the warning names
// the path, nothing is left beside it, and the state is as it was.
TEST_F(MemoryFaults, ASaveThatRunsOutKeepsTheOldFile) {
  struct Target {
    const char *name;
    int menu;
    QString filters;
    int entry;
  };
  const std::vector<Target> targets = {{"sheet.png", MenuSaveImage, pictureFilters, 0},
                                       {"sheet.bmp", MenuSaveImage, pictureFilters, 1},
                                       {"sheet.zirf-map", MenuSaveMap, mapFilters, 0}};
  const QByteArray old = "an older file that must survive";
  for (const Target &target : targets) {
    SCOPED_TRACE(target.name);
    const QString path = TempPath(target.name);
    const auto save = [&](const std::vector<DialogStep> &after) {
      WriteBytes(path, old);
      std::vector<DialogStep> dialogs = {FileDialogStep(SaveFileDialog, saveTitle, target.filters, path, target.entry),
                                         ReplaceQuestion(path, true)};
      dialogs.insert(dialogs.end(), after.begin(), after.end());
      ScriptDialogs(dialogs);
      Feed(MenuChosen(target.menu));
      EXPECT_TRUE(DialogScriptFailures().isEmpty()) << DialogScriptFailures().join("\n").toStdString();
    };
    const int64_t allocations = CountAllocations([this] { StartRearranged(); }, [&] { save({}); });
    const QByteArray whole = FileBytes(path);
    ASSERT_NE(whole, old);
    EXPECT_GT(allocations, 0);
    const ProgramState before = TakeProgramState();
    for (int64_t failing = 0; failing < allocations; ++failing) {
      SCOPED_TRACE(testing::Message() << "allocation " << failing + 1 << " of " << allocations << " fails");
      FailAllocationAfter(failing);
      save({SaveWarning(path)});
      EXPECT_EQ(FileBytes(path), old);
      EXPECT_TRUE(TakeProgramState() == before);
    }
    FailAllocationAfter(-1);
    save({});
    EXPECT_EQ(FileBytes(path), whole);
  }
  EXPECT_EQ(FolderEntries(tempDir.path()), QStringList({"sheet.bmp", "sheet.png", "sheet.zirf-map"}));
}

namespace {

// The cap on one allocation that the test command gives AddressSanitizer, in MiB; 0 when
// this run has none.
int64_t AllocationCapMiB() {
  const char *text = std::getenv("ZIRF_ALLOCATION_CAP_MB");
  return text ? std::strtoll(text, nullptr, 10) : 0;
}

} // namespace

// With the cap at 16 MiB the real allocator fails: Qt's reader cannot make a picture of
// 2100 x 2000 (16.8 MB at 4 bytes a pixel) and Add Grid cannot make the 32-bit result for
// a 1990 x 1990 picture (17.8 MB), while the picture itself (15.8 MB while it is read)
// opens and saves.
TEST_F(MemoryFaults, TheRealAllocatorRunningOutChangesNothing) {
  // Only AddressSanitizer's allocator can be capped per allocation (the plain allocator
  // would hand out the 16.8 MB and the test would prove nothing), so this runs only as the
  // ctest entry fault_tests_allocation_cap of the sanitizer build, which sets the cap and
  // ZIRF_ALLOCATION_CAP_MB; the plain fault_tests entry leaves it out.
  ASSERT_EQ(AllocationCapMiB(), 16) << "run it as fault_tests_allocation_cap in the sanitizer build";
  const QString large = WritePicture(PatternPicture(2100, 2000), "large.png");
  const QString fitting = WritePicture(PatternPicture(1990, 1990), "fitting.png");
  // The picture lives in the shared memory the decoder helper filled, not on the heap: one
  // larger than the cap opens all the same.
  StartRearranged();
  OpenImage(large);
  EXPECT_EQ(WorkPicture().size(), QSize(2100, 2000));

  OpenImage(fitting);
  ASSERT_EQ(WorkPicture(), PatternPicture(1990, 1990));
  const ProgramState opened = TakeProgramState();
  Feed(Clicked(AddGridButton));
  EXPECT_TRUE(TakeProgramState() == opened);
  ScriptDialogs({FileDialogStep(SaveFileDialog, saveTitle, pictureFilters, TempPath("saved.bmp"), 1)});
  Feed(MenuChosen(MenuSaveImage));
  EXPECT_EQ(QImage(TempPath("saved.bmp")).convertToFormat(QImage::Format_RGB888), PatternPicture(1990, 1990));
}
