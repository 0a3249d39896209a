// The toolkit's side of platform/progress.h, on a terminal. The common side decides when
// the work has run for half a second and how often the bar is redrawn.
#include "tiles/progressbar.h"

#include "platform/progress.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

bool allowed = false;
bool drawn = false;
int64_t barTotal = 0;
std::string barText;

int TerminalWidth() {
  winsize size{};
  return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

// "Adding the grid…  42% [########            ]", as wide as the terminal allows.
void Draw(int64_t done) {
  const int percent = barTotal > 0 ? int(std::clamp<int64_t>(done * 100 / barTotal, 0, 100)) : 0;
  const int room = std::min(TerminalWidth() - 1, 100) - int(barText.size()) - 8;
  const int width = std::max(room, 0), filled = width * percent / 100;
  std::string line = "\r" + barText + " " + std::to_string(percent) + "%";
  if (width > 0)
    line += " [" + std::string(size_t(filled), '#') + std::string(size_t(width - filled), ' ') + "]";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  drawn = true;
}

} // namespace

void AllowProgressBar(bool allow) { allowed = allow; }

void ShowProgressDialog(const QString &, const QString &text, int64_t total, bool, bool) {
  if (!allowed)
    return;
  barTotal = total;
  barText = text.toStdString();
  Draw(0);
}

bool UpdateProgressDialog(int64_t done) {
  if (allowed)
    Draw(done);
  return true; // a terminal has no Cancel button: an interrupt ends the whole program
}

void CloseProgressDialog() {
  if (drawn)
    std::fputs("\r\033[K", stderr); // the line is cleared, leaving room for what follows
  drawn = false;
}

void ShowBusyCursor(bool) {}
