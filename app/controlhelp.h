// What each control is called for assistive technology and what its tooltip says.
#pragma once

#include <QString>

struct ControlHelp {
  int id;                            // control id
  const char *name;                  // accessible name: what a screen reader calls the control
  const char *toolTip;               // what the control does and its shortcut; empty: no tooltip
  const char *description = nullptr; // the longer accessible description; unset: the tooltip
};

// Every control's entry, in the order Tab visits them.
const ControlHelp *ControlHelpTable(int &count);

// Gives every control of the main window its accessible name and tooltip.
void DescribeControls();
