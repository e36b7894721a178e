#pragma once

#include "link/CommandResult.h"
#include "link/LinkTimings.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Command;

// One asked-for run of a command: the command's key, the arguments that fill its request
// templates, the time-out and the shared result channel. A request is a value; copies share the
// result channel and the data block. Build a new request for every run.
struct CommandRequest
{
    // The key of the command to run.
    uint64_t code = 0;
    // A number argument (a file size, a patch index); becomes the command's transferSize when the
    // run resets the transfer fields.
    uint32_t value = 0;
    // How long the run may wait for the pedal.
    uint32_t timeoutMs = LinkTimings {}.defaultReplyTimeoutMs;
    // A text argument, such as a file name.
    std::string text;
    // A byte block for the handler (the data of a file write). Shared by the copies of the request and
    // released with the last of them, whether the request runs, is merged, refused or times out.
    std::shared_ptr<const juce::MemoryBlock> dataBlock;
    // A byte-vector argument; with a variable-tail template the bytes beyond the placeholders form the tail.
    std::vector<uint8_t> data;
    // One byte per placeholder when neither data nor text is given.
    std::array<uint8_t, 10> params {};
    // Starting the run clears the command's transfer fields first.
    bool resetTransfer = true;
    // The request always runs, even when a later request would replace it.
    bool noCoalesce = false;
    // The time-out applies to each exchange of the run (from the start, or from the last matched
    // reply, to the next one) instead of to the whole run, so that a long transfer finishes as long
    // as the pedal keeps answering.
    bool timeoutPerExchange = false;
    // How the run ended.
    std::shared_ptr<CommandResult> result = std::make_shared<CommandResult>();

    // What the request changes on the pedal (for example one parameter of one effect). A later queued
    // request replaces this one only when both name the same command and the same target; requests
    // without a target are replaced only by one with exactly the same arguments.
    std::optional<uint64_t> target;
    // Sets fields of the registered command for this run (such as writeAll or the scratch fields)
    // when the run starts, on the worker thread, after the transfer fields were reset. This keeps the
    // setting of one request from changing a run of another.
    std::function<void (Command&)> prepare;

    // Whether this request, queued directly behind earlier, makes earlier unnecessary.
    bool replaces (const CommandRequest& earlier) const;
};
