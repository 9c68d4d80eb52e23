#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/data/KyRewardDataManager.h"

// The character or prop that hands out a bonus level's reward
// ("rewarddispenser"): it waits (for the bonus object, or for the level's
// "BonusObjectAccepted"), shows its reward and gives it to the first player
// who touches it when ready, once. The machine with authority awards and
// tells the others (game message 83); another machine asks it (82).
// Snapshots never move the state backwards.
class KyRewardDispenserComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "rewarddispenser";

    enum eState : int32_t
    {
        kStateIdle = 0,
        kStateHold = 1,
        kStateDelay = 2,
        kStatePrepare = 3,
        kStateReady = 4,
        kStateAwarded = 5,
        kStateClearing = 6,
    };

    explicit KyRewardDispenserComponent(int32_t priority = 0) : KyComponentBase(priority) {}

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
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // The reward of one list entry (the item creator, on the host). The list
    // index travels in the creation snapshot so that the copies show it too.
    void SetSingleRewardFromList(uint32_t listId, uint32_t index);
    void SetState(int32_t state);
    void AwardReward(const KyRewardData& reward, const KyEntityHandle& player);

    int32_t GetState() const { return m_state; }
    uint32_t GetIndex() const { return m_index; }
    float GetTimer() const { return m_timer; }
    bool IsAwarded() const { return m_awarded; }
    bool IsFinishRequested() const { return m_finishRequested; }
    bool IsFinished() const { return m_finished; }
    bool IsCompassEnabled() const { return m_compassEnabled; }
    const std::vector<KyRewardData>& GetRewards() const { return m_rewards; }
    void SetRewards(const std::vector<KyRewardData>& rewards) { m_rewards = rewards; }
    // The clip that shows a reward of that graphic (rewards sharing a graphic
    // share it); null when none was made.
    KyMovieClipObject* FindRewardClip(const char* graphic) const;

private:
    void PopulateRewards();
    void ShowLabel(const char* label);
    // A hidden clip of the reward's graphic, held on its frame, a child of
    // the own entity; one per graphic.
    void CreateRewardClip(const KyRewardData& reward);
    // The clip of the reward on show appears or hides.
    void ShowReward(bool visible);
    void RemoveRewardClips();
    // The post tick's compass steps: the reminder (with the full-screen
    // compass while he is off screen and has not awarded), else the compass.
    void UpdateCompass();
    void EnterReady();
    int32_t OnTrigger(const KyEntityMessage& message);
    bool HasAuthority() const;

    std::vector<KyRewardData> m_rewards;
    std::map<uint32_t, KyMovieClipHandle> m_rewardClips;
    // The entity's graphic bounds relative to its position (left, top,
    // right, bottom), taken at PostInitialize; valid only when set.
    float m_graphicBounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool m_graphicBoundsValid = false;
    int32_t m_state = kStateIdle;
    uint32_t m_index = 0;
    float m_cycleTimer = 0.0f;
    float m_initialIdleTime = 0.0f;
    KyStringFixed<64> m_awardFrame;
    bool m_waitsForBonusObject = true;
    bool m_useCompass = false;
    bool m_compassEnabled = true;
    bool m_useReminder = false;
    float m_timer = 0.0f;
    float m_initialAwardDelayBase = 0.0f;
    float m_initialAwardDelayExtra = 0.0f;
    float m_cycleTime = 2.0f;
    float m_startTime = 0.0f;
    uint32_t m_rewardListId = 0xFFFFFFFFu;
    uint32_t m_rewardSeed = 0;
    uint32_t m_cycleRewards = 1;
    // The entry of the list the host chose (SetSingleRewardFromList); 0xFFFFFFFF none.
    uint32_t m_listIndex = 0xFFFFFFFFu;
    bool m_finishRequested = false;
    bool m_finished = false;
    bool m_awarded = false;
};
