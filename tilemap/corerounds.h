// Picture-sized work shared among the processor's cores in rounds, with the calling
// thread alone between rounds to report progress and let the toolkit run: while it
// does, no other thread touches the picture.
#pragma once

#include <functional>

// How many threads picture-sized work may use here: the processor's cores, at most four.
int WorkThreads();

// Calls round(thread) on `threads` threads at once, thread 0 being the calling thread,
// round after round; a thread leaves once its call returns false. After each round, when
// every call of that round has returned, between() runs on the calling thread. Returns
// when every thread has left. Where a thread cannot be started, its share is left to
// round's callers on the others: round must then still get its work done by the rest.
void RunInRounds(int threads, const std::function<bool(int thread)> &round, const std::function<void()> &between);
