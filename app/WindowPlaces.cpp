/*
 * Builds a tree of values that tells an outside test where to click and what it should find there.
 * describe makes two objects, one for the state and one for the places, and hands the second to a
 * Places adder that the helpers share. Each place passes through Places::add, which drops it if it
 * is hidden, empty or cut by its clip and otherwise stores it in physical pixels. State is
 * recorded apart from places, so a pedal or strip item scrolled out of view keeps its entry while
 * its place is missing.
 */
#include "app/WindowPlaces.h"

#include "app/MainContentComponent.h"
#include "editor/EditorPageComponent.h"

namespace WindowPlaces
{
    namespace
    {
        // Whether the component and every parent are visible in a window on the screen. Asked of
        // the components alone: Component::isShowing asks the X server whether the window is
        // minimised, and a round trip made from a timer takes up input events that the message
        // loop then does not see until more arrive.
        bool onScreen (const juce::Component& c)
        {
            // The walk starts at the component itself, so one hidden parent is enough to hide it.
            // A tree not attached to a desktop window fails the last test; a minimised window
            // still passes.
            for (auto* p = &c; p != nullptr; p = p->getParentComponent())
                if (! p->isVisible())
                    return false;
            return c.getTopLevelComponent()->isOnDesktop();
        }

        juce::var boundsOf (juce::Rectangle<int> r)
        {
            return juce::Array<juce::var> { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
        }

        // The places, each named only when it is showing and lies wholly inside its clip (a
        // viewport's visible area, on the screen).
        struct Places
        {
            // A reference, not an owner: the object must outlive the adder's last use.
            juce::DynamicObject& out;

            void add (const juce::String& name, const juce::Component& c, juce::Rectangle<int> local,
                      std::optional<juce::Rectangle<int>> clip = std::nullopt) const
            {
                // local is in the coordinates of c, which need not be the component that the name
                // stands for: a knob is measured in its pedal view.
                if (! onScreen (c) || local.isEmpty())
                    return;
                // The clip is in logical screen coordinates too, so the test comes before the
                // change to physical pixels. With a display at the origin, scale 2 and no other
                // scaling, [100, 50, 40, 20] is stored as [200, 100, 80, 40].
                const auto screen = c.localAreaToGlobal (local);
                if (clip.has_value() && ! clip->contains (screen))
                    return;
                out.setProperty (name, boundsOf (juce::Desktop::getInstance().getDisplays().logicalToPhysical (screen)));
            }

            void add (const juce::String& name, const juce::Component& c) const { add (name, c, c.getLocalBounds()); }
        };

        std::optional<juce::Rectangle<int>> visibleAreaOf (const juce::Viewport& viewport)
        {
            // No value means no clip in add, not an empty one. That does no harm for a hidden
            // viewport, as the components inside it fail onScreen themselves.
            if (! onScreen (viewport))
                return std::nullopt;
            return viewport.localAreaToGlobal (juce::Rectangle<int> (viewport.getViewWidth(), viewport.getViewHeight()));
        }

        void addRows (const Places& places, const juce::String& name, juce::ListBox& list)
        {
            places.add (name, list);
            auto* viewport = list.getViewport();
            auto* model = list.getModel();
            if (viewport == nullptr || model == nullptr)
                return;
            // The viewport is a child of the list, so its bounds are in the list's coordinates,
            // like the row positions below. The view size leaves out the scroll bars.
            const auto visible = viewport->getBounds().withSize (viewport->getViewWidth(), viewport->getViewHeight());
            for (int row = 0; row < model->getNumRows(); ++row)
            {
                const auto area = list.getRowPosition (row, true);
                // Only the height decides; the width is cut to the visible part. With a visible
                // height of 100 and rows of 30, row 2 (60 to 90) is named and row 3 (90 to 120) is
                // not. The number is the model's row, so a scrolled list's first named row need
                // not be 0.
                if (area.getY() >= visible.getY() && area.getBottom() <= visible.getBottom())
                    places.add (name + ".row." + juce::String (row), list, area.getIntersection (visible));
            }
        }

        // The lamp and the display window, where the face draws them (240 face units across).
        juce::Rectangle<int> lampOf (const EffectPedalComponent& view, double s)
        {
            // Half the width less 12 units centres the 24-unit lamp, also on a view wider than 240
            // units. A width of 240 at scale 1 gives [108, 174, 24, 24]. Fractions are rounded
            // outwards, so the lamp's edge is not lost.
            return juce::Rectangle<float> (float (view.getWidth() / 2 - 12 * s), float (174 * s), float (24 * s), float (24 * s))
                .getSmallestIntegerContainer();
        }

        juce::Rectangle<int> displayOf (double s)
        {
            // Leaves 10 units on either side of a 240-unit face. Fractions are cut off here: scale
            // 0.5 gives [5, 18, 110, 33].
            return { int (10 * s), int (36 * s), int (220 * s), int (66 * s) };
        }

        juce::var describePedal (const Places& places, EffectPedalComponent& view, size_t index,
                                 std::optional<juce::Rectangle<int>> clip)
        {
            const auto face = view.getFaceState();
            const auto name = "pedal." + juce::String (int (index));
            places.add (name, view, view.getLocalBounds(), clip);
            places.add (name + ".switch", view, view.getSwitchButton().getBounds(), clip);
            places.add (name + ".lamp", view, lampOf (view, face.scale), clip);
            places.add (name + ".display", view, displayOf (face.scale), clip);

            juce::Array<juce::var> knobs;
            const auto& records = view.getKnobRecords();
            // A hidden knob gets an entry too, so the position in the array stays the knob's
            // number.
            for (int k = 0; k < EffectPedalComponent::knobCount; ++k)
            {
                auto& knob = view.getKnob (k);
                if (knob.isVisible())
                    places.add (name + ".knob." + juce::String (k), view, knob.getBounds(), clip);
                auto entry = std::make_unique<juce::DynamicObject>();
                entry->setProperty ("visible", knob.isVisible());
                // There can be fewer records than knobs; a knob beyond the last record reports
                // just its visibility.
                if (size_t (k) < records.size())
                {
                    const auto& record = records[size_t (k)];
                    const double q = knob.getValue();
                    entry->setProperty ("param", int (record.paramIndex));
                    entry->setProperty ("tempo", record.isTempo);
                    entry->setProperty ("top", juce::int64 (KnobRules::top (record)));
                    entry->setProperty ("valueText", juce::String::fromUTF8 (record.valueText.c_str(), int (record.valueText.size())));
                    // Worked out from the knob's position at this moment by the KnobRules, while
                    // valueText is the text kept in the record, so a test can compare the two. A
                    // tempo knob has its own rule and does not use the record's range.
                    entry->setProperty ("sends", juce::int64 (record.isTempo ? KnobRules::tempoAt (q) : KnobRules::valueAt (record.range, q)));
                }
                knobs.add (entry.release());
            }

            auto pedal = std::make_unique<juce::DynamicObject>();
            pedal->setProperty ("unit", view.getUnitIndex());
            pedal->setProperty ("effectIndex", view.getEffectIndex());
            pedal->setProperty ("part", view.getPart());
            pedal->setProperty ("effectId", juce::int64 (view.getEffectId()));
            pedal->setProperty ("flags", juce::int64 (view.getFlags()));
            // The right half of an effect has its own on state, secondOn; every other part follows
            // on.
            pedal->setProperty ("lit", (face.part == KnobRules::rightHalf ? face.secondOn : face.on) != 0);
            pedal->setProperty ("knobs", knobs);
            return pedal.release();
        }

        void describeEditor (const Places& places, EditorPageComponent& page, juce::DynamicObject& out)
        {
            places.add ("editor", page);
            const std::pair<const char*, juce::Component*> buttons[] = {
                { "button.add", &page.getAddButton() },   { "button.delete", &page.getDeleteButton() },
                { "button.clip", &page.getClipButton() }, { "button.save", &page.getSaveButton() },
                { "button.tap", &page.getTapButton() },   { "button.tuner", &page.getTunerButton() },
            };
            for (const auto& [name, button] : buttons)
                places.add (name, *button);
            // Measured on the page, so the place is named while the page shows even if the tuner
            // itself is hidden; tunerShown tells which it is.
            places.add ("tuner", page, page.getTuner().getBounds());

            auto& strip = page.getEffectStrip();
            places.add ("strip", strip);
            juce::Array<juce::var> items;
            for (int i = 0; i < strip.getNumItems(); ++i)
            {
                // An item takes the strip's full height and is cut to the strip. One wholly
                // outside leaves an empty area and gets no place, but it is still listed in
                // stripItems.
                places.add ("strip.item." + juce::String (i), strip,
                            juce::Rectangle<int> (strip.itemLeft (i), 0, strip.itemWidth (i), strip.getHeight()).getIntersection (strip.getLocalBounds()));
                auto item = std::make_unique<juce::DynamicObject>();
                item->setProperty ("slotNumber", strip.getItem (i)->slotNumber);
                item->setProperty ("flags", juce::int64 (strip.getItem (i)->flags));
                items.add (item.release());
            }

            // Worked out once for all pedals, which do not move while this runs on the message
            // thread. A pedal half scrolled out loses its own name, though parts of it that are
            // wholly in view keep theirs.
            const auto pedalArea = visibleAreaOf (page.getPedalViewport());
            juce::Array<juce::var> pedals;
            for (size_t i = 0; i < page.getPedals().size(); ++i)
                pedals.add (describePedal (places, *page.getPedals()[i], i, pedalArea));

            auto& list = page.getPatchList();
            auto& clipboard = page.getClipboard();
            addRows (places, "patchList", list);
            addRows (places, "clipboard", clipboard);

            // -1 when no row is selected.
            out.setProperty ("editingRow", list.getLastSelectedRow());
            out.setProperty ("clipboardRows", clipboard.getNumRows());
            out.setProperty ("clipboardClickedRow", clipboard.getClickedRow());
            out.setProperty ("stripMode", strip.getMode());
            out.setProperty ("stripItems", items);
            out.setProperty ("tunerShown", onScreen (page.getTuner()));
            out.setProperty ("pedals", pedals);
        }
    }

    juce::var describe (MainContentComponent& content)
    {
        auto out = std::make_unique<juce::DynamicObject>();
        auto places = std::make_unique<juce::DynamicObject>();
        // The adder writes into the object that places owns, so the release into the result must
        // come after the last add.
        const Places adder { *places };

        out->setProperty ("connected", content.getServices().device.isConnected());
        // Entering the editor waits for the pedal (several seconds on a slow machine): the page is
        // not ready for the user's clicks before it ran.
        out->setProperty ("deviceJobsIdle", content.waitForDeviceJobs (0));
        out->setProperty ("tab", content.getNavBar().getSelectedTab());
        out->setProperty ("modalComponents", juce::ModalComponentManager::getInstance()->getNumModalComponents());
        out->setProperty ("mouseButtonDown", juce::Desktop::getInstance().getMainMouseSource().isDragging());
        adder.add ("window", content);
        // While another page shows, the editor's keys are absent, not null or empty, so a reader
        // must test for them.
        if (auto* page = dynamic_cast<EditorPageComponent*> (&content.getPage (PageTabs::editorTab)); page != nullptr && onScreen (*page))
            describeEditor (adder, *page, *out);

        out->setProperty ("places", places.release());
        return out.release();
    }
}
