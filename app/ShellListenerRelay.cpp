/*
 * Passes device and server notifications on to the attached main content. Most of them go through
 * forward, which hops to the message thread and looks up the content again there.
 * serverInfoReceived and getLanguage act on the calling thread instead and do not touch the
 * content itself, which is why both pointers are atomic.
 */
#include "app/ShellListenerRelay.h"

#include "app/LanguageSetting.h"
#include "app/MainContentComponent.h"
#include "app/MessageThreadCall.h"

ShellListenerRelay& ShellListenerRelay::getInstance()
{
    static ShellListenerRelay relay;
    return relay;
}

void ShellListenerRelay::attach (MainContentComponent& content)
{
    device = &content.getServices().device;
    target = &content;
}

void ShellListenerRelay::detach (MainContentComponent& content)
{
    auto* expected = &content;
    // Clears the pointers only if this content is still the attached one. After attach (A), attach
    // (B) and detach (A), B stays attached.
    if (target.compare_exchange_strong (expected, nullptr))
        device = nullptr;
}

template <typename Action>
void ShellListenerRelay::forward (Action action)
{
    // Only spares the hop when nothing is attached; the second test, on the message thread, is the
    // one that decides.
    if (target.load() == nullptr)
        return;

    // The content is attached, detached and destroyed on the message thread, so the check there
    // cannot race with its destruction.
    callOnMessageThread ([this, action = std::move (action)]
                         {
                             if (auto* content = target.load())
                                 action (*content);
                         });
}

void ShellListenerRelay::deviceStateChanged()
{
    forward ([] (MainContentComponent& content) { content.applyDeviceState(); });
}

void ShellListenerRelay::deviceContentsChanged()
{
    forward ([] (MainContentComponent& content) { content.repaintEffectPage(); });
}

void ShellListenerRelay::effectsUpdated (std::vector<EffectUpdate> updates)
{
    // The list is moved into the action, which thus owns what it reads and does not depend on the
    // caller's stack.
    forward ([updates = std::move (updates)] (MainContentComponent& content) { content.showUpdateReport (updates); });
}

void ShellListenerRelay::fileSystemError (int code)
{
    forward ([code] (MainContentComponent& content) { content.fileSystemError (code); });
}

void ShellListenerRelay::serverInfoReceived()
{
    // Starts the device connection on the calling (server) thread.
    if (auto* model = device.load())
        model->initialize();
}

void ShellListenerRelay::getLanguage (std::string& language)
{
    // With no content attached, the caller's string stays as it was.
    if (target.load() != nullptr)
        language = getLanguageSetting (noLanguageSetting).toStdString();
}
