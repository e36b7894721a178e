/*
 * Unpacks a zip archive from a stream onto disk in one pass. unpack reads the archive's directory,
 * checks the entry count and the destination, then hands the wanted entries one by one to
 * writeEntry, which copies through a temporary file. The sizes stated in the directory are checked
 * against the limits first, and writeEntry then holds the actual data to them. Failures leave
 * through fail as exceptions.
 */
#include "online/ArchiveUnpacker.h"

#include "link/DebugLog.h"
#include "link/LocalTimeLock.h"
#include "link/TextHelpers.h"
#include "online/SafeFileName.h"

#include <memory>
#include <stdexcept>
#include <vector>

namespace
{
    [[noreturn]] void fail (const std::string& text) { throw std::runtime_error (text); }

    juce::String toJuce (const std::string& text)
    {
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }

    std::string pathOf (const juce::File& file) { return file.getFullPathName().toStdString(); }

    // Copies the entry into a temporary sibling of the target and, when it gave exactly its stated
    // size, renames it over the target.
    void writeEntry (juce::InputStream& entry, const juce::File& target, int64_t size, const std::string& source)
    {
        const auto unableToSave = [&target] { fail ("Unable to save uncompressed data to file: " + pathOf (target)); };

        if (target.isDirectory() || ! target.getParentDirectory().createDirectory())
            unableToSave();
        // Deletes its file when it goes out of scope, so every failure below leaves the target as
        // it was.
        juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

        int64_t written = 0;
        {
            // The inner scope closes the stream before the file is renamed.
            juce::FileOutputStream out (temporary.getFile(), ArchiveUnpacker::copyBufferBytes);
            if (! out.openedOk())
                unableToSave();

            std::vector<char> buffer (ArchiveUnpacker::copyBufferBytes);
            for (;;)
            {
                const int read = entry.read (buffer.data(), static_cast<int> (buffer.size()));
                if (read <= 0)
                    break;
                written += read;
                // Tested before writing, so no more than the stated size reaches the disk. With
                // size 40000, the first full read of 32768 is written; a second full one makes
                // 65536 and ends the loop unwritten.
                if (written > size)
                    break;
                if (! out.write (buffer.data(), static_cast<size_t> (read)))
                    unableToSave();
            }
            // Pushes buffered bytes out, so that a late write error shows in the status tested
            // next.
            out.flush();
            if (out.getStatus().failed())
                unableToSave();
        }
        // Catches data that ended early or failed to read as well as data that ran over.
        if (written != size)
            fail ("Unable to uncompress " + source);
        if (! temporary.overwriteTargetFileWithTemporary())
            unableToSave();
    }
}

std::string ArchiveUnpacker::entryFileName (const juce::String& storedName)
{
    return fileNameFromPath (storedName.toStdString());
}

juce::Array<juce::File> ArchiveUnpacker::unpack (juce::InputStream& archive, const std::string& source,
                                                 std::string destination, const Limits& limits)
{
    // Opening the archive reads its whole directory, each entry's date included.
    auto openArchive = [&archive]
    {
        // Held only while the directory is read; the lambda's return releases it before any file
        // is written.
        const auto timeLock = lockLocalTime();
        return std::make_unique<juce::ZipFile> (archive);
    };
    const auto archiveDirectory = openArchive();
    auto& zip = *archiveDirectory;
    const int count = zip.getNumEntries();
    if (count == 0)
        fail ("Unknown format of " + source + " - 0 zip file entries: " + std::to_string (count));
    if (count > limits.maxEntries)
        fail ("Too many entries (" + std::to_string (count) + ") in " + source);
    if (! juce::File::isAbsolutePath (toJuce (destination)))
        fail ("Unable to save uncompressed data to file: " + destination);

    const juce::File destinationFile (toJuce (destination));
    const bool intoFolder = destinationFile.isDirectory();
    // The count includes entries that are skipped later: one file plus one folder entry makes 2
    // and needs a folder.
    if (count > 1 && ! intoFolder)
        fail ("Multiple (" + std::to_string (count) + ") entries in " + source + ". But input path (" + destination
              + ") isn't a directory!");

    juce::Array<juce::File> written;
    int64_t total = 0;
    for (int index = 0; index < count; ++index)
    {
        const auto* entry = zip.getEntry (index);
        const auto name = entryFileName (entry->filename);
        if (entry->uncompressedSize == 0)
            continue;
        // Without a folder the destination supplies the file name, so the stored name is not
        // tested.
        if (intoFolder && ! isSafeFileName (name))
        {
            debugLog ("Skipped archive entry \"%s\" of %s", sanitizeUtf8 (entry->filename.toStdString()).c_str(), source.c_str());
            continue;
        }
        if (entry->uncompressedSize > limits.maxEntryBytes)
            fail ("Entry too large in " + source + ": " + sanitizeUtf8 (name));
        // With the default limits, four entries of 32 MiB reach exactly 128 MiB and pass; a fifth
        // non-empty one fails, with the first four already on disk.
        if (total + entry->uncompressedSize > limits.maxTotalBytes)
            fail ("Archive too large when unpacked: " + source);

        const std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (index));
        if (stream == nullptr)
            fail ("Unable to uncompress " + source);

        const auto target = intoFolder ? storedChildFile (destinationFile, toJuce (name)).value_or (juce::File()) : destinationFile;
        writeEntry (*stream, target, entry->uncompressedSize, source);
        total += entry->uncompressedSize;
        written.add (target);
        debugLog ("Wrote local file: %s", pathOf (target).c_str());
    }
    // Empty, without a failure, when every entry was skipped.
    return written;
}
