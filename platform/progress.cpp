/*
 * Keeps one record of the outermost running work and turns BeginProgress, AdvanceProgress and
 * EndProgress calls into busy-cursor and dialog calls. Nested work only changes the depth, and the
 * dialog appears only after progressDelayMs.
 */
#include "platform/progress.h"

#include <chrono>

namespace {

struct Work {
  int depth = 0; // nested BeginProgress calls; only the outermost reports
  bool cancellable = false;
  bool modal = true;
  bool shown = false;
  bool cancelled = false;
  int64_t started = 0;
  int64_t updated = 0;
  int64_t total = 0;
  QString title, text;
};

Work work;
std::function<int64_t()> progressClock;

int64_t Now() {
  if (progressClock)
    return progressClock();
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

void SetProgressClock(std::function<int64_t()> now) { progressClock = std::move(now); }

void BeginProgress(const QString &title, const QString &text, int64_t total, bool cancellable, bool modal) {
  // Only the outermost call fills the record and turns the busy cursor on.
  if (work.depth++ > 0)
    return;
  work = Work{1, cancellable, modal, false, false, Now(), 0, total, title, text};
  ShowBusyCursor(true);
}

bool AdvanceProgress(int64_t done) {
  // With no work this returns true; after a cancel it returns false without calling the toolkit.
  if (work.depth == 0 || work.cancelled)
    return !work.cancelled;
  const int64_t now = Now();
  if (!work.shown) {
    if (now - work.started < progressDelayMs)
      return true;
    ShowBusyCursor(false); // the dialog says the program is busy; its Cancel button takes the normal pointer
    ShowProgressDialog(work.title, work.text, work.total, work.cancellable, work.modal);
    work.shown = true;
  } else if (now - work.updated < progressUpdateMs) {
    return true;
  }
  work.updated = now;
  // Cancel is ignored for work that cannot be cancelled.
  if (!UpdateProgressDialog(done) && work.cancellable)
    work.cancelled = true;
  return !work.cancelled;
}

bool EndProgress() {
  if (work.depth == 0)
    return false;
  // An inner end keeps the dialog open and only reports the cancel.
  if (--work.depth > 0)
    return work.cancelled;
  // The busy cursor went off when the dialog appeared, so it goes off here only when no dialog was
  // shown.
  if (work.shown)
    CloseProgressDialog();
  else
    ShowBusyCursor(false);
  const bool cancelled = work.cancelled;
  work = Work{};
  return cancelled;
}
