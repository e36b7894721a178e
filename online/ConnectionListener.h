#pragma once

#include "online/ServerStatus.h"

#include <juce_data_structures/juce_data_structures.h>

#include <string>

// What the server connection tells the rest of the program. Every operation has an empty default;
// they are called on the connection's threads, so a listener that touches components moves that
// work to the message thread itself.
class ConnectionListener
{
public:
    virtual ~ConnectionListener() = default;

    // The status changed (the new value), and once at registration (the current value).
    virtual void serverStatusChanged (ServerStatus) {}
    // The application-version list arrived from the server.
    virtual void appVersionReceived() {}
    // The firmware-version list arrived from the server.
    virtual void modelVersionReceived() {}
    // The effect-module list was processed, from the server or the cache.
    virtual void serverInfoReceived() {}
    // The news tree was built, from the server or the cache.
    virtual void newsInfoReceived (juce::ValueTree) {}
};
