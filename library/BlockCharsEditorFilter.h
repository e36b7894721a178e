#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps the nine characters that no file name may hold out of a text editor: \ / : * ? " < > |.
// Other characters pass unchanged; no length limit.
class BlockCharsEditorFilter : public juce::TextEditor::InputFilter
{
public:
    ~BlockCharsEditorFilter() override = default;

    juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override;

    static juce::String removeBlockedCharacters (const juce::String& text);
    static inline const juce::String blockedCharacters { "\\/:*?\"<>|" };
};
