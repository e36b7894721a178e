/*
 * Draws the application's controls, menus, table headers and window title bars on top of JUCE's
 * LookAndFeel_V3, which still handles the cases passed back to it. The constructor registers
 * default colours, and the drawing methods read many of them back through findColour, so a colour
 * set on a component itself takes precedence. Other shades are fixed or come from Palette, and the
 * helpers at the top derive the hover and disabled variants. Pictures come from AppImages and
 * fonts from getAppFont, while getTypefaceForFont turns a font into the actual face and adds the
 * Japanese fallback.
 */
#include "ui/TonvaraLookAndFeel.h"

#include "ui/Palette.h"

#include "ui/AppFonts.h"
#include "ui/AppImages.h"
#include "ui/ScriptFallbackTypeface.h"
#include "ui/TonvaraWindowButton.h"

namespace
{
    // The mouse-over change of buttons and bars: brighter when held down, else away from the
    // colour's own brightness.
    juce::Colour hoverColour (juce::Colour c, bool down)
    {
        if (down)
            return c.brighter (0.4f);
        // Brightness is that of the strongest channel: the control face (40, 47, 57) has 57 / 255
        // = 0.22 and is lightened, the accent (247, 170, 103) has 0.97 and is darkened.
        return c.getBrightness() > 0.5f ? c.darker (0.1f) : c.brighter (0.1f);
    }

    bool isBarStyle (juce::Slider::SliderStyle style)
    {
        return style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical;
    }

    juce::Colour thumbColour (juce::Slider& slider)
    {
        // Halving the saturation greys a disabled thumb but keeps its hue, so it still resembles
        // the enabled one.
        auto c = slider.findColour (juce::Slider::thumbColourId);
        return slider.isEnabled() ? c : c.withMultipliedSaturation (0.5f);
    }
}

TonvaraLookAndFeel::TonvaraLookAndFeel()
{
    struct ColourEntry { int id; juce::Colour colour; };
    // These are fallbacks, used where a component has not set its own colour for the id. An id
    // added here changes every such component that uses this look.
    const ColourEntry table[] = {
        { juce::PopupMenu::backgroundColourId,             Palette::background },
        { juce::PopupMenu::textColourId,                   juce::Colour (223, 248, 255) },
        { juce::PopupMenu::highlightedTextColourId,        juce::Colour (223, 248, 255) },
        { juce::PopupMenu::highlightedBackgroundColourId,  juce::Colour (54, 66, 88) },
        { juce::TextEditor::backgroundColourId,            Palette::background },
        { juce::TextEditor::outlineColourId,               Palette::outline },
        { juce::TextEditor::textColourId,                  juce::Colour (255, 255, 255) },
        { juce::TextEditor::highlightColourId,             Palette::text },
        { juce::TextEditor::highlightedTextColourId,       juce::Colour (0, 0, 0) },
        { juce::TextEditor::focusedOutlineColourId,        Palette::accent },
        { juce::CaretComponent::caretColourId,             Palette::dimText },
        { juce::TextButton::buttonColourId,                Palette::controlFace },
        { juce::TextButton::textColourOffId,               Palette::text },
        { juce::ComboBox::buttonColourId,                  Palette::controlFace },
        { juce::ComboBox::textColourId,                    Palette::dimText },
        { juce::ComboBox::arrowColourId,                   Palette::dimText },
        { juce::ComboBox::outlineColourId,                 juce::Colour (92, 92, 92) },
        { juce::AlertWindow::backgroundColourId,           Palette::background },
        { juce::AlertWindow::textColourId,                 Palette::text },
        { juce::AlertWindow::outlineColourId,              Palette::outline },
        { juce::DocumentWindow::textColourId,              Palette::text },
        { juce::ResizableWindow::backgroundColourId,       Palette::background },
        { juce::ProgressBar::backgroundColourId,           Palette::controlFace },
        { juce::ProgressBar::foregroundColourId,           Palette::dimText },
        { juce::BubbleComponent::backgroundColourId,       juce::Colour (61, 82, 125) },
        { juce::TooltipWindow::textColourId,               juce::Colour (230, 250, 255) },
        { juce::ListBox::backgroundColourId,               Palette::controlFace },
        { juce::Slider::rotarySliderFillColourId,          juce::Colour (143, 159, 167) },
        { juce::Slider::rotarySliderOutlineColourId,       juce::Colour (143, 159, 167) },
    };

    for (const auto& entry : table)
        setColour (entry.id, entry.colour);
}

TonvaraLookAndFeel& TonvaraLookAndFeel::getInstance()
{
    // Built at the first call and shared by all callers, so a colour changed on it reaches
    // everything that uses this look.
    static TonvaraLookAndFeel instance;
    return instance;
}

void TonvaraLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                               const juce::Colour& backgroundColour, bool mouseOver, bool down)
{
    // A fully transparent background colour is the way to ask for a button without an outline.
    if (backgroundColour.isTransparent())
        return;

    const auto colour = (mouseOver || down) ? hoverColour (backgroundColour, down) : backgroundColour;
    const auto width = button.getWidth();
    const auto height = button.getHeight();
    // The corner is a tenth of the shorter side: a button of 80 by 24 gets the smaller of 8 and 2,
    // so 2.
    const auto corner = juce::jmin (juce::roundToInt (0.1 * height), juce::roundToInt (0.1 * width));

    g.setColour (colour);
    // The background colour is used for a line only; the inside stays unpainted and shows what
    // lies behind the button. The inset of 2 keeps the stroke, which reaches 1 pixel to either
    // side of its path, within the bounds.
    g.drawRoundedRectangle (juce::Rectangle<int> (2, 2, width - 4, height - 4).toFloat(),
                            static_cast<float> (corner), 2.0f);
}

void TonvaraLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto tick = AppImages::get (button.getToggleState() ? AppImages::Id::tickOn : AppImages::Id::tickOff);
    // Pictures are drawn at half their pixel size, so one 40 pixels wide covers 20 and ends at 24,
    // before the caption that starts at 28.
    g.drawImage (tick, 4, 4, tick.getWidth() / 2, tick.getHeight() / 2, 0, 0, tick.getWidth(), tick.getHeight());

    auto colour = button.findColour (juce::ToggleButton::textColourId);
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    const auto height = button.getHeight();
    g.setColour (colour);
    // The font grows with the button up to a limit: a height of 16 gives 12, and from 20 upwards
    // it stays 15.
    g.setFont (getAppFont (juce::Font::plain, juce::jmin (0.75f * static_cast<float> (height), 15.0f)));
    g.drawFittedText (button.getButtonText(), 28, 0, button.getWidth() - 30, height,
                      juce::Justification::centredLeft, 10);
}

void TonvaraLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                       const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    g.fillAll (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    // The outline colour paints a heading band 30 pixels high here, not a frame around the box.
    g.fillRect (0, 0, alert.getWidth(), 30);
    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, textArea.toFloat());
}

int TonvaraLookAndFeel::getAlertBoxWindowFlags()
{
    // The title bar flag is left out, so the desktop is not asked to add a title bar of its own.
    return juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow;
}

void TonvaraLookAndFeel::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area,
                                                   juce::Colour backgroundColour, bool isOpen, bool isMouseOver)
{
    juce::Path triangle;
    // The triangles are shaped in a unit square and scaled to the area at the end: pointing down
    // for an open item, right for a closed one.
    if (isOpen)
        triangle.addTriangle (0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f);
    else
        triangle.addTriangle (0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);

    // At full amount the contrasting colour is black on a light background and white on a dark
    // one; only the alpha shows the mouse.
    g.setColour (backgroundColour.contrasting (1.0f).withAlpha (isMouseOver ? 0.7f : 0.5f));
    g.fillPath (triangle, triangle.getTransformToScaleToFit (area.reduced (6.0f), true));
}

void TonvaraLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (! editor.isEnabled())
        return;

    // Focus in a child of the editor counts too. A read-only editor keeps the plain outline even
    // with the focus, since nothing can be typed there.
    const auto focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId
                                            : juce::TextEditor::outlineColourId));
    g.drawRect (0, 0, width, height, 2);
}

void TonvaraLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                            const juce::String& text, const juce::String& shortcutKeyText,
                                            const juce::Drawable* icon, const juce::Colour* textColour)
{
    // Everything with text, without an icon or acting as a separator is left to the base class.
    // Past this block the icon is therefore never null, which the drawing at the end relies on.
    if (icon == nullptr || text.isNotEmpty() || isSeparator)
    {
        LookAndFeel_V3::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                           text, shortcutKeyText, icon, textColour);
        return;
    }

    // A picture item: highlight, a frame when ticked, and the picture never scaled up.
    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (area.reduced (1));
    }
    if (isTicked)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
        g.drawRect (area.reduced (1), 2);
    }
    // The tick's frame covers the pixels from 1 to 3 in from the edge, so an inset of 4 leaves one
    // pixel between frame and picture.
    icon->drawWithin (g, area.reduced (4).toFloat(),
                      juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
}

void TonvaraLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int, int height, float sliderPos,
                                           float minSliderPos, float maxSliderPos,
                                           juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto sliderWidth = static_cast<float> (slider.getWidth());
    // Rescales the position from the full width to the width less 3 pixels at either end: at a
    // width of 106, position 53 becomes 50 and 106 becomes 100. A slider without width would
    // divide by zero, hence the test.
    const auto position = sliderWidth > 0.0f ? sliderPos * (sliderWidth - 6.0f) / sliderWidth : 0.0f;

    g.fillAll (slider.findColour (juce::Slider::backgroundColourId));

    if (isBarStyle (style))
    {
        auto colour = thumbColour (slider);
        // A disabled slider does not react to the mouse; its colour has already been muted by
        // thumbColour.
        if (slider.isEnabled() && (slider.isMouseOverOrDragging()))
            colour = hoverColour (colour, slider.isMouseButtonDown());

        g.setColour (colour);
        g.fillRect (3.0f, 3.0f, position, static_cast<float> (height) - 6.0f);
        return;
    }

    // The frame goes first so that the thumb is drawn over it.
    drawLinearSliderBackground (g, x + 3, y + 3, slider.getWidth(), slider.getHeight(), position,
                                minSliderPos, maxSliderPos, style, slider);
    drawLinearSliderThumb (g, x + 3, y + 3, slider.getWidth(), slider.getHeight(), position,
                           minSliderPos, maxSliderPos, style, slider);
}

void TonvaraLookAndFeel::drawLinearSliderBackground (juce::Graphics& g, int, int, int width, int height, float,
                                                     float, float, juce::Slider::SliderStyle style,
                                                     juce::Slider& slider)
{
    if (isBarStyle (style))
        return;

    g.setColour (slider.findColour (juce::Slider::textBoxOutlineColourId));
    g.drawRect (0, 0, width, height, 1);
}

void TonvaraLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height,
                                                float sliderPos, float minSliderPos, float maxSliderPos,
                                                juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only the plain horizontal style has a thumb of its own here; vertical and multi-value
    // sliders get the base class's.
    if (style != juce::Slider::LinearHorizontal)
    {
        LookAndFeel_V3::drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                               style, slider);
        return;
    }

    // The thumb is a circle with 3 pixels free above and below: a height of 24 gives a diameter of
    // 18, from 3 to 21.
    const auto diameter = static_cast<float> (height) - 6.0f;
    g.setColour (thumbColour (slider));
    g.fillEllipse (sliderPos - 6.0f, 3.0f, diameter, diameter);
}

void TonvaraLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // The symmetric skew flag doubles as the mark of a knob that works around its middle. A slider
    // that should show the bipolar picture must have it set, even with a skew factor of 1.
    const auto knob = AppImages::get (slider.isSymmetricSkew() ? AppImages::Id::knobBipolar : AppImages::Id::knob);
    g.drawImageWithin (knob, x, y, width, height, juce::RectanglePlacement::centred);

    // Line sizes are relative to a knob 54 pixels high. There the pointer is 2 wide and runs from
    // 2 to 54 / 5 = 10.8 above the centre; at 108 by 108 all of these double.
    const auto t = static_cast<float> (height) / 54.0f;
    const auto tip = static_cast<float> (juce::jmin (width, height)) / 5.0f;
    juce::Path pointer;
    pointer.startNewSubPath (0.0f, -2.0f * t);
    pointer.lineTo (0.0f, -tip);

    // The pointer is built upright around the origin, and angles run clockwise from the top. With
    // a range of 1.2 pi to 2.8 pi, a position of 0.5 gives 2 pi, straight up again.
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const auto centre = juce::Rectangle<int> (x, y, width, height).toFloat().getCentre();

    // A disabled knob ignores the slider's own fill colour and gets a half-transparent grey; an
    // enabled one is only lifted from 0.7 to full opacity under the mouse.
    juce::Colour colour;
    if (! slider.isEnabled())
        colour = Palette::spinner.withAlpha (static_cast<juce::uint8> (128));
    else
        colour = slider.findColour (juce::Slider::rotarySliderFillColourId)
                       .withAlpha (slider.isMouseOverOrDragging() ? 1.0f : 0.7f);

    g.setColour (colour);
    // The rotation has to come before the move to the centre, since it turns about the origin; the
    // other way round the pointer would swing away from the knob.
    g.strokePath (pointer, juce::PathStrokeType (2.0f * t),
                  juce::AffineTransform::rotation (angle).translated (centre.x, centre.y));
}

juce::Label* TonvaraLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto label = std::make_unique<juce::Label>();
    label->setKeyboardType (juce::TextInputTarget::decimalKeyboard);

    // In a vertical bar the text follows the slider's height, 18 for a height of 20, and stops
    // growing at 28. Other styles use a fixed size.
    if (slider.getSliderStyle() == juce::Slider::LinearBarVertical)
    {
        label->setFont (getAppFont (juce::Font::plain, juce::jmin (0.9f * static_cast<float> (slider.getHeight()), 28.0f)));
        label->setJustificationType (juce::Justification::centredRight);
    }
    else
    {
        label->setFont (getAppFont (juce::Font::plain, 13.0f));
        label->setJustificationType (juce::Justification::centredTop);
    }

    // Only a colour set on the slider itself counts here; a default registered in this look does
    // not replace the fixed grey-blue.
    const auto text = slider.isColourSpecified (juce::Label::textColourId)
                          ? slider.findColour (juce::Label::textColourId)
                          : juce::Colour (169, 187, 203);
    label->setColour (juce::Label::textColourId, text);
    // The label hands its explicit colours to the editor it opens for typing. Setting the editor's
    // ids as well keeps the text colour and the missing box unchanged while a value is edited.
    label->setColour (juce::TextEditor::textColourId, text);
    for (const auto id : { static_cast<int> (juce::Label::backgroundColourId), static_cast<int> (juce::Label::outlineColourId),
                           static_cast<int> (juce::TextEditor::backgroundColourId), static_cast<int> (juce::TextEditor::outlineColourId),
                           static_cast<int> (juce::TextEditor::focusedOutlineColourId) })
        label->setColour (id, juce::Colours::transparentBlack);

    return label.release(); // the slider owns its text box
}

void TonvaraLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int width,
                                                     int height, int titleSpaceX, int titleSpaceW,
                                                     const juce::Image* icon, bool drawTitleTextOnLeft)
{
    if (width * height == 0)
        return;

    const auto isActive = window.isActiveWindow();
    g.setColour (Palette::outline);
    g.fillAll();

    const auto font = getAppFont (juce::Font::bold, 14.0f);
    g.setFont (font);

    auto textW = font.getStringWidth (window.getName());
    auto iconW = 0;
    auto iconH = 0;
    // An icon without height would cause a division by zero. With a font height of 14 the icon is
    // 18 high, and one of 32 by 32 gets a width of 32 * 18 / 32 + 4 = 22.
    if (icon != nullptr && icon->getHeight() > 0)
    {
        iconH = static_cast<int> (font.getHeight()) + 4;
        iconW = icon->getWidth() * iconH / icon->getHeight() + 4;
    }

    // From here the width covers icon and title together. The pair is centred on the whole bar,
    // then moved into the title space: with a bar of 400, a space from 10 to 310 and a width of
    // 250, it would run from 75 to 325 and is moved to 60.
    textW = juce::jmin (titleSpaceW, textW + iconW);
    auto textX = drawTitleTextOnLeft ? titleSpaceX : juce::jmax (titleSpaceX, (width - textW) / 2);
    if (textX + textW > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textW;

    if (icon != nullptr && iconW > 0)
    {
        // Only the icon fades in an inactive window; the title's colour is set anew afterwards.
        g.setOpacity (isActive ? 1.0f : 0.6f);
        g.drawImageWithin (*icon, textX, (height - iconH) / 2, iconW, iconH, juce::RectanglePlacement::centred, false);
        textX += iconW;
        textW -= iconW;
    }

    g.setColour (window.findColour (juce::DocumentWindow::textColourId));
    // What the icon used has been taken off both position and width, so a long title is shortened
    // with an ellipsis instead of leaving the title space.
    g.drawText (window.getName(), textX, 0, textW, height, juce::Justification::centredLeft, true);
}

// The result is a raw pointer that the caller must own, or null for an unknown type. Minimise and
// close pass the same path twice; maximise passes a separate second path.
juce::Button* TonvaraLookAndFeel::createDocumentWindowButton (int buttonType)
{
    juce::Path shape;
    switch (buttonType)
    {
        case juce::DocumentWindow::minimiseButton:
            shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, 0.25f);
            return std::make_unique<TonvaraWindowButton> ("minimise", juce::Colour (170, 136, 17), shape, shape).release();

        case juce::DocumentWindow::maximiseButton:
        {
            shape.addLineSegment ({ 0.5f, 0.0f, 0.5f, 1.0f }, 0.25f);
            shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, 0.25f);

            juce::Path frame;
            // Two overlapping windows: the outline of the rear one stops at 45 on the right and
            // bottom sides, where the front square begins. These units are about a hundred times
            // those of the plus, so the two paths cannot share one scale.
            frame.startNewSubPath (45.0f, 100.0f);
            frame.lineTo (0.0f, 100.0f);
            frame.lineTo (0.0f, 0.0f);
            frame.lineTo (100.0f, 0.0f);
            frame.lineTo (100.0f, 45.0f);
            frame.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);

            juce::Path toggled;
            // Turns the bare lines into a closed outline 30 units thick, which can be filled like
            // the other shapes.
            juce::PathStrokeType (30.0f).createStrokedPath (toggled, frame);
            return std::make_unique<TonvaraWindowButton> ("maximise", juce::Colour (17, 153, 17), shape, toggled).release();
        }

        case juce::DocumentWindow::closeButton:
            shape.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.35f);
            shape.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, 0.35f);
            return std::make_unique<TonvaraWindowButton> ("close", juce::Colour (221, 17, 0), shape, shape).release();

        default:
            return nullptr;
    }
}

void TonvaraLookAndFeel::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    const auto separator = Palette::controlFace;
    const auto height = header.getHeight();

    g.fillAll (Palette::panelHeading);
    g.setColour (separator);
    // The limits on the strip and on the column lines keep them inside a header lower than 5
    // pixels or a column narrower than 4.
    const auto strip = juce::jmin (height, 5);
    g.fillRect (0, height - strip, header.getWidth(), strip);

    // Counts visible columns only, because getColumnPosition takes an index among the visible
    // ones.
    for (int i = 0; i < header.getNumColumns (true); ++i)
    {
        const auto column = header.getColumnPosition (i);
        const auto w = juce::jmin (column.getWidth(), 4);
        g.fillRect (column.getRight() - w, 0, w, height);
    }
}

void TonvaraLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent&,
                                                const juce::String& columnName, int, int width, int height,
                                                bool isMouseOver, bool, int columnFlags)
{
    auto w = juce::jmax (width - 8, 0);
    const auto h = height - juce::jmin (height, 2);

    const auto sortedForwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    const auto sorted = sortedForwards || (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;
    const auto sortable = (columnFlags & juce::TableHeaderComponent::sortable) != 0;

    // A sorted column keeps its arrow; a sortable one shows it only under the mouse, pointing down
    // as for a backwards sort.
    if (sorted || (sortable && isMouseOver))
    {
        juce::Path arrow;
        // The y axis runs downwards, so the negative tip makes the arrow point up for a forwards
        // sort.
        arrow.addTriangle (0.0f, 0.0f, 0.5f, sortedForwards ? -0.8f : 0.8f, 1.0f, 0.0f);
        // In a column of 100 by 28, w is 92 and a is 14, so the arrow's box starts at 78 and is 6
        // by 18. With a at 8 or less the box is empty and no arrow is drawn, but its space is
        // still taken from the caption.
        const auto a = juce::jmin (w, height / 2);
        const auto box = juce::Rectangle<int> (w - a, 4, juce::jmax (a - 8, 0), juce::jmax (h - 8, 0)).toFloat();
        g.setColour (Palette::spinner);
        if (! box.isEmpty())
            g.fillPath (arrow, arrow.getTransformToScaleToFit (box, true));
        w -= a;
    }

    // The column is recognised by its exact heading, so a renamed or translated heading would be
    // drawn as text instead of the star.
    if (columnName == "Fav")
    {
        const auto star = AppImages::get (AppImages::Id::star);
        const auto sw = star.getWidth() / 2;
        g.drawImage (star, (w - sw) / 2, 6, sw, star.getHeight() / 2, 0, 0, star.getWidth(), star.getHeight());
        return;
    }

    g.setColour (juce::Colour (169, 169, 169));
    g.setFont (getAppFont (juce::Font::bold, 16.0f));
    // Without an arrow the text area runs from 4 to width - 4, so the caption is centred in the
    // column; an arrow shifts it to the left.
    g.drawText (columnName, 4, 0, w, h, juce::Justification::centred, true);
}

juce::Typeface::Ptr TonvaraLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // JUCE's generic sans, serif and monospaced names are placeholders; each is replaced by the
    // face this look has been given for it. Any other name leaves the face empty.
    const auto& name = font.getTypefaceName();
    juce::String face;
    if (name == juce::Font::getDefaultSansSerifFontName())
        face = getDefaultSansFontName();
    else if (name == juce::Font::getDefaultSerifFontName())
        face = getDefaultSerifFontName();
    else if (name == juce::Font::getDefaultMonospacedFontName())
        face = getDefaultFixedFontName();

    juce::Typeface::Ptr typeface;
    // An empty face, or one equal to the placeholder, offers nothing to map to, so the base class
    // resolves the font. Mapping works on a copy, which keeps the style.
    if (face.isNotEmpty() && face != name)
    {
        juce::Font mapped (font);
        mapped.setTypefaceName (face);
        typeface = juce::Typeface::createSystemTypefaceFor (mapped);
    }
    else
    {
        typeface = LookAndFeel_V3::getTypefaceForFont (font);
    }

    // Japanese texts of a language chosen during the run are drawn in the start's faces.
    const auto japaneseFace = AppFonts::installedFace (AppFonts::Face::japanese);
    // Wrapping the Japanese face in itself would gain nothing, and the wrapper cannot be built
    // without a primary face.
    if (typeface == nullptr || typeface->getName() == japaneseFace)
        return typeface;
    juce::Font japanese (font);
    japanese.setTypefaceName (japaneseFace);
    auto fallback = juce::Typeface::createSystemTypefaceFor (japanese);
    // The system may answer a request for a face it lacks with a substitute, so the name is
    // compared before the result is used as the Japanese face.
    if (fallback == nullptr || fallback->getName() != japaneseFace)
        return typeface;
    return juce::Typeface::Ptr (new ScriptFallbackTypeface (typeface, fallback));
}
