// Where the scroller's view stands on the inner area it scrolls.
#include "platform/ui.h"
#include "platform/ui_widgets.h"

#include <QScrollArea>
#include <QScrollBar>

// The id must name a control made by CreateScroller. The cast is unchecked, and ControlWidget
// gives nullptr for an unknown id.
static QScrollArea *Scroller(int id) { return static_cast<QScrollArea *>(ControlWidget(id)); }

// The inner widget moves up and left as the view scrolls. A widget at x = -40 means an offset of
// 40. A widget smaller than the view is centred, which gives a negative value.
int ScrollerOffsetX(int id) { return -Scroller(id)->widget()->x(); }
int ScrollerOffsetY(int id) { return -Scroller(id)->widget()->y(); }
// The largest offset a scroll bar, and so ScrollScrollerTo, can reach.
int ScrollerMaxX(int id) { return Scroller(id)->horizontalScrollBar()->maximum(); }
int ScrollerMaxY(int id) { return Scroller(id)->verticalScrollBar()->maximum(); }
int ScrollerViewWidth(int id) { return Scroller(id)->viewport()->width(); }
int ScrollerViewHeight(int id) { return Scroller(id)->viewport()->height(); }
// The area inside the frame, which includes any space the scroll bars take.
int ScrollerRoomWidth(int id) { return Scroller(id)->contentsRect().width(); }
int ScrollerRoomHeight(int id) { return Scroller(id)->contentsRect().height(); }

// QScrollBar::setValue clamps each value to 0..maximum.
void ScrollScrollerTo(int id, int x, int y) {
  Scroller(id)->horizontalScrollBar()->setValue(x);
  Scroller(id)->verticalScrollBar()->setValue(y);
}
