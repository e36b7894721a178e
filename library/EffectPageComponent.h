#pragma once

#include "device/FsInfo.h"
#include "device/TonvaraDeviceDelegate.h"
#include "library/EffectListComponent.h"
#include "library/EffectPoolComponent.h"
#include "ui/PostedUpdate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

class TN;

// The Effect page: the table of the modules installed on the pedal beside the Effect Pool, with a
// resizer bar between them, and below them the gauge of the pedal's used file memory.
class EffectPageComponent : public juce::Component,
                            public juce::DragAndDropContainer,
                            public TonvaraDeviceDelegate
{
public:
    static constexpr int gaugeBarWidth = 120;
    static constexpr int gaugeBarHeight = 7;

    explicit EffectPageComponent (TN& device);
    ~EffectPageComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // TonvaraDeviceDelegate, any thread: posted to the message thread.
    void deviceStateChanged() override;
    void deviceContentsChanged() override;

    // The share of the file memory in use: 0 while not connected, nothing when the pedal reports
    // no total, else 1 - free / total clamped to 0..1.
    static std::optional<float> usedShare (const FsInfo& figures, bool connected);

    EffectListComponent& getList() noexcept { return list; }
    EffectPoolComponent& getPool() noexcept { return pool; }
    juce::Label& getUsedMemoryLabel() noexcept { return usedMemoryLabel; }
    juce::StretchableLayoutResizerBar& getResizerBar() noexcept { return *resizerBar; }

    // Message thread: what the posted notifications of the page, the table and the pool do.
    bool flushNotifications();

private:
    void refreshGauge();

    TN& device;
    EffectPoolComponent pool;
    EffectListComponent list;
    juce::StretchableLayoutManager layout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> resizerBar;
    juce::Label usedMemoryLabel;
    std::optional<float> shownShare; // what the gauge shows
    PostedUpdate gaugeUpdate { [this] { refreshGauge(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPageComponent)
};
