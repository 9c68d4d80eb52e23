#pragma once

#include <cstdint>
#include <vector>

#include "game/level/KyStoryAction.h"

// The flow family: the composites that run children one after another or
// together, a log line, a timed delay and the waits that hold their parent
// until something happens in the level.

// An action made of child actions, which it owns and deletes with itself.
class KyCompositeStoryAction : public KyStoryAction
{
public:
    ~KyCompositeStoryAction() override;
    // Takes ownership; refuses null.
    bool AddChild(KyStoryAction* child);
    const std::vector<KyStoryAction*>& GetChildren() const { return m_children; }

protected:
    // Adds a clone of each child to the copy (a null clone is refused).
    void CloneChildrenInto(KyCompositeStoryAction& copy) const;

    std::vector<KyStoryAction*> m_children;
};

// "sequence": its children one after another; each costs at least one tick.
class KySequenceStoryAction : public KyCompositeStoryAction
{
public:
    void Start() override;
    bool IsComplete() const override;
    void Tick(float dt) override;
    KyStoryAction* Clone() const override;

    int32_t GetCurrentIndex() const { return m_index; }
    void SetActionEntityFlag(bool set) { m_actionEntity = set; }
    void SetNoActionEntityFlag(bool set) { m_noActionEntity = set; }
    bool GetActionEntityFlag() const { return m_actionEntity; }
    bool GetNoActionEntityFlag() const { return m_noActionEntity; }

private:
    int32_t m_index = -1;
    bool m_actionEntity = false;
    bool m_noActionEntity = false;
};

// "synchronous": starts every child at once and completes when all have.
class KySynchronousStoryAction : public KyCompositeStoryAction
{
public:
    void Start() override;
    bool IsComplete() const override;
    void Tick(float dt) override;
    KyStoryAction* Clone() const override;

    void SetImmediate(bool immediate) { m_immediate = immediate; }
    bool IsImmediate() const { return m_immediate; }

private:
    bool m_immediate = true;
};

// "debug": logs its text once.
class KyDebugStoryAction : public KyStoryAction
{
public:
    void Start() override;
    bool IsComplete() const override { return m_done; }
    KyStoryAction* Clone() const override;
    void SetText(const char* text) { m_text = text; }
    const char* GetText() const { return m_text.CStr(); }

private:
    KyStringFixed<64> m_text;
    bool m_done = false;
};

// "delay": waits a number of seconds.
class KyDelayStoryAction : public KyStoryAction
{
public:
    void Start() override;
    bool IsComplete() const override { return m_remaining <= 0.0f; }
    void Tick(float dt) override;
    KyStoryAction* Clone() const override;
    void SetDuration(float seconds) { m_duration = seconds; }
    float GetDuration() const { return m_duration; }
    float GetRemaining() const { return m_remaining; }

private:
    float m_duration = -1.0f;
    float m_remaining = -1.0f;
};

// "delayuntilnear": waits until the action entity stands to the right of a
// point tied to a level entity (or rides a mount), or until its time is up.
class KyDelayUntilNearStoryAction : public KyStoryAction
{
public:
    static constexpr int32_t kCriteriaXGreater = 0;

    void Start() override;
    bool IsComplete() const override { return m_done; }
    void Tick(float dt) override;
    KyStoryAction* Clone() const override;

    void SetLevelEntityName(const char* name) { m_levelEntity = name; }
    void SetOffset(float x, float y)
    {
        m_offsetX = x;
        m_offsetY = y;
    }
    void SetMultiplyByUserIndex(bool set) { m_multiplyByUserIndex = set; }
    void SetCriteriaType(int32_t type) { m_criteria = type; }
    void SetMaxTime(float seconds) { m_maxTime = seconds; }
    const char* GetLevelEntityName() const { return m_levelEntity.CStr(); }
    float GetOffsetX() const { return m_offsetX; }
    float GetOffsetY() const { return m_offsetY; }
    bool GetMultiplyByUserIndex() const { return m_multiplyByUserIndex; }
    int32_t GetCriteriaType() const { return m_criteria; }
    float GetMaxTime() const { return m_maxTime; }

private:
    bool GetTargetWorldPos(float& x) const;

    KyStringFixed<64> m_levelEntity;
    float m_offsetX = 0.0f;
    float m_offsetY = 0.0f;
    bool m_multiplyByUserIndex = false;
    int32_t m_criteria = -1;
    float m_maxTime = 3.4028235e38f;
    float m_elapsed = 0.0f;
    bool m_done = false;
};

// "delayuntilnoaction": waits until no root action of the name runs.
class KyDelayUntilNoActionStoryAction : public KyStoryAction
{
public:
    bool IsComplete() const override { return m_done; }
    void Tick(float dt) override;
    KyStoryAction* Clone() const override;
    void SetRootActionName(const char* name) { m_rootAction = name; }
    const char* GetRootActionName() const { return m_rootAction.CStr(); }

private:
    KyStringFixed<64> m_rootAction;
    bool m_done = false;
};

// "waittillplayerlands": waits until the level's opening fall has ended.
class KyWaitTillPlayerLandsStoryAction : public KyStoryAction
{
public:
    bool IsComplete() const override { return m_done; }
    void Tick(float dt) override;
    KyStoryAction* Clone() const override;

private:
    bool m_done = false;
};

// "waitspawn": waits until an entity of the name exists.
class KyWaitSpawnStoryAction : public KyStoryAction
{
public:
    bool IsComplete() const override { return m_done; }
    void Tick(float dt) override;
    KyStoryAction* Clone() const override;
    void SetEntityName(const char* name) { m_entity = name; }
    const char* GetEntityName() const { return m_entity.CStr(); }

private:
    KyStringFixed<64> m_entity;
    bool m_done = false;
};
