#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

// A folder of files fetched from the download server, one file per entry, the file's path below the
// folder being the entry's key. Keys may hold folder parts separated by "/" ("news/TN3Newsnav_e.txt").
// A key that is empty, absolute or has a part that is no safe file name (an empty part, "..", a part
// that begins with a dot, a backslash, a control character, bytes that are not UTF-8) is refused:
// it names no entry.
//
// A text entry is the text's UTF-8 followed by one zero byte; a bytes entry holds the bytes unchanged.
// Entries are written to a temporary sibling and renamed over the old one, so a failed write leaves
// the earlier entry as it was. Nothing is kept in memory and nothing throws.
class CacheFolder
{
public:
    // Writes an entry's content to its stream; false when a write failed.
    using Writer = std::function<bool (juce::OutputStream&)>;

    static constexpr int writeBufferBytes = 32768;
    static constexpr size_t maxKeyBytes = 1024;
    static constexpr size_t maxKeyPartBytes = 255;

    explicit CacheFolder (juce::File folder);

    const juce::File& getFolder() const { return folder; }

    static bool isValidKey (const std::string& key);

    // Each returns whether the entry was written. An empty block writes nothing.
    bool save (const std::string& key, const juce::String& text) const;
    bool save (const std::string& key, const juce::MemoryBlock& bytes) const;
    bool write (const std::string& key, const Writer& writer) const;

    // The text of a text entry (up to its first zero byte, as valid UTF-8); empty when there is none.
    juce::String load (const std::string& key) const;
    // Appends the entry's bytes to out; false, leaving out as it was, unless the whole file was read.
    bool load (const std::string& key, juce::MemoryBlock& out) const;

    // Whether the key names an existing file (not a folder).
    bool exists (const std::string& key) const;
    // The entry's file, whether or not it exists; a file object without a path for a refused key.
    juce::File getFile (const std::string& key) const;
    // The files directly in the folder whose names begin with the prefix (exact, case-sensitive).
    std::vector<juce::File> findFiles (const std::string& prefix) const;

private:
    juce::File folder;
};

// The cache of the process: the "cache" folder of the server connection's data folder.
class Cache
{
public:
    static juce::File getFolder();

    static void Save (std::string key, const juce::String& text);
    static void Save (std::string key, const juce::MemoryBlock& bytes);
    static void Write (std::string key, const CacheFolder::Writer& writer);
    static juce::String Load (std::string key);
    static bool Load (std::string key, juce::MemoryBlock& out);
    static bool Exists (std::string key);
    static juce::File GetFile (std::string key);
    static std::vector<juce::File> FindFiles (std::string prefix);
};
