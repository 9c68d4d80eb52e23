// The mothership's component updates: the host tells the other machines the
// entities it spawned, the attacks it started, the fists' requests, the
// turret clock, the body shudder and the safety lid; the others replay them.
#include <bit>
#include <cmath>

#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/bosses/KyMothershipStates_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"

namespace MothershipSyncLocal
{
// ApplySync sends these two messages to an appendage entity: the first carries m_owner, the second
// the filled KyAppendageReInitializeData.
constexpr uint32_t UpdateController = KyHash::Compute("Appendage.UpdateControllingEntity");
constexpr uint32_t InitializeForAttack = KyHash::Compute("Appendage.InitializeForAttack");
// On the wire this stands for no entity. It equals -1 converted to uint32_t, so an id of -1 from
// SyncSerial is read back as an empty handle.
constexpr uint32_t kNoSerial = 0xFFFFFFFFu;
// ApplySync logs under this name, so its warnings appear as coming from ListenForRemoteSyncData.
constexpr const char* kListen = "KyBossMothershipMainStateMachineComponent::ListenForRemoteSyncData";

// A little-endian body writer and a reader that refuses to run past the end.
struct Writer
{
    // The writer does not check for room. The caller's array must hold the whole body, so its size
    // has to change together with the fields written.
    uint8_t* out;
    size_t size = 0;
    void U8(uint8_t v) { out[size++] = v; }
    // The low byte goes first: 0x1234 is written as 34 12.
    void U16(uint16_t v)
    {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            U8(uint8_t(v >> (8 * i)));
    }
    // The bits travel unchanged, so infinities and NaN survive the trip; the receiver has to test
    // for them itself.
    void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
    void Entity(const KyEntityHandle& h) { U32(KyBossMothershipMainStateMachineComponent::SyncSerial(h)); }
};

struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    // The subtraction is unsigned and relies on at never passing size. The read methods do not
    // check for themselves, so ApplySync asks here for the byte total of a group of fields before
    // reading it.
    bool Has(size_t n) const { return size - at >= n; }
    uint8_t U8() { return data[at++]; }
    uint16_t U16()
    {
        // The low byte is read in its own statement because C++ does not fix which operand of | is
        // evaluated first, and each U8 call moves the position.
        const uint16_t lo = U8();
        return uint16_t(lo | (uint16_t(U8()) << 8));
    }
    uint32_t U32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(U8()) << (8 * i);
        return v;
    }
    float F32() { return std::bit_cast<float>(U32()); }
    KyEntityHandle Entity()
    {
        const uint32_t serial = U32();
        return serial == kNoSerial ? KyEntityHandle() : KyEntityHandle::FromNetworkId(int32_t(serial));
    }
};

// The order of the state request's floats on the wire.
constexpr int kRequestOrder[8] = {0, 1, 2, 3, 6, 7, 4, 5};

// Carries the component through the untyped context pointer that the replay hands back to Apply.
struct Window
{
    KyBossMothershipMainStateMachineComponent* self = nullptr;
};

// The result of ApplySync is dropped, so a refused body is simply passed over.
void Apply(void* context, const uint8_t* data, size_t size) { static_cast<Window*>(context)->self->ApplySync(data, size); }
}  // namespace MothershipSyncLocal

// Writes a 3-byte head and 9 bytes per beam (serial 4, offset 4, flag 1), so three beams take 30
// bytes; out must have that room. Beams past kMaxSyncedBeams are left out. ApplySync divides by
// the same 9, so a change to the record must be made in both places.
size_t KyBossMothershipMainStateMachineComponent::EncodeTractorBeams(const std::vector<tTractorBeam>& beams,
                                                                     uint8_t* out)
{
    MothershipSyncLocal::Writer w{out};
    const size_t n = std::min(beams.size(), kMaxSyncedBeams);
    w.U8(kSyncTractorBeams);
    w.U16(uint16_t(n));
    for (size_t i = 0; i < n; ++i)
    {
        w.Entity(beams[i].entity);
        w.F32(beams[i].offset);
        w.U8(beams[i].allowDestinationUpdates ? 1 : 0);
    }
    return w.size;
}

uint32_t KyBossMothershipMainStateMachineComponent::SyncSerial(const KyEntityHandle& handle)
{
    // The live entity's own network id: a handle taken before its entity was
    // replicated still carries none.
    const KyEntity* entity = handle.IsValid() ? handle.Get() : nullptr;
    return uint32_t(entity != nullptr ? entity->GetNetworkId() : handle.GetNetworkId());
}

// The Send methods all end here, so they need no authority check of their own: without an entity
// or local authority nothing leaves. m_syncsSent counts only the updates that SendNetUpdate
// reports as sent.
void KyBossMothershipMainStateMachineComponent::PublishSync(const uint8_t* data, size_t size)
{
    if (GetEntity() == nullptr || !HasLocalAuthority())
        return;
    if (KyStateMachineUtils::SendNetUpdate(*this, data, size))
        ++m_syncsSent;
}

void KyBossMothershipMainStateMachineComponent::SendTurretStateOverNetwork()
{
    uint8_t body[8];
    MothershipSyncLocal::Writer w{body};
    w.U8(kSyncTurrets);
    // Bit 0 is enabled and bit 1 is in break, so 3 means both; ApplySync takes them apart with the
    // same masks.
    w.U8(uint8_t((m_turretsEnabled ? 1 : 0) | (m_turretsInBreak ? 2 : 0)));
    w.U8(m_turretStepIndex);
    w.U8(m_turretSequenceIndex);
    w.F32(m_turretTimer);
    PublishSync(body, w.size);
}

// The slot number itself is not sent. The receiver finds its slot by type, and a negative type
// travels as 255. A slot number out of range sends nothing.
void KyBossMothershipMainStateMachineComponent::SendAppendageOverNetwork(int32_t slot)
{
    if (slot < 0 || slot >= kAppendageSlots)
        return;
    const tAppendageSlot& s = m_appendages[slot];
    uint8_t body[7];
    MothershipSyncLocal::Writer w{body};
    w.U8(kSyncAppendage);
    w.U8(s.type < 0 ? 255 : uint8_t(s.type));
    w.U8(s.defeated ? 1 : 0);
    w.Entity(s.entity);
    PublishSync(body, w.size);
}

void KyBossMothershipMainStateMachineComponent::SendAppendageAttackOverNetwork(uint8_t type, KyHash attack, float delay,
                                                                               float groupX, float groupY, float cameraX)
{
    // One byte each for kind and type, four for the attack hash and sixteen for the floats make
    // 22. ApplySync asks for 21 because it has already taken the kind byte.
    uint8_t body[22];
    MothershipSyncLocal::Writer w{body};
    w.U8(kSyncAppendageAttack);
    w.U8(type);
    w.U32(attack.GetValue());
    for (float v : {delay, groupX, groupY, cameraX})
        w.F32(v);
    PublishSync(body, w.size);
}

void KyBossMothershipMainStateMachineComponent::SendStateRequestOverNetwork()
{
    uint8_t body[34];
    MothershipSyncLocal::Writer w{body};
    w.U8(kSyncStateRequest);
    w.U8(uint8_t(m_stateRequest.type));
    // The floats leave in table order, so the fifth on the wire is data[6] and the seventh is
    // data[4]. ApplySync walks the same table, which puts each value back in its own place.
    for (int place : MothershipSyncLocal::kRequestOrder)
        w.F32(m_stateRequest.data[place]);
    PublishSync(body, w.size);
}

void KyBossMothershipMainStateMachineComponent::SendFinalPhaseResourcesOverNetwork()
{
    uint8_t body[26];
    MothershipSyncLocal::Writer w{body};
    w.U8(kSyncFinalPhaseResources);
    // Handles carry no label on the wire; the receiver tells the four fists apart by this order
    // alone.
    for (const KyEntityHandle* fist : {&m_fistsTogetherLeftFist, &m_fistsTogetherRightFist, &m_throwHandsLeftFist,
                                       &m_throwHandsRightFist})
        w.Entity(*fist);
    w.F32(m_leftFistHealthFraction);
    w.F32(m_rightFistHealthFraction);
    w.U8(m_finalPhaseResourcesSpawned ? 1 : 0);
    PublishSync(body, w.size);
}

void KyBossMothershipMainStateMachineComponent::SendTractorBeamsOverNetwork()
{
    uint8_t body[kMaxSyncBody];
    PublishSync(body, EncodeTractorBeams(m_tractorBeams, body));
}

void KyBossMothershipMainStateMachineComponent::SendSafetyLidOverNetwork()
{
    // Ten bytes cover a lid with its place; with no lid the body ends after five. Only x is sent,
    // and the receiver works out the height on its own side.
    uint8_t body[10];
    MothershipSyncLocal::Writer w{body};
    w.U8(kSyncSafetyLid);
    const KyEntity* lid = m_safetyLid.Get();
    // A lid that no longer resolves travels as no lid: its place is unknown.
    if (lid == nullptr)
        w.U32(MothershipSyncLocal::kNoSerial);
    else
    {
        w.Entity(m_safetyLid);
        w.F32(lid->GetPosition().x);
        w.U8(m_safetyLidFailsafe ? 1 : 0);
    }
    PublishSync(body, w.size);
}

// Applies one body: byte 0 selects the kind and the reader starts behind it. False means the body
// was refused as unknown, too short or holding a value out of range. The field order in each case
// must match the Send method that writes that kind.
bool KyBossMothershipMainStateMachineComponent::ApplySync(const uint8_t* data, size_t size)
{
    using namespace MothershipSyncLocal;
    if (data == nullptr || size < 1)
        return false;
    Reader r{data, size, 1};
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    switch (data[0])
    {
    case kSyncTurrets:
    {
        if (!r.Has(7))
            return false;
        const uint8_t flags = r.U8();
        const uint8_t step = r.U8();
        const uint8_t sequence = r.U8();
        const float timer = r.F32();
        // The indices must lie in the current phase (255: no sequence); the
        // step may stand one past a sequence that has just ended.
        const std::vector<tTurretSequence>& phase = GetCurrentTurretPhase();
        // The step limit is the length of the longest sequence in this machine's current phase.
        // With sequences of 2 and 4 steps, step 4 passes and step 5 is refused.
        size_t steps = 0;
        for (const tTurretSequence& q : phase)
            steps = std::max(steps, q.steps.size());
        // The no-sequence value is accepted only together with step 0. All checks come before the
        // first assignment, so a refused update leaves the turret clock as it was.
        const bool none = sequence == kNoTurretSequence && step == 0;
        if (!std::isfinite(timer) || (!none && (sequence >= phase.size() || step > steps)))
            return false;
        m_turretsEnabled = (flags & 1) != 0;
        m_turretsInBreak = (flags & 2) != 0;
        m_turretStepIndex = step;
        m_turretSequenceIndex = sequence;
        m_turretTimer = timer;
        return true;
    }
    case kSyncAppendage:
    {
        if (!r.Has(6))
            return false;
        const uint8_t type = r.U8();
        const uint8_t defeated = r.U8();
        const KyEntityHandle entity = r.Entity();
        tAppendageSlot* slot = GetAppendageSlotByType(type);
        if (slot == nullptr)
        {
            KyLog(kLogWarning, g_logChannelDefault, kListen, "tried syncing appendage, but index was invalid!");
            return false;
        }
        // The slot and the launcher handles are updated even if the entity does not resolve here;
        // only the message below needs a live one.
        slot->defeated = (defeated & 1) != 0;
        slot->entity = entity;
        if (slot->defeated)
            KyLog(kLogWarning, g_logChannelDefault, kListen, "syncing appendage as IsDefeated");
        if (type == kProbeLauncherLeft)
            m_leftProbeLauncher = entity;
        if (type == kProbeLauncherRight)
            m_rightProbeLauncher = entity;
        if (entities != nullptr && entity.Get() != nullptr)
        {
            KyEntityMessage controller(UpdateController);
            controller.SetArgument(m_owner);
            entities->SendMsg(entity, controller);
        }
        return true;
    }
    case kSyncAppendageAttack:
    {
        if (!r.Has(21))
            return false;
        const uint8_t type = r.U8();
        const KyHash attack = KyHash::FromValue(r.U32());
        KyAppendageReInitializeData init;
        init.initialDelay = r.F32();
        init.groupX = r.F32();
        init.groupY = r.F32();
        init.cameraX = r.F32();
        init.attack = attack;
        tAppendageSlot* slot = GetAppendageSlotByType(type);
        if (slot == nullptr)
            return false;
        // The attack is recorded on the slot whether or not its entity exists here. The face
        // direction is not on the wire and comes from the local slot.
        slot->currentAttack = attack;
        init.faceDirection = slot->faceDirection;
        if (entities != nullptr && slot->entity.Get() != nullptr)
        {
            // The controlling entity is sent ahead of the attack data; keep the two messages in
            // this order.
            KyEntityMessage controller(UpdateController);
            controller.SetArgument(m_owner);
            entities->SendMsg(slot->entity, controller);
            KyEntityMessage start(InitializeForAttack);
            start.SetArgument(init);
            entities->SendMsg(slot->entity, start);
        }
        return true;
    }
    case kSyncStateRequest:
    {
        if (!r.Has(33))
            return false;
        const uint8_t type = r.U8();
        // Only the two fist requests are accepted, and the test comes before any write, so another
        // type leaves the pending request untouched.
        if (type != kRequestFistsTogether && type != kRequestThrowHands)
            return false;
        m_stateRequest.type = type;
        for (int place : kRequestOrder)
            m_stateRequest.data[place] = r.F32();
        return true;
    }
    case kSyncFinalPhaseResources:
    {
        if (!r.Has(25))
            return false;
        m_fistsTogetherLeftFist = r.Entity();
        m_fistsTogetherRightFist = r.Entity();
        m_throwHandsLeftFist = r.Entity();
        m_throwHandsRightFist = r.Entity();
        const float left = r.F32(), right = r.F32();
        // The finite test is needed because std::clamp hands a NaN back unchanged. A fraction of
        // 1.3 becomes 1, while NaN or infinity becomes 0.
        m_leftFistHealthFraction = std::isfinite(left) ? std::clamp(left, 0.0f, 1.0f) : 0.0f;
        m_rightFistHealthFraction = std::isfinite(right) ? std::clamp(right, 0.0f, 1.0f) : 0.0f;
        m_finalPhaseResourcesSpawned = r.U8() > 0;
        return true;
    }
    case kSyncBodyShudder:
        // This kind has no payload. With no top state of this type the update still counts as
        // applied.
        if (auto* top = TopStateAs<StateBase>())
            top->ShudderBody();
        return true;
    case kSyncTractorBeams:
    {
        if (!r.Has(2))
            return false;
        // The count a peer claims is bounded by the bytes it sent.
        const size_t n = std::min<size_t>(r.U16(), (size - 3) / 9);
        // The received list replaces the old one entirely, so a count of zero empties it. If a
        // body of 21 bytes claims 500 beams, (21 - 3) / 9 allows 2 and the loop stops there.
        m_tractorBeams.clear();
        for (size_t i = 0; i < n; ++i)
        {
            tTractorBeam beam;
            beam.entity = r.Entity();
            const float offset = r.F32();
            beam.offset = std::isfinite(offset) ? offset : 0.0f;
            beam.allowDestinationUpdates = r.U8() > 0;
            m_tractorBeams.push_back(beam);
        }
        return true;
    }
    case kSyncHugeTractorBeam:
        if (!r.Has(4))
            return false;
        m_hugeTractorBeam = r.Entity();
        return true;
    case kSyncArenaWalls:
        if (!r.Has(8))
            return false;
        m_leftWall = r.Entity();
        m_rightWall = r.Entity();
        return true;
    case kSyncSafetyLid:
    {
        if (!r.Has(4))
            return false;
        const uint32_t serial = r.U32();
        // The no-lid body ends here, so the remaining five bytes are asked for only after this
        // test.
        if (serial == kNoSerial)
        {
            m_safetyLid = KyEntityHandle();
            return true;
        }
        if (!r.Has(5))
            return false;
        const float x = r.F32();
        const bool failsafe = r.U8() != 0;
        if (!std::isfinite(x))
            return false;
        // The place is stored as pending before the attempt, because the lid may not exist here
        // yet. PlacePendingSafetyLid then either finishes at once or leaves the flag set for a
        // later call.
        m_safetyLid = KyEntityHandle::FromNetworkId(int32_t(serial));
        m_safetyLidPendingX = x;
        m_safetyLidFailsafePending = failsafe;
        m_safetyLidPlacePending = true;
        PlacePendingSafetyLid();
        return true;
    }
    default:
        return false;
    }
}

// May be called repeatedly: it does nothing unless a place is pending, and the flag is cleared
// only once the lid has been found and moved.
void KyBossMothershipMainStateMachineComponent::PlacePendingSafetyLid()
{
    if (!m_safetyLidPlacePending)
        return;
    // A lid that does not exist here yet keeps its serial and waits.
    if (m_safetyLid.Get() == nullptr)
    {
        // Looks the entity up again by the network id the old handle carries, since the lid may
        // have appeared after that handle was made.
        m_safetyLid = KyEntityHandle::FromNetworkId(m_safetyLid.GetNetworkId());
        if (m_safetyLid.Get() == nullptr)
            return;
    }
    float floor = 0.0f;
    // If no floor is found at that x, the lid keeps its present height and moves only sideways.
    if (!FindFloor(m_safetyLidPendingX, floor))
        floor = m_safetyLid.Get()->GetPosition().y;
    TeleportSafetyLid(Math::KyVector2(m_safetyLidPendingX, floor));
    SetSafetyLidFailsafeCollision(m_safetyLidFailsafePending);
    m_safetyLidPlacePending = false;
}

void KyBossMothershipMainStateMachineComponent::ListenForRemoteSyncData()
{
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    if (channel == nullptr || GetEntity() == nullptr)
        return;
    // The window lives on this stack frame, so the replay must not keep the pointer after it
    // returns. The returned frame is stored and passed in next time, which lets each call carry on
    // from the last. Only the low byte of the component serial is used: 0x1234 gives 0x34.
    MothershipSyncLocal::Window window{this};
    m_nextSyncFrame = KyComponentNetEvents::Replay(*channel, m_owner, uint8_t(GetSerial() & 0xFF), m_nextSyncFrame,
                                                   &MothershipSyncLocal::Apply, &window);
}

// Counts down once and sends on the call that crosses zero. From 0.05 with steps of 0.03, the
// first call leaves 0.02 and returns, and the second reaches -0.01 and sends. After that the first
// test ends every call until the delay is set above zero again.
void KyBossMothershipMainStateMachineComponent::UpdateInitialSync(float dt)
{
    if (!(m_initialSyncDelay > 0.0f))
        return;
    m_initialSyncDelay -= dt;
    if (m_initialSyncDelay > 0.0f || GetEntity() == nullptr || !HasLocalAuthority())
        return;
    for (int32_t i = 0; i < kAppendageSlots; ++i)
        SendAppendageOverNetwork(i);
    SendSafetyLidOverNetwork();
}

void KyBossMothershipMainStateMachineComponent::ResolvePendingPieces()
{
    // A handle that came with a serial of a piece not here yet is looked up
    // again; true when it now names another entity.
    auto again = [](KyEntityHandle& handle) {
        if (!handle.HasNetworkId() || handle.Get() != nullptr)
            return false;
        const KyEntityHandle found = KyEntityHandle::FromNetworkId(handle.GetNetworkId());
        // The comparison has to come before the assignment, which overwrites the old index. A
        // piece that is still absent gets a fresh handle too, but does not count as changed if the
        // index is the same.
        const bool changed = found.GetIndex() != handle.GetIndex();
        handle = found;
        return changed;
    };
    // The walls are retried on every call, while the beams below are retried only while
    // m_beamHandlesPending is set.
    again(m_leftWall);
    again(m_rightWall);
    if (!m_beamHandlesPending)
        return;
    bool changed = again(m_hugeTractorBeam);
    // The lookup stands to the left of || so that it runs for each beam; the other way round, the
    // first change would skip the rest.
    for (tTractorBeam& beam : m_tractorBeams)
        changed = again(beam.entity) || changed;
    if (changed)
        m_beamHandlesPending = false;
}
