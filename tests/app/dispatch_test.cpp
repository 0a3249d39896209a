// The event loop's table: which steps each event runs and where the focus ends up.
#include "app/about.h"
#include "app/dispatch.h"
#include "app/ids.h"
#include "app/state.h"
#include "platform/imagelib.h"
#include "platform/ui.h"
#include "tests/support/apptest.h"
#include "tilemap/tilemap.h"

#include <vector>

using Dispatching = AppTest;

namespace {
// One row of the focus table. It says whether a picture is opened first, which event is fed, the
// dialogs it must show, and whether the focus ends on the canvas or stays on the scroller.
struct FocusCase {
  const char *name;
  bool withPicture;
  Event event;
  std::vector<DialogStep> dialogs; // what the event shows, answered by cancelling
  bool focusMovesToCanvas;
};

// A scripted dialog step that sets only kind and title; every other field keeps its default.
DialogStep Cancelled(DialogKind kind, const char *title) {
  DialogStep step;
  step.kind = kind;
  step.title = title;
  return step;
}
} // namespace

// Each case first puts the focus on the scroller. A true row thus proves the event moved the focus
// to the canvas, and a false row proves it stayed put.
TEST_F(Dispatching, FocusTailsFollowTheTable) {
  // The About box is expected with an empty title and the deciphered About text.
  DialogStep about = Cancelled(MessageDialog, "");
  about.text = DecipherText(AboutCipher());
  // Buttons, the combo box, resizing and the menu items hand the focus to the canvas. Wheel turns,
  // canvas presses, keys that act on the view, closing and unknown events leave it where it is.
  const std::vector<FocusCase> cases = {
      {"Add Grid", true, Clicked(AddGridButton), {}, true},
      {"tile mode", true, GadgetAt(TileModeCombo, GadgetSelectionChanged), {}, true},
      {"size", false, SimpleEvent(SizeEvent), {}, true},
      {"open picture, cancelled",
       false,
       MenuChosen(MenuOpenImage),
       {Cancelled(OpenFileDialog, "Please choose file to open..")},
       true},
      {"save picture without picture", false, MenuChosen(MenuSaveImage), {}, true},
      {"open map without picture", false, MenuChosen(MenuOpenMap), {}, true},
      {"save map without picture", false, MenuChosen(MenuSaveMap), {}, true},
      {"reset map from the menu", false, MenuChosen(MenuResetMap), {}, true},
      {"grid colour, cancelled", false, MenuChosen(MenuGridColor), {Cancelled(ColourDialog, "")}, true},
      {"about", false, MenuChosen(MenuAbout), {about}, true},
      {"wheel", true, WheelTurned(120), {}, false},
      {"canvas press", true, GadgetAt(ViewCanvas, GadgetLeftPressed, 3, 3), {}, false},
      {"canvas release", true, GadgetAt(ViewCanvas, GadgetLeftReleased, 3, 3), {}, false},
      {"pan", true, GadgetAt(ViewCanvas, GadgetPanPressed, 3, 3), {}, false},
      {"zoom key", true, MenuChosen(ZoomInShortcut), {}, false},
      {"fit key", true, MenuChosen(ZoomFitShortcut), {}, false},
      {"Home", true, MenuChosen(ViewLeftShortcut), {}, false},
      {"close", false, SimpleEvent(CloseEvent), {}, false},
      {"scroller reports scrolling", false, GadgetAt(ViewScroller, GadgetOther), {}, false},
      {"unknown menu id", false, MenuChosen(99), {}, false},
      {"other event", false, SimpleEvent(OtherEvent), {}, false},
  };
  for (const FocusCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case sets up the picture itself, whatever the previous case left behind.
    if (c.withPicture)
      OpenPicture(PatternPicture(32, 32));
    else
      FreeImage(workImage);
    // The assert checks that the scroller took the focus, even though its focus policy is NoFocus.
    FocusControl(ViewScroller);
    ASSERT_TRUE(ControlHasFocus(ViewScroller));
    ScriptDialogs(c.dialogs);
    Feed(c.event);
    EXPECT_EQ(ControlHasFocus(ViewCanvas), c.focusMovesToCanvas);
    EXPECT_EQ(ControlHasFocus(ViewScroller), !c.focusMovesToCanvas);
    // Any dialog that was scripted but not shown, or shown but not scripted, is reported here.
    const QStringList failures = DialogScriptFailures();
    EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
    // The close row sets quitRequested; it is cleared so that later rows start alike.
    quitRequested = 0;
  }
}

// Zoom stays within 1..10. A step down from 1 leaves 1, and twelve steps up stop at 10.
TEST_F(Dispatching, WheelClampsZoomWithoutPicture) {
  Feed(WheelTurned(-120));
  EXPECT_EQ(zoom, 1);
  for (int i = 0; i < 12; ++i)
    Feed(WheelTurned(120));
  EXPECT_EQ(zoom, 10);
  EXPECT_EQ(StatusText(1), "Zoom: 1x1"); // without a picture nothing on screen changes
  // A zero delta counts as no step in either direction.
  Feed(WheelTurned(0));
  EXPECT_EQ(zoom, 10);
  Feed(WheelTurned(-360)); // three notches in one message are one step
  EXPECT_EQ(zoom, 9);
}

// A release with no press before it leaves the picture, the remap count, the Reset Map button and
// all four tile coordinates (at -1) unchanged.
TEST_F(Dispatching, ReleaseWithoutPressChangesNothing) {
  OpenPicture(PatternPicture(32, 32));
  const QImage before = WorkPicture();
  Feed(GadgetAt(ViewCanvas, GadgetLeftReleased, 20, 20));
  EXPECT_EQ(WorkPicture(), before);
  EXPECT_EQ(remapped, 0);
  EXPECT_FALSE(ControlEnabled(ResetMapButton));
  for (int value : {fromCol, fromRow, toCol, toRow})
    EXPECT_EQ(value, -1);
}

// Dispatching a close only sets the request to 1; the picture still exists, and the loop decides
// when to end.
TEST_F(Dispatching, CloseEventOnlyRequestsQuitting) {
  OpenPicture(PatternPicture(32, 32));
  Feed(SimpleEvent(CloseEvent));
  EXPECT_EQ(quitRequested, 1);
  EXPECT_TRUE(ImageExists(workImage));
}

// Only Open shows a dialog here, and it is cancelled. The other items act without a picture and
// show no dialog.
TEST_F(Dispatching, MenuItemsWorkWithoutPicture) {
  ScriptDialogs({Cancelled(OpenFileDialog, "Please choose file to open..")});
  for (int id : {MenuOpenImage, MenuSaveImage, MenuOpenMap, MenuSaveMap, MenuResetMap})
    Feed(MenuChosen(id));
  EXPECT_FALSE(ImageExists(workImage));
  EXPECT_EQ(remapped, 0);
  EXPECT_EQ(tileCols, 0); // Reset Map without a picture leaves a map with bounds 0 and 0
  EXPECT_EQ(tileRows, 0);
}

using Ending = AppTest;

TEST_F(Ending, CloseBoxEndsTheLoopWithExitCodeZero) {
  // The threadsafe style runs the death test in a fresh run of the test program instead of a bare
  // fork of a process that already has Qt's threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A close posted before the loop starts must end the process with code 0, whatever it writes to
  // stderr.
  EXPECT_EXIT(
      {
        OpenPicture(PatternPicture(32, 32));
        PostEvent(SimpleEvent(CloseEvent));
        EventLoop();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Ending, QuitEndsAtOnceWithExitCodeZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Dispatching MenuQuit ends the process, so the About event queued after it is never read.
  EXPECT_EXIT(
      {
        PostEvent(MenuChosen(MenuQuit));
        PostEvent(MenuChosen(MenuAbout)); // never reached: Quit does not return
        EventLoop();
      },
      ::testing::ExitedWithCode(0), "");
}
