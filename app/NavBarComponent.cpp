/*
 * Turns notifications of the device model and the server connection into what the bar shows, and
 * clicks into page changes and device work. A notification only posts an update; the posted
 * function then reads the present state from the model or the server, so it carries no values of
 * its own. Disconnecting, clearing errors and downloading run as jobs, and a finished download
 * comes back to the message thread through callAsync. The buttons hold state as well as showing
 * it: the tabs' toggle states are the record of the selected page, and the Eject button's enabled
 * flag helps decide whether Reload appears.
 */
#include "app/NavBarComponent.h"

#include "app/NavBarImages.h"
#include "app/TonvaraApplication.h"
#include "device/TN.h"
#include "link/TextHelpers.h"
#include "online/Cache.h"
#include "online/HttpGet.h"
#include "online/ServerConnection.h"
#include "ui/TNDialogComponent.h"

namespace
{
    using State = NavBarImages::State;

    // The pictures are drawn at twice their size on screen, so the button takes half the bounds of
    // the normal face: a 160 x 38 picture gives an 80 x 19 button.
    void setStateImages (RTImageButton& button, const std::function<juce::Image (State)>& image)
    {
        button.setImages (image (State::normal), image (State::over), image (State::down), image (State::disabled));
        const auto size = image (State::normal).getBounds();
        button.setSize (size.getWidth() / 2, size.getHeight() / 2);
    }

    // Empty or undecodable bytes give an invalid image, not an error, so callers test isValid().
    juce::Image decodePicture (const juce::MemoryBlock& bytes)
    {
        return bytes.isEmpty() ? juce::Image() : juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
    }

    // Looks the picture up under the file name of its address, the same key showDevicePicture
    // saves a download under; the two must stay alike or downloads would not be found again.
    juce::Image cachedPicture (const CacheFolder& cache, const std::string& address)
    {
        juce::MemoryBlock bytes;
        return cache.load (fileNameFromPath (address), bytes) ? decodePicture (bytes) : juce::Image();
    }

    constexpr int jobStopWaitMs = 3000;
}

// Both notices get their default handlers before the listeners are registered, so an update that
// runs later finds them set.
NavBarComponent::NavBarComponent (TN& deviceModel, ServerConnection& serverConnection)
    : model (deviceModel), server (serverConnection)
{
    showNotice = [] (const juce::String& text)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, juce::translate ("VORN Tonvara"), text);
    };
    showNoConnection = []
    {
        TNDialogComponent::launch (std::make_unique<TNDialogComponent> (
                                       juce::translate ("Please connect to the internet to see new patches and effects, receive updates and news."),
                                       true, false),
                                   juce::translate ("No Connection"), 352, 124);
    };

    devicePicture.setBounds (32, 8, 255, 87);
    devicePicture.placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;
    addChildComponent (devicePicture);

    serverStatusIcon.setImage (NavBarImages::serverIcon (false));
    addAndMakeVisible (serverStatusIcon);

    setStateImages (ejectButton, NavBarImages::ejectButton);
    setStateImages (reloadButton, NavBarImages::reloadButton);
    const auto emulationCaption = juce::translate ("Emulation");
    setStateImages (emulationButton, [&] (State s) { return NavBarImages::emulationButton (emulationCaption, s); });
    // Eject and Reload share one place; updateDeviceState shows Eject only while connected and
    // Reload only while not, so they do not overlap.
    ejectButton.setTopLeftPosition (292, 46);
    reloadButton.setTopLeftPosition (292, 46);
    emulationButton.setTopLeftPosition (166, 12);
    for (auto* button : { &ejectButton, &reloadButton })
        button->setClickingTogglesState (true);
    for (auto* button : { &ejectButton, &reloadButton, &emulationButton })
    {
        button->addListener (this);
        addChildComponent (*button);
    }

    const std::pair<RTImageButton*, NavBarImages::Tab> tabs[] = { { &effectTab, NavBarImages::Tab::effect },
                                                                  { &editorTab, NavBarImages::Tab::editor },
                                                                  { &patchTab, NavBarImages::Tab::patch },
                                                                  { &newsTab, NavBarImages::Tab::news } };
    for (const auto& [button, tab] : tabs)
    {
        // The button's name, such as "Effect", doubles as the key for its translated caption.
        const auto caption = juce::translate (button->getName());
        // The tab is copied into t because a C++17 lambda cannot capture a structured binding by
        // name; the other captures may be references as setStateImages uses the function before it
        // returns.
        setStateImages (*button, [&, t = tab] (State s) { return NavBarImages::tabFace (t, caption, s); });
        button->setButtonText (caption);
        button->addListener (this);
        addAndMakeVisible (*button);
    }
    // Gives the bar its one selected tab from the start, without a change message.
    effectTab.setToggleState (true, juce::dontSendNotification);

    server.addListener (this); // reports the present status at once, through a post
    model.addListener (this);
    stateUpdate.post();
}

// The listeners go first so that no new update can be posted, then the pending ones are cancelled.
// Cancelling the token last lets a running download end early instead of holding up the picture
// thread.
NavBarComponent::~NavBarComponent()
{
    model.removeListener (this);
    server.removeListener (this);
    for (auto* update : { &stateUpdate, &statusUpdate, &appVersionUpdate, &firmwareUpdate })
        update->cancel();
    pictureDownload->cancel();
}

// An unknown number gives the Effect tab, so callers that must refuse one check the range
// themselves, as selectTab does.
RTImageButton& NavBarComponent::getTabButton (int tab)
{
    switch (tab)
    {
        case PageTabs::patchTab:  return patchTab;
        case PageTabs::editorTab: return editorTab;
        case PageTabs::newsTab:   return newsTab;
        default:                  return effectTab;
    }
}

int NavBarComponent::getSelectedTab() const
{
    if (patchTab.getToggleState())
        return PageTabs::patchTab;
    if (editorTab.getToggleState())
        return PageTabs::editorTab;
    if (newsTab.getToggleState())
        return PageTabs::newsTab;
    return PageTabs::effectTab;
}

void NavBarComponent::selectTab (int tab)
{
    if (tab < PageTabs::effectTab || tab > PageTabs::newsTab)
        return;
    auto& clicked = getTabButton (tab);
    if (clicked.getToggleState() || ! clicked.isEnabled())
        return;
    // Sets the four tabs in one pass, which keeps exactly one of them on; without notifications,
    // listeners hear of the change once, from the message below.
    for (auto* button : { &effectTab, &patchTab, &editorTab, &newsTab })
        button->setToggleState (button == &clicked, juce::dontSendNotification);
    sendChangeMessage();
}

// Unlike selectTab, this does not ask whether the tab is enabled, and its listeners have run by
// the time it returns. chooseEmulation relies on that.
void NavBarComponent::selectEffectTab()
{
    if (effectTab.getToggleState())
        return;
    for (auto* button : { &effectTab, &patchTab, &editorTab, &newsTab })
        button->setToggleState (button == &effectTab, juce::dontSendNotification);
    sendSynchronousChangeMessage();
}

void NavBarComponent::buttonClicked (juce::Button* button)
{
    if (button == &ejectButton)
    {
        ejectButton.setEnabled (false);
        reloadButton.setEnabled (true);
        reloadButton.setToggleState (false, juce::dontSendNotification);
        // One job thread in click order: a Reload clicked at once runs after the disconnect.
        deviceJobs.post ([&device = model] { device.Disconnect(); });
    }
    else if (button == &reloadButton)
    {
        // Stays disabled after the click, so a second click cannot queue another job; the next
        // Eject click enables it again.
        reloadButton.setEnabled (false);
        deviceJobs.post ([&device = model] { device.clearErrors(); });
    }
    else if (button == &emulationButton)
    {
        showEmulationMenu();
    }
    else
    {
        for (const auto tab : { PageTabs::effectTab, PageTabs::patchTab, PageTabs::editorTab, PageTabs::newsTab })
            if (button == &getTabButton (tab))
                selectTab (tab);
    }
}

// Item ids are the list index plus one, because a menu reports 0 when it is dismissed. Skipped
// models leave gaps: with three models and no cached picture for the second, the ids are 1 and 3.
std::map<int, uint32_t> NavBarComponent::buildEmulationMenu (juce::PopupMenu& menu) const
{
    std::map<int, uint32_t> items;
    const auto models = server.getAvailableEmulations();
    const auto* current = model.findEmulation (TN::noEmulatedModel);
    if (current == nullptr)
        return items;

    const auto currentId = current->modelId;
    for (size_t i = 0; i < models.size(); ++i)
    {
        const auto* offered = models[i];
        // An item consists of its picture alone, so a model whose picture is not in the cache is
        // left out.
        auto picture = cachedPicture (server.getCache(), offered->jpegImage);
        if (! picture.isValid())
            continue;
        const auto itemId = static_cast<int> (i) + 1;
        juce::PopupMenu::Item item;
        item.itemID = itemId;
        item.isEnabled = true;
        item.isTicked = offered->modelId == currentId;
        item.image = std::make_unique<juce::DrawableImage> (picture);
        menu.addItem (std::move (item));
        items[itemId] = offered->modelId;
    }
    return items;
}

void NavBarComponent::showEmulationMenu()
{
    auto menu = std::make_shared<juce::PopupMenu>();
    auto items = buildEmulationMenu (*menu);
    if (items.empty())
        return;
    // The call returns before the user has chosen. The callback therefore keeps the menu and the
    // id map itself, and checks that the bar still exists.
    menu->showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&emulationButton).withStandardItemHeight (64),
                         [safeThis = juce::Component::SafePointer<NavBarComponent> (this), items, menu] (int result)
                         {
                             if (safeThis != nullptr)
                                 safeThis->chooseEmulation (result, items);
                         });
}

// A dismissed menu arrives here as 0, which is not in the map, and so changes nothing.
void NavBarComponent::chooseEmulation (int itemId, const std::map<int, uint32_t>& items)
{
    const auto chosen = items.find (itemId);
    if (chosen == items.end())
        return;
    // Acts only when the list still offers that model (it may have changed while the menu was open).
    const auto models = server.getAvailableEmulations();
    const auto stillOffered = std::any_of (models.begin(), models.end(),
                                           [id = chosen->second] (const EmulatableModel* m) { return m->modelId == id; });
    if (! stillOffered)
        return;
    // The page changes before the handler runs, so the handler starts with the Effect tab selected
    // and its listeners already told.
    selectEffectTab();
    if (onEmulationChosen)
        onEmulationChosen (chosen->second);
}

// Safe to run repeatedly for one state, since it derives visibility from the model each time and
// the download and firmware notice have their own guards against repeats.
void NavBarComponent::updateDeviceState()
{
    const auto connected = model.isConnected();
    const auto state = model.getState();
    const bool tmx4 = model.deviceId.load() == TN::kTmx4DeviceId;

    if (connected)
    {
        // Without model information the tabs and the picture stay as they were until a later
        // update.
        if (const auto* info = model.getModelInfo())
        {
            if (! info->jpegImage.empty())
                showDevicePicture (info->jpegImage);
            applyTabAvailability (info->patch, info->editor);
        }
    }
    else
    {
        // Forgetting the address lets the next connection download again, even for the same pedal.
        fetchedPicture.clear();
    }

    // Must be worked out before Eject's enabled flag is rewritten below. A new button starts
    // enabled, so the first update without a pedal keeps Reload hidden; that update disables
    // Eject, and later ones can show Reload if the state is neither Offline nor Loading.
    const bool reloadShown = ! connected && ! ejectButton.isEnabled()
                          && state != DeviceState::Offline && state != DeviceState::Loading;
    reloadButton.setVisible (reloadShown);

    ejectButton.setToggleState (false, juce::dontSendNotification);
    ejectButton.setEnabled (connected);
    ejectButton.setVisible (connected);
    devicePicture.setVisible (connected);

    // Reads onEmulationChosen at this moment; setting the handler later shows nothing until the
    // next update.
    if (tmx4 || ! connected)
        emulationButton.setVisible (connected && tmx4 && onEmulationChosen != nullptr);

    if (connected)
        checkFirmwareVersion();
}

void NavBarComponent::applyTabAvailability (bool allowsPatches, bool allowsEditor)
{
    // The editor needs both the pedal's support and effectInfoRead, so its tab stays disabled
    // until that flag is set.
    const bool editorAllowed = allowsEditor && model.effectInfoRead.load();
    if ((! allowsPatches || ! editorAllowed) && (patchTab.getToggleState() || editorTab.getToggleState()))
        effectTab.triggerClick();
    patchTab.setEnabled (allowsPatches);
    editorTab.setEnabled (editorAllowed);
}

void NavBarComponent::showDevicePicture (const std::string& address)
{
    // The cached copy shows at once; another pedal's picture is downloaded once per connection on a
    // job and replaces it when it arrives.
    if (auto cached = cachedPicture (server.getCache(), address); cached.isValid())
        devicePicture.setImage (cached);
    if (model.deviceId.load() == TN::kTmx4DeviceId || fetchedPicture == address)
        return;

    // Noted before the job is posted, so further updates during the download do not queue it
    // again. A failed download is likewise not repeated within this connection.
    fetchedPicture = address;
    // The job works on its own copies of the address, the cache object and the token pointer; the
    // bar itself is reached only from the message thread, through safeThis.
    pictureJobs.post ([address, cache = server.getCache(), cancel = pictureDownload,
                       safeThis = juce::Component::SafePointer<NavBarComponent> (this)]
                      {
                          HttpGet::Options options;
                          options.maxRedirects = 5;
                          options.deadlineMs = 60000;
                          // A raw pointer is enough here, because the job's captured shared
                          // pointer keeps the token alive throughout the fetch.
                          options.cancel = cancel.get();
                          auto fetched = HttpGet::fetch (address, options);
                          if (! fetched.ok)
                              return;
                          // Comes before the callAsync below, which moves the body away.
                          cache.save (fileNameFromPath (address), fetched.body);
                          juce::MessageManager::callAsync ([safeThis, bytes = std::move (fetched.body)]
                                                           {
                                                               auto picture = decodePicture (bytes);
                                                               if (safeThis != nullptr && picture.isValid())
                                                                   safeThis->devicePicture.setImage (picture);
                                                           });
                      });
}

void NavBarComponent::updateConnectionStatus()
{
    const auto status = server.getStatus();
    // Shown on each update that finds this status; unlike the version notices, nothing here
    // remembers that it was told.
    if (status == ServerStatus::NoConnection && showNoConnection)
        showNoConnection();
    serverStatusIcon.setImage (NavBarImages::serverIcon (status == ServerStatus::Online));
}

void NavBarComponent::checkAppVersion()
{
    // An equal or newer running version stays silent, and so does a listed version already
    // announced; a different, newer listing is announced again.
    const auto record = server.getAppVersionInfo();
    if (versionToNumber (TonvaraApplication::applicationVersion) >= versionToNumber (juce::String (record.appVersionMac))
        || record.appVersionMac == announcedAppVersion)
        return;
    announcedAppVersion = record.appVersionMac;
    showNotice (juce::translate ("A new version of Tonvara is available on our web site."));
}

void NavBarComponent::checkFirmwareVersion()
{
    const auto deviceId = model.deviceId.load();
    const auto listed = server.getModelVersion (deviceId);
    if (listed.empty() || versionToNumber (juce::String (model.getFirmwareVersion())) >= versionToNumber (juce::String (listed)))
        return;
    // emplace reports true only for a new pair, so a second pedal model, or a later version for
    // the same model, gets its own notice while a reconnect does not.
    if (announcedFirmware.emplace (deviceId, listed).second)
        showNotice (juce::translate ("New firmware is available for your device."));
}

// The time-out applies to each thread in turn, so 1000 can mean a wait of about 2000 ms; if the
// first wait fails, the second is skipped.
bool NavBarComponent::waitForJobs (int timeoutMs)
{
    return deviceJobs.waitUntilIdle (timeoutMs) && pictureJobs.waitUntilIdle (timeoutMs);
}

void NavBarComponent::paint (juce::Graphics& g)
{
    // From here on coordinates are in picture pixels, two to each component unit, hence the
    // doubled width and height.
    g.addTransform (juce::AffineTransform::scale (0.5f));
    g.setTiledImageFill (NavBarImages::backgroundTile(), 0, 0, 1.0f);
    g.fillRect (0, 0, getWidth() * 2, getHeight() * 2);
    g.setOpacity (1.0f);
    // In a bar 800 wide the logo starts at 1600 - 234 - 40 = 1326, which is 663 on screen, and
    // ends at 780, 20 short of the right edge.
    g.drawImageAt (NavBarImages::logo(), 2 * getWidth() - 234 - 40, 60);
}

void NavBarComponent::resized()
{
    // Four tabs of 72 with gaps of 40 span 408, centred on cx: at a width of 800 they start at
    // 196, 308, 420 and 532.
    const auto cx = getWidth() / 2;
    effectTab.setBounds (cx - 204, 24, 72, 72);
    patchTab.setBounds (cx - 92, 24, 72, 72);
    editorTab.setBounds (cx + 20, 24, 72, 72);
    newsTab.setBounds (cx + 132, 24, 72, 72);
    serverStatusIcon.setBounds (getWidth() - 46, 60, 30, 20);
}
