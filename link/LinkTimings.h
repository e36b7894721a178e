#pragma once

#include <cstdint>

// Every fixed delay and time-out of the device link, under its own name. The defaults are the
// product's values; tests hand shorter ones to the objects they build.
struct LinkTimings
{
    // The command worker's longest sleep while no request is queued.
    int workerIdleWaitMs = 1500;
    // The time-out of a request that sets none of its own.
    uint32_t defaultReplyTimeoutMs = 5000;
    // The time-out of the identity request of the connect handshake.
    uint32_t identityReplyTimeoutMs = 10000;
    // How often a disconnect tests whether the request queue has drained.
    int queueDrainPollMs = 100;
    // How long the worker waits for one of its messages to be handed to the port before it goes on.
    int sendHandOffWaitMs = 5000;
    // How long a waiting caller allows, beyond the request's own time-out, for a run that has begun
    // to report how it ended.
    int resultGraceMs = 2000;
    // How long abortCurrent waits for the engine to finish handling a message before it aborts the
    // run in progress regardless (so a reply handler that waits for the message thread cannot hold
    // up a disconnect there).
    int abortLockWaitMs = 200;
};
