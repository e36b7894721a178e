/*
 * Checks the character sets for patch texts and the filter that holds input to a set and a length
 * limit. The filter is first called directly with a text, a selection and an input, and returns
 * just the part that may be inserted; then it works inside a real text editor, where the resulting
 * text is compared.
 */
#include "library/CharacterRestrictionFilter.h"
#include "library/PatchCharacterSets.h"
#include "link/TextHelpers.h"

#include <gtest/gtest.h>

namespace
{
    const juce::String excluded = "\"*/:<>?\\|";

    TEST (PatchCharacterSets, HoldPrintableAsciiWithoutTheFileNameCharacters)
    {
        const auto name = PatchCharacterSets::nameSet();
        const auto comment = PatchCharacterSets::commentSet();
        const auto cell = PatchCharacterSets::cellSet();
        // Printable ASCII has 95 characters; without the nine excluded ones 86 remain. A comment
        // also loses $, % and ~ but gains the line break: 86 - 3 + 1 = 84. A cell just gains the
        // line break: 87.
        EXPECT_EQ (name.length(), 86);
        EXPECT_EQ (comment.length(), 84);
        EXPECT_EQ (cell.length(), 87);

        for (auto c : excluded)
        {
            EXPECT_FALSE (name.containsChar (c)) << char (c);
            EXPECT_FALSE (comment.containsChar (c)) << char (c);
            EXPECT_FALSE (cell.containsChar (c)) << char (c);
        }
        for (auto c : juce::String ("$%~"))
        {
            EXPECT_TRUE (cell.containsChar (c));
            EXPECT_FALSE (comment.containsChar (c));
        }
        EXPECT_TRUE (name.containsChar (' '));
        EXPECT_FALSE (name.containsChar ('\n'));
        EXPECT_TRUE (comment.containsChar ('\n'));
        EXPECT_TRUE (cell.containsChar ('\n'));
    }

    struct FilterCase
    {
        const char* what;
        juce::String allowed;
        // Counts characters, or Shift-JIS bytes when shiftJis is set; 0 means no limit.
        int maxLength;
        bool shiftJis;
        juce::String text;
        juce::Range<int> selection;
        juce::String input;
        juce::String expected;
    };

    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // 199 Shift-JIS bytes: 99 two-byte characters and one ASCII one.
    juce::String shiftJis199()
    {
        juce::String text;
        for (int i = 0; i < 99; ++i)
            text += utf8 ("\xe3\x81\x82"); // HIRAGANA A, two bytes in Shift-JIS
        return text + "x";
    }

    TEST (CharacterRestrictionFilter, KeepsAllowedCharactersAndHoldsTheLimit)
    {
        const auto names = PatchCharacterSets::nameSet();
        const auto sj = shiftJis199();
        // The room is the limit less the text that stays: 10 - (8 - 3) = 5 of the six pasted
        // characters. In Shift-JIS mode an input that doesn't fit is refused whole: 199 + 2 is
        // over 200, but replacing a two-byte character leaves 197 + 2 = 199.
        const std::vector<FilterCase> cases {
            { "excluded characters are dropped", names, 10, false, "", {}, "ab*c:d", "abcd" },
            { "8 characters, 3 selected: a paste of 6 gives 5", names, 10, false, "abcdefgh", { 2, 5 }, "123456", "12345" },
            { "a full text takes nothing", names, 10, false, "abcdefghij", {}, "k", "" },
            { "a text over the limit never gives a negative room", names, 5, false, "abcdefgh", { 0, 1 }, "k", "" },
            { "no limit", {}, 0, false, "abc", {}, "xyz", "xyz" },
            { "Shift-JIS: 199 bytes refuse a two-byte character", {}, 200, true, sj, {}, utf8 ("\xe3\x81\x84"), "" },
            { "Shift-JIS: 199 bytes take a one-byte character", {}, 200, true, sj, {}, "y", "y" },
            { "Shift-JIS: a paste that would exceed is dropped whole", {}, 200, true, sj, {}, "yz", "" },
            { "Shift-JIS: the replaced selection is not counted", {}, 200, true, sj, { 0, 1 }, utf8 ("\xe3\x81\x84"),
              utf8 ("\xe3\x81\x84") },
            { "Shift-JIS: any character up to the limit", {}, 200, true, "", {}, utf8 ("*/\xe6\xbc\xa2"), utf8 ("*/\xe6\xbc\xa2") },
        };

        for (const auto& c : cases)
        {
            const CharacterRestrictionFilter filter (c.allowed, c.maxLength, c.shiftJis);
            EXPECT_EQ (filter.filter (c.text, c.selection, c.input), c.expected) << c.what;
        }
        // Confirms the sample's size, on which the cases at the 200-byte limit depend.
        EXPECT_EQ (convertShiftJis (sj.toStdString(), false).size(), 199u);
    }

    TEST (CharacterRestrictionFilter, FiltersWhatIsTypedIntoAnEditor)
    {
        juce::TextEditor editor;
        // The editor takes ownership through the final true, hence the release.
        editor.setInputFilter (std::make_unique<CharacterRestrictionFilter> (PatchCharacterSets::nameSet(), 10, false).release(), true);
        editor.setText ("abcdefgh", false);
        editor.setHighlightedRegion ({ 2, 5 });
        editor.insertTextAtCaret ("12*3456");
        // The * is dropped first, then 123456 is cut to the five places left once "cde" is
        // replaced.
        EXPECT_EQ (editor.getText(), "ab12345fgh");
    }
}
