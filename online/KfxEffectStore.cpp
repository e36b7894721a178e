/*
 * Keeps the effect records of a store and the lists that select from them. Lists hold plain
 * pointers, valid while at least one list on that store lives, since the last list's destructor
 * clears the records. List operations lock the store's mutex first and a record's own lock inside
 * it when they compare fields. The find methods fall back from the list to the store, while
 * findOrCreate searches the store at once and makes a record when none matches.
 */
#include "online/KfxEffectStore.h"

#include <algorithm>

namespace
{
    // Both names lose their extension, so "Drive.a" matches "Drive.b", and version 0 matches any
    // version. An empty fileName falls back to the record's own name, which leaves only the
    // version to decide.
    bool matchesName (const KfxEffect& effect, const std::string& fileName, uint64_t version)
    {
        return effect.read ([&] (const KfxEffectFields& fields)
                            { return fields.getBaseName() == fields.getBaseName (fileName) && (version == 0 || fields.version == version); });
    }

    bool matchesId (const KfxEffect& effect, uint32_t effectId, uint64_t version)
    {
        return effect.read ([&] (const KfxEffectFields& fields)
                            { return fields.effectId == effectId && (version == 0 || fields.version == version); });
    }

    // The two-level lookup: this list first, then the store, whose hit joins the list.
    template <typename Matches>
    KfxEffect* findInListThenStore (std::vector<KfxEffect*>& entries,
                                    const std::vector<std::unique_ptr<KfxEffect>>& records, Matches matches)
    {
        for (auto* effect : entries)
            if (matches (*effect))
                return effect;

        for (const auto& record : records)
        {
            if (matches (*record))
            {
                // The caller must hold the store's mutex, which guards both the loops and this
                // append.
                entries.push_back (record.get());
                return record.get();
            }
        }
        return nullptr;
    }
}

KfxEffectStore& KfxEffectStore::getInstance()
{
    static KfxEffectStore store;
    return store;
}

size_t KfxEffectStore::size() const
{
    const std::scoped_lock lock (mutex);
    return records.size();
}

size_t KfxEffectStore::capacity() const
{
    const std::scoped_lock lock (mutex);
    return records.capacity();
}

KfxEffectList::KfxEffectList (KfxEffectStore& store_) : store (&store_)
{
    // Counted under the store's mutex, so that a list being made cannot meet the deletion of the
    // records by the last list going away.
    const std::scoped_lock lock (store->mutex);
    // fetch_add returns the count before adding, so 0 marks the first list. Reserving then lets
    // the first 500 records join without moving the vector's storage.
    if (store->liveLists.fetch_add (1) == 0 && store->records.capacity() < KfxEffectStore::initialCapacity)
        store->records.reserve (KfxEffectStore::initialCapacity);
}

KfxEffectList::KfxEffectList (const KfxEffectList& other) : store (other.store)
{
    const std::scoped_lock lock (store->mutex);
    store->liveLists.fetch_add (1);
    entries = other.entries;
}

KfxEffectList& KfxEffectList::operator= (const KfxEffectList& other)
{
    if (this == &other)
        return *this;

    KfxEffectList copy (other); // counted on the other's store; takes this list's old place below
    {
        // The lock must end with this block: copy now holds the old store, and its destructor
        // takes that store's mutex, which is not recursive. If this was the old store's last list,
        // its records are deleted then.
        const std::scoped_lock lock (store->mutex);
        std::swap (entries, copy.entries);
        std::swap (store, copy.store);
    }
    return *this;
}

KfxEffectList::~KfxEffectList()
{
    const std::scoped_lock lock (store->mutex);
    // fetch_sub returns the count before subtracting, so 1 means that this was the last list.
    // Record pointers still held elsewhere dangle from here on.
    if (store->liveLists.fetch_sub (1) == 1)
        store->records.clear(); // keeps the capacity
}

KfxEffect* KfxEffectList::findByFileName (const std::string& fileName, uint64_t version)
{
    const std::scoped_lock lock (store->mutex);
    return findInListThenStore (entries, store->records,
                                [&] (const KfxEffect& effect) { return matchesName (effect, fileName, version); });
}

KfxEffect* KfxEffectList::findById (uint32_t effectId, uint64_t version)
{
    const std::scoped_lock lock (store->mutex);
    return findInListThenStore (entries, store->records,
                                [&] (const KfxEffect& effect) { return matchesId (effect, effectId, version); });
}

KfxEffect* KfxEffectList::getById (uint32_t effectId) const
{
    const std::scoped_lock lock (store->mutex);
    for (auto* effect : entries)
        if (matchesId (*effect, effectId, 0))
            return effect;
    return nullptr;
}

KfxEffect* KfxEffectList::findOrCreate (const std::string& fileName, uint64_t version, bool* created)
{
    if (created != nullptr)
        *created = false;

    const std::scoped_lock lock (store->mutex);
    for (const auto& record : store->records)
    {
        // The store is searched before the list, so the oldest matching record wins, even when the
        // list holds a later match.
        if (matchesName (*record, fileName, version))
        {
            if (std::find (entries.begin(), entries.end(), record.get()) == entries.end())
                entries.push_back (record.get());
            return record.get();
        }
    }

    auto record = std::make_unique<KfxEffect>();
    // No other thread can reach the record yet, so fileName is set without write. The version is
    // still 0, so the same call with a non-zero version does not match this record until that
    // version is written.
    record->fileName = fileName;
    auto* effect = record.get();
    store->records.push_back (std::move (record));
    entries.push_back (effect);
    if (created != nullptr)
        *created = true;
    return effect;
}

std::vector<KfxEffect*> KfxEffectList::snapshot() const
{
    const std::scoped_lock lock (store->mutex);
    return entries;
}

size_t KfxEffectList::size() const
{
    const std::scoped_lock lock (store->mutex);
    return entries.size();
}

KfxEffect* KfxEffectList::at (size_t index) const
{
    const std::scoped_lock lock (store->mutex);
    // Bound and element are read under one lock. A caller that asks size first locks twice, so it
    // can still get null if the list shrinks in between.
    return index < entries.size() ? entries[index] : nullptr;
}

bool KfxEffectList::contains (const KfxEffect* effect) const
{
    const std::scoped_lock lock (store->mutex);
    return std::find (entries.begin(), entries.end(), effect) != entries.end();
}

void KfxEffectList::append (KfxEffect* effect)
{
    const std::scoped_lock lock (store->mutex);
    // The search is written out because contains would lock the same mutex again.
    if (effect != nullptr && std::find (entries.begin(), entries.end(), effect) == entries.end())
        entries.push_back (effect);
}

bool KfxEffectList::remove (const KfxEffect* effect)
{
    const std::scoped_lock lock (store->mutex);
    const auto found = std::find (entries.begin(), entries.end(), effect);
    if (found == entries.end())
        return false;
    // Only the pointer goes; the record stays in the store, where a later find can bring it back
    // into the list.
    entries.erase (found);
    return true;
}

void KfxEffectList::clear()
{
    const std::scoped_lock lock (store->mutex);
    // The emptied list still counts as live, so no record is deleted.
    entries.clear();
}
