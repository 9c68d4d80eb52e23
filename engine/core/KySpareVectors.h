#pragma once

#include <cstddef>
#include <vector>

// Spare lists of one element type, per thread, for work that builds a list
// on the stack at every call (a query, a frame jump): the call takes a spare
// (with the room earlier calls gave it) and hands it back when done, so that
// steady play does not allocate a list every time. Calls may nest a few deep
// (MaxSpares); a deeper one takes a list of its own. Objects that keep a list
// for their whole life (a component's hooks) may take and give it too: a
// list given after the thread's spares are gone (at its exit) is freed.
template <class T, size_t MaxSpares = 8>
class KySpareVectors
{
public:
    static std::vector<T> Take()
    {
        std::vector<std::vector<T>>* spares = Spares();
        if (spares == nullptr || spares->empty())
            return std::vector<T>();
        std::vector<T> list = std::move(spares->back());
        spares->pop_back();
        return list;
    }
    // A spare with room for at least `room` elements: spares pass between
    // owners of different needs (a shot's list to the ground's), so that an
    // owner's first elements do not regrow a small one.
    static std::vector<T> Take(size_t room)
    {
        std::vector<T> list = Take();
        list.reserve(room);
        return list;
    }
    // Room for at least `room` elements in a list that is filling up: a
    // spare that has that room takes the list's elements, and the list's own
    // smaller room becomes a spare in its place; without such a spare the
    // list grows (doubling). Owners that swing between few and many elements
    // (a body's contacts) so trade rooms instead of regrowing them.
    static void MakeRoom(std::vector<T>& list, size_t room)
    {
        if (list.capacity() >= room)
            return;
        if (std::vector<std::vector<T>>* spares = Spares())
        {
            for (size_t i = spares->size(); i-- > 0;)
            {
                std::vector<T>& spare = (*spares)[i];
                if (spare.capacity() < room)
                    continue;
                spare.clear();
                for (T& element : list)
                    spare.push_back(std::move(element));
                list.clear();
                list.swap(spare);
                if (spare.capacity() == 0)
                    spares->erase(spares->begin() + std::ptrdiff_t(i));
                return;
            }
        }
        list.reserve(room > 2 * list.capacity() ? room : 2 * list.capacity());
    }
    static void Give(std::vector<T>&& list)
    {
        if (list.capacity() == 0)
            return;
        std::vector<std::vector<T>>* spares = Spares();
        if (spares == nullptr || spares->size() >= MaxSpares)
            return;
        list.clear();
        spares->push_back(std::move(list));
    }

    // A spare taken for a scope and handed back at its end.
    class Scoped
    {
    public:
        Scoped() : m_list(Take()) {}
        ~Scoped() { Give(std::move(m_list)); }
        Scoped(const Scoped&) = delete;
        Scoped& operator=(const Scoped&) = delete;
        std::vector<T>& List() { return m_list; }

    private:
        std::vector<T> m_list;
    };

private:
    struct Holder
    {
        Holder() { spares.reserve(MaxSpares); }
        ~Holder() { s_closed = true; }
        std::vector<std::vector<T>> spares;
    };
    static inline thread_local bool s_closed = false;
    // Null once the thread's spares are gone.
    static std::vector<std::vector<T>>* Spares()
    {
        if (s_closed)
            return nullptr;
        thread_local Holder holder;
        return &holder.spares;
    }
};
