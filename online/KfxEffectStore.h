#pragma once

#include "online/KfxEffect.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class KfxEffectList;

// Owns every effect-module record, in the order of creation. Records are never removed one by one:
// when the last list on the store is destroyed, all of them are deleted at once. One store serves
// the process (getInstance); a test may build its own and hand it to its lists.
class KfxEffectStore
{
public:
    static constexpr size_t initialCapacity = 500;

    KfxEffectStore() = default;
    KfxEffectStore (const KfxEffectStore&) = delete;
    KfxEffectStore& operator= (const KfxEffectStore&) = delete;

    static KfxEffectStore& getInstance();

    size_t size() const;
    size_t capacity() const;
    int getLiveListCount() const { return liveLists.load(); }

private:
    friend class KfxEffectList;

    mutable std::mutex mutex; // guards records and every append the lists' find operations make
    std::vector<std::unique_ptr<KfxEffect>> records;
    std::atomic<int32_t> liveLists { 0 };
};

// An ordered selection of records of a store (the modules of one server model, or those installed on
// the pedal). The list never deletes a record. Its find operations and its own accessors take the
// store's mutex, so lists may be searched and appended to from several threads.
class KfxEffectList
{
public:
    explicit KfxEffectList (KfxEffectStore& store = KfxEffectStore::getInstance());
    KfxEffectList (const KfxEffectList& other);
    KfxEffectList& operator= (const KfxEffectList& other);
    // Destroying the store's last list deletes every record of the store.
    ~KfxEffectList();

    // The first record of this list with that base name (extensions ignored, case-sensitive) and, when
    // version is not 0, that version; else the first such record of the store, which is then appended
    // to this list; null when there is none.
    KfxEffect* findByFileName (const std::string& fileName, uint64_t version = 0);
    // The same two-level lookup by effect id.
    KfxEffect* findById (uint32_t effectId, uint64_t version = 0);
    // The first record of this list with the id, whatever its version; never looks in the store.
    KfxEffect* getById (uint32_t effectId) const;
    // The store's record of that name and version, appended to this list when it is not in it yet;
    // else a new record with that fileName (its version stays 0), appended to the store and to this
    // list. created, when given, tells whether a record was made.
    KfxEffect* findOrCreate (const std::string& fileName, uint64_t version, bool* created = nullptr);

    // A copy of the entries, for iterating while other threads may append.
    std::vector<KfxEffect*> snapshot() const;
    size_t size() const;
    bool empty() const { return size() == 0; }
    KfxEffect* at (size_t index) const; // null past the end
    bool contains (const KfxEffect* effect) const;
    void append (KfxEffect* effect);    // a record of the same store, when it is not in the list yet
    bool remove (const KfxEffect* effect);
    void clear();

    KfxEffectStore& getStore() const { return *store; }

private:
    KfxEffectStore* store;
    std::vector<KfxEffect*> entries; // guarded by the store's mutex
};
