// Throughput of the 7-bit codec and the checksum on a 64 KiB buffer.
#include "link/Crc32.h"
#include "link/SevenBitPacking.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <random>
#include <vector>

namespace
{
    constexpr size_t bufferSize = 64 * 1024;

    // The fixed seed gives the same bytes in every run and every benchmark, so figures can be
    // compared. Each byte is the low eight bits of one 32-bit draw.
    std::vector<uint8_t> randomData (size_t n)
    {
        std::mt19937 random (42);
        std::vector<uint8_t> data (n);
        for (auto& b : data)
            b = static_cast<uint8_t> (random());
        return data;
    }

    // Counts unpacked bytes in both directions, so the packing and unpacking rates refer to the
    // same amount of data.
    void setBytes (benchmark::State& state)
    {
        state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (bufferSize));
    }

    void BM_Pack7Bit (benchmark::State& state)
    {
        const auto data = randomData (bufferSize);
        std::vector<uint8_t> packed (packedLength (bufferSize));
        for (auto _ : state)
        {
            benchmark::DoNotOptimize (pack7Bit (packed.data(), data.data(), data.size()));
            // Makes the compiler treat the packed buffer as read, so the writes into it cannot be
            // dropped as unused.
            benchmark::ClobberMemory();
        }
        setBytes (state);
    }

    void BM_Unpack7Bit (benchmark::State& state)
    {
        const auto data = randomData (bufferSize);
        std::vector<uint8_t> packed (packedLength (bufferSize));
        // Packed once before the loop, so only the unpacking is timed. The output buffer is sized
        // to the original length, not the packed one.
        pack7Bit (packed.data(), data.data(), data.size());
        std::vector<uint8_t> unpacked (bufferSize);
        for (auto _ : state)
        {
            benchmark::DoNotOptimize (unpack7Bit (unpacked.data(), packed.data(), packed.size()));
            benchmark::ClobberMemory();
        }
        setBytes (state);
    }

    void BM_Crc32Raw (benchmark::State& state)
    {
        const auto data = randomData (bufferSize);
        for (auto _ : state)
            benchmark::DoNotOptimize (crc32Raw (data.data(), data.size()));
        setBytes (state);
    }

    void BM_ZlibCrc32 (benchmark::State& state)
    {
        const auto data = randomData (bufferSize);
        // zlib takes the length as uInt; the 65,536 bytes of the buffer fit.
        for (auto _ : state)
            benchmark::DoNotOptimize (crc32 (0, data.data(), static_cast<uInt> (data.size())));
        setBytes (state);
    }

    // crc32Raw against zlib's crc32 in the same run, alternating so both see the same machine load;
    // the counter "ratio" is crc32Raw's speed divided by zlib's (at least 0.9 is the target).
    void BM_Crc32RawVsZlib (benchmark::State& state)
    {
        const auto data = randomData (bufferSize);
        using Clock = std::chrono::steady_clock;
        // The empty braces start both sums at zero; a plain duration declaration would leave them
        // uninitialised.
        Clock::duration ours {}, zlibs {};
        for (auto _ : state)
        {
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize (crc32Raw (data.data(), data.size()));
            // One reading serves as the end of the first checksum and the start of the second, so
            // no gap falls between the two measurements.
            const auto t1 = Clock::now();
            benchmark::DoNotOptimize (crc32 (0, data.data(), static_cast<uInt> (data.size())));
            const auto t2 = Clock::now();
            ours += t1 - t0;
            zlibs += t2 - t1;
        }
        // Speed is the inverse of time over the same bytes, so zlib's time goes on top: 18 ms for
        // zlib against 20 ms for crc32Raw gives 0.9. The test avoids dividing by zero when no time
        // was measured.
        state.counters["ratio"] = ours.count() > 0 ? static_cast<double> (zlibs.count()) / static_cast<double> (ours.count()) : 0.0;
        setBytes (state);
    }
}

BENCHMARK (BM_Pack7Bit);
BENCHMARK (BM_Unpack7Bit);
BENCHMARK (BM_Crc32Raw);
BENCHMARK (BM_ZlibCrc32);
BENCHMARK (BM_Crc32RawVsZlib);
