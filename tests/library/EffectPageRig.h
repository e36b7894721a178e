#pragma once

// The Effect page's components against a device model wired to a whole simulated pedal and a
// server connection of its own (header only).

#include "library/EffectPageComponent.h"
#include "guisupport/NotingLookAndFeel.h"
#include "guisupport/PixelProbe.h"
#include "support/ConnectRig.h"
#include "support/MessageLoop.h"
#include "ui/TonvaraLookAndFeel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace effect_page_tests
{
    using namespace testing_support;

    inline juce::MouseEvent mouseEvent (juce::Component& component, bool rightButton = false)
    {
        const auto mods = juce::ModifierKeys (rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), {}, mods, juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &component, &component, now, {}, now, 1, false };
    }

    template <typename Window>
    Window* findWindow()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* window = dynamic_cast<Window*> (desktop.getComponent (i)))
                return window;
        return nullptr;
    }

    // Waits for a window of the type to open.
    template <typename Window>
    Window* waitForWindow()
    {
        Window* found = nullptr;
        runMessageLoopUntil ([&] { return (found = findWindow<Window>()) != nullptr; });
        return found;
    }

    inline void closeAllWindows()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
            modal->cancelAllModalComponents();
        // Dismissed windows are deleted asynchronously; none may outlive the test.
        runMessageLoopUntil ([] { return juce::Desktop::getInstance().getNumComponents() == 0; }, ampleWaitMs);
    }

    // Effects on the server (with local files) besides the pedal's own.
    const RigEffect phaser { "PHASER.KF2", 0x06000003, "1.10" };
    const RigEffect wah { "WAH.KF2", 0x01000008, "1.00" };

    inline ConnectRig::Options withOffered (std::vector<RigEffect> pedalEffects = defaultRigEffects(),
                                            std::vector<RigEffect> alsoOffered = { phaser, wah })
    {
        ConnectRig::Options options;
        options.effects = pedalEffects;
        auto offered = pedalEffects;
        offered.insert (offered.end(), alsoOffered.begin(), alsoOffered.end());
        options.serverEffects = offered;
        return options;
    }

    // The page is built before the pedal connects and goes before the rig.
    struct PageRig
    {
        explicit PageRig (ConnectRig::Options options = withOffered(), std::function<void (ConnectRig&)> beforeConnect = {})
            : rig (std::move (options))
        {
            juce::LookAndFeel::setDefaultLookAndFeel (&look);
            if (beforeConnect)
                beforeConnect (rig);
            page = std::make_unique<EffectPageComponent> (*rig.model);
            page->setBounds (0, 0, 1100, 640);
        }

        ~PageRig()
        {
            closeAllWindows();
            page.reset();
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        }

        PageRig (const PageRig&) = delete;
        PageRig& operator= (const PageRig&) = delete;

        bool connect()
        {
            const bool ok = rig.connect();
            page->flushNotifications();
            return ok;
        }

        // Pumps the message loop until the condition holds (the posted notifications run in it).
        static bool until (const std::function<bool()>& condition) { return runMessageLoopUntil (condition); }

        // After the effect-list jobs, until the table shows what the condition asks for.
        bool afterJobs (const std::function<bool()>& condition)
        {
            return waitForEffectJobs (*rig.model, ampleWaitMs) && until (condition);
        }

        EffectListComponent& list() { return page->getList(); }
        EffectPoolComponent& pool() { return page->getPool(); }

        const EffectListRow* row (uint32_t effectId)
        {
            const auto& rows = list().getRows();
            const auto index = EffectListRows::indexOf (rows, effectId);
            return index >= 0 ? &rows[static_cast<size_t> (index)] : nullptr;
        }

        int rowIndex (uint32_t effectId) { return EffectListRows::indexOf (list().getRows(), effectId); }

        KfxEffect* offered (uint32_t effectId)
        {
            auto* model = rig.model->getModelInfo();
            return model != nullptr ? model->effects.getById (effectId) : nullptr;
        }

        juce::Image snapshot (juce::Component& component) { return component.createComponentSnapshot (component.getLocalBounds(), false); }

        NotingLookAndFeel look;
        ConnectRig rig;
        std::unique_ptr<EffectPageComponent> page;
    };
}
