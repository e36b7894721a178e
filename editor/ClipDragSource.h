#pragma once

// What the effect strip asks of the component a clip is dragged from (the clipboard) before it
// accepts the drop: what the selected clip needs of the pedal.
class ClipDragSource
{
public:
    virtual ~ClipDragSource() = default;

    // Effect slots the selected clip uses.
    virtual int getSelectedUsage() const = 0;
    // The processor load of the editing patch with the selected clip added, in percent.
    virtual double getSelectedLoad() const = 0;
    // Whether the pedal accepts the selected clip's effects.
    virtual bool selectedClipFitsDevice() const = 0;
};
