#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The clipboard's floating name editor: a label edited by a double click, limited to clip-name
// characters; a lost focus keeps the edit.
class ClipboardLabelCellComponent : public juce::Label
{
public:
    static constexpr int maxLength = 10;
    // Printable ASCII without the nine characters that names never hold.
    static juce::String allowedCharacters();

    ClipboardLabelCellComponent();

    // Opens the editor over a row's name; `commit` hears the text when the edit ends.
    void beginEdit (int row, const juce::String& text, juce::Rectangle<int> cell,
                    std::function<void (int row, const juce::String&)> commit);
    int getRow() const noexcept { return row; }

protected:
    juce::TextEditor* createEditorComponent() override;
    void textWasEdited() override;
    void editorAboutToBeHidden (juce::TextEditor*) override;

private:
    int row = -1;
    std::function<void (int, const juce::String&)> onCommit;
};
