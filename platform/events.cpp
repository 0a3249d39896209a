/*
 * Keeps the program's own event queue in one deque. PostEvent fills it, merging some events as it
 * goes, and TakeEvent empties it oldest first. WaitEvent runs Qt's event loop until something has
 * been queued. DropInputAfter thins the queue while keeping close and size events.
 */
#include "platform/events.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <deque>

static std::deque<Event> eventQueue; // oldest first

void PostEvent(const Event &event) {
  // Removing the queued SizeEvent before appending keeps at most one SizeEvent in the queue, at
  // the newest place.
  if (event.kind == SizeEvent) {
    for (auto it = eventQueue.begin(); it != eventQueue.end(); ++it)
      if (it->kind == SizeEvent) {
        eventQueue.erase(it);
        break;
      }
  }
  // Only the latest place of the pointer matters: a backlog (say, behind a dialog) is one event.
  const auto onlyLatest = [](const Event &queued) {
    return queued.kind == GadgetEvent && (queued.type == GadgetLeftMoved || queued.type == GadgetDragTick || queued.type == GadgetPanMoved);
  };
  // Merges only with the last queued event, and only when it has the same type and sourceId; any
  // other event between them keeps both.
  if (onlyLatest(event) && !eventQueue.empty() && eventQueue.back().kind == GadgetEvent &&
      eventQueue.back().type == event.type && eventQueue.back().sourceId == event.sourceId) {
    eventQueue.back() = event;
    return;
  }
  eventQueue.push_back(event);
}

bool TakeEvent(Event &event) {
  if (eventQueue.empty())
    return false;
  event = eventQueue.front();
  eventQueue.pop_front();
  return true;
}

Event WaitEvent() {
  Event event;
  while (!TakeEvent(event))
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  return event;
}

void PumpToolkit() {
  if (!QCoreApplication::instance())
    return;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int PendingEventCount() { return static_cast<int>(eventQueue.size()); }

// Keeps the first keep events and, after them, only CloseEvents and SizeEvents; a negative keep
// counts as 0. The result tells whether any CloseEvent is queued, kept ones included. For example,
// keep 1 with [key, close, key] leaves [key, close] and returns true.
bool DropInputAfter(int keep) {
  bool closeWaiting = false;
  for (size_t at = 0; at < eventQueue.size();) {
    const EventKind kind = eventQueue[at].kind;
    closeWaiting = closeWaiting || kind == CloseEvent;
    if (at >= size_t(std::max(keep, 0)) && kind != CloseEvent && kind != SizeEvent)
      eventQueue.erase(eventQueue.begin() + std::ptrdiff_t(at));
    else
      ++at;
  }
  return closeWaiting;
}

void ClearEvents() { eventQueue.clear(); }
