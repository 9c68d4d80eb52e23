#pragma once

// Private to the sources of the AI director and the common enemy components:
// message ids and helpers they share, and the heavier headers they read, taken
// in here once rather than by each source.
#include <cstdint>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyHash.h"
#include "engine/core/KySpareVectors.h"
#include "game/data/KyAiDirectorSettings.h"
#include "game/data/KyBuffLibrary.h"

class KyEntity;
class KyEntityHandle;
class KyEntityMessage;

namespace KyAiDirectorLocal
{
constexpr uint32_t kMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kMsgGetSlotsTaken = KyHash::Compute("GetSlotsTaken");
constexpr uint32_t kMsgQueryObjectiveTarget = KyHash::Compute("QueryObjectiveTarget");
constexpr uint32_t kMsgGetAICategory = KyHash::Compute("GetAICategory");
constexpr uint32_t kMsgIsWalking = KyHash::Compute("IsWalking");
constexpr uint32_t kMsgCollectActiveEnemies = KyHash::Compute("AiDirector.CollectActiveEnemies");
constexpr uint32_t kMsgInformAggressionLevelChange = KyHash::Compute("InformAggressionLevelChange");
constexpr uint32_t kMsgIsAggressionMeterVisible = KyHash::Compute("IsAggressionMeterVisible");

// Holds the director's lock for a scope and releases it on every path.
class DirectorLock
{
public:
    explicit DirectorLock(KyCriticalSection* lock) : m_lock(lock) { m_lock->Enter(); }
    ~DirectorLock() { m_lock->Leave(); }
    DirectorLock(const DirectorLock&) = delete;
    DirectorLock& operator=(const DirectorLock&) = delete;

private:
    KyCriticalSection* m_lock;
};

// Reads a peer's snapshot fields and notes when the stream ran out before a
// field was whole, so a reader can refuse a cut or corrupted block instead of
// taking the zeros a spent stream yields.
class SnapshotReader
{
public:
    explicit SnapshotReader(KyInputStream& stream) : m_stream(stream) {}
    uint8_t U8()
    {
        if (m_stream.IsEndOfStream())
            m_short = true;
        return m_stream.ReadU8();
    }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (uint16_t(U8()) << 8)); }
    uint32_t U32() { return uint32_t(U16()) | (uint32_t(U16()) << 16); }
    uint64_t U64() { return uint64_t(U32()) | (uint64_t(U32()) << 32); }
    float F32();
    // False once a field came short or a float was not finite.
    bool IsGood() const { return !m_short && !m_bad; }
    bool IsShort() const { return m_short; }
    void MarkBad() { m_bad = true; }
    // Bytes left when the stream can tell (a memory stream), else -1.
    int64_t BytesLeft() const;
    // Reads the stream to its end: what follows a refused block cannot be
    // found again.
    void Drain();

private:
    KyInputStream& m_stream;
    bool m_short = false;
    bool m_bad = false;
};

// The entity of a valid handle, else null.
KyEntity* Resolve(const KyEntityHandle& handle);
// Sends to one entity through the entity manager; kMsgResultUnresolved when
// there is none.
int32_t Send(const KyEntityHandle& target, KyEntityMessage& message);
// To the subscribers of the message's id; nothing without an entity manager.
void SendToSubscribers(KyEntityMessage& message);
}  // namespace KyAiDirectorLocal
