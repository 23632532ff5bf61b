/*
 * Makes a screen read slow by busy-waiting for a set time, and counts pointer reports and screen
 * reads so they can be written to a file at exit. The delay is read from the environment once and
 * then cached. The two counters are plain globals shared by the entry points, with no
 * synchronisation.
 */
#include "slow_screen.h"

#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tintora {

namespace {

constexpr int kDefaultDelayMs = 4;
constexpr long kLongestDelayMs = 1000;

std::uint64_t ReportsRead = 0;
std::uint64_t ScreenReads = 0;

int DelayFromEnvironment() {
  const char* text = std::getenv("TINTORA_SCREEN_READ_DELAY_MS");
  if (text == nullptr || *text == '\0') return kDefaultDelayMs;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // Trailing characters, a negative value or one over 1000 fall back to 4 ms; "12ms" gives 4.
  if (*end != '\0' || value < 0 || value > kLongestDelayMs) return kDefaultDelayMs;
  return static_cast<int>(value);
}

}  // namespace

int ScreenReadDelayMs() {
  // A function-local static, so the environment is read on the first call only.
  static const int delay = DelayFromEnvironment();
  return delay;
}

void SlowScreenRead() {
  ++ScreenReads;
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(ScreenReadDelayMs());
  // Spinning spends the time on the processor instead of sleeping; steady_clock ignores changes to
  // the wall clock.
  while (std::chrono::steady_clock::now() < until) {
  }
}

void CountReportRead() { ++ReportsRead; }

void WriteReadCounts() {
  const char* path = std::getenv("TINTORA_READ_COUNTS_FILE");
  if (path == nullptr || *path == '\0') return;
  // "w" replaces earlier counts; a file that cannot be opened is skipped without notice.
  std::FILE* file = std::fopen(path, "w");
  if (file == nullptr) return;
  std::fprintf(file, "reports_read=%" PRIu64 "\nscreen_reads=%" PRIu64 "\n", ReportsRead,
               ScreenReads);
  std::fclose(file);
}

}  // namespace tintora
