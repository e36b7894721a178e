/*
 * Checks what a start of the application makes of the stored language: the value it keeps, the
 * translation table it installs and the font faces that follow. The StartupTest cases set the
 * stored value and then run openSettingsAndLanguage on the same settings object that the
 * application code uses. Stored language and run language are separate: a choice in the
 * Preferences changes the first at once and the second at the next start. Both outlive a test, as
 * do JUCE's current translations, so TearDown puts them back to English. The plain tests after
 * them cover font fallback, saving the settings, the undo limit and paths.
 */
#include "ui/AppFonts.h"
#include "ui/AppUndoManager.h"
#include "ui/AppUtils.h"
#include "app/SettingsComponent.h"
#include "app/TonvaraApplication.h"
#include "ui/LanguageSetting.h"
#include "ui/TonvaraLookAndFeel.h"
#include "link/AppSettings.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // The object that the code under test reads as well, so a value set here counts at once,
    // without a save.
    juce::PropertiesFile& userSettings() { return *getAppSettings()->getUserSettings(); }

    // The path comes from the options, not from the open settings. What is on disk there can lag
    // behind the values in memory until saveIfNeeded() has run.
    juce::File settingsFile() { return makeAppSettingsOptions().getDefaultFile(); }

    class StartupTest : public ::testing::Test
    {
    protected:
        // Without this, a test that ended in Japanese would leave its table and faces to the next
        // one. Null mappings mean that translate() gives back the text it was given.
        void TearDown() override
        {
            userSettings().setValue ("language", "en");
            setRunLanguage ("en");
            juce::LocalisedStrings::setCurrentMappings (nullptr);
        }

        // A start with the given stored language (none: a first start).
        juce::String startWith (const juce::String* stored)
        {
            // A null pointer and an empty string are different cases: null removes the key, as on
            // a first start, while "" is stored and read back as a value.
            if (stored != nullptr)
                userSettings().setValue ("language", *stored);
            else
                userSettings().removeValue ("language");
            return TonvaraApplication::openSettingsAndLanguage (*getAppSettings());
        }
    };
}

TEST_F (StartupTest, SettingsFileLivesInTheConfigFolder)
{
    const auto file = settingsFile();
    EXPECT_EQ (file.getFileName(), "VORN Tonvara.settings");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "VORN Tonvara");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory().getFileName(), ".config");
    EXPECT_TRUE (file.isAChildOf (juce::File ("~")));
}

TEST_F (StartupTest, FirstStartStoresEnglishAndUsesLatinFaces)
{
    EXPECT_EQ (startWith (nullptr), "en");
    EXPECT_EQ (userSettings().getValue ("language"), "en");
    EXPECT_EQ (juce::translate ("Undo"), "Undo");

    EXPECT_EQ (getAppFont (juce::Font::bold, 15.0f).getTypefaceName(), "Liberation Sans");
    EXPECT_TRUE (getAppFont (juce::Font::bold, 15.0f).isBold());
    EXPECT_EQ (getAppFont (juce::Font::plain, 15.0f).getHeight(), 15.0f);
    EXPECT_EQ (getDefaultSansFontName(), "Liberation Sans");
    EXPECT_EQ (getDefaultSerifFontName(), "Liberation Serif");
    EXPECT_EQ (getDefaultFixedFontName(), "Liberation Mono");

    // The written value reaches the file.
    ASSERT_TRUE (userSettings().saveIfNeeded());
    EXPECT_TRUE (settingsFile().loadFileAsString().contains ("language"));
}

TEST_F (StartupTest, JapaneseInstallsTheTranslationTableAndTheJapaneseFace)
{
    const juce::String ja ("ja");
    EXPECT_EQ (startWith (&ja), "ja");
    // Checked before any translation, so that a table missing from the install folder is told
    // apart from a wrong entry in it.
    ASSERT_TRUE (juce::File (AppUtils::GetLocalizationFile()).existsAsFile()) << AppUtils::GetLocalizationFile();
    EXPECT_EQ (juce::translate ("Undo"), juce::String::fromUTF8 ("元に戻す"));

    EXPECT_EQ (getAppFont (juce::Font::plain, 15.0f).getTypefaceName(), "VL PGothic");
    // In Japanese the serif and fixed faces are the same as the sans one, unlike in English, where
    // there are three.
    for (const auto& face : { getDefaultSansFontName(), getDefaultSerifFontName(), getDefaultFixedFontName() })
        EXPECT_EQ (face, "VL PGothic");

    // Japanese text is drawn with the Japanese face, not as empty boxes: the glyphs have ink.
    juce::Image image (juce::Image::RGB, 120, 30, true);
    {
        // The block ends the drawing before the pixels are read below.
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (getAppFont (juce::Font::plain, 20.0f));
        g.drawText (juce::String::fromUTF8 ("元に戻す"), 0, 0, 120, 30, juce::Justification::centredLeft);
    }
    // The image starts out black and the text is white, so bright pixels are glyph strokes. Of the
    // 3600 pixels more than 40 must be brighter than half, which leaves out faint smoothed edges.
    int ink = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            ink += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
    EXPECT_GT (ink, 40);
}

TEST_F (StartupTest, OtherLanguageValuesMeanEnglishAndAreKept)
{
    // The match with "ja" is exact: neither other letter case, nor the country code, nor an empty
    // value selects Japanese.
    for (const juce::String value : { "JA", "jp", "" })
    {
        SCOPED_TRACE (value);
        // With no table left from before, an untranslated "Undo" shows that this start installed
        // none.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        EXPECT_EQ (startWith (&value), value);
        // The fallback text would come back if the key were gone, which tells a stored empty value
        // from a removed one.
        EXPECT_EQ (userSettings().getValue ("language", "<nonexist>"), value);
        EXPECT_EQ (juce::translate ("Undo"), "Undo");
        EXPECT_EQ (getAppFont (juce::Font::plain, 12.0f).getTypefaceName(), "Liberation Sans");
    }
}

TEST_F (StartupTest, ALanguageChosenInThePreferencesIsStoredAndTakesItsFacesAtTheNextStart)
{
    EXPECT_EQ (startWith (nullptr), "en");
    {
        SettingsComponent preferences;
        // The notice is replaced by a function that does nothing, so choosing a language brings up
        // no message during the test.
        preferences.setRestartNoticeShower ([] {});
        // triggerClick() only posts the click. The message loop has to run before the setting
        // changes, and the component has to live until then, so the wait stands inside this block.
        preferences.getJapaneseButton().triggerClick();
        ASSERT_TRUE (testing_support::runMessageLoopUntil ([] { return userSettings().getValue ("language") == "ja"; }));
    }
    EXPECT_EQ (getRunLanguage(), "en");
    EXPECT_EQ (getAppFont (juce::Font::plain, 15.0f).getTypefaceName(), "Liberation Sans") << "the faces of this run stay";
    EXPECT_EQ (getDefaultSansFontName(), "Liberation Sans");
    // A newly built component takes its button state from the stored value, which is already "ja"
    // while the run is still "en".
    EXPECT_TRUE (SettingsComponent().getJapaneseButton().getToggleState()) << "the Preferences show the stored choice";

    // The next start reads it.
    const auto stored = userSettings().getValue ("language");
    // Called directly, since startWith would first write the stored value itself and hide whether
    // the click had stored it.
    EXPECT_EQ (TonvaraApplication::openSettingsAndLanguage (*getAppSettings()), "ja");
    EXPECT_EQ (stored, "ja");
    EXPECT_EQ (getAppFont (juce::Font::plain, 15.0f).getTypefaceName(), "VL PGothic");
}

TEST_F (StartupTest, FontsWithoutAFaceUseTheDefaultFaces)
{
    TonvaraLookAndFeel look;
    // A font made from a height alone carries JUCE's placeholder for the default sans face, and
    // the look and feel has to turn that into a real one. The monospaced placeholder below is
    // handled the same way.
    const auto typeface = look.getTypefaceForFont (juce::Font (14.0f));
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Liberation Sans");
    const auto mono = look.getTypefaceForFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, 0));
    ASSERT_NE (mono, nullptr);
    EXPECT_EQ (mono->getName(), "Liberation Mono");
}

TEST (AppFonts, FallsBackWhenAFaceIsNotInstalled)
{
    using AppFonts::Face;
    // The list stands for the installed faces. With the preferred Latin face absent, the one that
    // is there is taken.
    EXPECT_EQ (AppFonts::chooseFace (Face::latin, { "DejaVu Sans" }), "DejaVu Sans");
    // The order of the list does not decide: "Liberation Sans" wins although "DejaVu Sans" comes
    // first.
    EXPECT_EQ (AppFonts::chooseFace (Face::japanese, { "DejaVu Sans", "Liberation Sans" }), "Liberation Sans");
    // With nothing installed the answer is JUCE's sans placeholder, even for the fixed face, and
    // never an empty name.
    EXPECT_EQ (AppFonts::chooseFace (Face::fixed, {}), juce::Font::getDefaultSansSerifFontName());
}

TEST (SettingsFile, IsReplacedWholeOnSaveNeverWrittenInPlace)
{
    auto& settings = userSettings();
    settings.setValue ("probe", "first");
    ASSERT_TRUE (settings.saveIfNeeded());
    const auto file = settingsFile();
    ASSERT_TRUE (file.existsAsFile());

    // A second name for the old file: a save that wrote in place would change what it shows.
    const auto keeper = file.getSiblingFile ("old-settings-link");
    // link() fails when the name already exists, so one left by an interrupted run is removed
    // first.
    keeper.deleteFile();
    // A hard link: both names lead to the same data until a save puts a new file under the first
    // name.
    ASSERT_EQ (::link (file.getFullPathName().toRawUTF8(), keeper.getFullPathName().toRawUTF8()), 0);
    const auto before = keeper.loadFileAsString();

    settings.setValue ("probe", "second");
    ASSERT_TRUE (settings.saveIfNeeded());
    EXPECT_EQ (keeper.loadFileAsString(), before) << "the old file is left whole";
    EXPECT_TRUE (file.loadFileAsString().contains ("second"));

    // No temporary sibling is left behind.
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*temp*").size(), 0);
    keeper.deleteFile();
    settings.removeValue ("probe");
}

TEST (UndoManager, KeepsAtMostTenUnits)
{
    // Each action counts as one unit, so the limit on units can be read as a number of undo steps.
    struct Unit : juce::UndoableAction
    {
        bool perform() override { return true; }
        bool undo() override { return true; }
        int getSizeInUnits() override { return 1; }
    };

    auto& undo = getUndoManager();
    EXPECT_EQ (&undo, &getUndoManager());
    // The manager is shared by the whole program, so actions left by other code would be counted
    // too.
    undo.clearUndoHistory();
    for (int i = 0; i < 12; ++i)
    {
        // Without a new transaction each time, the twelve actions would merge into one step, and a
        // single undo would take them all back.
        undo.beginNewTransaction();
        // The undo manager takes ownership of the action and deletes it when it is dropped.
        undo.perform (new Unit());
    }
    int undone = 0;
    // undo() returns false once nothing is left. Of the twelve steps the two oldest have been
    // dropped, so the loop counts ten.
    while (undo.undo())
        ++undone;
    EXPECT_EQ (undone, 10);
    undo.clearUndoHistory();
}

TEST (AppUtils, PathsOfTheUserAndTheResources)
{
    EXPECT_EQ (AppUtils::GetUserDataFolder().getFileName(), "VORN Tonvara");
    EXPECT_EQ (AppUtils::GetUserDataFolder().getParentDirectory().getFileName(), "Documents");
    EXPECT_TRUE (AppUtils::GetLegacyDataFolder().getFullPathName().endsWith ("/VORN Tonvara/KFXMacApplication"));
    // An unknown key gives an empty string, not an error.
    EXPECT_EQ (AppUtils::GetConfig ("Other"), "");

    const auto install = AppUtils::GetConfig ("InstallPath");
    EXPECT_TRUE (juce::File::isAbsolutePath (install));
    EXPECT_EQ (AppUtils::GetLocalizationFile(), install + "/Localization/strings.trans");
    EXPECT_EQ (AppUtils::GetLanguage(), "en");

    const auto english = install + "/documentation/en/Vorn Tonvara Reference Guidel_e.pdf";
    // The folder is "jp" although the language code is "ja".
    const auto japanese = install + "/documentation/jp/Vorn Tonvara Reference Guidel_j.pdf";
    EXPECT_EQ (AppUtils::GetReferenceGuidePath ("en"), english);
    EXPECT_EQ (AppUtils::GetReferenceGuidePath ("ja"), japanese);
    // An empty language leads to the Japanese guide, while at a start an empty stored value means
    // English.
    EXPECT_EQ (AppUtils::GetReferenceGuidePath (""), japanese);
}
