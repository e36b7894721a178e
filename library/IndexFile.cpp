/*
 * Loads a value tree from an index file and saves one back, keeping a file that cannot be read by
 * renaming it, so that a later save does not overwrite it. load clears leftovers, then reads
 * within the given limits; its outcome tells whether the file was loaded, set aside or left in
 * place unreadable.
 */
#include "library/IndexFile.h"

#include "link/RegularFile.h"

#include <cstdio>

namespace IndexFile
{
    namespace
    {
        // One rename, nothing else: juce::File's moves fall back to copying, and TemporaryFile's
        // overwrite retries with sleeps on the message thread.
        bool renameFile (const juce::File& from, const juce::File& to)
        {
            // On POSIX systems rename silently replaces an existing file, so load picks a free
            // name first.
            return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
        }

        std::optional<juce::ValueTree> read (const juce::File& file, const juce::Identifier& rootType,
                                             const ValueTreeReadLimits& limits)
        {
            // Only a regular file: opening a FIFO would wait for a writer.
            if (! isRegularFile (file))
                return std::nullopt;
            juce::FileInputStream stream (file);
            if (! stream.openedOk())
                return std::nullopt;
            const auto size = stream.getTotalLength();
            if (size <= 0 || static_cast<uint64_t> (size) > limits.maxBytes)
                return std::nullopt;
            juce::MemoryBlock bytes;
            // One byte more than the limit is requested so that growth shows: with a limit of
            // 1000, a 1000-byte file that has grown since yields 1001 bytes and is refused.
            if (stream.readIntoMemoryBlock (bytes, static_cast<ssize_t> (limits.maxBytes) + 1) != static_cast<size_t> (size))
                return std::nullopt;
            return readBoundedValueTree (bytes.getData(), bytes.getSize(), rootType, limits);
        }
    }

    LoadResult load (const juce::File& file, const juce::Identifier& rootType, const ValueTreeReadLimits& limits)
    {
        LoadResult result;
        // What a save killed half-way left beside the index: never read, never finished.
        removeTemporarySiblings (file);
        // exists() follows links, so a dangling link needs the second test; it is then set aside
        // like an unreadable file.
        if (! file.exists() && ! file.isSymbolicLink())
            return result;

        if (auto tree = read (file, rootType, limits))
        {
            result.outcome = LoadOutcome::loaded;
            result.tree = std::move (*tree);
            return result;
        }

        const auto base = file.getFileName() + ".unreadable-" + juce::String (juce::Time::currentTimeMillis());
        auto aside = file.getSiblingFile (base);
        for (int n = 2; aside.exists() || aside.isSymbolicLink(); ++n)
            aside = file.getSiblingFile (base + "-" + juce::String (n));
        if (renameFile (file, aside))
        {
            result.outcome = LoadOutcome::setAside;
            result.setAsideAs = aside;
        }
        else
        {
            result.outcome = LoadOutcome::unreadable;
        }
        return result;
    }

    bool save (const juce::File& file, const juce::ValueTree& tree)
    {
        // An invalid tree is refused before the file on disk is touched.
        if (! tree.isValid())
            return false;
        juce::MemoryOutputStream bytes;
        tree.writeToStream (bytes);
        return replaceFileContent (file, bytes.getData(), bytes.getDataSize());
    }
}
