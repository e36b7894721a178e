/*
 * Moves runs of effects between the editing patch and clip files, and judges whether a clip suits
 * the device. Saving turns a range of modules into a range of slots and copies the raw entries and
 * effect ids found there. Inserting runs as a queued job on a copy of the editing patch: it frees
 * slots on the pedal if needed, splices entries and ids into the image, repacks the module masks
 * and parses the result. The pedal gets the new image before the shared model does, and patchMutex
 * is held only for short looks at that model, not during the transfer.
 */
#include "device/TN.h"

#include "device/ClipFile.h"
#include "device/PatchCommandFields.h"
#include "device/PatchPredicates.h"
#include "link/BitPacking.h"
#include "link/Constants.h"
#include "link/DebugLog.h"
#include "link/RegularFile.h"

#include <algorithm>
#include <array>
#include <cmath>

// Clip files: cutting a run of the editing patch's effects into a ".kpcd" file, reading one back,
// the fit and load figures, and inserting a clip into the editing patch's image.

namespace
{
    namespace Format = PatchImageFormat;

    constexpr uint32_t secondHalfId = 1;
    constexpr uint32_t unknownEffect = 0xFFFFFFFF;
    constexpr size_t valuesBytes = 16;   // the "PPRM" bytes the values are packed into
    constexpr size_t maskedValues = 7;   // values[0..6] are nine-bit module masks
    constexpr uint32_t maskBits = 0x1FF;

    // Lowest byte first, whatever the host's byte order: 0x00000204 is stored as 04 02 00 00.
    void writeU32 (uint8_t* p, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<uint8_t> (value >> (8 * i));
    }

    uint32_t effectIdOf (const KfxEffect* effect)
    {
        return effect->read ([] (const KfxEffectFields& fields) { return fields.effectId; });
    }

    // Every mask bit at or above `slot` moves up by `count`.
    uint32_t shiftMask (uint32_t mask, uint32_t slot, uint32_t count)
    {
        // Shifting a 32-bit value by 32 or more is undefined, so a slot that high takes the whole
        // mask as below.
        const uint32_t below = slot >= 32 ? mask : (mask & ((1u << slot) - 1));
        const uint32_t above = slot >= 32 ? 0 : (mask & ~((1u << slot) - 1));
        // With mask 0b0110, slot 2 and count 1, bit 1 stays and bit 2 moves to bit 3, giving
        // 0b1010. Bits pushed past the ninth are dropped.
        return (below | (above << count)) & maskBits;
    }

    // The image with the clip's entries at `slot` of "EDTB" and its ids at `slot` of the header's id
    // list, lengths and counts grown to match; nothing when the image has no module chunk or the
    // slot lies beyond its entries.
    std::optional<juce::MemoryBlock> spliceClip (const juce::MemoryBlock& image, const ClipRecord& clip, uint32_t slot)
    {
        const auto* bytes = static_cast<const uint8_t*> (image.getData());
        const auto layout = PatchImageLayout::read (bytes, image.getSize());
        if (! layout.has_value() || ! layout->modules.has_value() || slot > layout->moduleCount)
            return std::nullopt;
        const auto& modules = *layout->modules;
        // The count in the header and the length of the chunk are separate fields, so the slot has
        // to lie within both.
        if (uint64_t (slot) * Format::moduleEntrySize > modules.length)
            return std::nullopt;

        juce::MemoryBlock entries;
        for (const auto& entry : clip.entries)
            entries.append (entry.getData(), entry.getSize());
        const auto idCount = static_cast<uint32_t> (clip.effectIds.size());

        // Copies only totalLength bytes, so anything after the image proper is left out.
        juce::MemoryBlock result (bytes, layout->totalLength);
        // The entries first: they lie after the header, whose id list grows next.
        result.insert (entries.getData(), entries.getSize(), modules.dataOffset() + slot * Format::moduleEntrySize);
        auto* out = static_cast<uint8_t*> (result.getData());
        // The chunk's length field must be written now, while tagOffset still holds; inserting the
        // ids shifts everything behind them.
        writeU32 (out + modules.tagOffset + 4, modules.length + static_cast<uint32_t> (entries.getSize()));

        juce::MemoryBlock ids (size_t (idCount) * 4);
        for (uint32_t k = 0; k < idCount; ++k)
            writeU32 (static_cast<uint8_t*> (ids.getData()) + 4 * k, clip.effectIds[k]);
        result.insert (ids.getData(), ids.getSize(), Format::effectIdsOffset + size_t (slot) * 4);

        // The pointer is fetched again because insert can move the block's storage.
        out = static_cast<uint8_t*> (result.getData());
        writeU32 (out + Format::totalLengthOffset,
                  layout->totalLength + static_cast<uint32_t> (entries.getSize() + ids.getSize()));
        writeU32 (out + Format::moduleCountOffset, layout->moduleCount + idCount);
        return result;
    }

    // The module masks after inserting the clip's ids at `slot`, with the category masks of its effects set.
    std::array<uint32_t, DevicePatch::valueCount> insertedMasks (std::array<uint32_t, DevicePatch::valueCount> values,
                                                                 const ClipRecord& clip, uint32_t slot)
    {
        const auto count = static_cast<uint32_t> (clip.effectIds.size());
        for (size_t v = 0; v < maskedValues; ++v)
            values[v] = shiftMask (values[v], slot, count);
        // Runs after the shift above, so the clip's bits land in the gap opened at slot. A second
        // half takes up a slot but gets no category bit of its own.
        for (uint32_t k = 0; k < count; ++k)
        {
            const auto id = clip.effectIds[k];
            if (id == secondHalfId)
                continue;
            const auto bit = 1u << (slot + k);
            switch (EffectCategory::of (id))
            {
                // The first restricted effect takes values[3] if that mask is empty; otherwise the
                // bit joins values[4]. With both masks empty and two restricted effects in the
                // clip, each mask gets one bit.
                case EffectCategory::restricted: (values[3] == 0 ? values[3] : values[4]) |= bit; break;
                case EffectCategory::looper: values[5] |= bit; break;
                case EffectCategory::tempo: values[6] |= bit; break;
                default: break;
            }
        }
        return values;
    }

    // Packs the values into the first bytes of the image's "PPRM" chunk, when it has one that holds them.
    void repackValues (juce::MemoryBlock& image, const std::array<uint32_t, DevicePatch::valueCount>& values)
    {
        auto* bytes = static_cast<uint8_t*> (image.getData());
        const auto layout = PatchImageLayout::read (bytes, image.getSize());
        if (! layout.has_value() || ! layout->values.has_value() || layout->values->length < valuesBytes)
            return;
        auto* data = bytes + layout->values->dataOffset();
        // Cleared first so that bits not covered by the packed values read as zero.
        std::fill (data, data + valuesBytes, uint8_t { 0 });
        packBits (data, valuesBytes, values.data(), static_cast<uint32_t> (values.size()), patchParamBitWidths);
    }
}

// Returns the file on success and an empty File on failure. The parent folder must already exist;
// it is not created here.
juce::File TN::writeClipFile (const juce::File& file, const ClipRecord& clip)
{
    const auto bytes = ClipFile::encode (clip);
    if (! bytes.has_value() || ! file.getParentDirectory().isDirectory())
        return {};

    if (! replaceFileContent (file, bytes->getData(), bytes->getSize()))
    {
        debugLog ("ERROR writing clip file %s", file.getFullPathName().toRawUTF8());
        return {};
    }
    return file;
}

// Saves the modules from first up to but not including end. Both count modules, while entries and
// ids are stored per slot, and a module fills extraSlots + 1 slots. With extraSlots of 0, 1 and 0,
// first 1 and end 2 give slots 1 and 2.
juce::File TN::saveClipRange (const juce::File& file, const std::string& name, uint8_t first, uint8_t end)
{
    const auto patch = copyEditingPatch();
    if (! patch.has_value() || patch->image == nullptr)
        return {};

    const auto modules = std::min (chainModuleCount (*patch), patch->modules.size());
    // Out-of-range arguments are pulled in rather than refused, and an end before first gives an
    // empty range.
    const size_t firstModule = std::min<size_t> (first, modules);
    const size_t endModule = std::clamp<size_t> (end, firstModule, modules);
    size_t firstSlot = 0;
    for (size_t m = 0; m < firstModule; ++m)
        firstSlot += patch->modules[m].extraSlots + 1u;
    size_t endSlot = firstSlot;
    for (size_t m = firstModule; m < endModule; ++m)
        endSlot += patch->modules[m].extraSlots + 1u;
    // The id list may be shorter than the modules suggest, so the end is capped first and the
    // start then follows it, which keeps firstSlot from passing endSlot.
    endSlot = std::min (endSlot, patch->effectIds.size());
    firstSlot = std::min (firstSlot, endSlot);

    ClipRecord clip;
    clip.groupMask = patch->compatibility.groupMask;
    clip.levelMask = patch->compatibility.levelMask;
    clip.name = name;

    const auto& image = *patch->image;
    const auto* bytes = static_cast<const uint8_t*> (image.getData());
    const auto layout = PatchImageLayout::read (bytes, image.getSize());
    // The check for a count above zero also protects the division that derives the entry size from
    // the chunk length.
    if (layout.has_value() && layout->modules.has_value() && layout->moduleCount > 0)
    {
        const auto entrySize = layout->modules->length / layout->moduleCount;
        for (size_t s = firstSlot; s < endSlot && s < layout->moduleCount; ++s)
            clip.entries.emplace_back (bytes + layout->modules->dataOffset() + s * entrySize, entrySize);
    }
    for (size_t s = firstSlot; s < endSlot; ++s)
        clip.effectIds.push_back (patch->effectIds[s]);

    return writeClipFile (file, clip);
}

// Decodes into a local record and moves it over at the end, so clip is unchanged when this returns
// false. Without a model the ids are still returned, but effects stays empty.
bool TN::readClipFile (const juce::File& file, ClipRecord& clip)
{
    const auto bytes = readRegularFile (file, ClipFile::maxFileSize);
    if (! bytes.has_value())
        return false;

    ClipRecord read;
    if (! ClipFile::decode (static_cast<const uint8_t*> (bytes->getData()), bytes->getSize(), read))
        return false;

    if (auto* model = getModelInfo())
    {
        // Second halves add no effect, so effects can be shorter than effectIds and the two must
        // not be matched by index. The pointers are borrowed, not owned by the clip.
        for (const auto id : read.effectIds)
        {
            if (id == secondHalfId)
                continue;
            if (auto* effect = model->effects.getById (id))
                read.effects.push_back (effect);
            else if (id == 0)
                read.effects.push_back (&bypassEffect);
            else if (id == unknownEffect)
                read.effects.push_back (&invalidEffect);
        }
    }
    clip = std::move (read);
    return true;
}

// Both masks must equal the device's exactly. After that, each effect is checked by its own
// compatibility, where id 0 always passes and the unknown id always fails.
bool TN::isClipIncompatible (const ClipRecord& clip)
{
    if (clip.groupMask != patchSupport.groupMask || clip.levelMask != patchSupport.levelMask)
        return true;
    for (const auto* effect : clip.effects)
    {
        const auto fields = effect->read ([] (const KfxEffectFields& f) { return std::make_pair (f.effectId, f.compatibility); });
        if (fields.first == 0)
            continue;
        if (fields.first == unknownEffect || ! kfxSupport.accepts (fields.second))
            return true;
    }
    return false;
}

// Stricter than compatibility alone: each effect must be placeable at every slot the editing patch
// has now, so one refusal fails the clip. The number of free slots is not checked here; insertion
// does that.
bool TN::clipFitsDevice (const ClipRecord& clip)
{
    if (isClipIncompatible (clip))
        return false;

    uint32_t moduleCount = 0;
    {
        const std::scoped_lock lock (patchMutex);
        const auto* patch = getEditingPatch();
        if (patch == nullptr)
            return false;
        moduleCount = patch->moduleCount;
    }
    for (const auto* effect : clip.effects)
    {
        const auto id = effectIdOf (effect);
        for (uint32_t s = 0; s < moduleCount; ++s)
            if (! canPlaceEffect (id, static_cast<uint8_t> (s)))
                return false;
    }
    return true;
}

// Adds up the loads as a percentage of the device's capacity: loads of 30 and 20 against a
// capacity of 200 give 15 + 10 = 25. A capacity of zero gives 0 instead of a division by zero.
float TN::getClipDspUsage (const ClipRecord& clip)
{
    const auto capacity = dspCapacity.load();
    if (capacity == 0)
        return 0.0f;
    float usage = 0.0f;
    for (const auto* effect : clip.effects)
    {
        // A load that is not a finite number counts as none.
        const auto load = effect->read ([] (const KfxEffectFields& f) { return f.dspLoad; });
        if (std::isfinite (load))
            usage += load / float (capacity) * 100.0f;
    }
    // Finite loads can still add up to infinity, so the sum is checked as well.
    return std::isfinite (usage) ? usage : 0.0f;
}

// The job holds its own copy of the clip, so the caller's record may change or go away once this
// returns. The return value tells only whether the job was queued; the result of the insertion
// goes to done.
bool TN::insertClip (const ClipRecord& clip, uint8_t after, std::function<void (bool)> done)
{
    const bool queued = queueJob ("Insert clip", [this, clip, after] { return insertClipNow (clip, after); }, done);
    if (! queued && done)
        done (false);
    return queued;
}

bool TN::insertClipNow (const ClipRecord& clip, uint8_t after)
{
    const auto idCount = static_cast<uint32_t> (clip.effectIds.size());
    // Checked before anything is sent, because the steps below rely on one entry of fixed size per
    // id.
    if (clip.entries.empty() || ! ClipFile::isWellFormed (clip))
    {
        debugLog ("ERROR inserting clip: its entries are not %d-byte module entries, one per id", int (Format::moduleEntrySize));
        return false;
    }

    auto patch = copyEditingPatch();
    if (! patch.has_value() || patch->image == nullptr)
        return false;

    // The value 255 stands for the front of the chain. Otherwise the clip goes to the slot where
    // the module following after begins, which is not the module's index once an earlier module
    // has extra slots.
    uint32_t slot = after == 255 ? 0u : moduleToSlot (static_cast<uint8_t> (after + 1));
    const uint32_t slots = std::min<uint32_t> (patchSupport.minLevel, Format::maxModuleEntries);

    // Room: the last empty entries go first, one deletion at a time, while the pages hear nothing of
    // the patches the pedal reports on the way. Whatever happens, they are told afterwards.
    bool deleted = false;
    if (patch->moduleCount + idCount > slots)
    {
        // With 7 entries in the patch, 3 ids in the clip and 8 slots, the excess is 2, so two
        // empty entries must go. If there are fewer than that, the job gives up before deleting
        // any.
        const auto excess = patch->moduleCount + idCount - slots;
        std::vector<uint32_t> empty;
        for (uint32_t s = 0; s < patch->effectIds.size() && s < patch->moduleCount; ++s)
            if (patch->effectIds[s] == 0)
                empty.push_back (s);
        if (empty.size() < excess)
            return false;

        bool ok = true;
        {
            const auto silence = silenceListeners();
            for (uint32_t i = 0; i < excess && ok; ++i)
            {
                // Going from the highest slot down keeps the remaining indexes valid, since a
                // deletion moves only the entries behind it.
                const auto gone = empty[empty.size() - 1 - i];
                ok = effectParamChange (gone, PatchWide::deleteEffect, patchWideUnit);
                deleted = deleted || ok;
                // Deleting in front of the insertion point moves it down by one: with slot 6,
                // removing entry 5 makes it 5. An empty entry at the insertion point itself leaves
                // it as it is.
                if (ok && gone < slot)
                    --slot;
            }
        }
        patch = copyEditingPatch();
        // What the pedal reports counts, not what was asked of it.
        if (! ok || ! patch.has_value() || patch->image == nullptr || patch->moduleCount + idCount > slots
            || slot > patch->moduleCount)
        {
            call ([] (TonvaraDeviceDelegate*& listener) { listener->editingPatchChanged(); });
            return false;
        }
    }

    // Deletions already made on the pedal are not undone when a later step fails, so each early
    // exit below has to tell the listeners about them.
    const auto tellIfDeleted = [this, deleted]
    {
        if (deleted)
            call ([] (TonvaraDeviceDelegate*& listener) { listener->editingPatchChanged(); });
    };

    auto image = spliceClip (*patch->image, clip, slot);
    if (! image.has_value())
    {
        tellIfDeleted();
        return false;
    }
    repackValues (*image, insertedMasks (patch->values, clip, slot));

    // Parsing works on a copy, so an image that does not parse leaves both patch and the shared
    // model as they were.
    DevicePatch inserted = *patch;
    if (! parsePatchImage (*image, inserted, getTextLanguage()))
    {
        debugLog ("ERROR inserting clip: the new image does not parse");
        tellIfDeleted();
        return false;
    }
    // Another patch may have become the editing one while the image was being built; importing
    // then would overwrite the wrong edit buffer. The lock is released again before the import.
    const auto stillEditing = [this, number = inserted.number]
    {
        const std::scoped_lock lock (patchMutex);
        const auto* editing = getEditingPatch();
        return editing != nullptr && editing->number == number;
    };
    if (! stillEditing())
    {
        tellIfDeleted();
        return false;
    }

    // The pedal takes the new image first; the model holds it only once the pedal has confirmed it.
    // Otherwise the model reads back what the edit buffer holds, which an unanswered import may or
    // may not have changed.
    bool imported = false;
    try
    {
        // Inside the try so that a lost link takes the same recovery path as a failed import.
        throwIfLinkDown();
        importIntoEditBuffer (inserted);
        imported = true;
    }
    catch (const std::exception& e)
    {
        debugLog ("ERROR inserting clip: %s", e.what());
    }
    if (! imported)
    {
        rereadEditBuffer();
        call ([] (TonvaraDeviceDelegate*& listener) { listener->editingPatchChanged(); });
        return false;
    }
    {
        const std::scoped_lock lock (patchMutex);
        auto* editing = getEditingPatch();
        // Checked once more under the lock, since the editing patch can change during the import;
        // a different patch number leaves the model's entry alone.
        if (editing != nullptr && editing->number == inserted.number)
            *editing = inserted;
    }
    // The clip is in the edit buffer; the selection reads it back from there.
    selectEditingPatch (inserted, false);
    countFxUsage (false);
    return true;
}
