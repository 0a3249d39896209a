// The main window, menu bar, status bar and the plain controls.
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/imagelib.h"
#include "platform/ui.h"
#include "platform/ui_widgets.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QStyleOptionComboBox>
#include <QStyleOptionMenuItem>
#include <QUrl>
#include <algorithm>
#include <map>

namespace {

// Reports closing, resizing and dropped files as events instead of acting on them.
class MainWindow : public QMainWindow {
protected:
  void closeEvent(QCloseEvent *event) override {
    event->ignore();
    Event close;
    close.kind = CloseEvent;
    PostEvent(close);
  }
  void resizeEvent(QResizeEvent *event) override {
    QMainWindow::resizeEvent(event);
    PostSizeEvent();
  }
  void changeEvent(QEvent *event) override {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
      PostSizeEvent();
  }
  // A drop is always taken as a copy: a drag source told that its files were moved may
  // delete them. A source that offers no copy is refused.
  void dragEnterEvent(QDragEnterEvent *event) override { AcceptAsCopy(event); }
  void dragMoveEvent(QDragMoveEvent *event) override { AcceptAsCopy(event); }
  void dropEvent(QDropEvent *event) override {
    if (!AcceptAsCopy(event))
      return;
    Event drop;
    drop.kind = DropEvent;
    drop.dropKind = DropFiles;
    drop.paths = DroppedPaths(event->mimeData());
    drop.files = drop.paths.join(QChar(10));
    if (!drop.paths.isEmpty())
      RememberFileFolder(drop.paths.first()); // the file the program goes on to open
    PostEvent(drop);
  }

private:
  void PostSizeEvent() {
    if (isMinimized())
      return;
    Event size;
    size.kind = SizeEvent;
    PostEvent(size);
  }
  // The local file paths of a drop, whole (a name may hold a line feed); empty when the
  // drop is not a list of local files.
  static QStringList DroppedPaths(const QMimeData *data) {
    if (!data || !data->hasUrls() || data->urls().isEmpty())
      return {};
    QStringList paths;
    for (const QUrl &url : data->urls()) {
      if (!url.isLocalFile())
        return {};
      paths << url.toLocalFile();
    }
    return paths;
  }
  static bool AcceptAsCopy(QDropEvent *event) {
    if (DroppedPaths(event->mimeData()).isEmpty() || !(event->possibleActions() & Qt::CopyAction)) {
      event->ignore();
      return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
  }
};

// A combo box style with a narrow arrow and thin margins, so that the text gets most
// of a small box.
class NarrowComboStyle : public QProxyStyle {
public:
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                       const QWidget *widget) const override {
    if (control != CC_ComboBox)
      return QProxyStyle::subControlRect(control, option, part, widget);
    const QRect box = option->rect;
    if (part == SC_ComboBoxArrow)
      return QRect(box.right() + 1 - arrowWidth, box.top(), arrowWidth, box.height());
    if (part == SC_ComboBoxEditField) // from inside the left border up to the arrow
      return QRect(box.left() + frame, box.top() + frame, box.width() - arrowWidth - frame, box.height() - 2 * frame);
    return QProxyStyle::subControlRect(control, option, part, widget);
  }

private:
  static constexpr int arrowWidth = 12; // the arrow itself is 7 pixels wide
  static constexpr int frame = 2;       // the box's border and one pixel of air
};

// The width a combo box has for its text: the edit field, less the pixel of air the
// style keeps on either side of the text.
qreal ComboTextRoom(const QComboBox *combo) {
  QStyleOptionComboBox option;
  option.initFrom(combo);
  option.editable = false;
  const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
  return field.width() - 2;
}

// The buttons' font, tightened just enough for the widest item to fit whole: first the
// letters move closer (at most one pixel), and only if that is not enough the font gets
// smaller. One pixel of room is kept back for the rounding of a high-density screen.
void FitComboFont(QComboBox *combo) {
  constexpr qreal tightestSpacing = -1.0; // pixels between letters, the least still easy to read
  constexpr qreal smallestPoints = 6.0;
  QFont font = combo->parentWidget()->font();
  const qreal room = ComboTextRoom(combo) - 1;
  auto widest = [&](const QFont &candidate) {
    qreal width = 0;
    for (int i = 0; i < combo->count(); ++i)
      width = std::max(width, QFontMetricsF(candidate).horizontalAdvance(combo->itemText(i)));
    return width;
  };
  qsizetype letters = 1;
  for (int i = 0; i < combo->count(); ++i)
    letters = std::max(letters, combo->itemText(i).size());
  const qreal excess = widest(font) - room;
  if (excess > 0 && letters > 1)
    font.setLetterSpacing(QFont::AbsoluteSpacing, std::max(tightestSpacing, -excess / qreal(letters - 1)));
  while (widest(font) > room && font.pointSizeF() > smallestPoints)
    font.setPointSizeF(font.pointSizeF() - 0.25);
  combo->setFont(font);
}

// The area below the menu bar. It marks the view while the canvas inside it has the
// keyboard focus that the user moved there with the keyboard: a ring in the highlight
// colour just outside the view's frame (the canvas itself shows only the picture). The
// buttons and the combo box get their mark from the style under the same condition.
class ClientArea : public QWidget {
public:
  explicit ClientArea(QWidget *parent) : QWidget(parent) {
    connect(qApp, &QApplication::focusChanged, this, [this] {
      for (const QScrollArea *view : findChildren<QScrollArea *>(Qt::FindDirectChildrenOnly))
        update(QRegion(Around(view)) - QRegion(view->geometry())); // the ring only, not the picture
    });
  }

protected:
  void paintEvent(QPaintEvent *) override {
    const QScrollArea *view = FocusedView();
    if (!view || !window()->testAttribute(Qt::WA_KeyboardFocusChange))
      return;
    QPainter painter(this);
    const QRect around = Around(view);
    painter.setPen(QPen(palette().color(QPalette::Highlight), ringWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawRect(QRectF(around).adjusted(ringWidth / 2.0, ringWidth / 2.0, -ringWidth / 2.0, -ringWidth / 2.0));
  }

private:
  static constexpr int ringWidth = 2; // pixels; the view keeps 5 pixels of room on every side
  static QRect Around(const QScrollArea *view) {
    return view->geometry().adjusted(-ringWidth, -ringWidth, ringWidth, ringWidth);
  }
  // The scroll area whose inner widget has the focus, if it stands in this area.
  const QScrollArea *FocusedView() const {
    for (const QScrollArea *view : findChildren<QScrollArea *>(Qt::FindDirectChildrenOnly))
      if (view->widget() && view->widget()->hasFocus())
        return view;
    return nullptr;
  }
};

// While Alt is held, the menu bar underlines the first letter of every title, so that the
// Alt+letter keys can be seen; the titles' texts themselves hold no "&".
class MenuBarStyle : public QProxyStyle {
public:
  explicit MenuBarStyle(QWidget *bar) : bar(bar) {
    setParent(bar);
    qApp->installEventFilter(this);
  }
  void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                   const QWidget *widget) const override {
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (element != CE_MenuBarItem || !item)
      return QProxyStyle::drawControl(element, option, painter, widget);
    QStyleOptionMenuItem shown(*item);
    shown.text.replace(u'&', QStringLiteral("&&")); // a "&" in a title is shown as it is
    if (altHeld)
      shown.text.prepend(u'&');
    QProxyStyle::drawControl(element, &shown, painter, widget);
  }
  int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                QStyleHintReturn *returned) const override {
    if (hint == SH_UnderlineShortcut)
      return 1;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    bool held = altHeld;
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
      const auto *key = static_cast<QKeyEvent *>(event);
      if (key->key() == Qt::Key_Alt || key->key() == Qt::Key_AltGr)
        held = event->type() == QEvent::KeyPress;
    } else if (event->type() == QEvent::ApplicationStateChange) {
      held = false; // the release may go to another program
    }
    if (held != altHeld) {
      altHeld = held;
      bar->update();
    }
    return false;
  }

private:
  QWidget *bar;
  bool altHeld = false;
};

// Alt with the first letter of a menu's title opens that menu, and F10 opens the first:
// the titles carry no "&", so their texts stay exactly as they are. A menu opened from the
// keyboard highlights its first item, so that Return chooses it at once.
void OpenMenuOnKey(QMenu *menu, const QKeySequence &keys) {
  auto *shortcut = new QShortcut(keys, MainWindowWidget());
  QObject::connect(shortcut, &QShortcut::activated, menu, [menu] {
    MainWindowWidget()->menuBar()->setActiveAction(menu->menuAction());
    for (QAction *item : menu->actions())
      if (!item->isSeparator() && item->isVisible() && item->isEnabled()) {
        menu->setActiveAction(item);
        break;
      }
  });
}

// The view's tooltip belongs to its frame and scroll bars: the grey around a picture, where
// the pointer is often put aside, shows none.
class NoTipHere : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::ToolTip; }
};

MainWindow *mainWindow = nullptr;
QWidget *client = nullptr;          // central widget: the controls' parent
QMenu *currentMenu = nullptr;       // the menu that AddMenuItem adds to
QLabel *statusFields[2] = {};       // field 0 and field 1 of the status bar
std::map<int, QWidget *> controls;  // control id -> widget
std::map<int, QAction *> menuItems; // menu item id -> action

void PostGadget(int id, int type) {
  Event gadget;
  gadget.kind = GadgetEvent;
  gadget.sourceId = id;
  gadget.type = type;
  PostEvent(gadget);
}

void SettleLayout() {
  if (mainWindow && mainWindow->layout())
    mainWindow->layout()->activate();
}

QWidget *Place(int id, QWidget *widget, int x, int y, int width, int height) {
  widget->setGeometry(x, y, width, height);
  widget->show();
  RegisterControl(id, widget);
  return widget;
}

} // namespace

QMainWindow *MainWindowWidget() { return mainWindow; }
QWidget *ClientWidget() { return client; }

QWidget *ControlWidget(int id) {
  auto it = controls.find(id);
  return it == controls.end() ? nullptr : it->second;
}

void RegisterControl(int id, QWidget *widget) { controls[id] = widget; }

void OpenMainWindow(const QString &title, int innerWidth, int innerHeight) {
  mainWindow = new MainWindow;
  mainWindow->setWindowTitle(title);
  QIcon icon(":/zirf/icon.png");
  icon.addFile(":/zirf/icon-16.png");
  icon.addFile(":/zirf/icon-48.png");
  icon.addFile(":/zirf/icon-64.png");
  icon.addFile(":/zirf/icon-128.png");
  icon.addFile(":/zirf/icon-256.png");
  mainWindow->setWindowIcon(icon);
  client = new ClientArea(mainWindow);
  mainWindow->setCentralWidget(client);
  mainWindow->resize(innerWidth, innerHeight);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  mainWindow->move(screen.x() + (screen.width() - std::min(screen.width(), innerWidth)) / 2,
                   screen.y() + (screen.height() - std::min(screen.height(), innerHeight)) / 2);
}

void SetWindowMinimumSize(int width, int height) { mainWindow->setMinimumSize(width, height); }

void EnableFileDrops() { mainWindow->setAcceptDrops(true); }

void ShowMainWindow() {
  mainWindow->show();
  if (QGuiApplication::platformName() != "offscreen") // which cannot raise windows
    mainWindow->raise();
  mainWindow->activateWindow();
}

QString WindowTitle() { return mainWindow->windowTitle(); }

void AddMenuTitle(const QString &title) {
  const bool first = mainWindow->menuBar()->actions().isEmpty();
  if (first)
    mainWindow->menuBar()->setStyle(new MenuBarStyle(mainWindow->menuBar()));
  currentMenu = mainWindow->menuBar()->addMenu(title);
  if (!title.isEmpty())
    OpenMenuOnKey(currentMenu,
                  QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(title.at(0).toUpper().unicode()))));
  if (first)
    OpenMenuOnKey(currentMenu, QKeySequence(Qt::Key_F10));
}

void AddMenuItem(int id, const QString &text) {
  QAction *action = currentMenu->addAction(text);
  QObject::connect(action, &QAction::triggered, [id] {
    Event menu;
    menu.kind = MenuEvent;
    menu.menuId = id;
    PostEvent(menu);
  });
  menuItems[id] = action;
}

void AddMenuSeparator() { currentMenu->addSeparator(); }

void AddShortcut(int id, const QString &keys) { menuItems.at(id)->setShortcut(QKeySequence(keys)); }

static void PostShortcut(int id) {
  Event menu;
  menu.kind = MenuEvent;
  menu.menuId = id;
  const QPoint place = PointerPlaceInView();
  menu.x = place.x();
  menu.y = place.y();
  PostEvent(menu);
}

void AddWindowShortcut(int id, const QString &keys) {
  QObject::connect(new QShortcut(QKeySequence(keys), mainWindow), &QShortcut::activated, [id] { PostShortcut(id); });
}

void AddControlShortcut(int controlId, int id, const QString &keys) {
  auto *shortcut = new QShortcut(QKeySequence(keys), ControlWidget(controlId));
  shortcut->setContext(Qt::WidgetShortcut);
  QObject::connect(shortcut, &QShortcut::activated, [id] { PostShortcut(id); });
}

void CreateStatusBar(int lastFieldWidth) {
  QStatusBar *bar = mainWindow->statusBar();
  statusFields[0] = new QLabel;
  statusFields[1] = new QLabel;
  statusFields[1]->setFixedWidth(lastFieldWidth);
  for (QLabel *field : statusFields)
    field->setAlignment(Qt::AlignCenter);
  bar->addWidget(statusFields[0], 1);
  bar->addPermanentWidget(statusFields[1]);
}

void SetStatusText(int field, const QString &text) { statusFields[field]->setText(text); }

QString StatusText(int field) { return statusFields[field]->text(); }

int ClientWidth() {
  SettleLayout();
  return client->width();
}

int ClientHeight() {
  SettleLayout();
  return client->height() + StatusBarHeight();
}

int StatusBarHeight() {
  SettleLayout();
  return mainWindow->statusBar()->height();
}

void CreateLabel(int id, int x, int y, int width, int height, const QString &text) {
  auto *label = new QLabel(text, client);
  label->setAlignment(Qt::AlignCenter);
  Place(id, label, x, y, width, height);
}

void CreateCombo(int id, int x, int y, int width, int height) {
  auto *combo = new QComboBox(client);
  combo->setEditable(false);
  // The box is only 120 pixels wide: a narrow arrow and thin margins leave the text most
  // of it (FitComboFont does the rest as items arrive).
  // setStyle does not take the style over: as a child it goes with the box.
  auto *style = new NarrowComboStyle;
  style->setParent(combo);
  combo->setStyle(style);
  QObject::connect(combo, &QComboBox::currentIndexChanged, [id] { PostGadget(id, GadgetSelectionChanged); });
  Place(id, combo, x, y, width, height);
}

void AddComboItem(int id, const QString &text) {
  auto *combo = static_cast<QComboBox *>(ControlWidget(id));
  const QSignalBlocker quiet(combo);
  combo->addItem(text);
  FitComboFont(combo);
}

void SetComboSelection(int id, int index) {
  auto *combo = static_cast<QComboBox *>(ControlWidget(id));
  const QSignalBlocker quiet(combo);
  combo->setCurrentIndex(index);
}

int ComboSelection(int id) { return static_cast<QComboBox *>(ControlWidget(id))->currentIndex(); }

void CreateButton(int id, int x, int y, int width, int height, const QString &text) {
  auto *button = new QPushButton(text, client);
  QObject::connect(button, &QPushButton::clicked, [id] { PostGadget(id, GadgetClicked); });
  Place(id, button, x, y, width, height);
}

void CreateScroller(int id, int x, int y, int width, int height, int scrollStep) {
  auto *scroller = new QScrollArea(client);
  scroller->setFocusPolicy(Qt::NoFocus); // the canvas inside takes the focus, and shows it
  scroller->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  scroller->setAlignment(Qt::AlignCenter);
  scroller->setWidgetResizable(false);
  scroller->horizontalScrollBar()->setSingleStep(scrollStep);
  scroller->verticalScrollBar()->setSingleStep(scrollStep);
  scroller->viewport()->installEventFilter(new NoTipHere(scroller));
  Place(id, scroller, x, y, width, height);
}

void CreateCanvas(int id, int scrollerId, int width, int height) {
  auto *scroller = static_cast<QScrollArea *>(ControlWidget(scrollerId));
  QWidget *canvas = NewCanvasWidget(id, nullptr);
  canvas->resize(width, height);
  scroller->setWidget(canvas);
  RegisterControl(id, canvas);
}

void FillCanvas(int id, int32_t colour) { SetCanvasFill(ControlWidget(id), colour); }

void SetScrollerBackground(int id, int32_t colour) {
  auto *scroller = static_cast<QScrollArea *>(ControlWidget(id));
  QPalette palette = scroller->viewport()->palette();
  const QColor background(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::Base, background);
  scroller->viewport()->setPalette(palette);
  scroller->viewport()->setBackgroundRole(QPalette::Window);
  scroller->viewport()->setAutoFillBackground(true);
}

void SetControlHelp(int id, const QString &accessibleName, const QString &toolTip, const QString &description) {
  QWidget *control = ControlWidget(id);
  control->setAccessibleName(accessibleName);
  control->setAccessibleDescription(description);
  control->setToolTip(toolTip);
}

void LabelControl(int labelId, int controlId) {
  static_cast<QLabel *>(ControlWidget(labelId))->setBuddy(ControlWidget(controlId));
}

void EnableControl(int id, bool enabled) { ControlWidget(id)->setEnabled(enabled); }
bool ControlEnabled(int id) { return ControlWidget(id)->isEnabled(); }
void MoveControl(int id, int x, int y) { ControlWidget(id)->move(x, y); }
void ResizeControl(int id, int width, int height) { ControlWidget(id)->resize(width, height); }
int ControlX(int id) { return ControlWidget(id)->x(); }
int ControlY(int id) { return ControlWidget(id)->y(); }
int ControlWidth(int id) { return ControlWidget(id)->width(); }
int ControlHeight(int id) { return ControlWidget(id)->height(); }
void FocusControl(int id) { ControlWidget(id)->setFocus(Qt::OtherFocusReason); }
bool ControlHasFocus(int id) { return mainWindow->focusWidget() == ControlWidget(id); }

static QWidget *InnerArea(int scrollerId) { return static_cast<QScrollArea *>(ControlWidget(scrollerId))->widget(); }

int ScrollerInnerWidth(int id) { return InnerArea(id)->width(); }
int ScrollerInnerHeight(int id) { return InnerArea(id)->height(); }
void SetScrollerInnerWidth(int id, int width) { InnerArea(id)->resize(width, InnerArea(id)->height()); }
void SetScrollerInnerHeight(int id, int height) { InnerArea(id)->resize(InnerArea(id)->width(), height); }

void ShowPicture(int canvasId, int slot, int zoom) { SetCanvasPicture(ControlWidget(canvasId), slot, zoom); }

void DestroyMainWindow() {
  delete mainWindow;
  mainWindow = nullptr;
  client = nullptr;
  currentMenu = nullptr;
  statusFields[0] = statusFields[1] = nullptr;
  controls.clear();
  menuItems.clear();
}
