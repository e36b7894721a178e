#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

/** The field positions of one fixed bit-field layout of the patch image (an "EDTB" entry, the
    "PPRM" values), worked out once from its width table. Reading a patch decodes ten such records,
    so the fields are read with word loads rather than bit by bit. */
class PatchBitLayout
{
public:
    static constexpr size_t maxFields = 32;

    /** Widths of 0 to 32 bits, at most `maxFields` of them. */
    explicit PatchBitLayout (const std::vector<int>& widths);

    size_t fieldCount() const { return count; }

    /** Bytes that the fields occupy. */
    size_t byteSize() const { return bytes; }

    /** Reads every field from `size` bytes into `out` (room for `fieldCount()` values). False,
        writing nothing, when the bytes are fewer than `byteSize()` or the width table was invalid. */
    bool read (const uint8_t* data, size_t size, uint32_t* out) const;

private:
    std::array<uint16_t, maxFields> firstBit {};
    std::array<uint8_t, maxFields> width {};
    size_t count = 0;
    size_t bytes = 0;
    bool valid = false;
};
