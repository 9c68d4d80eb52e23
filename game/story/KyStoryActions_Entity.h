#pragma once

#include <cstdint>
#include <vector>

#include "engine/entity/KyEntityHandle.h"
#include "game/story/KyStoryActions_Flow.h"

class KyEntity;

// Story actions that make one entity of the level do something visible:
// play a story character's state, jump an animation to a label (and wait for
// its "guy" clip), stop or park animations, turn, show or hide, and spawn a
// particle effect.

// "playstate": asks a story character for a state, optionally waiting for it.
class KyPlayStateStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    void Tick(float dt) override;
    KyStoryAction* Clone() const override;
    void SetEntity(const KyStoryText& name) { m_entity = name; }
    void SetState(const KyStoryText& state) { m_state = state; }
    void SetDelayUntilDone(bool set) { m_delayUntilDone = set; }
    const KyStoryText& GetEntity() const { return m_entity; }
    const KyStoryText& GetState() const { return m_state; }
    bool GetDelayUntilDone() const { return m_delayUntilDone; }

private:
    KyStoryText m_entity;
    KyStoryText m_state;
    bool m_delayUntilDone = false;
};

// "playanim": jumps the entity's clip to a label and restarts its "guy" clip.
class KyPlayAnimStoryAction : public KyInstantStoryAction, public KyStoryEntityTarget
{
public:
    void Start() override;
    void Tick(float dt) override;
    KyStoryAction* Clone() const override;
    void SetAnim(const KyStoryText& label) { m_anim = label; }
    void SetDelayUntilDone(bool set) { m_delayUntilDone = set; }
    void SetHoldLastFrame(bool set) { m_holdLastFrame = set; }
    const KyStoryText& GetAnim() const { return m_anim; }
    bool GetDelayUntilDone() const { return m_delayUntilDone; }
    bool GetHoldLastFrame() const { return m_holdLastFrame; }

private:
    KyStoryText m_anim;
    bool m_delayUntilDone = false;
    bool m_holdLastFrame = false;
};

// "stopanim": stops or parks the "guy" clip of one or many entities,
// retrying until each can be stopped or the expiration timer runs out.
class KyStopAnimStoryAction : public KyInstantStoryAction, public KyStoryEntityTarget
{
public:
    void Start() override;
    void Tick(float dt) override;
    KyStoryAction* Clone() const override;
    void SetExpirationTimer(float seconds) { m_expirationTimer = seconds; }
    // Frames are 16-bit; larger numbers are cut to the largest frame.
    void SetStopFrame(uint32_t frame) { m_stopFrame = uint16_t(frame > 0xFFFFu ? 0xFFFFu : frame); }
    void SetAll(bool set) { m_all = set; }
    void SetWaitTillLastFrame(bool set) { m_waitTillLastFrame = set; }
    float GetExpirationTimer() const { return m_expirationTimer; }
    uint32_t GetStopFrame() const { return m_stopFrame; }
    bool GetAll() const { return m_all; }
    bool GetWaitTillLastFrame() const { return m_waitTillLastFrame; }

    // Fills the affected list; false when nothing was found.
    bool GrabAllAffectedEntities();
    // True when the entity's "guy" clip is stopped as asked (or need not be).
    bool StopEntityAnim(KyEntity* entity) const;

private:
    // True when every affected entity that still resolves was stopped.
    bool StopAffected() const;

    float m_expirationTimer = -1.0f;
    uint16_t m_stopFrame = 1;
    bool m_all = false;
    bool m_waitTillLastFrame = false;
    std::vector<KyEntityHandle> m_affected;
};

// "setentityfacing": 1 turns the entity left, 2 right, 0 does nothing.
class KySetEntityFacingStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    void SetEntity(const KyStoryText& name) { m_entity = name; }
    void SetFacing(int32_t facing) { m_facing = uint8_t(facing); }
    const KyStoryText& GetEntity() const { return m_entity; }
    int32_t GetFacing() const { return m_facing; }

private:
    KyStoryText m_entity;
    uint8_t m_facing = 0;
};

// "setvisible": shows or hides an entity or a child clip of its graphic.
class KySetVisibleStoryAction : public KyInstantStoryAction, public KyStoryEntityTarget
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    void SetInstance(const KyStoryText& name) { m_instance = name; }
    void SetVisible(bool visible) { m_visible = visible; }
    const KyStoryText& GetInstance() const { return m_instance; }
    bool GetVisible() const { return m_visible; }

private:
    KyStoryText m_instance;
    bool m_visible = false;
};

// "playeffect": spawns a particle effect on an entity.
class KyPlayEffectStoryAction : public KyInstantStoryAction, public KyStoryEntityTarget
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    void SetEffect(const KyStoryText& name) { m_effect = name; }
    const KyStoryText& GetEffect() const { return m_effect; }

private:
    KyStoryText m_effect;
};
