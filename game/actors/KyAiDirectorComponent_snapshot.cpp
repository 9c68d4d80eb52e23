// The director's component snapshot: the host writes its aggression, its
// register of enemies, its faux aliens and, every few seconds, the state of
// its spawn-rule instances; the other machines read it into their own
// director so that their aggression and register follow the host's.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyOutputStream.h"
#include "game/actors/KyAiDirectorComponent_local.h"
#include "game/actors/KyAiDirectorSpawning.h"

namespace KyAiDirectorLocal
{
// Rebuilds the float from its raw 32 bits, the reverse of FloatBits. A NaN or infinity sets m_bad
// but is still returned, so reading goes on and the caller must check the reader before using any
// value.
float SnapshotReader::F32()
{
    const uint32_t bits = U32();
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    if (!std::isfinite(value))
        m_bad = true;
    return value;
}

// Only a memory stream can tell its size here; for another kind the answer is -1, meaning unknown,
// and callers must not take that as a bound.
int64_t SnapshotReader::BytesLeft() const
{
    if (const auto* memory = dynamic_cast<const KyMemoryInputStream*>(&m_stream))
        return int64_t(memory->GetSize()) - int64_t(memory->GetPosition());
    return -1;
}

// Consumes whatever remains, byte by byte. Needed after a count that cannot be right, when the
// start of the next field is lost.
void SnapshotReader::Drain()
{
    while (!m_stream.IsEndOfStream())
        m_stream.ReadU8();
}
}  // namespace KyAiDirectorLocal

namespace
{
using SnapshotReader = KyAiDirectorLocal::SnapshotReader;

// What the rule timer is set back to once a snapshot has carried the instances; the next one to
// carry them is the first written with the timer below zero.
constexpr float kSnapshotRuleSyncInterval = 5.0f;
// The most buff names one instance record may carry: a count above it (or
// above what the stream still holds) marks the block as corrupt.
constexpr uint32_t kSnapshotMaxBuffs = 64;

// Copies the bits instead of converting, so the reader gets exactly the same float back.
uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The list counts travel as single bytes. A list of 300 gives 255, where a plain cast would give
// 44; the writer then loops to this same count, so count and records agree.
uint8_t CappedCount(size_t size) { return uint8_t(std::min<size_t>(size, 255)); }

// Prefers the id kept in the handle and asks the entity only when there is none. An entry without
// any id still yields kNoNetworkId, so that the number of ids written matches the count sent
// before them.
int32_t NetworkIdOf(const KyEntityHandle& handle)
{
    if (handle.HasNetworkId())
        return handle.GetNetworkId();
    const KyEntity* entity = handle.IsValid() ? handle.Get() : nullptr;
    return entity != nullptr ? entity->GetNetworkId() : KyEntityHandle::kNoNetworkId;
}

// The layout must mirror ReadInstanceHead field for field: 13 bytes without a lifetime, 17 with
// one.
void WriteInstanceHead(KyOutputStream& stream, const KyAiDirectorComponent::SpawnRuleInstance& instance)
{
    stream.WriteU32(instance.nameHash);
    stream.WriteU32(FloatBits(instance.chance));
    stream.WriteU32(FloatBits(instance.rollTimer));
    const bool hasLifetime = instance.lifetime > 0.0f;
    stream.WriteU8(hasLifetime ? 1 : 0);
    if (hasLifetime)
        stream.WriteU32(FloatBits(instance.lifetime));
}

// One instance record as read, before it is applied.
struct SnapshotInstance
{
    uint32_t nameHash = 0;
    float chance = 0.0f;
    float rollTimer = 0.0f;
    float lifetime = 0.0f;
    bool carriesItem = false;
    // Set from the count in the stream, not from the names found, and tells "no names sent" apart
    // from "names sent but unknown here".
    bool hasBuffs = false;
    std::vector<uint32_t> buffHashes;
};

// The lifetime is read only when the flag is exactly 1; otherwise no float follows and the record
// keeps 0.
void ReadInstanceHead(SnapshotReader& in, SnapshotInstance& record)
{
    record.nameHash = in.U32();
    record.chance = in.F32();
    record.rollTimer = in.F32();
    record.lifetime = in.U8() == 1 ? in.F32() : 0.0f;
}

// The whole block as read: applied only when every field came whole and finite.
struct SnapshotBlock
{
    float meter = 0.0f;
    float time = 0.0f;
    uint64_t score = 0;
    std::vector<uint32_t> enemies;
    std::vector<uint32_t> fauxAliens;
    std::vector<SnapshotInstance> defaults;
    std::vector<SnapshotInstance> specials;
};

enum class BlockRead
{
    kGood,
    // Consumed whole but cut short or holding a non-finite value.
    kDropped,
    // A count that cannot be right: the rest of the stream cannot be found.
    kCorrupt,
};

// Reads the fields in the order ToSnapshot writes them. The serial byte in front is not read here,
// so the stream must already stand past it. Nothing of the director is touched, which lets the
// caller refuse the block as a whole.
BlockRead ReadBlock(SnapshotReader& in, SnapshotBlock& block)
{
    block.meter = in.F32();
    block.time = in.F32();
    block.score = in.U64();
    const uint32_t enemies = in.U8();
    const uint32_t fauxAliens = in.U8();
    const uint32_t defaults = in.U8();
    const uint32_t specials = in.U8();
    // The loops stop on a short stream but not on a non-finite value: a block with a bad float is
    // still read to its end, so the stream stands at the right place afterwards.
    for (uint32_t i = 0; i < enemies && !in.IsShort(); ++i)
        block.enemies.push_back(in.U32());
    for (uint32_t i = 0; i < fauxAliens && !in.IsShort(); ++i)
        block.fauxAliens.push_back(in.U32());
    for (uint32_t i = 0; i < defaults && !in.IsShort(); ++i)
    {
        block.defaults.emplace_back();
        ReadInstanceHead(in, block.defaults.back());
    }
    for (uint32_t i = 0; i < specials && !in.IsShort(); ++i)
    {
        block.specials.emplace_back();
        SnapshotInstance& record = block.specials.back();
        ReadInstanceHead(in, record);
        record.carriesItem = in.U8() != 0;
        const uint32_t count = in.U32();
        const int64_t left = in.BytesLeft();
        // Each hash takes four bytes, so 10 names with 36 bytes left are refused because 40 > 36.
        // When the size is unknown (left is -1), only the fixed limit guards the loop.
        if (count > kSnapshotMaxBuffs || (left >= 0 && int64_t(count) * 4 > left))
        {
            in.MarkBad();
            return BlockRead::kCorrupt;
        }
        record.hasBuffs = count > 0;
        for (uint32_t b = 0; b < count && !in.IsShort(); ++b)
            record.buffHashes.push_back(in.U32());
    }
    return in.IsGood() ? BlockRead::kGood : BlockRead::kDropped;
}
}  // namespace

// A mode other than 0 writes nothing and counts as success; a serial of 0 writes nothing and
// fails. A snapshot with instances also changes state: it marks their buff names as sent and
// restarts the timer.
bool KyAiDirectorComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    if (mode != 0)
        return true;
    if (GetSerial() == 0)
        return false;
    SpawnState& s = *m_spawn;
    // Between syncs both instance counts go out as 0, which the reader takes as "no news" and
    // leaves its instances alone.
    const bool withInstances = s.ruleSyncTimer < 0.0f;
    const uint8_t enemies = CappedCount(m_activeEnemies.size());
    const uint8_t fauxAliens = CappedCount(m_fauxAliens.size());
    const uint8_t defaults = withInstances ? CappedCount(s.defaultInstances.size()) : 0;
    const uint8_t specials = withInstances ? CappedCount(s.specialInstances.size()) : 0;

    stream.WriteU8(uint8_t(GetSerial()));
    stream.WriteU32(FloatBits(m_aggressionMeter));
    stream.WriteU32(FloatBits(m_aggressionTime));
    stream.WriteU64(uint64_t(m_lastScore));
    stream.WriteU8(enemies);
    stream.WriteU8(fauxAliens);
    stream.WriteU8(defaults);
    stream.WriteU8(specials);
    for (uint32_t i = 0; i < enemies; ++i)
        stream.WriteU32(uint32_t(NetworkIdOf(m_activeEnemies[i].handle)));
    for (uint32_t i = 0; i < fauxAliens; ++i)
        stream.WriteU32(uint32_t(NetworkIdOf(m_fauxAliens[i])));
    for (uint32_t i = 0; i < defaults; ++i)
        WriteInstanceHead(stream, s.defaultInstances[i]);
    for (uint32_t i = 0; i < specials; ++i)
    {
        SpawnRuleInstance& instance = s.specialInstances[i];
        WriteInstanceHead(stream, instance);
        stream.WriteU8(instance.carriesItem ? 1 : 0);
        // Buff names go out once for each instance; later records carry a count of 0, on which the
        // reader keeps the names it has. A list must stay within kSnapshotMaxBuffs, or the reader
        // refuses the block.
        const bool sendBuffs = !instance.buffNamesSent;
        stream.WriteU32(sendBuffs ? uint32_t(instance.buffNames.size()) : 0);
        if (sendBuffs)
            for (const KyStringFixed<64>& name : instance.buffNames)
                stream.WriteU32(KyHash::Compute(name.CStr()));
        instance.buffNamesSent = true;
    }
    if (withInstances)
        s.ruleSyncTimer = kSnapshotRuleSyncInterval;
    return true;
}

// Reads everything into a local block first and applies it only if it is good, so a refused
// snapshot leaves the old state whole. On success the register is replaced, the rule instances are
// updated in place and the aggression level is worked out last.
bool KyAiDirectorComponent::FromSnapshot(KyInputStream& stream)
{
    static const char* const kFunction = "KyAiDirectorComponent::FromSnapshot";
    SnapshotReader in(stream);
    SnapshotBlock block;
    const BlockRead read = ReadBlock(in, block);
    if (read != BlockRead::kGood)
    {
        // A cut, corrupted or non-finite block changes nothing; after a buff
        // count that cannot be right the rest of the stream is unreadable.
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Dropped an unreadable director snapshot.");
        // A dropped block has already been consumed by ReadBlock; only a corrupt one leaves bytes
        // behind.
        if (read == BlockRead::kCorrupt)
            in.Drain();
        return false;
    }

    // Score and time must be in place before the level adjustments at the end, which start from
    // them.
    m_aggressionMeter = block.meter;
    m_aggressionTime = block.time;
    m_lastScore = int64_t(block.score);

    m_activeEnemies.clear();
    m_activeEnemies.reserve(block.enemies.size());
    for (uint32_t id : block.enemies)
    {
        // An id that resolves to no entity on this machine is skipped, so the register here can be
        // shorter than the one sent.
        const KyEntityHandle handle = KyEntityHandle::FromNetworkId(int32_t(id));
        if (KyAiDirectorLocal::Resolve(handle) == nullptr)
            continue;
        RegisteredEnemy entry;
        entry.handle = handle;
        // Category and slots are not in the snapshot; they are asked of the local entity. Without
        // an answer the category hash keeps its default and the slots become -1.
        KyEntityMessage category(KyAiDirectorLocal::kMsgGetAICategory);
        if (KyAiDirectorLocal::Send(handle, category) == kMsgResultHandled)
            entry.categoryHash = KyHash::Compute(category.GetArgument<KyStringFixed<64>>().CStr());
        KyEntityMessage slots(KyAiDirectorLocal::kMsgGetSlotsTaken);
        entry.slotsTaken = KyAiDirectorLocal::Send(handle, slots) == kMsgResultHandled ? slots.GetArgument<float>() : -1.0f;
        m_activeEnemies.push_back(entry);
    }
    // The cached slot total belonged to the register just replaced.
    m_spawn->slotTotalValid = false;

    m_fauxAliens.clear();
    m_fauxAliens.reserve(block.fauxAliens.size());
    for (uint32_t id : block.fauxAliens)
    {
        const KyEntityHandle handle = KyEntityHandle::FromNetworkId(int32_t(id));
        if (KyAiDirectorLocal::Resolve(handle) != nullptr)
            m_fauxAliens.push_back(handle);
    }

    SpawnState& s = *m_spawn;
    auto findByHash = [](std::vector<SpawnRuleInstance>& list, uint32_t hash) -> SpawnRuleInstance* {
        for (SpawnRuleInstance& instance : list)
            if (instance.nameHash == hash)
                return &instance;
        return nullptr;
    };
    // Records are matched by name hash, not by position, so the two lists need not have the same
    // order. Instances the block does not mention keep their state.
    for (const SnapshotInstance& record : block.defaults)
    {
        SpawnRuleInstance* instance = findByHash(s.defaultInstances, record.nameHash);
        if (instance == nullptr)
        {
            KyLog(kLogWarning, g_logChannelDefault, kFunction, "did not find default spawn rule!");
            continue;
        }
        instance->chance = record.chance;
        instance->rollTimer = record.rollTimer;
        instance->lifetime = record.lifetime;
    }
    for (const SnapshotInstance& record : block.specials)
    {
        // Hashes the library does not know are left out of the names, as are all of them when
        // there is no library.
        std::vector<KyStringFixed<64>> names;
        for (uint32_t hash : record.buffHashes)
            if (const KyBuffTemplate* buff = m_buffLibrary != nullptr ? m_buffLibrary->FindBuffByHash(hash) : nullptr)
                names.push_back(buff->name);
        SpawnRuleInstance* instance = findByHash(s.specialInstances, record.nameHash);
        // A special instance missing here is skipped without a log and is not created.
        if (instance == nullptr)
            continue;
        instance->chance = record.chance;
        instance->rollTimer = record.rollTimer;
        instance->lifetime = record.lifetime;
        instance->carriesItem = record.carriesItem;
        // Tests the count that was sent, not the names found: if none of the sent hashes is known,
        // the list becomes empty instead of keeping old names.
        if (record.hasBuffs)
            instance->buffNames = std::move(names);
    }

    // Each adjustment rises by at most one level; repeat them until the level
    // stands, so that a peer far behind takes the host's level from one
    // snapshot (bounded by the number of levels).
    const size_t levels = m_settings != nullptr ? m_settings->aggressionlevels.size() : 0;
    for (size_t i = 0; i <= levels; ++i)
    {
        const uint32_t before = m_aggressionLevel;
        AdjustAggressionForScore(m_lastScore);
        m_aggressionDelay = 0.0f;
        AdjustAggressionForTime(0.0f);
        // A pass without a change ends the loop. Going from level 0 to 3 by single steps takes
        // three passes, and a fourth finds nothing left to do.
        if (m_aggressionLevel == before)
            break;
    }
    return true;
}
