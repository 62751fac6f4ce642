// stopsignal.cpp - the stop flag behind SIGINT and SIGTERM.
#include "player/stopsignal.h"

#include <csignal>
#include <unistd.h>

namespace {
volatile sig_atomic_t g_stopSignal = 0;

void OnStopSignal(int sig) {
    if (g_stopSignal) _exit(128 + sig); // asked twice: the author means it
    g_stopSignal = sig;
}
} // namespace

void InstallStopSignals() {
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return g_stopSignal != 0; }

int StopSignal() { return g_stopSignal; }
