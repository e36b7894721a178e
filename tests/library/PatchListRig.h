/*
 * Sets up a simulated pedal, connects a model to it and puts a patch list on top, then offers
 * tests ways to look at each layer. Names can be read from the model's table or from the pedal's
 * own storage, which differ while device jobs are pending. Waiting always pumps the message loop,
 * so posted work can run meanwhile. Dialogs are found through the desktop and closed before the
 * list goes.
 */
#pragma once

// A patch list on a connected simulated pedal, for the list's, dialogs' and undo actions' tests.

#include "device/PatchImage.h"
#include "library/PatchListComponent.h"
#include "support/ConnectRig.h"
#include "support/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace testing_support
{
    struct PatchListRig
    {
        explicit PatchListRig (uint32_t patchCount = 5, bool editorMode = false)
            : rig (optionsFor (patchCount))
        {
            // The outcome is stored, since a constructor cannot use GoogleTest's fatal assertions;
            // fixtures check it in SetUp.
            connected = rig.connect();
            list = std::make_unique<PatchListComponent> (editorMode, *rig.model);
            // Twelve rows high, so the usual five fit with empty space below them.
            list->setSize (720, PatchListComponent::headerHeight + PatchListComponent::rowHeightPixels * 12);
            list->refreshRows();
        }

        ~PatchListRig()
        {
            // Closing pumps the message loop, so it is done while the list still exists for
            // anything a dialog calls back.
            closeDialogs();
            list.reset();
        }

        TN& model() { return *rig.model; }

        static ConnectRig::Options optionsFor (uint32_t patchCount)
        {
            ConnectRig::Options options;
            options.patchCount = patchCount;
            return options;
        }

        // The point of the list at the gap before the row.
        static juce::Point<int> gap (int index)
        {
            // Gap 0 is the lower edge of the header, and a gap equal to the number of rows is
            // below the last one.
            return { 300, PatchListComponent::headerHeight + PatchListComponent::rowHeightPixels * index };
        }

        // The names in the model's patch table, in order.
        std::vector<std::string> tableNames()
        {
            const std::scoped_lock lock (model().patchMutex);
            std::vector<std::string> names;
            for (const auto& patch : model().patchTable.patches)
                names.push_back (patch.name);
            return names;
        }

        // The name of the patch the pedal stores at the place.
        std::string pedalName (uint32_t index)
        {
            // Reads the pedal's storage and not the model, so it shows whether a write has
            // arrived. A missing or unreadable patch gives a marker text, which makes a comparison
            // fail with a clear message.
            const auto bytes = rig.pedal.patches.getPatch (index);
            if (! bytes.has_value())
                return "<none>";
            DevicePatch patch;
            if (! parsePatchImage (juce::MemoryBlock (bytes->data(), bytes->size()), patch, PatchTextLanguage::English))
                return "<unreadable>";
            return patch.name;
        }

        // Waits until the model has run every device job it was given.
        bool waitForJobs()
        {
            // Covers the model's queue only; what the pedal has stored is waited for separately.
            return runMessageLoopUntil ([this] { return model().pendingJobCount() == 0; });
        }

        static juce::DialogWindow* findDialog()
        {
            auto& desktop = juce::Desktop::getInstance();
            // JUCE keeps the frontmost component last, so going backwards finds the top dialog
            // first.
            for (int i = desktop.getNumComponents(); --i >= 0;)
                if (auto* window = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
                    return window;
            return nullptr;
        }

        template <typename Content>
        static Content* findDialogContent()
        {
            // Looks only at the top dialog. The result is null both when there is none and when
            // its content is of another type.
            if (auto* window = findDialog())
                return dynamic_cast<Content*> (window->getContentComponent());
            return nullptr;
        }

        static void closeDialogs()
        {
            // The manager exists only once something was modal, so it may be null. Cancelling
            // takes effect later through the message loop, hence the wait below.
            if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
                modal->cancelAllModalComponents();
            runMessageLoopUntil ([] { return findDialog() == nullptr; }, 5000);
        }

        // Declared before the list, which is built on this rig's model and so must be destroyed
        // first.
        ConnectRig rig;
        bool connected = false;
        std::unique_ptr<PatchListComponent> list;
    };

    // Writes a patch file named after its patch.
    inline juce::File writePatchFile (const juce::File& folder, const juce::String& fileName, const std::string& patchName)
    {
        sim::PatchImageBuilder builder;
        builder.name (patchName).groupMask (1).levelMask (1);
        const auto bytes = builder.build();
        const auto file = folder.getChildFile (fileName);
        // A failed write is recorded as a test failure, but the file object is still returned and
        // the test goes on.
        EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        return file;
    }
}
