#pragma once

#include "device/DevicePatch.h"

#include <juce_core/juce_core.h>

#include <cstdint>

/** ".kptc" patch files: the bytes of one patch image, nothing before or after it. */
namespace PatchFile
{
    constexpr const char* extension = ".kptc";

    /** No patch image comes near this; a larger file is refused without being read. */
    constexpr int64_t maxFileSize = 1 << 20;
}

/** Reads a ".kptc" file and parses it into `patch`. False, leaving `patch` unchanged, when the
    file is not a regular file, cannot be opened, is empty or too large, or does not hold a patch image. */
bool loadPatchFile (const juce::File& file, DevicePatch& patch, PatchTextLanguage language);

/** Writes the patch's image as a ".kptc" file: into a temporary sibling first, then renamed over
    `file`, so an older file is never left half-written. False when the patch has no image or the
    file cannot be written. */
bool savePatchFile (const juce::File& file, const DevicePatch& patch);
