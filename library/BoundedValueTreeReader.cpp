/*
 * Rebuilds a value tree from bytes in one forward pass, then writes the tree again and compares
 * the result with the input. One Reader holds the cursor and the depth budget: readTree calls
 * itself for child nodes and readVar for property values, and readVar and readArray call each
 * other for nested arrays. Bytes are consumed only once they are known to lie within the input.
 * Any refusal travels up as an empty optional and ends the whole read.
 */
#include "library/BoundedValueTreeReader.h"

#include "link/TextHelpers.h"

#include <cmath>
#include <cstring>

namespace
{
    // The var markers of juce::var::writeToStream.
    enum Marker : uint8_t
    {
        markerInt = 1,
        markerBoolTrue = 2,
        markerBoolFalse = 3,
        markerDouble = 4,
        markerString = 5,
        markerInt64 = 6,
        markerArray = 7,
        markerBinary = 8,
        markerUndefined = 9
    };

    // Keeps pos at or below end, so left() cannot wrap round. After a refusal, pos and depthLeft
    // stay where they were, so a Reader that has failed must be dropped and not used for another
    // read.
    class Reader
    {
    public:
        Reader (const uint8_t* bytes, size_t size, int maxDepth) : data (bytes), end (size), depthLeft (maxDepth) {}

        size_t left() const { return end - pos; }

        std::optional<juce::ValueTree> readTree()
        {
            // Each open node takes one level and gives it back on success. With a maxDepth of 32
            // the root leaves 31, the 32nd nested node leaves 0, and a 33rd gets -1 and is refused
            // before it recurses further.
            if (--depthLeft < 0)
                return std::nullopt;
            const auto type = readString();
            // An empty type is how the toolkit writes an invalid tree, and an Identifier must not
            // be empty.
            if (! type || type->isEmpty())
                return std::nullopt;

            juce::ValueTree tree { juce::Identifier (*type) };
            const auto propertyCount = readCount (3); // a name of one character and its zero, a var's size
            if (! propertyCount)
                return std::nullopt;
            for (int i = 0; i < *propertyCount; ++i)
            {
                const auto name = readString();
                if (! name || name->isEmpty())
                    return std::nullopt;
                // The toolkit writes each property once; setting one again would compare the values,
                // which it cannot do for every value it reads.
                const juce::Identifier id (*name);
                if (tree.hasProperty (id))
                    return std::nullopt;
                auto value = readVar();
                if (! value)
                    return std::nullopt;
                tree.setProperty (id, *value, nullptr);
            }

            const auto childCount = readCount (3); // a type of one character and its zero, two counts
            if (! childCount)
                return std::nullopt;
            for (int i = 0; i < *childCount; ++i)
            {
                // The recursion shares pos: a child ends exactly where its next sibling, or
                // whatever follows its parent, begins.
                auto child = readTree();
                if (! child)
                    return std::nullopt;
                tree.appendChild (*child, nullptr);
            }
            ++depthLeft;
            return tree;
        }

    private:
        bool take (size_t count, const uint8_t*& out)
        {
            // Comparing with left() instead of adding count to pos means a huge count cannot
            // overflow. On refusal neither out nor pos changes.
            if (count > left())
                return false;
            out = data + pos;
            pos += count;
            return true;
        }

        std::optional<uint8_t> readByte()
        {
            const uint8_t* byte = nullptr;
            if (! take (1, byte))
                return std::nullopt;
            return *byte;
        }

        // A zero-terminated UTF-8 text.
        std::optional<juce::String> readString()
        {
            const auto* start = data + pos;
            // The search stops at the end of the input, so a text without its zero is refused and
            // nothing beyond the buffer is read.
            const auto* zero = static_cast<const uint8_t*> (std::memchr (start, 0, left()));
            if (zero == nullptr)
                return std::nullopt;
            const auto length = static_cast<size_t> (zero - start);
            pos += length + 1;
            if (! isValidUtf8 (reinterpret_cast<const char*> (start), length))
                return std::nullopt;
            return juce::String::fromUTF8 (reinterpret_cast<const char*> (start), static_cast<int> (length));
        }

        // juce::OutputStream::writeCompressedInt's form.
        std::optional<int64_t> readCompressedInt()
        {
            const auto sizeByte = readByte();
            if (! sizeByte)
                return std::nullopt;
            // The low seven bits give the number of value bytes, the top bit the sign. At most
            // four bytes follow, so the value, negated or not, fits an int64_t.
            const int count = *sizeByte & 0x7F;
            if (count > 4)
                return std::nullopt;
            const uint8_t* bytes = nullptr;
            if (! take (static_cast<size_t> (count), bytes))
                return std::nullopt;
            // The lowest byte is stored first, so the loop runs from the last one: 02 2C 01 gives
            // 0x01, then 0x012C, which is 300, and 82 2C 01 gives -300. A padded 02 05 00 also
            // yields 5 here, though the toolkit writes 01 05; the comparison in
            // readBoundedValueTree refuses it.
            int64_t value = 0;
            for (int i = count; --i >= 0;)
                value = (value << 8) | bytes[i];
            return (*sizeByte & 0x80) != 0 ? -value : value;
        }

        // A count of items each at least minBytesEach long: within the bytes left.
        std::optional<int> readCount (size_t minBytesEach)
        {
            // Bounds the loops before they start. With 10 bytes left and 3 per item, a count of 3
            // needs 9 and passes, while 4 needs 12 and is refused. The count has at most 32 bits,
            // so the product cannot overflow 64.
            const auto count = readCompressedInt();
            if (! count || *count < 0 || static_cast<uint64_t> (*count) * minBytesEach > left())
                return std::nullopt;
            return static_cast<int> (*count);
        }

        std::optional<juce::var> readVar()
        {
            // The stored size covers the marker and the body: the int 7 is 01 05 01 07 00 00 00,
            // where 01 05 is the size 5, 01 the marker and four bytes the body. A size of 0 has no
            // marker and stands for a void var.
            const auto size = readCompressedInt();
            if (! size || *size < 0 || static_cast<uint64_t> (*size) > left())
                return std::nullopt;
            if (*size == 0)
                return juce::var();

            const auto start = pos;
            const auto bodySize = static_cast<size_t> (*size) - 1;
            // The size is at least 1 and within left(), so this byte exists and the optional can
            // be dereferenced.
            const auto marker = *readByte();
            // Stays empty unless a case fills it, so an unknown marker or a body of the wrong
            // length is refused at the end.
            std::optional<juce::var> value;
            const uint8_t* body = nullptr;
            switch (marker)
            {
                case markerInt:
                    if (bodySize == 4 && take (4, body))
                        value = juce::var (static_cast<int> (juce::ByteOrder::littleEndianInt (body)));
                    break;
                case markerInt64:
                    if (bodySize == 8 && take (8, body))
                        value = juce::var (static_cast<juce::int64> (juce::ByteOrder::littleEndianInt64 (body)));
                    break;
                case markerDouble:
                    if (bodySize == 8 && take (8, body))
                    {
                        const auto bits = juce::ByteOrder::littleEndianInt64 (body);
                        double d = 0;
                        std::memcpy (&d, &bits, sizeof d);
                        // Not a number, or an infinity, never equals itself in a var: a tree holding
                        // one would not read back the same.
                        if (std::isfinite (d))
                            value = juce::var (d);
                    }
                    break;
                case markerBoolTrue:
                case markerBoolFalse:
                    if (bodySize == 0)
                        value = juce::var (marker == markerBoolTrue);
                    break;
                // The length test comes first because body[bodySize - 1] needs at least one byte.
                // The first zero must also be the last byte, so a text with a zero inside it is
                // refused.
                case markerString:
                    // The text and its zero, as var writes it.
                    if (bodySize >= 1 && take (bodySize, body) && body[bodySize - 1] == 0
                        && std::memchr (body, 0, bodySize) == body + bodySize - 1
                        && isValidUtf8 (reinterpret_cast<const char*> (body), bodySize - 1))
                        value = juce::var (juce::String::fromUTF8 (reinterpret_cast<const char*> (body), static_cast<int> (bodySize - 1)));
                    break;
                case markerBinary:
                    // An empty block has no data, and the toolkit compares blocks with memcmp.
                    if (bodySize > 0 && take (bodySize, body))
                        value = juce::var (juce::MemoryBlock (body, bodySize));
                    break;
                case markerArray:
                    value = readArray (start + static_cast<size_t> (*size));
                    break;
                case markerUndefined:
                    if (bodySize == 0)
                        value = juce::var::undefined();
                    break;
                default:
                    break;
            }
            // The value must end where its size says. This catches an array whose items stop short
            // of the stated size.
            if (value && pos != start + static_cast<size_t> (*size))
                return std::nullopt;
            return value;
        }

        std::optional<juce::var> readArray (size_t arrayEnd)
        {
            // Draws on the same budget as readTree: under a node at depth 20 of 32, 12 nested
            // arrays still fit and a 13th is refused.
            if (--depthLeft < 0)
                return std::nullopt;
            // An item takes at least one byte, the zero size of a void var.
            const auto count = readCount (1);
            if (! count)
                return std::nullopt;
            juce::Array<juce::var> items;
            for (int i = 0; i < *count; ++i)
            {
                auto item = readVar();
                // readVar checks an item only against the whole input, so this test keeps the
                // items from running into what follows the array.
                if (! item || pos > arrayEnd)
                    return std::nullopt;
                items.add (std::move (*item));
            }
            ++depthLeft;
            return juce::var (std::move (items));
        }

        // Borrowed from the caller, so the bytes must outlive the Reader.
        const uint8_t* data;
        size_t end;
        size_t pos = 0;
        int depthLeft;
    };
}

std::optional<juce::ValueTree> readBoundedValueTree (const void* data, size_t size, const juce::Identifier& rootType,
                                                     const ValueTreeReadLimits& limits)
{
    // The size limit comes before any parsing, as it also bounds what the tree can make the
    // program allocate.
    if (data == nullptr || size == 0 || size > limits.maxBytes)
        return std::nullopt;

    Reader reader (static_cast<const uint8_t*> (data), size, limits.maxDepth);
    auto tree = reader.readTree();
    // Bytes left over after the root mean the input is not a single tree.
    if (! tree || reader.left() != 0)
        return std::nullopt;
    if (rootType.isValid() && tree->getType() != rootType)
        return std::nullopt;

    // Only the toolkit's own form: the next save must write these bytes again, so an index never
    // changes by being read and saved (a longer form of a count, for one, would not survive).
    juce::MemoryOutputStream again (size);
    tree->writeToStream (again);
    if (again.getDataSize() != size || std::memcmp (again.getData(), data, size) != 0)
        return std::nullopt;
    return tree;
}
