#pragma once

#include <cstddef>

// Every fixed delay, time-out and limit of the server connection, under its own name. The defaults
// are the product's values; tests hand shorter ones to the connections they build.
struct ServerTimings
{
    // The reachability probe: how long it waits for a stream, and how many redirects it follows.
    int probeTimeoutMs = 3000;
    int probeMaxRedirects = 5;
    // The pause of the monitor thread between two probes.
    int monitorPeriodMs = 5000;
    // A download fails when the server does not answer or sends nothing for this long.
    int requestTimeoutMs = 10000;
    // and when it has not finished after this long in all.
    int requestDeadlineMs = 300000;
    int requestMaxRedirects = 5;
    // The largest body a download accepts.
    size_t maxDownloadBytes = size_t { 64 } << 20;

    // How long reading the effect-module list waits for its modules to load (each load ends on its
    // own time-outs first), and how often it looks.
    int effectLoadWaitMs = 360000;
    int loadPollMs = 50;
    // How many effect modules load at once.
    size_t maxParallelLoads = 8;
    // How long shut-down waits for emulation downloads that are still running.
    int shutdownWaitMs = 30000;
};
