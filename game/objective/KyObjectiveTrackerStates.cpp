/*
 * Supplies the states of the objective tracker's state machine and registers them by name. A state
 * keeps what it learns from ticks and event callbacks in its own members, and moves on by passing
 * another state's name to the tracker. A usual round runs from intel or a countdown, through a
 * delay and the found announcement, to the active objective; the success and failure states then
 * pick the next round or idle. Choices about progress are mostly left to the host or an offline
 * peer, while snapshots carry a state's data to the others. Messages go through the entity
 * manager, and the helpers cope with its absence.
 */
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/anim/KyInputStream.h"
#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyCharacterTypedMessages.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/objective/KyDefendObjectiveKinds.h"
#include "game/objective/KyGameObjectiveInstance.h"
#include "game/online/KyGameServices.h"
#include "game/objective/KyObjectiveLevel_local.h"
#include "game/objective/KyObjectiveTrackerComponent_local.h"

// Default for states with no data of their own: it consumes exactly size bytes and drops them, so
// whatever follows in the stream is still read from the right place.
void KyObjectiveTrackerComponent::StateBase::ReadSnapshot(KyInputStream& stream, uint32_t size)
{
    for (uint32_t i = 0; i < size; ++i)
        stream.ReadU8();
}

namespace TrackerStates
{
using Tracker = KyObjectiveTrackerComponent;
using Base = KyObjectiveTrackerComponent::StateBase;

// The four delays are compared with sums of dt, so they share its unit.
constexpr float kIntelModeCheckDelay = 2.0f;
constexpr float kDelayBeforeObjective = 3.0f;
constexpr float kSuccessDelay = 0.5f;
constexpr float kFailureDelay = 0.1f;
// These numbers travel in RequestChangeGameMode and are compared with the answer to
// GetCurrentGameMode, so they must agree with the side that handles those messages.
constexpr uint32_t kModeIntel = 1;
constexpr uint32_t kModeObjectiveActive = 2;
constexpr uint32_t kModeBetweenObjectives = 3;

// May be null. Callers test the result, which lets the states run without an entity manager.
KyEntityMgr* Entities() { return KyEntityMgr::PeekInstance(); }

void Broadcast(const char* name)
{
    if (KyEntityMgr* entities = Entities())
    {
        KyEntityMessage message(KyHash::Compute(name));
        entities->SendMsgToSubscribers(message);
    }
}

// This is only a request. States that depend on the mode read it back with CurrentGameMode instead
// of assuming it was granted.
void RequestGameMode(uint32_t mode)
{
    if (KyEntityMgr* entities = Entities())
    {
        KyEntityMessage message(KyHash::Compute("RequestChangeGameMode"));
        message.SetArgument<uint32_t>(mode);
        entities->SendMsgToSubscribers(message);
    }
}

// The game mode director's answer; 0 when nobody answers.
uint32_t CurrentGameMode()
{
    KyEntityMgr* entities = Entities();
    // Zero equals none of the kMode constants, so comparisons against them simply fail when there
    // is no manager.
    if (entities == nullptr)
        return 0;
    KyEntityMessage message(KyHash::Compute("GetCurrentGameMode"));
    entities->SendMsgToSubscribers(message);
    return message.GetResult<uint32_t>();
}

// Asks a yes/no question: subscribers write through the pointer to the local answer while the
// message is being sent, so they must not keep that pointer. Without a reply the answer stays
// false; an animation nobody reports on therefore counts as not playing and does not hold up a
// state.
bool Ask(const char* name)
{
    bool answer = false;
    if (KyEntityMgr* entities = Entities())
    {
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument<bool*>(&answer);
        entities->SendMsgToSubscribers(message);
    }
    return answer;
}

// The running objective's snapshot (its result and its own data; 255 without one).
void WriteObjectiveSnapshot(KyOutputStream& stream)
{
    if (KyGameObjectiveManager* manager = KyGameServices::Get().m_objectiveManager)
        manager->WriteObjectiveSnapshot(stream, 0);
    else
        stream.WriteU8(KyGameObjectiveManager::kNoObjectiveSnapshot);
}

// Reads exactly size bytes: the objective's reader gets them alone, so that a
// reader that takes less (or wants more) cannot shift what follows.
void ReadObjectiveSnapshot(KyInputStream& stream, uint32_t size)
{
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = stream.ReadU8();
    // The bytes have already been taken from the stream here, so leaving early for a missing
    // manager or an empty record does not disturb the next reader.
    KyGameObjectiveManager* manager = KyGameServices::Get().m_objectiveManager;
    if (manager == nullptr || size == 0)
        return;
    KyMemoryInputStream part(bytes.data(), size);
    manager->ReadObjectiveSnapshot(part);
}

// The result slot is used as an input and carries 1 with the request. The enemy item objective
// sends the same message with 2, so the two callers can be told apart.
void EngageLull(bool engage)
{
    if (KyEntityMgr* entities = Entities())
    {
        KyEntityMessage message(KyHash::Compute("Ai.EngageLull"));
        message.SetArgument<bool>(engage);
        message.SetResult<int32_t>(1);
        entities->SendMsgToSubscribers(message);
    }
}

// Reaches the player characters present at the time of the call. Someone who joins later is
// missed, which is why StateBringingIntelForSubmission also handles OnNewPlayerDuringLevel.
void SetBackpacks(const char* name)
{
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    for (int32_t i = 0; i < players.count; ++i)
        KyPickMeUpMessage::SetBackpackData(players.handles[i], name, nullptr, 0);
}

// Has no Tick, so it does not leave by itself; another party must request the next state. Success
// and failure end here when no further objective is due.
struct StateIdle final : Base
{
    using Base::Base;
    void OnEnter(const char*) override
    {
        m_tracker->CheckSpawnExtractionPoint();
        m_tracker->UpdateMusicParameters();
    }
};

// Waits until the intel bar counts as full, which can happen in three ways: none is required on
// entry, OnIntelBarFilled arrives, or the game mode is found to be objective-active after the
// check delay.
struct StateWaitForSufficientIntel final : Base
{
    using Base::Base;
    void OnEnter(const char*) override
    {
        RequestGameMode(kModeIntel);
        m_tracker->CheckSpawnExtractionPoint();
        m_tracker->UpdateMusicParameters();
        // Build makes one object per state, so values from an earlier visit would still be here if
        // entry did not reset them.
        m_elapsed = 0.0f;
        // A level that asks for no intel has nothing to collect: its bar is full.
        m_barFilled = m_tracker->GetIntelRequired() <= 0.0f;
    }
    void Tick(float dt) override
    {
        if (m_barFilled)
        {
            // A level whose playlist offers no objective (the tutorial) waits here.
            if (m_tracker->IsHoldObjectiveStart() || !m_tracker->IsHostOrOffline() ||
                !m_tracker->CanStartNextObjective())
                return;
            // Without intel to collect there is nothing to bring for submission.
            const bool skipSubmission = m_tracker->IsTriangulationDisabled() || m_tracker->GetIntelRequired() <= 0.0f;
            // With a requirement of 0 the next state is StateObjectiveFound. With a positive
            // requirement and triangulation enabled, players must first hand the intel in.
            m_tracker->RequestStateChange(skipSubmission ? "StateObjectiveFound" : "StateBringingIntelForSubmission");
            return;
        }
        // The mode is consulted only once two seconds have added up, so an objective-active mode
        // seen right after entry does not fill the bar. With ticks of 0.5 the fourth one is the
        // first to ask.
        m_elapsed += dt;
        if (m_elapsed >= kIntelModeCheckDelay && CurrentGameMode() == kModeObjectiveActive)
            m_barFilled = true;
    }
    void OnIntelBarFilled() override { m_barFilled = true; }

    float m_elapsed = 0.0f;
    bool m_barFilled = false;
};

// Players carry the intel until it is handed in. The callback merely records the submission; Tick
// acts on it, and only on the host or offline, so a client stays here until it is moved on.
struct StateBringingIntelForSubmission final : Base
{
    using Base::Base;
    void OnEnter(const char*) override
    {
        m_submitted = false;
        SetBackpacks("intel");
        Broadcast("AllIntelPapersGathered");
    }
    void Tick(float) override
    {
        if (m_submitted && m_tracker->IsHostOrOffline())
            m_tracker->RequestStateChange("StateDelayBeforeObjective");
    }
    void OnExit(const char*) override { SetBackpacks(nullptr); }
    void OnAllIntelSubmitted() override { m_submitted = true; }
    void OnNewPlayerDuringLevel(const KyEntityHandle& player) override
    {
        KyPickMeUpMessage::SetBackpackData(player, "intel", nullptr, 0);
    }

    bool m_submitted = false;
};

struct StateWaitBetweenObjectivesWhenNoIntelPhase final : Base
{
    using Base::Base;
    void OnEnter(const char*) override
    {
        RequestGameMode(kModeBetweenObjectives);
        m_tracker->CheckSpawnExtractionPoint();
        m_tracker->UpdateMusicParameters();
    }
    void Tick(float) override
    {
        // "Not running" is also true before a countdown has begun, so the triggered flag is needed
        // to tell a finished countdown from one that has not started.
        if (!m_tracker->IsRoundCountdownTriggered() || m_tracker->IsRoundCountdownRunning())
            return;
        // A level whose playlist offers no objective (the tutorial) waits here.
        if (CurrentGameMode() == kModeBetweenObjectives && m_tracker->IsHostOrOffline() &&
            m_tracker->CanStartNextObjective())
            m_tracker->RequestStateChange("StateObjectiveFound");
    }
    void OnExit(const char*) override { SetBackpacks(nullptr); }
};

// Pauses between objectives and answers queries about the time left. If the next objective cannot
// start when the time is up, or this peer is not the host, the full delay begins again.
struct StateDelayBeforeObjective final : Base
{
    using Base::Base;
    void OnEnter(const char*) override
    {
        m_remaining = m_total = kDelayBeforeObjective;
        // The success and failure states destroy the objective on exit too, so this call must cope
        // with there being none left.
        m_tracker->DestroyCurrentObjective();
        // The index still names the previous objective; StateActiveObjective raises it later. With
        // index 0 this marks slot 1 as upcoming, and that same slot becomes active after the
        // increment.
        if (m_tracker->IsHostOrOffline())
            m_tracker->SetObjectiveSlotState(m_tracker->GetObjectiveIndex() + 1, Tracker::kSlotUpcoming);
        // Subscribed only while this state is current; OnExit takes it back, and both must use the
        // same handle and message name.
        if (KyEntityMgr* entities = Entities())
            entities->SubscribeToMsg(m_tracker->GetEntityHandle(), KyHash::Compute("QueryTimeUntilObjective"));
        Broadcast("WaitingForFoundObjetiveState");
    }
    void Tick(float dt) override
    {
        if (m_remaining > 0.0f)
            m_remaining -= dt;
        if (m_remaining > 0.0f)
            return;
        // The last step can overshoot, for example 0.01 - 0.03 = -0.02. Both branches below
        // overwrite the value, so a query or snapshot after this tick does not see a negative
        // time.
        if (m_tracker->CanStartNextObjective() && m_tracker->IsHostOrOffline())
        {
            m_remaining = 0.0f;
            m_tracker->RequestStateChange("StateObjectiveFound");
        }
        else
            m_remaining = kDelayBeforeObjective;
    }
    void OnExit(const char*) override
    {
        if (KyEntityMgr* entities = Entities())
            entities->UnSubscribeToMsg(m_tracker->GetEntityHandle(), KyHash::Compute("QueryTimeUntilObjective"));
    }
    // The caller's pointer must have room for two floats: the time left and its share of the
    // total. With 1.5 left of 3 they are 1.5 and 0.5; a zero total gives a share of 0 instead of a
    // division by zero.
    int32_t HandleQueryTimeUntilObjective(KyEntityMessage& message) override
    {
        if (float* answer = message.GetArgument<float*>())
        {
            answer[0] = m_remaining;
            answer[1] = m_total > 0.0f ? m_remaining / m_total : 0.0f;
        }
        return 2;
    }
    // The time left travels in steps of 1/256 s (the total does not travel).
    void WriteSnapshot(KyOutputStream& stream) override { KyDefendObjectiveKinds::WriteTime(stream, m_remaining); }
    void ReadSnapshot(KyInputStream& stream, uint32_t size) override
    {
        // The size is tested first, so a record of another length is still untouched when the base
        // skips it. A time of 1.5 s arrives as 384 steps.
        if (size == 2 && KyDefendObjectiveKinds::CheckedReadTime(stream, m_remaining))
            return;
        Base::ReadSnapshot(stream, size);
    }

    float m_remaining = 0.0f;
    float m_total = 0.0f;
};

// Announces the objective and lets the related animations finish before the host creates it.
// Without an entity manager there is nothing to wait for, so entry tries to start it directly.
struct StateObjectiveFound final : Base
{
    using Base::Base;
    void OnEnter(const char*) override
    {
        EngageLull(true);
        if (Entities() != nullptr)
            Broadcast("ShowObjectiveFound");
        else
            TryStartObjective();
    }
    void Tick(float) override
    {
        if (!m_tracker->IsLevelStarted())
            return;
        if (Entities() != nullptr &&
            (Ask("QueryObjectiveFoundAnimPlaying") || Ask("QueryObjectiveCompleteAnimPlayingOrPending")))
            return;
        TryStartObjective();
    }
    void TryStartObjective()
    {
        if (!m_tracker->IsHostOrOffline())
            return;
        // The objective must exist before this state is left, because StateActiveObjective
        // activates the current objective and does not create one on entry.
        m_tracker->CreateNextObjective();
        if (m_tracker->NextObjectiveShowsIncomingBossUI())
            m_tracker->RequestStateChange("StateShowPreObjectiveAnimation");
        else
        {
            // Clients see the pass-through state's record before the active one.
            m_tracker->RequestStateChange("StateSyncObjective");
            // The order matters: with the two requests swapped, the last state asked for would be
            // StateSyncObjective, which has no Tick of its own to leave it.
            m_tracker->RequestStateChange("StateActiveObjective");
        }
    }
};

struct StateSyncObjective final : Base
{
    using Base::Base;
};

struct StateShowPreObjectiveAnimation final : Base
{
    using Base::Base;
    void OnEnter(const char*) override
    {
        // Cleared before the animation is requested, since a completion notice arriving during
        // that call would otherwise be wiped out.
        m_bossDone = false;
        if (!m_tracker->RequestPreObjectiveAnimation())
            m_tracker->RequestStateChange("StateActiveObjective");
    }
    void Tick(float) override
    {
        if (m_bossDone)
            m_tracker->RequestStateChange("StateActiveObjective");
    }
    void OnIncomingBossDone() override { m_bossDone = true; }

    bool m_bossDone = false;
};

// Starts the round countdown and goes on when it has run out. The flag tested in Tick is cleared
// by StateActiveObjective, so that a later visit waits for its own countdown.
struct StateShowObjectiveInformationAndCountdown final : Base
{
    using Base::Base;
    void OnEnter(const char*) override
    {
        Broadcast("TriggerRoundCountdown");
        Broadcast("InformObjectiveCreated");
    }
    void Tick(float) override
    {
        if (m_tracker->IsRoundCountdownTriggered() && !m_tracker->IsRoundCountdownRunning())
            m_tracker->RequestStateChange("StateActiveObjective");
    }
    void WriteSnapshot(KyOutputStream& stream) override { WriteObjectiveSnapshot(stream); }
    void ReadSnapshot(KyInputStream& stream, uint32_t size) override { ReadObjectiveSnapshot(stream, size); }
};

// Runs the objective. Entry advances the index and tells the rest of the game; Tick deals with
// cancellation alone, while success and failure are not handled here.
struct StateActiveObjective final : Base
{
    using Base::Base;
    void WriteSnapshot(KyOutputStream& stream) override { WriteObjectiveSnapshot(stream); }
    void ReadSnapshot(KyInputStream& stream, uint32_t size) override { ReadObjectiveSnapshot(stream, size); }
    void OnEnter(const char*) override
    {
        RequestGameMode(kModeObjectiveActive);
        m_tracker->ActivateCurrentObjective();
        // Raised before the slot is marked, so that GetObjectiveIndex names the objective that is
        // starting.
        m_tracker->IncrementObjectiveIndex();
        m_tracker->SetObjectiveSlotState(m_tracker->GetObjectiveIndex(), m_tracker->AreRequiredObjectivesComplete()
                                                                            ? Tracker::kSlotActiveRequiredDone
                                                                            : Tracker::kSlotActive);
        // Replacements are created in Tick without leaving this state, so the retry count covers a
        // single stay.
        m_tracker->ResetObjectiveRetries();
        // Left set, the flag would make StateWaitBetweenObjectivesWhenNoIntelPhase take the old
        // countdown for a finished new one.
        m_tracker->ClearRoundCountdownTriggered();
        m_tracker->CheckSpawnExtractionPoint();
        m_tracker->UpdateMusicParameters();
        m_timeActive = 0.0f;
        Broadcast("InformObjectiveCreated");
        Broadcast("InformBeginObjective");
        if (KyEntityMgr* entities = Entities())
        {
            KyEntityMessage allow(KyHash::Compute("AllowObjectiveToTick"));
            allow.SetArgument<bool>(true);
            entities->SendMsgToSubscribers(allow);
        }
        // Ends the lull that StateObjectiveFound engaged.
        EngageLull(false);
    }
    void Tick(float dt) override
    {
        m_timeActive += dt;
        if (!m_tracker->IsHostOrOffline() ||
            m_tracker->GetCurrentObjectiveResult() != KyGameObjectiveInstance::kResultCancelled)
            return;
        // Below the limit a cancelled objective is replaced in place. At the limit the entry's
        // bookkeeping is undone: with index 1, slot 1 goes back to upcoming first, while the index
        // still names it, then the index drops to 0 and StateDelayBeforeObjective marks slot 1
        // again.
        if (m_tracker->AddObjectiveRetry() >= static_cast<uint32_t>(Tracker::kMaxObjectiveRetries))
        {
            m_tracker->SetObjectiveSlotState(m_tracker->GetObjectiveIndex(), Tracker::kSlotUpcoming);
            m_tracker->DecrementObjectiveIndex();
            m_tracker->DestroyCurrentObjective();
            m_tracker->RequestStateChange("StateDelayBeforeObjective");
        }
        else
            m_tracker->CreateNextObjective();
    }

    float m_timeActive = 0.0f;
};

// Holds briefly, waits for the completion animation, then lets the host choose the next state by
// level type. Type 1 uses the countdown wait, type 2 the arena change and other types the intel
// phase; without a next objective the target is StateIdle.
struct StateSuccessfulObjective final : Base
{
    using Base::Base;
    void OnEnter(const char*) override
    {
        m_timer = kSuccessDelay;
        m_tracker->SetObjectiveSlotState(m_tracker->GetObjectiveIndex(), m_tracker->AreRequiredObjectivesComplete()
                                                                            ? Tracker::kSlotSucceededRequiredDone
                                                                            : Tracker::kSlotSucceeded);
    }
    void Tick(float dt) override
    {
        m_timer -= dt;
        if (m_timer > 0.0f || !m_tracker->IsHostOrOffline())
            return;
        if (Entities() != nullptr && Ask("QueryObjectiveCompleteAnimPlaying"))
            return;
        // Read once, so that the target, the extraction check and the game mode request below rest
        // on the same answer.
        const bool next = m_tracker->ShouldContinueObjectives();
        const int32_t levelType = KyLevelUtils::GetLevelType();
        const char* target = "StateIdle";
        if (levelType == 1)
        {
            if (!next)
                m_tracker->CheckSpawnExtractionPoint();
            if (next)
                target = "StateWaitBetweenObjectivesWhenNoIntelPhase";
        }
        else if (levelType == 2)
        {
            if (!next)
            {
                m_tracker->CheckSpawnExtractionPoint();
                Broadcast("checkpointLevelGameplayOver");
            }
            if (next)
            {
                m_tracker->OpenCheckpointArena();
                target = "StateWaitForPlayersToLeaveOldArenaSpace";
            }
        }
        else
        {
            m_tracker->CheckSpawnExtractionPoint();
            if (next)
                target = "StateWaitForSufficientIntel";
        }
        // Done before the change of state, so that a following intel phase does not inherit what
        // was collected for this objective.
        m_tracker->ResetIntelAcquired();
        m_tracker->RequestStateChange(target);
        // StateIdle requests no game mode on entry, so it is done here. When a type 1 level
        // continues, StateWaitBetweenObjectivesWhenNoIntelPhase makes the same request itself.
        if ((levelType == 1 || levelType == 2) && !next)
            RequestGameMode(kModeBetweenObjectives);
        m_timer = 0.0f;
    }
    // The finished objective is kept until exit, so it still exists while the completion animation
    // plays.
    void OnExit(const char*) override { m_tracker->DestroyCurrentObjective(); }

    float m_timer = 0.0f;
};

// Works like the success state with a shorter hold, but a retry goes straight to
// StateDelayBeforeObjective, without another intel phase.
struct StateFailedObjective final : Base
{
    using Base::Base;
    void OnEnter(const char*) override
    {
        m_timer = kFailureDelay;
        m_tracker->SetObjectiveSlotState(m_tracker->GetObjectiveIndex(), Tracker::kSlotFailed);
    }
    void Tick(float dt) override
    {
        m_timer -= dt;
        if (m_timer > 0.0f)
            return;
        m_timer = 0.0f;
        if (!m_tracker->IsHostOrOffline() || Entities() == nullptr || Ask("QueryObjectiveFailAnimPlaying"))
            return;
        m_tracker->CheckSpawnExtractionPoint();
        m_tracker->ResetIntelAcquired();
        m_tracker->RequestStateChange(m_tracker->ShouldContinueObjectives() ? "StateDelayBeforeObjective" : "StateIdle");
    }
    void OnExit(const char*) override { m_tracker->DestroyCurrentObjective(); }

    float m_timer = 0.0f;
};

// Creates a state and hands it to the callback, keeping no pointer itself. If the allocation
// fails, the callback is not called and that name stays unregistered.
template <class State>
void Add(KyObjectiveTrackerStates::AddStateFunction add, void* context, const char* name,
         KyObjectiveTrackerComponent* tracker)
{
    if (IBaseState* state = new (std::nothrow) State(tracker))
        add(context, name, state);
}
}  // namespace TrackerStates

namespace KyObjectiveTrackerStates
{
// Lookup table for FindStateName. It has to list the same 14 names that Build registers; the order
// may differ, because the search goes by hash.
const char* const kStateNames[14] = {"StateIdle",
                                     "StateWaitForSufficientIntel",
                                     "StateBringingIntelForSubmission",
                                     "StateWaitBetweenObjectivesWhenNoIntelPhase",
                                     "StateDelayBeforeObjective",
                                     "StateObjectiveFound",
                                     "StateSyncObjective",
                                     "StateShowObjectiveInformationAndCountdown",
                                     "StateActiveObjective",
                                     "StateSuccessfulObjective",
                                     "StateFailedObjective",
                                     "StateWaitForPlayersToLeaveOldArenaSpace",
                                     "StateWaitForPlayersToEnterArenaSpace",
                                     "StateShowPreObjectiveAnimation"};

// Registers the states through the callback and passes context along untouched. The names must
// match the strings given to RequestStateChange letter for letter, since transitions are made by
// name.
void Build(KyObjectiveTrackerComponent* tracker, AddStateFunction add, void* context)
{
    using namespace TrackerStates;
    Add<StateIdle>(add, context, "StateIdle", tracker);
    Add<StateWaitForSufficientIntel>(add, context, "StateWaitForSufficientIntel", tracker);
    Add<StateBringingIntelForSubmission>(add, context, "StateBringingIntelForSubmission", tracker);
    Add<StateShowPreObjectiveAnimation>(add, context, "StateShowPreObjectiveAnimation", tracker);
    Add<StateWaitBetweenObjectivesWhenNoIntelPhase>(add, context, "StateWaitBetweenObjectivesWhenNoIntelPhase", tracker);
    Add<StateDelayBeforeObjective>(add, context, "StateDelayBeforeObjective", tracker);
    Add<StateObjectiveFound>(add, context, "StateObjectiveFound", tracker);
    Add<StateSyncObjective>(add, context, "StateSyncObjective", tracker);
    Add<StateShowObjectiveInformationAndCountdown>(add, context, "StateShowObjectiveInformationAndCountdown", tracker);
    Add<StateActiveObjective>(add, context, "StateActiveObjective", tracker);
    Add<StateSuccessfulObjective>(add, context, "StateSuccessfulObjective", tracker);
    Add<StateFailedObjective>(add, context, "StateFailedObjective", tracker);
    // The flag selects which side of the arena change the state covers: true for leaving the old
    // space, false for entering the new one.
    add(context, "StateWaitForPlayersToLeaveOldArenaSpace", MakeArenaState(tracker, true));
    add(context, "StateWaitForPlayersToEnterArenaSpace", MakeArenaState(tracker, false));
}

// Turns a name hash back into its text by hashing the table entries in turn. The returned pointer
// is to a string literal, so it stays valid and must not be freed; an unknown hash gives null.
const char* FindStateName(uint32_t hash)
{
    for (const char* name : kStateNames)
        if (KyHash::Compute(name) == hash)
            return name;
    return nullptr;
}
}  // namespace KyObjectiveTrackerStates
