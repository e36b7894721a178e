// Reading a patch image and writing one back (texts into the image, the transfer block), on a typical
// image: nine modules, a comment in each language. Target: at least 200 MB/s.
#include "device/PatchImage.h"
#include "device/PatchTransferBlock.h"
#include "sim/PatchImageBuilder.h"

#include <benchmark/benchmark.h>

namespace
{
    juce::MemoryBlock typicalImage()
    {
        const auto bytes = sim::typicalPatchImage().build();
        return juce::MemoryBlock (bytes.data(), bytes.size());
    }

    void parse (benchmark::State& state, PatchTextLanguage language)
    {
        // The image is built once ahead of the loop, so the builder's work stays out of the
        // timing. The patch object is reused, so later passes parse into one that is already
        // filled.
        const auto image = typicalImage();
        DevicePatch patch;
        for (auto _ : state)
        {
            const bool parsed = parsePatchImage (image, patch, language);
            benchmark::DoNotOptimize (parsed);
        }
        // Counts the whole image for each pass, which makes the reported rate image bytes read per
        // second.
        state.SetBytesProcessed (int64_t (state.iterations()) * int64_t (image.getSize()));
    }

    void BM_ParsePatchImage (benchmark::State& state) { parse (state, PatchTextLanguage::English); }
    void BM_ParsePatchImageJapanese (benchmark::State& state) { parse (state, PatchTextLanguage::Japanese); }

    void writeTexts (benchmark::State& state, PatchTextLanguage language)
    {
        DevicePatch patch;
        // The parse has to come first: it supplies the image that the texts are written into and
        // whose size is read after the loop.
        parsePatchImage (typicalImage(), patch, language);
        // Set once, so passes after the first write the same texts again.
        patch.name = "Renamed";
        patch.comment = "A new comment for the patch, somewhat longer than before.";
        for (auto _ : state)
        {
            const bool written = patch.writeTextsToImage (language);
            benchmark::DoNotOptimize (written);
        }
        // Uses the image's size as the last write left it.
        state.SetBytesProcessed (int64_t (state.iterations()) * int64_t (patch.image->getSize()));
    }

    void BM_WriteTextsToImage (benchmark::State& state) { writeTexts (state, PatchTextLanguage::English); }
    void BM_WriteTextsToImageJapanese (benchmark::State& state) { writeTexts (state, PatchTextLanguage::Japanese); }

    void BM_PatchTransferBlock (benchmark::State& state)
    {
        DevicePatch patch;
        parsePatchImage (typicalImage(), patch, PatchTextLanguage::English);
        PatchTable table;
        table.patchesPerBank = 10;
        table.patchesPerGroup = 10;
        table.transferChunkSize = 1024;
        std::vector<uint8_t> block;
        for (auto _ : state)
        {
            // append adds to the block's end, so without this the block would grow with each pass.
            // Clearing a vector keeps its capacity, so later passes can reuse the memory.
            block.clear();
            PatchTransferBlock::append (block, patch, table);
            benchmark::DoNotOptimize (block.data());
        }
        // Counts one chunk of 1024 bytes per pass.
        state.SetBytesProcessed (int64_t (state.iterations()) * table.transferChunkSize);
    }
}

BENCHMARK (BM_ParsePatchImage);
BENCHMARK (BM_ParsePatchImageJapanese);
BENCHMARK (BM_WriteTextsToImage);
BENCHMARK (BM_WriteTextsToImageJapanese);
BENCHMARK (BM_PatchTransferBlock);
