#pragma once

#include <string>

// Holds what a library writes straight to file descriptor 2 while it is
// called, so that the program can say why in its own words instead: libxcb,
// for one, writes the X server's refusal there during XOpenDisplay.
struct StderrCapture {
    int saved = -1; // the real standard error while capturing; -1: not capturing
    int file = -1;  // where descriptor 2 points meanwhile
};

// From here on descriptor 2 writes into memory. When that cannot be set up
// it stays as it was (capture.saved == -1) and nothing is held.
void begin_stderr_capture(StderrCapture& capture);

// The real standard error: the descriptor a signal handler that reports
// while capturing must write to.
int real_stderr(const StderrCapture& capture);

// What was written to descriptor 2 since the capture began; empty when
// not capturing.
std::string captured_text(const StderrCapture& capture);

// Puts descriptor 2 back; what was captured is dropped.
void end_stderr_capture(StderrCapture& capture);
