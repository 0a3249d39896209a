// Keeping the pointer inside a part of a window while a mouse button is held.
#pragma once

#include <QRect>

class QWidget;

// Confines the pointer to area (in the coordinates of window, a top-level widget) where
// the windowing system allows it: on X11 an active pointer grab confined to that area.
// Called again while confined, it moves the area. Elsewhere it does nothing, and the
// caller keeps positions inside the area itself.
void ConfinePointer(QWidget *window, const QRect &area);

// Frees the pointer again; harmless when it is not confined.
void ReleasePointer();
