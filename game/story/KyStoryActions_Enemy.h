#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/story/KyStoryActions_Flow.h"

class KyEntityMessage;
template <class T>
class KyEntityMessageReceiver;

// Story actions that steer the enemies: they only send messages, and the AI
// director and the enemies' own components decide what happens. Enemies are
// found by the name they are registered under in the entity manager's
// search map; a name that matches nothing is silent and the action still
// completes.

// "enableenemyspawning": pauses (false) or resumes (true) the director's
// spawning through its lull.
class KyEnableEnemySpawningStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    void SetValue(bool enabled) { m_enabled = enabled; }
    bool GetValue() const { return m_enabled; }

private:
    bool m_enabled = false;
};

// "spawnenemycategory": has the director spawn one of a category at a
// scripted place and names what it spawned. Position modes: 0 relative to
// the players' mean x, 1 absolute, 2 at a level entity, 3 at an entity (the
// position name names the level entity or the entity). With an enemy name
// the action waits until an entity is registered under that name.
class KySpawnEnemyCategoryStoryAction : public KyInstantStoryAction
{
public:
    KySpawnEnemyCategoryStoryAction();
    // Lets go of the receiver first, so a late report finds no action.
    ~KySpawnEnemyCategoryStoryAction() override;

    void Start() override;
    void Tick(float dt) override;
    KyStoryAction* Clone() const override;

    // The spawn point: the offset plus what the mode adds, wrapped into the
    // level's horizontal range.
    Math::KyVector2 DetermineSpawnPos() const;
    // The director's report of what it spawned
    // ("InformTriggeredRequestedSpawnRule").
    void OnSpawnedEntities(const std::vector<KyEntityHandle>& spawned) const;
    // Answers only "InformTriggeredRequestedSpawnRule" (1); anything else 2.
    int32_t HandleMessage(KyEntityMessage& message);
    // The entity that receives the director's report; null before Start.
    KyEntityHandle GetReceiverHandle() const;

    void SetCategory(const KyStoryText& category) { m_category = category; }
    void SetEnemyName(const KyStoryText& name) { m_enemyName = name; }
    void SetPositionMode(int32_t mode) { m_positionMode = mode; }
    void SetPositionName(const KyStoryText& name) { m_positionName = name; }
    void SetPositionClip(const KyStoryText& clip) { m_positionClip = clip; }
    void SetX(float x) { m_offset.x = x; }
    void SetY(float y) { m_offset.y = y; }
    void SetAllowDespawn(bool allow) { m_allowDespawn = allow; }
    const KyStoryText& GetCategory() const { return m_category; }
    const KyStoryText& GetEnemyName() const { return m_enemyName; }
    int32_t GetPositionMode() const { return m_positionMode; }
    const KyStoryText& GetPositionName() const { return m_positionName; }
    const KyStoryText& GetPositionClip() const { return m_positionClip; }
    float GetX() const { return m_offset.x; }
    float GetY() const { return m_offset.y; }
    bool GetAllowDespawn() const { return m_allowDespawn; }

private:
    using Receiver = KyEntityMessageReceiver<KySpawnEnemyCategoryStoryAction>;

    KySmartPointer<Receiver> m_receiver;
    int32_t m_positionMode = 0;
    KyStoryText m_category;
    KyStoryText m_enemyName;
    KyStoryText m_positionName;
    KyStoryText m_positionClip;
    Math::KyVector2 m_offset;
    bool m_allowDespawn = true;
};

// The base of the actions that message one enemy by the name it is
// registered under.
class KyEnemyStoryActionBase : public KyInstantStoryAction
{
public:
    void SetEntity(const KyStoryText& name) { m_entity = name; }
    const KyStoryText& GetEntity() const { return m_entity; }

protected:
    void CopyEnemyFrom(const KyEnemyStoryActionBase& other)
    {
        CopyInstantFrom(other);
        m_entity = other.m_entity;
    }
    // The enemy registered under the name; null when none (or no name).
    KyEntity* FindEnemy() const;
    // Sends at once to the enemy; false (nothing sent) when none has the name.
    bool SendToEnemy(KyEntityMessage& message) const;

    KyStoryText m_entity;
};

// "enableallowenemyattack": allows or forbids an enemy's attacks, on the
// first tick.
class KyEnableAllowEnemyAttackStoryAction : public KyEnemyStoryActionBase
{
public:
    void Tick(float dt) override;
    KyStoryAction* Clone() const override;
    void SetAllow(bool allow) { m_allow = allow; }
    bool GetAllow() const { return m_allow; }

private:
    bool m_allow = true;
};

// "overridetargetposition": gives an enemy a ground position to go for.
class KyOverrideTargetPositionStoryAction : public KyEnemyStoryActionBase
{
public:
    void Start() override { AttemptToExecute(); }
    void Tick(float dt) override
    {
        (void)dt;
        AttemptToExecute();
    }
    KyStoryAction* Clone() const override;
    void SetX(float x) { m_x = x; }
    void SetY(float y) { m_y = y; }
    float GetX() const { return m_x; }
    float GetY() const { return m_y; }

private:
    // One attempt: sends when the enemy exists; done afterwards in any case.
    void AttemptToExecute();

    float m_x = 0.0f;
    float m_y = 0.0f;
};

// "retreat": sends an enemy into retreat; side 2 left, 1 right, 0 either.
class KyRetreatStoryAction : public KyEnemyStoryActionBase
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    void SetDirection(int32_t side) { m_side = side; }
    int32_t GetDirection() const { return m_side; }

private:
    int32_t m_side = 0;
};

// "allowdespawn": allows or forbids an enemy's despawn.
class KyAllowDespawnStoryAction : public KyEnemyStoryActionBase
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    void SetAllow(bool allow) { m_allow = allow; }
    bool GetAllow() const { return m_allow; }

private:
    bool m_allow = false;
};

// "requestattack": asks an entity (the attacker) for a named attack (empty:
// its own choice).
class KyRequestAttackStoryAction : public KyEnemyStoryActionBase
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    void SetAttacker(const KyStoryText& name) { SetEntity(name); }
    void SetAttack(const KyStoryText& attack) { m_attack = attack; }
    const KyStoryText& GetAttacker() const { return GetEntity(); }
    const KyStoryText& GetAttack() const { return m_attack; }

private:
    KyStoryText m_attack;
};
