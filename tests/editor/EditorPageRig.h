#pragma once

// The editor page on a connected simulated pedal whose first patch is being edited, and readings of
// what that pedal received and holds (header only).

#include "device/PatchCommandFields.h"
#include "device/TN.h"
#include "editor/EditorPageComponent.h"
#include "sim/PatchImageBuilder.h"
#include "sim/PedalImageEdits.h"
#include "support/ConnectRig.h"
#include "support/MessageLoop.h"
#include "support/PedalReports.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace editor_tests
{
    constexpr uint32_t delay = 0x01000010, chorus = 0x05000001, drive = 0x02000020;
    // An effect of the category whose placement the pedal's two flags limit.
    constexpr uint32_t limited = 0x0B000001;
    // The second unit of a two-unit effect.
    constexpr uint32_t secondHalf = 1;

    inline std::vector<uint8_t> image (const std::string& name, const std::vector<uint32_t>& ids, std::array<uint32_t, 12> values = {})
    {
        sim::PatchImageBuilder builder;
        builder.name (name).groupMask (1).levelMask (1);
        for (const auto id : ids)
            builder.module (id);
        builder.values (values);
        return builder.build();
    }

    // The effect ids of a patch image, one per unit, as the pedal holds it.
    inline std::vector<uint32_t> unitIds (const std::vector<uint8_t>& patchImage)
    {
        std::vector<uint32_t> ids;
        for (uint32_t unit = 0; unit < PedalImageEdits::entryCount (patchImage); ++unit)
            ids.push_back (PedalImageEdits::effectIdAt (patchImage, unit).value_or (0xFFFFFFFF));
        return ids;
    }

    inline testing_support::ConnectRig::Options pageRigOptions()
    {
        testing_support::ConnectRig::Options options;
        options.effects.push_back ({ "LIMIT.KF2", limited });
        return options;
    }

    // The editor page on the model of the fixture's rig, which connects it; the first patch is
    // being edited.
    template <typename TestBase>
    class PageOnModel : public TestBase
    {
    protected:
        virtual TN& pageModel() = 0;

        void openPage (int width)
        {
            auto& model = pageModel();
            model.autoSave = false;
            page = std::make_unique<EditorPageComponent> (model, clips.getFile());
            page->setSize (width, 900);
            model.EnterEditorPage();
            settle();
            page->selectEditingPatchRow (true);
            settle();
            page->rebuildFromEditingPatch();
        }

        void TearDown() override
        {
            if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
                modal->cancelAllModalComponents();
            testing_support::runMessageLoopUntil ([] { return juce::Desktop::getInstance().getNumComponents() == 0; }, 5000);
            page.reset();
        }

        // The model's queued jobs and the refreshes its replies start have all ended (a chain edit
        // tells the pages of its change once from its job and once from the refresh of its dump).
        bool jobsDone() { return pageModel().pendingJobCount() == 0 && pageModel().runningRefreshJobCount() == 0; }

        // Runs the model's jobs and the page's posted work until both are done.
        void settle()
        {
            ASSERT_TRUE (testing_support::runMessageLoopUntil ([this] { return jobsDone(); }));
            bool done = false;
            juce::MessageManager::callAsync ([&done] { done = true; });
            testing_support::runMessageLoopUntil ([&done] { return done; });
            page->flushNotifications();
        }

        // Runs the message loop, with the page's posted work, until the condition holds.
        bool settleUntil (const std::function<bool()>& condition)
        {
            return testing_support::runMessageLoopUntil ([this, &condition]
            {
                // Jobs that had ended before the flush have had every notice of theirs applied.
                const bool done = jobsDone();
                page->flushNotifications();
                return done && condition();
            });
        }

        testing_support::TemporaryFolder clips { "clipboard" };
        std::unique_ptr<EditorPageComponent> page;
    };

    // The page on a connected simulated pedal that holds the patches a test gives.
    class EditorPageFixture : public PageOnModel<::testing::Test>
    {
    protected:
        TN& pageModel() override { return model; }

        void open (const std::vector<std::vector<uint8_t>>& images, int width = 1200)
        {
            rig.pedal.patches.setPatches (images);
            ASSERT_TRUE (rig.connect());
            openPage (width);
        }

        // The chain edits (patch-wide parameters 7 to 9: add, delete, move) the pedal received since
        // it had received `from` messages, as parameter and value.
        std::vector<std::array<uint32_t, 2>> chainEditsSince (size_t from) const
        {
            std::vector<std::array<uint32_t, 2>> edits;
            const auto& messages = rig.pedal.pedal.getReceivedMessages();
            for (size_t i = from; i < messages.size(); ++i)
            {
                auto report = SysExTemplate::get (SysExTemplate::ParamChange);
                if (! report.matches (messages[i]))
                    continue;
                const auto& body = report.getBytes();
                if (body[6] == TN::patchWideUnit && body[7] >= PatchWide::addEffect && body[7] <= PatchWide::moveEffect)
                    edits.push_back ({ body[7], decodeUINT32_L7 (body.data() + 8) });
            }
            return edits;
        }

        size_t receivedCount() const { return rig.pedal.pedal.getReceivedMessages().size(); }

        std::vector<uint32_t> editBufferIds() const { return unitIds (rig.pedal.patches.getEditBuffer()); }

        std::vector<uint32_t> pedalViewIds()
        {
            std::vector<uint32_t> ids;
            for (const auto& view : page->getPedals())
                ids.push_back (view->getEffectId());
            return ids;
        }

        testing_support::ConnectRig rig { pageRigOptions() };
        TN& model = *rig.model;
    };
}
