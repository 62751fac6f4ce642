// stopsignal.h - Control-C and SIGTERM as a request to stop.
//
// The handlers only set a flag; the frame loop, a capture and an export poll
// StopRequested() once per frame and end cleanly (closing what they write)
// within a second. A second signal while the first is pending ends the
// process at once with the conventional status 128 + signal.
// Depends on: POSIX signals.
#pragma once

// Installs the SIGINT and SIGTERM handlers (idempotent).
void InstallStopSignals();
// True once a stop was requested; stays true.
bool StopRequested();
// The signal that asked to stop (SIGINT or SIGTERM), 0 when none.
int StopSignal();
