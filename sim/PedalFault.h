#pragma once

// A fault that the simulated pedal builds into its answers.
enum class PedalFaultKind
{
    none,
    noReply,           // the exchange is answered with nothing
    lateReply,         // the replies leave delayMs late
    duplicatedReply,   // every reply is sent twice
    truncatedReply,    // every reply loses the second half of its body
    wrongDeviceByte,   // replies carry another device byte (another channel for channel messages)
    unplugMidExchange, // the pedal is unplugged after repliesBeforeUnplug replies of the exchange
};

struct PedalFault
{
    PedalFaultKind kind = PedalFaultKind::none;
    int requestTemplate = -1; // only exchanges of this request template; -1 for every exchange
    int times = -1;           // how many exchanges it spoils; -1 without end
    int skip = 0;             // matching exchanges that pass unspoiled before it begins
    int delayMs = 0;          // lateReply
    int repliesBeforeUnplug = 0;
};
