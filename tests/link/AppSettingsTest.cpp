/*
 * Checks the application settings: one shared object, its file, its defaults and its hand-over to
 * an owner who saves it on destruction. The tests work on the real settings file under the home
 * folder and so share state on disk. Those that set a key remove it again and save, because the
 * first test expects the keys to be absent.
 */
#include "link/AppSettings.h"

#include <gtest/gtest.h>

TEST (AppSettings, OneObjectFileUnderTheConfigFolder)
{
    auto* settings = getAppSettings();
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (getAppSettings(), settings);

    auto* user = settings->getUserSettings();
    ASSERT_NE (user, nullptr);
    const auto expected = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                              .getChildFile (".config/VORN Tonvara/VORN Tonvara.settings");
    EXPECT_EQ (user->getFile(), expected);

    // absent keys read as their defaults
    EXPECT_EQ (user->getValue (SettingsKeys::language, "<nonexist>"), "<nonexist>");
    EXPECT_TRUE (user->getBoolValue (SettingsKeys::notifyNewApp, true));
    EXPECT_TRUE (user->getBoolValue (SettingsKeys::notifyNewFirmware, true));
}

TEST (AppSettings, HandedOverOwnerSavesAndReleases)
{
    auto owner = takeAppSettings();
    ASSERT_NE (owner, nullptr);
    // Handing over ownership does not hide the object: while the owner lives, getAppSettings()
    // still returns it, and a second take gets null.
    EXPECT_EQ (getAppSettings(), owner.get());
    EXPECT_TRUE (takeAppSettings() == nullptr); // only one owner

    auto* user = owner->getUserSettings();
    user->setValue (SettingsKeys::language, "ja");
    const auto file = user->getFile();
    owner.reset(); // saves the pending change

    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().contains ("ja"));

    // a fresh object reads the saved file
    auto* fresh = getAppSettings();
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->getUserSettings()->getValue (SettingsKeys::language), "ja");
    // Restores the absent key for later runs, and saves so that the removal reaches the disk.
    fresh->getUserSettings()->removeValue (SettingsKeys::language);
    fresh->saveIfNeeded();
}

TEST (AppSettings, ServerAddressIsASettingWithAnHttpDefault)
{
    auto* user = getAppSettings()->getUserSettings();
    user->removeValue (SettingsKeys::serverAddress);
    EXPECT_EQ (getServerAddress(), ServerConstants::defaultServerAddress);

    user->setValue (SettingsKeys::serverAddress, "http://127.0.0.1:43210");
    EXPECT_EQ (getServerAddress(), "http://127.0.0.1:43210");

    // A value that is not an http address is ignored when read, and the default is returned in its
    // place, although the setting itself still holds the text.
    user->setValue (SettingsKeys::serverAddress, "file:///etc");
    EXPECT_EQ (getServerAddress(), ServerConstants::defaultServerAddress);

    user->removeValue (SettingsKeys::serverAddress);
    getAppSettings()->saveIfNeeded();
}
