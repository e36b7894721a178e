/*
 * Feeds literal JSON to the free functions that turn server texts into plain records, and checks
 * what they make of odd input. The small accessors for ids, texts, flags and arrays are covered
 * first, then the readers for whole lists. No server or connection takes part, so each test stands
 * alone. The readers differ in how they treat a bad entry: some skip it, some keep it with default
 * values, and some give no value at all when the expected array is absent.
 */
#include "online/ServerListReader.h"

#include <gtest/gtest.h>

namespace
{
    using namespace ServerListReader;

    juce::var object (const juce::String& json) { return juce::JSON::parse (json); }
}

// The table runs from plain ids to odd ones, and each failure prints the JSON that caused it. An
// id that cannot be read gives nullopt rather than 0, so a caller can tell it from a real zero.
TEST (ServerListReader, HexIdsFollowTheUnsignedBase16Rules)
{
    const struct
    {
        const char* json;
        std::optional<uint32_t> expected;
    } cases[] = {
        { R"({"modelId": "6E"})", 0x6E },
        { R"({"modelId": "0x6e"})", 0x6E },
        { R"({"modelId": "0X6E"})", 0x6E },
        { R"({"modelId": "  6Ezz"})", 0x6E },           // leading blanks skipped, digits up to the first other
        { R"({"modelId": "123456789ABC"})", 0x56789ABC }, // fits in 64 bits: the low 32 bits
        { R"({"modelId": "1FFFFFFFFFFFFFFFF"})", std::nullopt }, // does not fit in 64 bits
        { R"({"modelId": "zz"})", std::nullopt },
        { R"({"modelId": ""})", std::nullopt },
        { R"({})", std::nullopt },
        { R"({"modelId": 10})", 0x10 },                  // a number reads as its decimal text
    };
    for (const auto& c : cases)
        EXPECT_EQ (hexIdOf (object (c.json), "modelId"), c.expected) << c.json;

    // Read as a signed 64-bit number, -1 has every bit set, so its low 32 bits are 0xFFFFFFFF.
    EXPECT_EQ (signedHexOf (object (R"({"type": "-1"})"), "type"), 0xFFFFFFFFu);
    EXPECT_EQ (signedHexOf (object (R"({"type": "8000000000000000"})"), "type"), std::nullopt); // past signed 64 bits
    // The largest upper half that still fits a signed 64-bit number is dropped, which leaves the
    // low half, 1.
    EXPECT_EQ (signedHexOf (object (R"({"type": "7FFFFFFF00000001"})"), "type"), 1u);
    // A value that is not an object reads like an object without the key.
    EXPECT_EQ (hexIdOf (juce::var ("not an object"), "modelId"), std::nullopt);
}

TEST (ServerListReader, TextsAndFlagsOfMissingOrOddKeys)
{
    const auto json = object (R"({"s": "abc", "n": 12, "t": true, "z": 0, "a": [1]})");
    EXPECT_EQ (textOf (json, "s"), "abc");
    EXPECT_EQ (textOf (json, "n"), "12");
    EXPECT_EQ (textOf (json, "missing"), "");
    EXPECT_TRUE (flagOf (json, "t"));
    // A number other than zero counts as set: 12 is true here, while 0 under "z" is false.
    EXPECT_TRUE (flagOf (json, "n"));
    EXPECT_FALSE (flagOf (json, "z"));
    EXPECT_FALSE (flagOf (json, "missing"));
    EXPECT_NE (arrayOf (json, "a"), nullptr);
    // A null pointer means "no array here", for a value of another type as well as for a void one,
    // so callers must test the pointer before they loop.
    EXPECT_EQ (arrayOf (json, "s"), nullptr);
    EXPECT_EQ (arrayOf (juce::var(), "a"), nullptr);
}

TEST (ServerListReader, VersionListsKeepOrSkipEntries)
{
    // The second entry is a bare number and the third an empty object. Both still give a record,
    // with default fields, so positions in the result match positions in the JSON.
    const auto apps = readAppVersions (R"({"apps": [{"appName": "Brelvane", "appVersionMac": "1.2", "appVersionWin": "1.1"}, 7, {}]})");
    ASSERT_TRUE (apps.has_value());
    ASSERT_EQ (apps->size(), 3u); // no app entry is skipped
    // The record holds the Windows version before the Mac one, the reverse of the order in the
    // JSON above.
    EXPECT_EQ ((*apps)[0], (AppVersionInfo { "Brelvane", "1.1", "1.2" }));
    EXPECT_EQ ((*apps)[1], AppVersionInfo {});

    // Unlike the app list, this one drops entries whose id cannot be read: "x1" starts with no
    // hexadecimal digit. An entry without a version stays, with an empty text.
    const auto firmware = readModelVersions (R"({"models": [{"modelId": "x1", "modelVersion": "9"},
                                                            {"modelId": "0x6E", "modelVersion": "2.00"},
                                                            {"modelId": "6f"}]})");
    ASSERT_TRUE (firmware.has_value());
    ASSERT_EQ (firmware->size(), 2u);
    EXPECT_EQ ((*firmware)[0], (ModelVersionInfo { 0x6E, "2.00" }));
    EXPECT_EQ ((*firmware)[1], (ModelVersionInfo { 0x6F, "" }));

    // Broken text, a number where the array belongs, an array at the top and an object with
    // another key all give no value.
    for (const char* text : { "not json", R"({"apps": 3})", R"([1, 2])", R"({"models": []})" })
        EXPECT_FALSE (readAppVersions (text).has_value()) << text;
    EXPECT_FALSE (readModelVersions (R"({"apps": []})").has_value());
    // An array that is present but empty is a valid list without records, which callers can tell
    // from a missing one.
    EXPECT_TRUE (readModelVersions (R"({"models": []})").has_value());
}

TEST (ServerListReader, EffectListModelsAndEntries)
{
    // Covers three kinds of model: one with an unreadable id, which is dropped together with its
    // effects, one with all fields, and one with nothing but an id, which is kept.
    const auto list = readEffectList (R"({
        "kfx_url": "http://host/kfx/",
        "models": [
            {"modelId": "nothex", "modelName": "Skipped", "effects": [{"fileName": "LOST.KF2"}]},
            {"modelId": "6E", "modelName": "VORN R8", "jpegImage": "http://host/r8.jpg", "editor": true, "patch": 0,
             "effects": [{"fileName": "DELAY.KF2", "typename": "Delay", "version": "1.02", "type": "0x0A000010"},
                         {"fileName": "", "typename": "Nameless"},
                         {"fileName": "CHORUS.KF2", "type": "zz"}]},
            {"modelId": "70"}
        ]})");

    EXPECT_EQ (list.kfxUrl, "http://host/kfx/");
    ASSERT_EQ (list.models.size(), 2u);
    const auto& r8 = list.models[0];
    EXPECT_EQ (r8.modelId, 0x6Eu);
    EXPECT_EQ (r8.modelName, "VORN R8");
    EXPECT_EQ (r8.jpegImage, "http://host/r8.jpg");
    EXPECT_TRUE (r8.editor);
    EXPECT_FALSE (r8.patch);
    ASSERT_EQ (r8.effects.size(), 2u); // the entry without a file name is left out
    EXPECT_EQ (r8.effects[0], (EffectEntry { "DELAY.KF2", "Delay", "1.02", 0x0A000010u }));
    // The type "zz" is not hexadecimal, so only that field is left without a value; the entry
    // itself survives.
    EXPECT_EQ (r8.effects[1], (EffectEntry { "CHORUS.KF2", "", "", std::nullopt }));
    EXPECT_TRUE (list.models[1].effects.empty());

    // This reader returns a plain struct, so unreadable text shows as empty fields rather than as
    // a missing value.
    const auto garbage = readEffectList ("{ this is no json");
    EXPECT_TRUE (garbage.kfxUrl.empty());
    EXPECT_TRUE (garbage.models.empty());
}

TEST (ServerListReader, DeeplyNestedTextCountsAsNoJson)
{
    // A recursive parser goes at least one call deeper for each bracket, so 100000 levels could
    // use up the stack. Such a text has to be turned away and read as void.
    const juce::String deep = juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000);
    EXPECT_TRUE (parse (deep).isVoid());
    // The deep part sits under a key nobody asks for, yet the whole document is refused, including
    // the address that comes before it.
    EXPECT_TRUE (readEffectList ("{\"kfx_url\": \"u\", \"x\": " + deep + "}").kfxUrl.empty());

    // Brackets inside strings do not count.
    const auto quoted = "{\"kfx_url\": \"" + juce::String::repeatedString ("[{\\\"", 200) + "\"}";
    // The string holds 400 opening brackets that are never closed, and 200 escaped quotes. A depth
    // count that took an escaped quote for the end of the string would go wrong here.
    EXPECT_FALSE (readEffectList (quoted).kfxUrl.empty());
}

TEST (ServerListReader, EmulatableModels)
{
    const auto models = readEmulatableModels (R"({"models": [
        {"modelId": "71", "modelName": "R4", "jpegImage": "http://h/a/r4.jpg", "identityInfo": "http://h/r4.id", "allPatch": "http://h/r4.pat"},
        {"modelId": "?"}]})");
    ASSERT_TRUE (models.has_value());
    ASSERT_EQ (models->size(), 1u);
    const auto& r4 = models->front();
    EXPECT_EQ (r4.modelId, 0x71u);
    EXPECT_EQ (r4.modelName, "R4");
    EXPECT_EQ (r4.jpegImage, "http://h/a/r4.jpg");
    EXPECT_EQ (r4.identityInfo, "http://h/r4.id");
    EXPECT_EQ (r4.allPatch, "http://h/r4.pat");
    // The JSON says nothing about availability; a model that is read starts out as available.
    EXPECT_TRUE (r4.available);
    // Without a "models" array there is no value, as with the version lists.
    EXPECT_FALSE (readEmulatableModels (R"({"list": []})").has_value());
}

TEST (ServerListReader, NewsTree)
{
    // The three models cover a full entry, one whose id holds no hexadecimal digit, and one whose
    // id has a dash in the middle. All three become children of the root, since the news drops no
    // model for its id.
    const auto root = readNews (R"({"models": [
        {"modelId": "0x6E", "modelName": "R8",
         "LatestUpdate": [{"date": "2024-01-02", "url": "http://n/r8"}, {"date": "ignored"}],
         "CreatorPatches": [{"name": "A", "url": "http://n/a.zip"}, {"name": "B"}],
         "FactoryPatches": []},
        {"modelId": "xyz", "LatestUpdate": []},
        {"modelId": "7-1", "CreatorPatches": []}]})");

    EXPECT_EQ (root.getType().toString(), "root");
    EXPECT_EQ (root["name"].toString(), "root");
    ASSERT_EQ (root.getNumChildren(), 3);

    const auto r8 = root.getChild (0);
    EXPECT_EQ (r8.getType().toString(), "ModelTree");
    EXPECT_EQ (static_cast<int> (r8["modelid"]), 0x6E);
    EXPECT_EQ (r8["name"].toString(), "R8");
    // Taken from the first "LatestUpdate" entry, so the model node can be opened without a walk
    // down to its children.
    EXPECT_EQ (r8["defaultUrl"].toString(), "http://n/r8");
    // The order of the properties is part of what is checked, not only their values.
    EXPECT_EQ (r8.getPropertyName (0).toString(), "modelid");
    EXPECT_EQ (r8.getPropertyName (1).toString(), "name");
    EXPECT_EQ (r8.getPropertyName (2).toString(), "defaultUrl");
    ASSERT_EQ (r8.getNumChildren(), 3);

    const auto latest = r8.getChild (0);
    EXPECT_EQ (latest.getType().toString(), "LatestUpdate");
    EXPECT_EQ (latest["name"].toString(), "LATEST UPDATE");
    // The array has two entries but gives one child: only the first update is used.
    ASSERT_EQ (latest.getNumChildren(), 1);
    EXPECT_EQ (latest.getChild (0).getType().toString(), "UpdateDate");
    EXPECT_EQ (latest.getChild (0)["name"].toString(), "2024-01-02");
    EXPECT_EQ (latest.getChild (0)["url"].toString(), "http://n/r8");

    const auto creator = r8.getChild (1);
    EXPECT_EQ (creator.getType().toString(), "CreatorPatchesTree");
    EXPECT_EQ (creator["name"].toString(), "CREATOR PATCHES");
    ASSERT_EQ (creator.getNumChildren(), 2);
    EXPECT_EQ (creator.getChild (0).getType().toString(), "Patch");
    EXPECT_EQ (creator.getChild (0)["url"].toString(), "http://n/a.zip");
    // A patch without an address stays in the tree with an empty text, unlike the nameless effects
    // of the effect list.
    EXPECT_EQ (creator.getChild (1)["url"].toString(), "");

    const auto factory = r8.getChild (2);
    // Both patch groups share one node type, so only the name property tells them apart.
    EXPECT_EQ (factory.getType().toString(), "CreatorPatchesTree");
    EXPECT_EQ (factory["name"].toString(), "VORN FACTORY PATCHES");
    EXPECT_EQ (factory.getNumChildren(), 0);

    // An empty "LatestUpdate" array still gives the node, with empty texts.
    const auto second = root.getChild (1);
    // No digit of "xyz" counts, so the id becomes 0 and the model is still listed.
    EXPECT_EQ (static_cast<int> (second["modelid"]), 0);
    EXPECT_TRUE (second.hasProperty ("defaultUrl"));
    EXPECT_EQ (second["defaultUrl"].toString(), "");
    ASSERT_EQ (second.getNumChildren(), 1);
    EXPECT_EQ (second.getChild (0).getChild (0)["name"].toString(), "");

    // Every hexadecimal digit of the text counts; without "LatestUpdate" there is no default address.
    const auto third = root.getChild (2);
    // "7-1" gives 0x71 because the dash is passed over. hexIdOf would stop at the dash and give 7,
    // so the two ways of reading an id are not interchangeable.
    EXPECT_EQ (static_cast<int> (third["modelid"]), 0x71);
    EXPECT_FALSE (third.hasProperty ("defaultUrl"));
    ASSERT_EQ (third.getNumChildren(), 1);
    EXPECT_EQ (third.getChild (0)["name"].toString(), "CREATOR PATCHES");

    // An error page gives a bare root, so callers get a valid tree whatever the text was.
    const auto none = readNews ("<html>404</html>");
    EXPECT_EQ (none.getType().toString(), "root");
    EXPECT_EQ (none.getNumChildren(), 0);
}
