#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// The current list of some records, which a refresh replaces while other threads hold pointers to
// the records they looked up. A record stays where it is until the list is destroyed: a refresh
// keeps a record that is the same as the fresh one (Record::sameAs) and sets the others aside, so a
// pointer handed out never dangles and a record's content never changes after it was listed.
template <typename Record>
class StableRecordList
{
public:
    StableRecordList() = default;
    StableRecordList (const StableRecordList&) = delete;
    StableRecordList& operator= (const StableRecordList&) = delete;

    // Makes the fresh records the current list, in their order. onReuse is called, under the list's
    // lock, for each kept record that stands in for a fresh one.
    template <typename OnReuse>
    void replace (std::vector<Record> fresh, OnReuse onReuse)
    {
        const std::scoped_lock lock (mutex);
        std::vector<Record*> next;
        next.reserve (fresh.size());
        for (auto& record : fresh)
        {
            Record* kept = nullptr;
            for (const auto& existing : all)
                if (existing->sameAs (record) && std::find (next.begin(), next.end(), existing.get()) == next.end())
                {
                    kept = existing.get();
                    break;
                }
            if (kept != nullptr)
                onReuse (*kept);
            else
            {
                all.push_back (std::make_unique<Record> (std::move (record)));
                kept = all.back().get();
            }
            next.push_back (kept);
        }
        current = std::move (next);
    }

    void replace (std::vector<Record> fresh)
    {
        replace (std::move (fresh), [] (Record&) {});
    }

    // A copy of the current list.
    std::vector<Record*> snapshot() const
    {
        const std::scoped_lock lock (mutex);
        return current;
    }

    // The first current record that matches, or null.
    template <typename Matches>
    Record* findFirst (Matches matches) const
    {
        const std::scoped_lock lock (mutex);
        for (auto* record : current)
            if (matches (*record))
                return record;
        return nullptr;
    }

    // How many records are kept in all (current and set aside).
    size_t keptCount() const
    {
        const std::scoped_lock lock (mutex);
        return all.size();
    }

private:
    mutable std::mutex mutex;
    std::vector<Record*> current;               // guarded by mutex
    std::vector<std::unique_ptr<Record>> all;   // guarded by mutex
};
