#pragma once

#include <cstdint>
#include <memory>

class KyEntityMessage;
class KyParticleEffect;
class KyPlayerControlComponent;

// What a player character picks up and is awarded: loot items, hearts,
// special items, coins, mothership coins and juice. Each pickup plays its
// effect on the character and is reported to the HUD and the trackers
// ("InformPickupTaken"); loot items, hearts and special items wait in queues
// that the control component's post tick hands to the profiles once a frame.
// The queues are guarded by a lock: pickups may arrive from other components
// during the world tick.
class KyPlayerPickups
{
public:
    // Answered by HandleMessage when the message is not one of these.
    static constexpr int32_t kNotMine = -1;
    // Kinds of "InformPickupTaken".
    enum eTakenKind : int32_t
    {
        kTakenLoot = 1,
        kTakenSpecial = 2,
        kTakenCoins = 4,
        kTakenMothershipCoin = 5,
        kTakenLootWithoutData = 6,
        kTakenSpecialWithoutData = 7,
    };

    KyPlayerPickups();
    ~KyPlayerPickups();
    KyPlayerPickups(const KyPlayerPickups&) = delete;
    KyPlayerPickups& operator=(const KyPlayerPickups&) = delete;

    int32_t HandleMessage(KyPlayerControlComponent& control, KyEntityMessage& message);
    // The post-tick steps: the queues go to the profiles, then an effect
    // that has run out is let go.
    void DeliverQueues(KyPlayerControlComponent& control);
    void ReleaseFinishedEffect(KyPlayerControlComponent& control);

    // Queued and not yet delivered (tests).
    size_t GetQueuedItemCount() const;
    size_t GetQueuedHeartCount() const;
    size_t GetQueuedSpecialCount() const;
    KyParticleEffect* GetEffect() const { return m_effect; }

private:
    struct Queues;
    int32_t AwardReward(KyPlayerControlComponent& control, KyEntityMessage& message);
    void ReplaceEffect(KyPlayerControlComponent& control, const char* name, const char* caller);
    void SetRevivePending(KyPlayerControlComponent& control);

    std::unique_ptr<Queues> m_queues;
    KyParticleEffect* m_effect = nullptr;
    uint32_t m_effectGeneration = 0;
};
