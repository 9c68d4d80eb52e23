#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/KySpareVectors.h"
#include "engine/physics/KyCollisionVolume.h"
#include "engine/physics/KyFixtureRecord.h"

class b2Fixture;

// The volumes of one collision interface by index (creation order). Indices
// start at 1 and are never reused while the map lives, even across Clear.
//
// Volumes are only ever added at the end and removed all at once, so the
// indices held form one unbroken run: the volume of an index sits at
// (index - first index) in a vector, found in constant time. A fixture that a
// volume owns carries the volume's index in its user data (set by the
// collision interface), and the volume's shape type beside it, so that a
// fixture leads to its volume without a walk and to its shape type without
// touching the volume. An entry holds the volume's kind beside it (a volume
// keeps its kind for life), so that the walks for the volumes of one kind,
// which run for every body at every step, pass the others by without
// reading them. The map also keeps the set of kinds it holds, so that a walk
// for a kind it lacks (a shot's body has no physical volume, yet its foot
// and its first physical volume are asked for at every step) ends before it
// reads the entries.
class KyCollisionVolumeMap
{
public:
    struct Entry
    {
        uint32_t first;              // the index
        int32_t kind;                // the volume's kind
        KyCollisionVolume* second;   // the volume
    };
    using Map = std::vector<Entry>;

    // The vector is a spare of the thread's, taken at the first volume and
    // handed back when the map goes (a shot's collision comes and goes with the shot).
    KyCollisionVolumeMap() = default;
    ~KyCollisionVolumeMap()
    {
        Clear(nullptr);
        Spares::Give(std::move(m_volumes));
    }
    KyCollisionVolumeMap(const KyCollisionVolumeMap&) = delete;
    KyCollisionVolumeMap& operator=(const KyCollisionVolumeMap&) = delete;

    // Takes ownership; returns the new index.
    uint32_t Insert(KyCollisionVolume* volume)
    {
        ++m_lastIndex;
        if (m_volumes.size() == m_volumes.capacity())
            Spares::MakeRoom(m_volumes, m_volumes.empty() ? kFirstVolumes : 2 * m_volumes.size());
        if (m_volumes.empty())
            m_firstIndex = m_lastIndex;
        m_volumes.push_back(Entry{m_lastIndex, volume->GetKind(), volume});
        m_kinds |= KindBit(volume->GetKind());
        ++m_changes;
        return m_lastIndex;
    }
    // Renewed by every volume added, every clearing and every change of a
    // volume's fixture (noted by the owner of the map): what is worked out
    // from the volumes' fixtures holds while it stays the same.
    uint32_t GetChanges() const { return m_changes; }
    void NoteFixtureChange() { ++m_changes; }
    // False when no volume of the kind is held; true when one may be (a kind
    // outside the known ones always answers true).
    bool MayHoldKind(int32_t kind) const { return (m_kinds & KindBit(kind)) != 0; }
    KyCollisionVolume* Find(uint32_t index) const
    {
        // Indices below the first wrap round to large offsets.
        const uint32_t offset = index - m_firstIndex;
        return offset < m_volumes.size() ? m_volumes[offset].second : nullptr;
    }
    // The volume that owns the fixture, when it is one of this map's: the
    // fixture's user data names the index, and the volume there must hold
    // that very fixture (a stale index or another body's fixture finds nothing).
    KyCollisionVolume* FindByFixture(const b2Fixture* fixture) const;
    // The same for a caller that has read the fixture's user data (record).
    KyCollisionVolume* FindByRecord(const b2Fixture* fixture, uint64_t record) const
    {
        KyCollisionVolume* volume = Find(KyFixtureRecord::IndexOf(record));
        return volume != nullptr && volume->GetFixture() == fixture ? volume : nullptr;
    }
    // The same, or the volume that let go of the fixture (ReleaseFixtureRecord)
    // while the fixture still waits to be destroyed.
    KyCollisionVolume* FindByFixtureOrReleased(const b2Fixture* fixture) const;
    // Deletes every volume, or hands them to the graveyard when one is given
    // (for removals while the volumes may still be running); keeps the last index.
    void Clear(std::vector<KyCollisionVolume*>* graveyard)
    {
        for (auto& entry : m_volumes)
        {
            if (graveyard != nullptr)
                graveyard->push_back(entry.second);
            else
                delete entry.second;
        }
        m_volumes.clear();
        m_kinds = 0;
        ++m_changes;
    }

    uint32_t GetLastIndex() const { return m_lastIndex; }
    size_t Count() const { return m_volumes.size(); }
    Map::const_iterator begin() const { return m_volumes.begin(); }
    Map::const_iterator end() const { return m_volumes.end(); }

    // What a fixture carries of the volume that owns it (KyFixtureRecord.h):
    // the index (0 for none) and the shape type (-1 for none).
    static uint32_t GetFixtureIndex(const b2Fixture* fixture);
    static int32_t GetFixtureShapeType(const b2Fixture* fixture);
    static void SetFixtureRecord(b2Fixture* fixture, uint32_t index, int32_t shapeType);
    // A fixture its volume let go of keeps the index and loses the shape type:
    // it no longer counts as the volume's, but the end reports of its contacts
    // still find the volume.
    static void ReleaseFixtureRecord(b2Fixture* fixture);

    // Keeps `count` spare lists (with a body's first room) on this thread,
    // for the maps of a new peak of shots.
    static void ReserveLists(size_t count)
    {
        std::vector<Map> lists(count);
        for (Map& list : lists)
            list.reserve(kFirstVolumes);
        for (Map& list : lists)
            Spares::Give(std::move(list));
    }

private:
    using Spares = KySpareVectors<Entry, 2048>;
    // Room for most bodies' volumes at the first one (a spare may come from a one-volume shot).
    static constexpr size_t kFirstVolumes = 8;

    // Kinds 0 to 30 have a bit each; any other kind shares the last bit.
    static uint32_t KindBit(int32_t kind) { return uint32_t(kind) < 31u ? 1u << uint32_t(kind) : 1u << 31; }

    Map m_volumes;
    uint32_t m_kinds = 0;
    uint32_t m_changes = 1;
    uint32_t m_firstIndex = 1;
    uint32_t m_lastIndex = 0;
};
