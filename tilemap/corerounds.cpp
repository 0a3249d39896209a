#include "tilemap/corerounds.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <system_error>
#include <thread>
#include <vector>

int WorkThreads() { return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)); }

// Each round ends at the first arrival on the barrier; between() runs while the threads
// still in the work wait at the second. A thread that has left dropped out of the
// barrier at the first arrival of its last round.
void RunInRounds(int threads, const std::function<bool(int thread)> &round, const std::function<void()> &between) {
  std::barrier<> rounds(std::max(threads, 1));
  std::atomic<int> working(threads - 1); // threads other than the caller still in the work
  auto work = [&](int thread) {
    while (round(thread)) {
      rounds.arrive_and_wait();
      rounds.arrive_and_wait();
    }
    working.fetch_sub(1);
    rounds.arrive_and_drop();
  };
  std::vector<std::thread> started;
  for (int thread = 1; thread < threads; ++thread) {
    try {
      started.emplace_back(work, thread);
    } catch (const std::system_error &) { // no thread to be had: the others take its share
      working.fetch_sub(1);
      rounds.arrive_and_drop();
    }
  }
  bool mine = true;
  for (;;) {
    mine = mine && round(0);
    rounds.arrive_and_wait();
    between();
    if (!mine && working.load() == 0)
      break;
    rounds.arrive_and_wait();
  }
  for (std::thread &thread : started)
    thread.join();
}
