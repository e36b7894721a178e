#pragma once

#include <mutex>

// glibc guards its time-zone state with a lock of its own that ThreadSanitizer cannot see, so two
// threads converting local times at once (mktime, localtime_r) look like a data race on that state.
// Code of ours that converts local times off the message thread holds this one lock while it does:
// opening a juce::ZipFile, which turns every entry's date into a local juce::Time, and building one.
std::unique_lock<std::mutex> lockLocalTime();
