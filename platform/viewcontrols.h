// The ids of the view's two controls: the scroll area and the canvas in it that shows the
// picture. They are fixed ids of the window (app/ids.h lists them with the rest); the
// procedures that draw on the canvas or scroll the view address the controls by them.
#pragma once

constexpr int ViewScroller = 1;
constexpr int ViewCanvas = 2;
