// Where the program is built without X11 support the pointer is not confined; the canvas
// keeps positions on its visible part itself.
#include "platform/confine.h"

void ConfinePointer(QWidget *, const QRect &) {}
void ReleasePointer() {}
