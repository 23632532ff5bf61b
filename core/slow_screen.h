// The test builds that stand for a slow screen (a composited desktop, a
// remote session, a virtual machine without a GPU): `tintora-slowread`.
// Each screen read costs an extra, fixed time, spent on the processor as a
// slow read spends it, and the program counts the pointer reports it reads
// and the screen reads it makes, so that a benchmark or a test can see that
// every report was read and how few samples they needed. Only the shells'
// slow-read programs call this; the label has neither delay nor counts.
#pragma once

namespace tintora {

// TINTORA_SCREEN_READ_DELAY_MS (a whole number of milliseconds, 0 to 1000;
// 4 when unset or unreadable), read once.
int ScreenReadDelayMs();

// A screen read is about to be made: spends ScreenReadDelayMs() and counts it.
void SlowScreenRead();

// A pointer report was read (its transitions applied).
void CountReportRead();

// When TINTORA_READ_COUNTS_FILE names a file: writes the counts to it,
// "reports_read=N" and "screen_reads=M", one a line. Called as the program
// ends.
void WriteReadCounts();

}  // namespace tintora
