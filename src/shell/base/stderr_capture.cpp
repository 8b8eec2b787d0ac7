/*
 * Points file descriptor 2 at an in-memory file between begin_stderr_capture and
 * end_stderr_capture. The caller's StderrCapture holds all the state, and a saved of 0 or more
 * marks a capture in progress, which the other functions test. The text has to be read before the
 * end call, which closes the file.
 */
#include "shell/base/stderr_capture.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

void begin_stderr_capture(StderrCapture& capture)
{
    // Anything the program buffered for standard error goes out first.
    (void)std::fflush(stderr);
    // In memory: a library may write more than a pipe holds, with no reader.
    capture.file = ::memfd_create("stderr-capture", MFD_CLOEXEC);
    if (capture.file < 0) {
        return;
    }
    // The copy gets number 3 or above, so it cannot land on a standard descriptor that happens to
    // be closed.
    capture.saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (capture.saved < 0 || ::dup2(capture.file, STDERR_FILENO) < 0) {
        if (capture.saved >= 0) {
            ::close(capture.saved);
        }
        ::close(capture.file);
        capture = {};
    }
}

int real_stderr(const StderrCapture& capture)
{
    return capture.saved >= 0 ? capture.saved : STDERR_FILENO;
}

std::string captured_text(const StderrCapture& capture)
{
    std::string text;
    if (capture.saved < 0) {
        return text;
    }
    (void)std::fflush(stderr);
    char buffer[512];
    for (off_t at = 0;;) {
        // pread takes its own offset, so reading does not move the file position that descriptor 2
        // shares and writes at.
        const ssize_t got = ::pread(capture.file, buffer, sizeof buffer, at);
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
    return text;
}

void end_stderr_capture(StderrCapture& capture)
{
    if (capture.saved < 0) {
        return;
    }
    (void)std::fflush(stderr);
    ::dup2(capture.saved, STDERR_FILENO);
    ::close(capture.saved);
    ::close(capture.file);
    capture = {};
}
