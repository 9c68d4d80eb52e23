#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyRandomRange.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/bosses/KyBossAttackWeights.h"

struct KyCameraTargetData;

// What every boss shares ("bosscommon"): its weighted attack tables and the
// choice of the next attack, the angry phase, the answers to the boss
// queries of other systems, the explosions while it dies and the retreat of
// a preview boss (one that shows up before its real encounter and leaves the
// fight again). The boss's own components reach it only through messages to
// their entity ("BossCommon.*"). It runs on every machine; the retreat
// message and the drop are the host's, the explosions the authority's.
class KyBossCommonComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "bosscommon";
    // Seconds of invincibility a retreating boss gets.
    static constexpr float kRetreatInvincibility = 2000.0f;
    // Seconds between the retreat's conditions holding and the off-screen check.
    static constexpr float kOffScreenCheckDelay = 2.0f;

    // The configuration, copied whole by the factory's clone.
    struct Settings
    {
        float angryHealthPercent = 1.0f;  // a fraction of the maximum health
        float angrySpeedMultiplier = 1.0f;
        KyStringFixed<64> midDeathExplosionGrenade;
        KyStringFixed<64> finalDeathExplosionGrenade;
        KyStringFixed<64> desperationModeSound;
        float timeBeforeRetreatPossible = 15.0f;
        KyRandomRange deathExplodeInterval{0.5f, 0.0f};
        float muzzleTime = 0.0f;
        bool isActualBoss = false;
        bool isFinalBoss = false;
        float maxAttackDistance = 0.0f;
        bool claimOnDeath = false;
        bool healthPrediction = true;
        float retreatHealthFraction = 0.3f;
        KyBossAttackWeights standardAttacks;
        KyBossAttackWeights desperationAttacks;
    };

    KyBossCommonComponent();
    ~KyBossCommonComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    const Settings& GetSettings() const { return m_settings; }
    // Angry: never for a preview boss; else the health fraction is at or
    // below "angryhealthpercent" (a maximum above 0 needed).
    bool IsAngry() const;
    static bool IsAngryAt(float angryFraction, float health, float maxHealth);
    bool IsPreviewBoss() const { return m_previewBoss; }
    bool IsOkayToRetreat() const { return m_okayToRetreat; }
    bool CountsAsBoss() const { return m_countsAsBoss; }
    float GetNotAllowedTimer() const { return m_notAllowedTimer; }
    size_t GetDeadPlayerCount() const { return m_deadPlayers.size(); }
    // The table a question is answered from (override tables first).
    const KyBossAttackWeights& SelectTable(const KyBossAttackSelectionStruct& selection) const;
    // Adds a boss's body to the gameplay cameras' targets or takes it off
    // ("RequestSetCameraTarget" to its subscribers). The body gives its own
    // offsets, weight and drop-off; the target's entity is the boss. Nothing
    // is sent without an entity manager or a boss entity.
    static void RequestCameraTarget(const KyEntityHandle& boss, const KyCameraTargetData& target, bool add);

private:
    int32_t HandlePostTick(KyEntityMessage& message);
    int32_t HandleChooseAttack(KyEntityMessage& message);
    int32_t HandlePlayerHasDied(KyEntityMessage& message);
    void SetFlagForOkayToRetreat(bool playersDied);
    void SpawnDeathExplosion(const KyStringFixed<64>& grenade);
    void Subscribe(bool on);
    bool QueryHealth(float& health, float& maxHealth) const;

    Settings m_settings;
    KyBossAttackWeights m_overrideStandard;
    KyBossAttackWeights m_overrideDesperation;
    bool m_midExplosionPending = false;
    bool m_finalExplosionPending = false;
    bool m_countsAsBoss = false;
    bool m_previewBoss = false;
    bool m_okayToRetreat = false;
    bool m_intendingToRetreat = false;
    bool m_retreatReminderFinished = false;
    float m_muzzleTimer = 0.0f;
    float m_offScreenCheckDelay = kOffScreenCheckDelay;
    float m_retreatCountdown = 15.0f;
    float m_deathExplosionTimer = 0.0f;
    float m_notAllowedTimer = 0.0f;
    std::vector<KyEntityHandle> m_deadPlayers;
};
