#pragma once

// Traces: lines that tell a developer what the program is doing. They go to
// standard output only while tracing is on, which it is when the program
// was started with --verbose or with QUAVER_VERBOSE set to anything but
// "" or "0". Real failures are not traces: they are printed in any case.

// Any thread. Turns tracing on or off for the rest of the run.
void set_tracing(bool on);
// Any thread. Whether traces are printed now.
bool is_tracing();
// Any thread. Prints text as it is (its line feed included) and flushes,
// when tracing is on.
void trace_text(const char* text);
// Any thread. printf-style; a line feed is not added.
void trace_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Any thread. Tracing as QUAVER_VERBOSE says now (what the first trace
// decides when nothing has set it).
void set_tracing_from_environment();
// main's thread, before anything traces. Turns tracing on when the command
// line holds --verbose; the other arguments are left alone.
void set_tracing_from_arguments(int argc, const char* const* argv);
