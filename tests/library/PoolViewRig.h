/*
 * Builds a pool view on top of a simulated pedal and gives tests the means to drive it and to see
 * what it did. PoolViewRig connects first, then creates the view on the rig's model; tests change
 * the pool through the view and call flush so that pending work and the save are done before they
 * look. Whatever finishes later, such as jobs, posted calls and dialogs, is awaited by running the
 * message loop. Dialogs are found through JUCE's modal component manager, and they are closed
 * before the view is destroyed.
 */
#pragma once

// A Patch Pool view on a connected simulated pedal, with folders and an undo manager of its own.

#include "PoolTestSupport.h"

#include "device/TN.h"
#include "guisupport/DialogWindows.h"
#include "library/PatchPoolComponent.h"
#include "library/PatchPoolItem.h"
#include "support/ConnectRig.h"
#include "support/MessageLoop.h"
#include "ui/TNDialogComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace pool_testing
{
    // The name of the patch the simulated pedal stores at the place.
    inline std::string pedalPatchName (testing_support::ConnectRig& rig, uint32_t index)
    {
        const auto bytes = rig.pedal.patches.getPatch (index);
        DevicePatch patch;
        if (! bytes.has_value() || ! parsePatchImage (juce::MemoryBlock (bytes->data(), bytes->size()), patch, PatchTextLanguage::English))
            return "<none>";
        return patch.name;
    }

    // Patches named prefix + 0, 1, ...
    inline std::vector<DevicePatch> numberedPatches (const std::string& prefix, int count)
    {
        std::vector<DevicePatch> patches;
        for (int i = 0; i < count; ++i)
            patches.push_back (makePatch (prefix + std::to_string (i)));
        return patches;
    }

    // The content of the modal dialog that opens next, once it is there; null after the wait.
    template <typename Content>
    Content* waitForDialogContent()
    {
        Content* content = nullptr;
        // The search is repeated until it finds a match, and a dialog that is already open counts
        // too. The pointer belongs to the dialog and must not be used once that has closed.
        testing_support::runMessageLoopUntil ([&]
        {
            auto& modal = *juce::ModalComponentManager::getInstance();
            for (int m = 0; content == nullptr && m < modal.getNumModalComponents(); ++m)
            {
                auto* window = dynamic_cast<juce::DialogWindow*> (modal.getModalComponent (m));
                auto* inside = window != nullptr ? window->getContentComponent() : nullptr;
                if (inside == nullptr)
                    continue;
                // The wanted component may be the window's content itself or one of its direct
                // children; anything nested deeper is not found.
                content = dynamic_cast<Content*> (inside);
                for (int i = 0; content == nullptr && i < inside->getNumChildComponents(); ++i)
                    content = dynamic_cast<Content*> (inside->getChildComponent (i));
            }
            return content != nullptr;
        });
        return content;
    }

    // The messages of the notices open now.
    inline juce::StringArray openNotices()
    {
        // Looks once, without running the loop: a notice that is still to be opened by a posted
        // call is missed unless runPosted comes first.
        juce::StringArray messages;
        auto& modal = *juce::ModalComponentManager::getInstance();
        for (int m = 0; m < modal.getNumModalComponents(); ++m)
            if (auto* window = dynamic_cast<juce::DialogWindow*> (modal.getModalComponent (m)))
                if (auto* notice = dynamic_cast<TNDialogComponent*> (window->getContentComponent()))
                    messages.add (notice->getMessage());
        return messages;
    }

    // Runs the message loop until everything posted before the call has run.
    inline bool runPosted()
    {
        // Messages run in the order they were posted, so the marker comes after all earlier ones;
        // what those post in turn may still be waiting. The flag is shared because the marker may
        // run after a wait that gave up, when a local variable would be gone.
        auto ran = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([ran] { *ran = true; });
        return testing_support::runMessageLoopUntil ([ran] { return *ran; });
    }

    constexpr uint32_t missingEffectId = 0x05000002;
    constexpr uint32_t installedEffectId = 0x01000010;

    struct PoolViewRig
    {
        explicit PoolViewRig (uint32_t patchCount = 5, bool connect = true) : rig (optionsFor (patchCount))
        {
            // A failed connection is not reported here; a test that needs the pedal has to check
            // connected.
            if (connect)
                connected = rig.connect();
            pool = std::make_unique<PatchPoolComponent> (*rig.model, undo, userData(), legacy());
            pool->setSize (300, 600);
        }

        ~PoolViewRig()
        {
            // Dialogs go while the view that may have opened them still exists; the view then goes
            // before the undo manager and the model it was given.
            closeDialogs();
            pool.reset();
        }

        // Static because it is called while the rig member is being initialised, before the rest
        // of the object exists.
        static testing_support::ConnectRig::Options optionsFor (uint32_t patchCount)
        {
            testing_support::ConnectRig::Options options;
            options.patchCount = patchCount;
            // One effect the server offers that the pedal lacks.
            options.effects.push_back ({ "FLANGER.KF2", missingEffectId, "1.00", false });
            return options;
        }

        juce::File userData() const { return rig.folder.getChildFile ("user"); }
        juce::File legacy() const { return rig.folder.getChildFile ("legacy"); }
        juce::File patches() const { return pool->getStore().getPatchesFolder(); }
        juce::ValueTree root() const { return pool->getStore().getRoot(); }
        TN& model() { return *rig.model; }

        // Adds the patches as one user action (several: a group); returns the node added last.
        juce::ValueTree add (const std::vector<DevicePatch>& patches, bool backup = false)
        {
            pool->addPatches (patches, -1, backup, {});
            // Pending work must be done before the last child is read. With an empty root the
            // index is -1, for which ValueTree returns an invalid tree.
            flush();
            return root().getChild (root().getNumChildren() - 1);
        }

        void flush()
        {
            // One round may leave more to do, so it repeats while the view reports work, but at
            // most 10 times, lest a view that keeps finding work hang the test. The save comes
            // last so that it includes those changes.
            for (int i = 0; i < 10 && pool->flushPending(); ++i) {}
            pool->getStore().flushPendingSave();
        }

        PatchPoolItem* item (const juce::ValueTree& node)
        {
            // Searches depth first from the root item. ValueTree's == compares identity, not
            // content, so a copy made with createCopy is not found. Null also results when the
            // parent item currently has no sub-items.
            std::function<PatchPoolItem* (juce::TreeViewItem*)> search = [&] (juce::TreeViewItem* at) -> PatchPoolItem*
            {
                auto* poolItem = dynamic_cast<PatchPoolItem*> (at);
                if (poolItem != nullptr && poolItem->getTree() == node)
                    return poolItem;
                for (int i = 0; at != nullptr && i < at->getNumSubItems(); ++i)
                    if (auto* found = search (at->getSubItem (i)))
                        return found;
                return nullptr;
            };
            return search (pool->getRootItem());
        }

        void select (std::initializer_list<juce::ValueTree> nodes)
        {
            pool->getTreeView().clearSelectedItems();
            // The second argument false keeps the other items selected, which lets the selection
            // grow node by node. A node without an item is skipped silently.
            for (const auto& node : nodes)
                if (auto* found = item (node))
                    found->setSelected (true, false);
        }

        void open (const juce::ValueTree& node)
        {
            if (auto* found = item (node))
                found->setOpen (true);
        }

        std::string pedalName (uint32_t index) { return pedalPatchName (rig, index); }

        bool waitForJobs()
        {
            // True at once when nothing is pending, so the job has to be started before this call;
            // false when jobs remain after the wait.
            return testing_support::runMessageLoopUntil ([this] { return model().pendingJobCount() == 0; });
        }

        static void closeDialogs()
        {
            if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
                modal->cancelAllModalComponents();
            // The windows go once the loop has run after their dismissal: none is left for the shut-down.
            testing_support::runMessageLoopUntil ([]
            {
                // Both conditions are needed: a window can leave the modal stack before it is
                // deleted.
                return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0 && dialogs::findDialogWindow() == nullptr;
            }, 5000);
        }

        // Declared first and so destroyed last, after the view and the undo manager that work with
        // it.
        testing_support::ConnectRig rig;
        bool connected = false;
        // Keeps up to 10 units of history, but at least the latest transaction, even if that alone
        // is larger.
        juce::UndoManager undo { 10, 1 };
        std::unique_ptr<PatchPoolComponent> pool;
    };
}
