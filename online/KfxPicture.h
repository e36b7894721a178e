#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <memory>

// The picture of an effect-module record: the BMP file carried by its effect file, and the image
// decoded from it on first use, in which the dark parts of the picture are the visible ones.
struct KfxPicture
{
    std::shared_ptr<uint8_t[]> bmpData; // the picture's bytes (a BMP file); null before a parse gave some
    uint64_t size = 0;                  // how many bytes bmpData holds
    std::shared_ptr<juce::Image> image; // null until getImage decoded it

    // The decoded picture (the same image on every call once decoded), or null when there are no
    // picture bytes or they cannot be decoded; a failed decoding is tried again on the next call.
    // Each pixel's red, green, blue and alpha are all 255 minus the BMP pixel's green value.
    std::shared_ptr<juce::Image> getImage();
};
