/*
 * Shows the connected model's effects as a tree and sends the selected ones to the device. Device
 * callbacks only post: a state change builds or detaches the tree, a contents change writes fresh
 * install flags into the existing nodes, whose items then repaint themselves. Selecting an item
 * fills the info pane, and the pane's button comes back here through loadSelectedToDevice. The
 * value tree nodes are the shared state between this class and the items.
 */
#include "library/EffectPoolComponent.h"

#include "device/TN.h"
#include "library/EffectPageColours.h"
#include "library/EffectPoolTree.h"
#include "link/DebugLog.h"
#include "ui/AppFonts.h"
#include "ui/Palette.h"

namespace
{
    constexpr int headingBand = 30;
    constexpr int headingHeight = 35;
    constexpr int infoHeight = 188;
}

// Only the addresses of undoManager and info are taken here: both are declared after itemContext
// and are not constructed yet, so nothing may be called through it at this point.
EffectPoolComponent::EffectPoolComponent (TN& model)
    : device (model), itemContext { &undoManager, &info, getAppFont (juce::Font::bold, 18.0f) }, info (this, model)
{
    addAndMakeVisible (tree);
    // Categories start closed and get their sub-items when opened; the hidden root is opened by
    // the tree view itself.
    tree.setDefaultOpenness (false);
    tree.setMultiSelectEnabled (true);
    tree.setRootItemVisible (false);
    tree.setColour (juce::TreeView::backgroundColourId, Palette::panelBody);
    tree.setColour (juce::TreeView::selectedItemBackgroundColourId, Palette::outline);
    tree.setColour (juce::TreeView::dragAndDropIndicatorColourId, EffectPageColours::poolDropIndicator);

    addAndMakeVisible (info);
    device.addListener (this);
}

EffectPoolComponent::~EffectPoolComponent()
{
    device.removeListener (this);
    stateUpdate.cancel();
    contentsUpdate.cancel();
    // The tree view does not own its root, and rootItem is destroyed before tree, so it has to be
    // detached first.
    tree.setRootItem (nullptr);
}

// ---- Notifications ------------------------------------------------------------------------------

void EffectPoolComponent::deviceStateChanged() { stateUpdate.post(); }
void EffectPoolComponent::deviceContentsChanged() { contentsUpdate.post(); }

bool EffectPoolComponent::flushNotifications()
{
    // The state goes first, so that a contents change posted along with it works on the newly
    // built tree. Both run even if the first returns true.
    const bool state = stateUpdate.flush();
    const bool contents = contentsUpdate.flush();
    return state || contents;
}

void EffectPoolComponent::applyDeviceState()
{
    switch (device.getState())
    {
        case DeviceState::Connected:
            buildTree();
            break;
        case DeviceState::Disconnected:
            tree.setRootItem (nullptr); // the last root item stays owned until the next build
            info.setEffect (std::nullopt);
            break;
        default:
            break;
    }
}

void EffectPoolComponent::applyContentsChange()
{
    if (rootItem != nullptr)
    {
        // A ValueTree is a handle to shared data, so changing flags through this copy reaches the
        // items that listen to the same nodes.
        updateEffectStates (rootItem->getNode());
        info.refresh();
    }
    repaint();
}

// ---- The tree -----------------------------------------------------------------------------------

void EffectPoolComponent::buildTree()
{
    // Detached before rootItem is replaced below, which deletes the old item. Without a model the
    // view stays empty.
    tree.setRootItem (nullptr);
    auto* model = device.getModelInfo();
    if (model == nullptr)
        return;

    auto root = EffectPoolTree::build (model->effects.snapshot(), device.deviceId.load());
    rootItem = std::make_unique<EffectPoolItem> (root, itemContext);
    tree.setRootItem (rootItem.get());
}

void EffectPoolComponent::updateEffectStates (juce::ValueTree node)
{
    // Only leaves can be effects. A category that has lost its children also gets past this test,
    // but effectIdOf returns nothing for it.
    if (node.getNumChildren() > 0)
    {
        for (int i = 0; i < node.getNumChildren(); ++i)
            updateEffectStates (node.getChild (i));
        return;
    }

    const auto id = EffectPoolTree::effectIdOf (node);
    const auto* model = device.getModelInfo();
    const auto* record = id.has_value() && model != nullptr ? model->effects.getById (*id) : nullptr;
    if (record != nullptr)
        EffectPoolTree::setStateFlags (node, record->read ([] (const KfxEffectFields& f) { return f.installState; }));
}

juce::Array<juce::ValueTree> EffectPoolComponent::getSelectedTrees() const
{
    // The array holds handles, not deep copies: removing or changing one of these nodes affects
    // the shown tree.
    juce::Array<juce::ValueTree> nodes;
    for (int i = 0; i < tree.getNumSelectedItems(); ++i)
        if (const auto* item = dynamic_cast<const EffectPoolItem*> (tree.getSelectedItem (i)))
            nodes.add (item->getNode());
    return nodes;
}

void EffectPoolComponent::removeSelectedItems()
{
    // The nodes are collected up front because each removal makes the parent's item rebuild its
    // sub-items, which discards the selected items themselves.
    const auto nodes = getSelectedTrees();
    for (int i = nodes.size(); --i >= 0;)
    {
        auto node = nodes[i];
        auto parent = node.getParent();
        if (parent.isValid())
            parent.removeChild (node, &undoManager);
    }
}

void EffectPoolComponent::loadSelectedToDevice()
{
    const auto nodes = getSelectedTrees();
    std::vector<KfxEffect*> effects;
    // Runs from the last node to the first, so a selection of A, B, C is handed over as C, B, A.
    for (int i = nodes.size(); --i >= 0;)
    {
        const auto& node = nodes.getReference (i);
        // A selected category does not stand for its effects; they must be selected themselves.
        if (node.getNumChildren() > 0)
            continue;
        const auto id = EffectPoolTree::effectIdOf (node);
        auto* model = device.getModelInfo();
        auto* record = id.has_value() && model != nullptr ? model->effects.getById (*id) : nullptr;
        if (record == nullptr)
            continue;
        if (record->read ([] (const KfxEffectFields& f) { return f.installState; }) == KfxInstallState::incompatible)
        {
            debugLog ("Not loading %s: the pedal does not accept it", record->getDisplayName (true).c_str());
            continue;
        }
        effects.push_back (record);
    }
    device.InstallEffects (effects);
}

bool EffectPoolComponent::isEffectSelected (uint32_t effectId) const
{
    // A category yields no id, and an empty optional never equals a number, so categories cannot
    // match.
    for (const auto& node : getSelectedTrees())
        if (EffectPoolTree::effectIdOf (node) == effectId)
            return true;
    return false;
}

// ---- Component ----------------------------------------------------------------------------------

bool EffectPoolComponent::keyPressed (const juce::KeyPress& key)
{
    // The comparison includes the modifier keys: delete pressed together with shift, for example,
    // goes to the base class.
    if (key == juce::KeyPress (juce::KeyPress::deleteKey))
    {
        removeSelectedItems();
        return true;
    }
    return juce::Component::keyPressed (key);
}

void EffectPoolComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    g.setColour (Palette::panelBody);
    // The body ends at 30 + h - 222 = h - 192, as the tree does, and the info pane starts at h -
    // 188. The 4 pixels between them are left unpainted.
    g.fillRect (0, headingBand, w, h - 222);
    g.setColour (Palette::panelHeading);
    g.fillRect (0, 0, w, headingBand);
    getLookAndFeel().drawTableHeaderColumn (g, heading, juce::translate ("Effect Pool"), 1, w, headingHeight, false, false, 0);
}

void EffectPoolComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    tree.setBounds (8, 48, w - 8, h - 240);
    info.setBounds (0, h - infoHeight, w, infoHeight);
}
