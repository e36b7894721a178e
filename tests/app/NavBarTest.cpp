/*
 * Exercises the navigation bar, the About box and the settings page on simulated pedals, with
 * notices collected in lists instead of shown. BarRig feeds server texts in by hand, while
 * ServedBarRig lets a real ServerConnection read them from a local fixture server. Clicks, change
 * messages and notices mostly travel through the message loop, so the tests pump it until a
 * condition holds, and use messageThreadAnswers to show that nothing more is on its way. User
 * settings, the language table and the default look and feel are shared by the whole process, so
 * tests that alter them put them back.
 */
#include "app/AboutComponent.h"
#include "app/NavBarComponent.h"
#include "app/SettingsComponent.h"
#include "link/AppSettings.h"
#include "link/Constants.h"
#include "link/TextHelpers.h"
#include "guisupport/PixelProbe.h"
#include "sim/ServerListJson.h"
#include "sim/SimulatedServerContent.h"
#include "support/ContentRig.h"
#include "support/FixtureServer.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "ui/AppFonts.h"
#include "ui/Palette.h"
#include "ui/TonvaraLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    using testing_support::ContentRig;
    using testing_support::runMessageLoopUntil;

    // A navigation bar on a simulated pedal, its notices recorded.
    struct BarRig
    {
        explicit BarRig (SimulatedPedal::Model model) : rig (model)
        {
            bar = std::make_unique<NavBarComponent> (*rig.device, *rig.server);
            // The recorder captures this and appends to notices, so the bar must not outlive the
            // rig.
            bar->setNoticeShower ([this] (const juce::String& text) { notices.add (text); });
            bar->setNoConnectionShower ([this] { ++noConnectionDialogs; });
            bar->setSize (1280, 98);
        }

        ~BarRig()
        {
            // One test destroys the bar itself to watch its shut-down, so the pointer may already
            // be null here.
            if (bar != nullptr)
                bar->waitForJobs (testing_support::ampleWaitMs);
            bar.reset();
        }

        bool connect()
        {
            const auto ok = rig.connect();
            // The tests call this by hand after a connect or disconnect instead of waiting for the
            // bar to hear of it.
            bar->updateDeviceState();
            return ok;
        }

        // The bar refers to the device and server in here, so rig is declared before it and
        // destroyed after it.
        ContentRig rig;
        std::unique_ptr<NavBarComponent> bar;
        juce::StringArray notices;
        int noConnectionDialogs = 0;
    };

    // JUCE merges change messages that are posted before the first is delivered. A test that wants
    // an exact count has to wait for each change before causing the next.
    struct ChangeCounter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    };

    // Whether a message posted now runs while the message loop runs (the message thread is not held).
    bool messageThreadAnswers()
    {
        // The flag is shared with the posted lambda, which may still run after a timeout has ended
        // this function. Messages are delivered in the order they were posted, so a true result
        // also means that earlier posts have been handled.
        auto ran = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([ran] { *ran = true; });
        return runMessageLoopUntil ([ran] { return *ran; });
    }

    // The path of an address below the fixture server ("/archive/...").
    std::string pathOn (const testing_support::FixtureServer& server, const std::string& address)
    {
        // Cuts off the server part by length alone, so the address must begin with this server's
        // own address.
        return address.substr (server.address().size());
    }

    // A navigation bar whose server connection reads the fixture server, which serves the pedal's
    // content with versions newer than the running application's and the pedal's.
    struct ServedBarRig
    {
        ServedBarRig()
        {
            // The content is written before the connection is created, and the connection does
            // nothing until a test calls start(). That leaves room to connect the pedal first.
            sim::writeServerContent (rig.content, fixture.root(), fixture.address(), { .newerVersions = true });
            auto options = testing_support::ConnectRig::Options {};
            options.serverAddress = fixture.address();
            options.serverRequestTimeoutMs = testing_support::ampleWaitMs;
            server = std::make_unique<ServerConnection> (testing_support::ConnectRig::serverConfig (folder.getFile(), store, options));
            bar = std::make_unique<NavBarComponent> (*rig.device, *server);
            bar->setNoticeShower ([this] (const juce::String& text) { notices.add (text); });
            // An empty handler: these tests do not look at the no-connection case.
            bar->setNoConnectionShower ([] {});
        }

        ~ServedBarRig()
        {
            // The order matters: the connection is stopped first so that it no longer reports to
            // the bar, and the bar goes before the server it refers to.
            server->stop();
            bar.reset();
            server.reset();
        }

        // Declared first and so destroyed last: the fixture is still there while the connection
        // that reads from it is taken down.
        testing_support::FixtureServer fixture;
        ContentRig rig { SimulatedPedal::Model::vornRSeries };
        testing_support::TemporaryFolder folder { "tonvara-served-bar" };
        KfxEffectStore store;
        std::unique_ptr<ServerConnection> server;
        std::unique_ptr<NavBarComponent> bar;
        juce::StringArray notices;
    };

    // Draws the text with the application's plain font in the text colour on the background.
    juce::Image drawLabel (const juce::String& text)
    {
        juce::Label label ({}, text);
        label.setFont (getAppFont (juce::Font::plain, 15.0f));
        label.setColour (juce::Label::textColourId, Palette::text);
        label.setColour (juce::Label::backgroundColourId, Palette::background);
        // The fixed size gives every label an image with equal bounds, so samePixels compares what
        // is drawn and not the sizes.
        label.setBounds (0, 0, 200, 24);
        return label.createComponentSnapshot (label.getLocalBounds());
    }

    bool hasInkOf (const juce::Image& image, juce::Colour colour)
    {
        // One pixel within the tolerance of 40 is enough. This shows that something was drawn in
        // the colour, not that it is the right character.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (pixels::near (image.getPixelAt (x, y), colour, 40))
                    return true;
        return false;
    }

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        // Images of different bounds count as different; this also keeps the loops below inside
        // both images.
        if (a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    // Each TEST_P on this class runs once for each model named in the INSTANTIATE_TEST_SUITE_P
    // line further down.
    class NavBarModels : public testing::TestWithParam<SimulatedPedal::Model> {};
}

TEST_P (NavBarModels, ConnectingShowsThePedalEjectAndTheTabsTheRecordAllows)
{
    BarRig bar (GetParam());
    EXPECT_FALSE (bar.bar->getEjectButton().isVisible());
    EXPECT_FALSE (bar.bar->getDevicePicture().isVisible());
    ASSERT_TRUE (bar.connect()) << bar.rig.device->getLastError();

    // The expected tab states come from the model's own record, so the same test holds for both
    // pedals.
    const auto* info = bar.rig.device->getModelInfo();
    ASSERT_NE (info, nullptr);
    EXPECT_TRUE (bar.bar->getEjectButton().isVisible());
    EXPECT_TRUE (bar.bar->getEjectButton().isEnabled());
    EXPECT_FALSE (bar.bar->getReloadButton().isVisible());
    EXPECT_TRUE (bar.bar->getDevicePicture().isVisible());
    EXPECT_EQ (bar.bar->getTabButton (PageTabs::patchTab).isEnabled(), info->patch);
    // The record alone is not enough for the editor tab: the effect information must have been
    // read from the pedal as well.
    EXPECT_EQ (bar.bar->getTabButton (PageTabs::editorTab).isEnabled(), info->editor && bar.rig.device->effectInfoRead.load());
    EXPECT_FALSE (bar.bar->getEmulationButton().isVisible()) << "no change to start";
}

TEST (NavBar, ARecordWithoutPatchesAndEditorSendsTheBarToTheEffectTab)
{
    BarRig bar (SimulatedPedal::Model::vornRSeries);
    auto list = juce::String (sim::effectListOf (bar.rig.content));
    // Guards the replacement below: if the list were formatted differently, replace would change
    // nothing and the test would run with both abilities still on.
    ASSERT_TRUE (list.contains ("\"patch\": true") && list.contains ("\"editor\": true"));
    bar.rig.server->processServerInfo (list.replace ("\"patch\": true", "\"patch\": false").replace ("\"editor\": true", "\"editor\": false"), false);
    // Starts away from the effect tab. The bar begins on that tab, so the move after the connect
    // would otherwise prove nothing.
    bar.bar->selectTab (PageTabs::patchTab);
    ASSERT_EQ (bar.bar->getSelectedTab(), PageTabs::patchTab);

    ASSERT_TRUE (bar.connect()) << bar.rig.device->getLastError();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return bar.bar->getSelectedTab() == PageTabs::effectTab; }));
    EXPECT_FALSE (bar.bar->getTabButton (PageTabs::patchTab).isEnabled());
    EXPECT_FALSE (bar.bar->getTabButton (PageTabs::editorTab).isEnabled());
    bar.bar->selectTab (PageTabs::editorTab);
    EXPECT_EQ (bar.bar->getSelectedTab(), PageTabs::effectTab) << "a greyed tab cannot be chosen";
}

TEST_P (NavBarModels, EjectThenReloadAtOnceRunInClickOrder)
{
    BarRig bar (GetParam());
    ASSERT_TRUE (bar.connect()) << bar.rig.device->getLastError();

    // triggerClick only posts the click, so its effect has to be awaited in the message loop.
    bar.bar->getEjectButton().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! bar.bar->getEjectButton().isEnabled(); }));
    // Enabled but not yet shown: the buttons change places only with updateDeviceState below.
    EXPECT_TRUE (bar.bar->getReloadButton().isEnabled());
    // Once the jobs are done the disconnect has been carried out, so the device state can be
    // checked directly.
    ASSERT_TRUE (bar.bar->waitForJobs (testing_support::ampleWaitMs));
    EXPECT_FALSE (bar.rig.device->isConnected());
    bar.bar->updateDeviceState();
    EXPECT_FALSE (bar.bar->getEjectButton().isVisible());
    EXPECT_TRUE (bar.bar->getReloadButton().isVisible());
    EXPECT_FALSE (bar.bar->getDevicePicture().isVisible());

    // Reload the instant it shows: it runs after the disconnect and stays disabled until the next Eject.
    bar.bar->getReloadButton().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! bar.bar->getReloadButton().isEnabled(); }));
    ASSERT_TRUE (bar.bar->waitForJobs (testing_support::ampleWaitMs));
    // Checked again after the job has ended, because finishing the reload must not enable the
    // button by itself.
    EXPECT_FALSE (bar.bar->getReloadButton().isEnabled());
}

INSTANTIATE_TEST_SUITE_P (BothPedals, NavBarModels, testing::Values (SimulatedPedal::Model::vornRSeries, SimulatedPedal::Model::tmx4));

TEST (NavBar, OnlyAnotherTabSendsAChangeAndTheEffectTabAnswersAtOnce)
{
    BarRig bar (SimulatedPedal::Model::vornRSeries);
    ChangeCounter changes;
    // The counter is declared after the rig and so destroyed before the bar. It must be removed at
    // the end of the test, or the bar would keep a pointer to a dead listener.
    bar.bar->addChangeListener (&changes);

    bar.bar->getTabButton (PageTabs::effectTab).triggerClick();
    // The condition is never true, so this simply runs the loop for 100 ms and gives an unwanted
    // change message time to arrive.
    runMessageLoopUntil ([] { return false; }, 100);
    EXPECT_EQ (changes.count, 0) << "the selected tab";

    bar.bar->getTabButton (PageTabs::newsTab).triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return changes.count == 1; }));
    EXPECT_EQ (bar.bar->getSelectedTab(), PageTabs::newsTab);
    EXPECT_FALSE (bar.bar->getTabButton (PageTabs::effectTab).getToggleState());

    bar.bar->selectEffectTab();
    // Checked without running the message loop, so a posted message would still leave the count at
    // 1 here.
    EXPECT_EQ (changes.count, 2) << "synchronous";
    EXPECT_EQ (bar.bar->getSelectedTab(), PageTabs::effectTab);
    bar.bar->removeChangeListener (&changes);
}

TEST (NavBar, UpdateNoticesOnlyForNewerVersions)
{
    // The last field is the number of notices due for the pair, one for each version that is newer
    // than the one in use.
    struct Case { std::string appVersion, firmware; int notices; };
    const Case cases[] = { { "4.0.0.54", "1.10", 0 }, { "4.0.1.0", "1.10", 1 }, { "4.0.0.54", "1.20", 1 }, { "4.0.2.0", "2.0", 2 },
                           { "4.0.0.53", "1.09", 0 } };
    BarRig bar (SimulatedPedal::Model::vornRSeries);
    ASSERT_TRUE (bar.connect()) << bar.rig.device->getLastError();
    ASSERT_EQ (bar.rig.device->getFirmwareVersion(), "1.10");
    for (const auto& c : cases)
    {
        // All cases share one bar, so the notices of the case before must go first.
        bar.notices.clear();
        bar.rig.server->processAppVersion (juce::String (sim::appVersionJson (c.appVersion)), false);
        bar.rig.server->processModelVersion (juce::String (sim::modelVersionJson (bar.rig.device->deviceId.load(), c.firmware)), false);
        bar.bar->checkAppVersion();
        bar.bar->checkFirmwareVersion();
        EXPECT_EQ (bar.notices.size(), c.notices) << c.appVersion << " / " << c.firmware;
    }

    // An empty firmware text counts as version 0.
    bar.rig.device->Disconnect();
    // With no pedal the version is looked up under id 0, and 0.01 is above 0, so exactly one
    // notice is due.
    bar.notices.clear();
    bar.rig.server->processModelVersion (juce::String (sim::modelVersionJson (0, "0.01")), false);
    bar.bar->checkFirmwareVersion();
    EXPECT_EQ (bar.notices, juce::StringArray ("New firmware is available for your device."));
}

TEST (NavBar, EachNewerVersionIsToldOnceAndTheFirmwareWithTheFirstConnect)
{
    BarRig bar (SimulatedPedal::Model::tmx4);
    auto& server = *bar.rig.server;
    const auto id = bar.rig.content.deviceId;
    const juce::String app ("A new version of Tonvara is available on our web site."), firmware ("New firmware is available for your device.");
    // The firmware stays at 1.20 in every call, so after its first notice only the application
    // version can bring something new.
    const auto readLists = [&] (const std::string& appVersion)
    {
        server.processAppVersion (juce::String (sim::appVersionJson (appVersion)), true);
        server.processModelVersion (juce::String (sim::modelVersionJson (id, "1.20")), true);
    };

    // As at start: the server's lists first, then the pedal.
    readLists ("4.1.0.60");
    // Without a pedal there is no firmware to compare, so only the application notice comes at
    // this point.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return bar.notices.size() == 1; }));
    ASSERT_TRUE (bar.connect()) << bar.rig.device->getLastError();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return bar.notices.size() == 2; }));
    EXPECT_EQ (bar.notices, juce::StringArray (app, firmware));

    // The lists read again (the server's connection came back) and the pedal connected again (as
    // after ALL Initialize): nothing new to tell.
    readLists ("4.1.0.60");
    bar.rig.device->Disconnect();
    bar.bar->updateDeviceState();
    ASSERT_TRUE (bar.connect()) << bar.rig.device->getLastError();
    // Serves as a barrier: a repeated notice posted by the steps above would have been delivered
    // before this returns.
    EXPECT_TRUE (messageThreadAnswers());
    EXPECT_EQ (bar.notices, juce::StringArray (app, firmware));

    readLists ("4.2.0.0");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return bar.notices.size() == 3; })) << "a version newer still";
    EXPECT_EQ (bar.notices[2], app);
}

TEST (NavBar, TabsSwitchAtOnceWhileThePictureDownloadStalls)
{
    BarRig bar (SimulatedPedal::Model::vornRSeries);
    testing_support::FixtureServer fixture;
    // Passing the fixture's address makes the picture addresses in the list point to the local
    // server, where the download can be held up.
    bar.rig.server->processServerInfo (juce::String (sim::effectListOf (bar.rig.content, fixture.address())), false);
    const auto* info = bar.rig.server->findModelById (bar.rig.content.deviceId);
    ASSERT_NE (info, nullptr);
    const auto picturePath = pathOn (fixture, info->jpegImage);
    // Must be set before the connect, which is what starts the download.
    fixture.setFault (picturePath, testing_support::ServerFault::stall());

    ChangeCounter changes;
    bar.bar->addChangeListener (&changes);
    ASSERT_TRUE (bar.connect()) << bar.rig.device->getLastError();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return fixture.requestCount (picturePath) == 1; })) << "the download has begun";

    int expectedChanges = 0;
    // The bar starts on the effect tab and no tab follows itself here, so each click is a real
    // switch and yields exactly one change message.
    for (const auto tab : { PageTabs::patchTab, PageTabs::editorTab, PageTabs::newsTab, PageTabs::effectTab, PageTabs::newsTab })
    {
        ASSERT_TRUE (bar.bar->getTabButton (tab).isEnabled()) << tab;
        bar.bar->getTabButton (tab).triggerClick();
        ++expectedChanges;
        ASSERT_TRUE (runMessageLoopUntil ([&] { return changes.count == expectedChanges; })) << tab;
        EXPECT_EQ (bar.bar->getSelectedTab(), tab);
        EXPECT_TRUE (messageThreadAnswers());
        bar.bar->updateDeviceState(); // a state change meanwhile starts no second download and waits for none
    }
    // A timeout of 0 only asks whether jobs are left. False proves that all five switches took
    // place during the download.
    EXPECT_FALSE (bar.bar->waitForJobs (0)) << "the download still stalls";
    EXPECT_EQ (fixture.requestCount (picturePath), 1);
    // The listener is removed while the bar still exists; the reset below destroys it.
    bar.bar->removeChangeListener (&changes);

    // A bar that goes breaks the stalled download off: its job has ended, none is left running.
    const testing_support::LogCapture log;
    // The capture starts just before this, so it sees what the bar's destructor logs.
    bar.bar.reset();
    EXPECT_FALSE (log.contains ("A device job is still running at shut-down"));
}

TEST (NavBar, NoUpdateNoticesWithTheNoticeSettingsOff)
{
    auto* user = getAppSettings()->getUserSettings();
    // Each round sets the switches before it builds a new bar. The round with notices on shows
    // that the content really calls for both, which gives the silent round its meaning.
    for (const auto on : { false, true })
    {
        user->setValue (SettingsKeys::notifyNewApp, on);
        user->setValue (SettingsKeys::notifyNewFirmware, on);
        ServedBarRig served;
        // The pedal is connected before the server starts, so the firmware can be compared as soon
        // as the lists arrive.
        ASSERT_TRUE (served.rig.connect()) << served.rig.device->getLastError();
        served.bar->updateDeviceState();
        served.server->start();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return served.server->getStatus() == ServerStatus::Online; }));
        const auto expected = on ? juce::StringArray ("A new version of Tonvara is available on our web site.",
                                                      "New firmware is available for your device.")
                                 : juce::StringArray();
        // The lists are read before the status turns Online, so their posted notices are on their
        // way before a post made now.
        if (on)
            runMessageLoopUntil ([&] { return served.notices.size() >= expected.size(); });
        // With the settings off there is no notice to wait for, so this barrier is what shows that
        // none was posted. With them on it would also let a surplus notice through to the
        // comparison.
        EXPECT_TRUE (messageThreadAnswers());
        EXPECT_EQ (served.notices, expected) << (on ? "on" : "off");
    }
    // Removes the keys instead of writing true, so later tests find them absent, which counts as
    // on.
    user->removeValue (SettingsKeys::notifyNewApp);
    user->removeValue (SettingsKeys::notifyNewFirmware);
}

TEST (NavBar, NotificationsArriveThroughPosts)
{
    BarRig bar (SimulatedPedal::Model::vornRSeries);
    ASSERT_TRUE (bar.connect()) << bar.rig.device->getLastError();
    bar.rig.server->processAppVersion (juce::String (sim::appVersionJson ("9.0.0.0")), true);
    // The loop has not run since the version was processed, so a notice in the list here could
    // only come from a direct call.
    EXPECT_TRUE (bar.notices.isEmpty()) << "not on the notifying thread";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return bar.notices.size() == 1; }));
    EXPECT_EQ (bar.notices[0], "A new version of Tonvara is available on our web site.");
}

TEST (NavBar, TheEmulationMenuOffersModelsWithACachedPictureAndIgnoresAShrunkList)
{
    BarRig bar (SimulatedPedal::Model::tmx4);
    ASSERT_TRUE (bar.connect()) << bar.rig.device->getLastError();
    const auto models = bar.rig.server->getAvailableEmulations();
    // The model at index 1 is left without a picture below, so at least two are needed.
    ASSERT_GE (models.size(), 2u);

    juce::Image picture (juce::Image::RGB, 8, 8, true);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (picture, png);
    for (size_t i = 0; i < models.size(); ++i)
        if (i != 1)
            bar.rig.server->getCache().save (fileNameFromPath (models[i]->jpegImage), png.getMemoryBlock());

    juce::PopupMenu menu;
    const auto items = bar.bar->buildEmulationMenu (menu);
    // Whether a menu exists depends on the list containing an entry for the unemulated state.
    // Without one the map must be empty, and the remaining checks do not apply.
    if (bar.rig.device->findEmulation (TN::noEmulatedModel) == nullptr)
    {
        EXPECT_TRUE (items.empty()) << "no menu while the emulated model is not listed";
        return;
    }
    EXPECT_EQ (items.size(), models.size() - 1);
    // Item numbers are the list index plus one, and a model left out leaves a gap: models[0] is
    // item 1, models[1] would be item 2 and is missing, and the next model is still item 3.
    EXPECT_EQ (items.count (2), 0u) << "no cached picture";
    EXPECT_EQ (items.at (1), models[0]->modelId);

    std::vector<uint32_t> started;
    bar.bar->onEmulationChosen = [&] (uint32_t id) { started.push_back (id); };
    // Stands for a menu built from an older list: item 1 exists in the map, but its id matches no
    // offered model.
    std::map<int, uint32_t> gone { { 1, 0x7FFFFFF0 } };
    bar.bar->chooseEmulation (1, gone);
    EXPECT_TRUE (started.empty()) << "a model the list no longer offers";
    // JUCE reports 0 for a menu closed without a choice, and no item has that number.
    bar.bar->chooseEmulation (0, items);
    EXPECT_TRUE (started.empty()) << "dismissed";
    bar.bar->chooseEmulation (1, items);
    // Comparing the whole vector shows that the two calls before added nothing and this one added
    // a single id.
    EXPECT_EQ (started, std::vector<uint32_t> { models[0]->modelId });
}

TEST (AboutBox, LinesForEachPedalAndWithoutOne)
{
    for (const auto model : { SimulatedPedal::Model::vornRSeries, SimulatedPedal::Model::tmx4 })
    {
        ContentRig rig (model);
        ASSERT_TRUE (rig.connect()) << rig.device->getLastError();
        AboutComponent about (rig.device->deviceId.load(), rig.device->getModelName(), rig.device->getFirmwareVersion());
        EXPECT_EQ (about.getAppVersionLabel().getText(), "Application Version: 4.0.0.54");
        // For the TMX-4 the expected name is written out instead of taken from the device; the
        // other pedal shows the name the device reports.
        EXPECT_EQ (about.getDeviceModelLabel().getText(),
                   "Device Model: " + juce::String (model == SimulatedPedal::Model::tmx4 ? "TMX-4" : rig.device->getModelName()));
        EXPECT_EQ (about.getFirmwareLabel().getText(), "Firmware Version: " + juce::String (rig.device->getFirmwareVersion()));
        // Without this the name check could pass on the "---" that stands for no pedal.
        EXPECT_NE (rig.device->getModelName(), "---");
    }
    AboutComponent none (0, "---", "");
    EXPECT_EQ (none.getDeviceModelLabel().getText(), "Device Model: ---");
    // An empty version leaves the caption with its trailing space and no substitute text.
    EXPECT_EQ (none.getFirmwareLabel().getText(), "Firmware Version: ");
    EXPECT_EQ (none.getAppVersionLabel().getBounds(), juce::Rectangle<int> (152, 260, 200, 16));
}

TEST (Preferences, SettingsKeysLanguageAndRestartNotice)
{
    auto* user = getAppSettings()->getUserSettings();
    user->removeValue (SettingsKeys::notifyNewApp);
    user->setValue (SettingsKeys::notifyNewFirmware, false);
    // In capitals on purpose, to show that the comparison is case-sensitive and falls back to
    // English.
    user->setValue (SettingsKeys::language, "JA");
    {
        SettingsComponent settings;
        EXPECT_TRUE (settings.getNotifyAppButton().getToggleState()) << "absent counts as on";
        EXPECT_FALSE (settings.getNotifyFirmwareButton().getToggleState());
        EXPECT_TRUE (settings.getEnglishButton().getToggleState()) << "only exactly \"ja\" is Japanese";

        int notices = 0;
        settings.setRestartNoticeShower ([&] { ++notices; });
        settings.getNotifyAppButton().triggerClick();
        // The default of true makes the wait end only when false has actually been stored; a
        // missing key would keep it waiting.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! user->getBoolValue (SettingsKeys::notifyNewApp, true); }));

        settings.getJapaneseButton().triggerClick();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return notices == 1; }));
        EXPECT_EQ (user->getValue (SettingsKeys::language), "ja");
        // The language is already Japanese, so the setting does not change and only the notice
        // count shows that the click was handled.
        settings.getJapaneseButton().triggerClick();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return notices == 2; })) << "again for the selected language";

        settings.getEnglishButton().triggerClick();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return notices == 3; }));
        EXPECT_EQ (user->getValue (SettingsKeys::language), "en");
        // With no mappings installed, juce::translate returns its argument, which is the English
        // text.
        EXPECT_EQ (juce::LocalisedStrings::getCurrentMappings(), nullptr);
    }
    user->setValue (SettingsKeys::language, "ja");
    // Built after the setting is written, since the buttons are expected to show the stored
    // language from the start.
    SettingsComponent japanese;
    EXPECT_TRUE (japanese.getJapaneseButton().getToggleState());
    user->removeValue (SettingsKeys::language);
    user->removeValue (SettingsKeys::notifyNewApp);
    user->removeValue (SettingsKeys::notifyNewFirmware);
}

TEST (Preferences, JapaneseTextsRenderAfterTheLanguageSwitch)
{
    // Installed for the whole process, so the labels below are drawn with the application's look;
    // the last line of the test returns to the JUCE default.
    juce::LookAndFeel::setDefaultLookAndFeel (&TonvaraLookAndFeel::getInstance());
    auto* user = getAppSettings()->getUserSettings();
    user->setValue (SettingsKeys::language, "en");
    {
        SettingsComponent settings;
        settings.setRestartNoticeShower ([] {});
        settings.getJapaneseButton().triggerClick();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return user->getValue (SettingsKeys::language) == "ja"; }));
        ASSERT_NE (juce::LocalisedStrings::getCurrentMappings(), nullptr) << "the Japanese table is installed";

        const auto effect = juce::translate ("Effect");
        const auto news = juce::translate ("News");
        // The expected text is given as UTF-8 bytes, so the comparison does not depend on the
        // encoding in which the compiler reads the source.
        ASSERT_EQ (effect, juce::String (juce::CharPointer_UTF8 ("\xe3\x82\xa8\xe3\x83\x95\xe3\x82\xa7\xe3\x82\xaf\xe3\x83\x88")));
        const auto effectImage = drawLabel (effect);
        const auto newsImage = drawLabel (news);
        EXPECT_TRUE (hasInkOf (effectImage, Palette::text)) << "font " << getAppFont (0, 15.0f).getTypefaceName();
        EXPECT_TRUE (hasInkOf (newsImage, Palette::text));
        // A face without the characters draws one empty box for each, alike for every text.
        EXPECT_FALSE (samePixels (drawLabel (effect.substring (0, 2)), drawLabel (news.substring (0, 2))))
            << "the characters are drawn, not boxes";

        // Switches back through the button and not just the setting, so the installed Japanese
        // table does not stay active for later tests.
        settings.getEnglishButton().triggerClick();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return user->getValue (SettingsKeys::language) == "en"; }));
    }
    user->removeValue (SettingsKeys::language);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
