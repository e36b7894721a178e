/*
 * Stores cache entries as files whose paths come from their keys. Reads and writes by key go
 * through getFile, which turns a refused key into an empty File that the callers test for. Both
 * save overloads pass a small writer to write, which fills a temporary sibling and renames it over
 * the entry, so a reader finds either the old content or the new. Cache applies the same
 * operations to one fixed folder and keeps no state between calls.
 */
#include "online/Cache.h"

#include "link/Constants.h"
#include "link/DebugLog.h"
#include "link/TextHelpers.h"
#include "online/SafeFileName.h"
#include "online/ServerConnection.h"

#include <filesystem>
#include <random>

namespace
{
    // Temporary siblings are named so that no valid key can name them.
    const juce::String temporaryPrefix { ".~tmp-" };

    juce::File temporarySibling (const juce::File& file)
    {
        // 64 random bits keep two writers of the same key from sharing a temporary file; the later
        // rename wins.
        std::random_device random;
        const auto suffix = juce::String::toHexString (static_cast<juce::int64> ((static_cast<uint64_t> (random()) << 32) | random()));
        return file.getSiblingFile (temporaryPrefix + file.getFileName() + "-" + suffix);
    }

    bool renameOver (const juce::File& from, const juce::File& to)
    {
        // With an error code, rename reports a failure here instead of throwing. It replaces a
        // file that already exists.
        std::error_code error;
        std::filesystem::rename (from.getFullPathName().toStdString(), to.getFullPathName().toStdString(), error);
        return ! error;
    }
}

CacheFolder::CacheFolder (juce::File folder_) : folder (std::move (folder_)) {}

bool CacheFolder::isValidKey (const std::string& key)
{
    if (key.empty() || key.size() > maxKeyBytes)
        return false;

    // Each part between the "/" is one safe file name.
    size_t start = 0;
    for (;;)
    {
        const auto end = key.find ('/', start);
        // For "a/b" the first turn tests "a" and the second, where no further "/" is found, tests
        // "b".
        if (! isSafeFileName (key.substr (start, end == std::string::npos ? std::string::npos : end - start), maxKeyPartBytes))
            return false;
        if (end == std::string::npos)
            return true;
        // When the key ends in "/", start now equals its size; substr accepts that and yields an
        // empty part, which is tested like the others.
        start = end + 1;
    }
}

juce::File CacheFolder::getFile (const std::string& key) const
{
    if (! isValidKey (key))
        return {};
    // Part by part, each a safe name (getChildFile would read a key that begins with "~" as a path
    // from a home folder).
    auto file = folder;
    for (const auto& part : juce::StringArray::fromTokens (juce::String::fromUTF8 (key.data(), static_cast<int> (key.size())), "/", {}))
        file = storedChildFile (file, part).value_or (juce::File());
    // A last check that the assembled path still lies below the cache folder, whatever the parts
    // were.
    return file.isAChildOf (folder) ? file : juce::File();
}

bool CacheFolder::write (const std::string& key, const Writer& writer) const
{
    const auto file = getFile (key);
    if (file == juce::File())
    {
        debugLog ("Cache: refused key \"%s\"", sanitizeUtf8 (key).c_str());
        return false;
    }
    // A key such as "a/b" needs its subfolder before the temporary file can be opened there.
    if (! file.getParentDirectory().createDirectory())
        return false;

    const auto temporary = temporarySibling (file);
    // Removes the temporary sibling on every path but the rename, a throwing writer included.
    const juce::ScopeGuard cleanup { [&temporary] { temporary.deleteFile(); } };

    // Stays -1 unless writing succeeded. Zero cannot mark failure, because a writer may succeed
    // without writing anything.
    juce::int64 intended = -1;
    {
        juce::FileOutputStream stream (temporary, writeBufferBytes);
        if (stream.openedOk())
        {
            const bool wroteAll = writer (stream);
            // Flushed before the status is read, so that errors from buffered bytes count too. The
            // stream closes at the end of this block, ahead of the size check and the rename.
            stream.flush();
            if (wroteAll && stream.getStatus().wasOk())
                intended = stream.getPosition();
        }
    }
    // A write that the disk cut short does not always show in the stream's status: the writer's
    // result and the file's size do.
    if (intended >= 0 && temporary.getSize() == intended && renameOver (temporary, file))
        return true;

    debugLog ("Cache: could not write \"%s\"", key.c_str());
    return false;
}

// An empty text still makes a file of one byte. Loading it gives the same empty text as a missing
// key, and only exists tells the two apart.
bool CacheFolder::save (const std::string& key, const juce::String& text) const
{
    return write (key, [&text] (juce::OutputStream& stream)
                  { return stream.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1); }); // with its zero byte
}

bool CacheFolder::save (const std::string& key, const juce::MemoryBlock& bytes) const
{
    // Refused before write is reached, so an earlier entry under this key stays as it is.
    if (bytes.isEmpty())
        return false;
    return write (key, [&bytes] (juce::OutputStream& stream) { return stream.write (bytes.getData(), bytes.getSize()); });
}

bool CacheFolder::load (const std::string& key, juce::MemoryBlock& out) const
{
    const auto file = getFile (key);
    if (file == juce::File() || ! file.existsAsFile())
        return false;

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return false;

    // Reading appends to out, so the caller's earlier content is kept. If out holds 10 bytes and
    // only 60 of 100 arrive, it is cut from 70 back to 10.
    const auto sizeBefore = out.getSize();
    const auto expected = stream.getTotalLength();
    const auto read = stream.readIntoMemoryBlock (out);
    if (static_cast<juce::int64> (read) == expected)
        return true;

    out.setSize (sizeBefore);
    return false;
}

juce::String CacheFolder::load (const std::string& key) const
{
    juce::MemoryBlock bytes;
    if (! load (key, bytes))
        return {};

    const auto* data = static_cast<const char*> (bytes.getData());
    // The text ends at the first zero byte, normally the one save added, or at the end of the file
    // if there is none. Bytes that are not valid UTF-8 are replaced before the juce string is
    // made.
    const auto* end = static_cast<const char*> (std::memchr (data, 0, bytes.getSize()));
    const auto text = sanitizeUtf8 (std::string (data, end != nullptr ? static_cast<size_t> (end - data) : bytes.getSize()));
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

bool CacheFolder::exists (const std::string& key) const
{
    const auto file = getFile (key);
    return file != juce::File() && file.existsAsFile();
}

std::vector<juce::File> CacheFolder::findFiles (const std::string& prefix) const
{
    std::vector<juce::File> found;
    if (! folder.isDirectory())
        return found;

    // Not recursive: entries whose key contains "/" lie in subfolders and are not found.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
    {
        const auto name = file.getFileName();
        // Skips files still being written, or left behind when the program ended in the middle of
        // a write.
        if (name.startsWith (temporaryPrefix))
            continue;
        // The comparison is case-sensitive, and an empty prefix matches every remaining file.
        if (name.toStdString().starts_with (prefix))
            found.push_back (file);
    }
    return found;
}

juce::File Cache::getFolder()
{
    return ServerConnection::getDefaultDataFolder().getChildFile (juce::String (ServerConstants::cacheFolder));
}

// The results of save and write are dropped here and below, so callers of Save and Write are not
// told of a failure.
void Cache::Save (std::string key, const juce::String& text) { CacheFolder (getFolder()).save (key, text); }
void Cache::Save (std::string key, const juce::MemoryBlock& bytes) { CacheFolder (getFolder()).save (key, bytes); }
void Cache::Write (std::string key, const CacheFolder::Writer& writer) { CacheFolder (getFolder()).write (key, writer); }
juce::String Cache::Load (std::string key) { return CacheFolder (getFolder()).load (key); }
bool Cache::Load (std::string key, juce::MemoryBlock& out) { return CacheFolder (getFolder()).load (key, out); }
bool Cache::Exists (std::string key) { return CacheFolder (getFolder()).exists (key); }
juce::File Cache::GetFile (std::string key) { return CacheFolder (getFolder()).getFile (key); }
std::vector<juce::File> Cache::FindFiles (std::string prefix) { return CacheFolder (getFolder()).findFiles (prefix); }
