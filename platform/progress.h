// Long work on the event-loop thread says how far it has come. Work that ends within
// half a second shows nothing; after that a modal progress dialog appears and follows
// the count. While it is up the toolkit keeps running (the dialog paints, its Cancel
// button works), but input to the main window only waits in the event queue, as during
// any modal dialog. Until the dialog appears, the pointer shows the busy cursor.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

// Starts reporting work of total steps under title and text. Work begun while other
// work reports is part of it and reports nothing of its own. Work that is not modal leaves
// the main window's close box live (its caller watches for the close event).
void BeginProgress(const QString &title, const QString &text, int64_t total, bool cancellable, bool modal = true);

// done of total steps are done. False once the user has cancelled cancellable work,
// which then stops and leaves everything as it was before it began.
bool AdvanceProgress(int64_t done);

// Ends the work begun last; true when the user cancelled it.
bool EndProgress();

// The clock the half second is measured on, in milliseconds; an empty function restores
// the steady clock. Tests stop or drive it.
void SetProgressClock(std::function<int64_t()> now);

// How long work runs before its dialog appears, and how often the dialog is brought up to date.
constexpr int64_t progressDelayMs = 500;
constexpr int64_t progressUpdateMs = 50;

// The toolkit's side, in zirf_platform_ui.
void ShowProgressDialog(const QString &title, const QString &text, int64_t total, bool cancellable, bool modal = true);
bool UpdateProgressDialog(int64_t done); // lets the toolkit run; false once Cancel was pressed
void CloseProgressDialog();
void ShowBusyCursor(bool busy); // on and off in pairs; they nest
