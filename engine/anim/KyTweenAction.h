#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyCoreObject.h"
#include "engine/core/KyVector2.h"
#include "engine/core/KyVector3.h"

class KyDisplayNodeObject;
class KyTypeRecord;

// Small timed animations ("tweens") applied to one display node: fade it in,
// move it, call code back, or run several one after another. An action is idle
// until Start, runs through Tick calls, reports the end through IsDone, and
// Start again restarts it from the beginning. The target node is not counted:
// whoever starts an action keeps the node alive while it runs. Game thread only.
class KyAction : public KyCoreObject
{
public:
    static constexpr uint8_t kFlagRunning = 0x01;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    KyAction() = default;
    ~KyAction() override { m_target = nullptr; }
    KyAction(const KyAction&) = delete;
    KyAction& operator=(const KyAction&) = delete;

    virtual bool IsDone() const { return true; }
    // Back to idle: not running, no target.
    virtual void Stop();
    virtual void Start(KyDisplayNodeObject* node);
    virtual void Tick(float dt) { (void)dt; }
    // Applies the action at progress t (0 start, 1 end).
    virtual void Apply(float t) { (void)t; }

    KyDisplayNodeObject* GetTarget() const { return m_target; }
    bool IsRunning() const { return (m_flags & kFlagRunning) != 0; }

protected:
    KyDisplayNodeObject* m_target = nullptr;
    uint8_t m_flags = 0;
};

// An action that takes a known time.
class KyFiniteTimeAction : public KyAction
{
public:
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    float GetDuration() const { return m_duration; }

protected:
    float m_duration = 0.0f;
};

// An action done in one tick: its first Tick applies the end state.
class KyActionInstant : public KyFiniteTimeAction
{
public:
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    bool IsDone() const override { return m_done != 0.0f; }
    void Start(KyDisplayNodeObject* node) override;
    void Tick(float dt) override;

protected:
    float m_done = 0.0f;
};

// Calls every registered function once with the target node. Each (context,
// function) pair is held once; calls go in the order of context address, then
// function.
class KyActionCallback : public KyActionInstant
{
public:
    using Function = void (*)(void* context, KyDisplayNodeObject* target);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    static KyActionCallback* Create() { return new KyActionCallback(); }

    // False when the pair is already registered.
    bool AddCallback(void* context, Function function);
    // A method of the object, called with the target node.
    template <class T, void (T::*Method)(KyDisplayNodeObject*)>
    bool AddMethod(T* object)
    {
        return AddCallback(object, [](void* context, KyDisplayNodeObject* target) {
            (static_cast<T*>(context)->*Method)(target);
        });
    }
    uint32_t GetCallbackCount() const { return uint32_t(m_callbacks.size()); }

    void Apply(float t) override;

private:
    struct Entry
    {
        void* m_context;
        Function m_function;
    };
    std::vector<Entry> m_callbacks;  // sorted by context address, then function
};

// An action spread over its duration: each Tick applies the progress
// elapsed / duration, clamped to [0, 1]. The first Tick after Start applies 0
// and does not count its dt.
class KyActionInterval : public KyFiniteTimeAction
{
public:
    static constexpr uint8_t kIntervalFirstTick = 0x01;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    explicit KyActionInterval(float duration) { SetDuration(duration); }
    // A duration of 0 becomes the smallest float step, so the action still
    // takes two ticks (progress 0, then 1).
    void SetDuration(float duration);

    bool IsDone() const override { return m_elapsed >= m_duration; }
    void Start(KyDisplayNodeObject* node) override;
    void Tick(float dt) override;

    float GetElapsed() const { return m_elapsed; }
    float GetLastDt() const { return m_lastDt; }

protected:
    float m_lastDt = 0.0f;
    float m_elapsed = 0.0f;
    uint8_t m_intervalFlags = 0;
};

// Fades the target in: its alpha follows the progress from 0 to 1.
class KyActionFadeIn : public KyActionInterval
{
public:
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    explicit KyActionFadeIn(float duration) : KyActionInterval(duration) {}
    static KyActionFadeIn* Create(float duration) { return new KyActionFadeIn(duration); }

    void Apply(float t) override;
};

// Moves the target's local x and y by a delta from where it stood at Start;
// its z stays.
class KyActionMoveBy : public KyActionInterval
{
public:
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    KyActionMoveBy(float duration, const Math::KyVector2& delta) : KyActionInterval(duration), m_delta(delta) {}

    void Start(KyDisplayNodeObject* node) override;
    void Apply(float t) override;

    const Math::KyVector2& GetDelta() const { return m_delta; }
    const Math::KyVector3& GetStart() const { return m_start; }

protected:
    Math::KyVector2 m_delta;
    Math::KyVector3 m_start;
};

// Moves the target's local x and y to a point.
class KyActionMoveTo : public KyActionMoveBy
{
public:
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    KyActionMoveTo(float duration, const Math::KyVector2& end) : KyActionMoveBy(duration, end), m_end(end) {}
    static KyActionMoveTo* Create(float duration, const Math::KyVector2& end) { return new KyActionMoveTo(duration, end); }

    void Start(KyDisplayNodeObject* node) override;

private:
    Math::KyVector2 m_end;
};

// Owns child actions: they are deleted with it, whatever their reference
// counts, so a child must not be shared or registered anywhere else.
class KyActionComposition : public KyActionInterval
{
public:
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    KyActionComposition() : KyActionInterval(0.0f) {}
    ~KyActionComposition() override;

    void AddAction(KyFiniteTimeAction* action);
    uint32_t GetActionCount() const { return uint32_t(m_actions.size()); }

protected:
    KyFiniteTimeAction* GetAction(uint32_t index) const
    {
        return index < m_actions.size() ? m_actions[index] : nullptr;
    }

    std::vector<KyFiniteTimeAction*> m_actions;
};

// Runs its children one after another on its target; each child starts on the
// tick after the previous one finished. Done when the last child is done. An
// empty sequence is done as soon as it runs.
class KyActionSequence : public KyActionComposition
{
public:
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    static KyActionSequence* Create() { return new KyActionSequence(); }

    bool IsDone() const override;
    void Start(KyDisplayNodeObject* node) override;
    void Tick(float dt) override;

    uint32_t GetCurrentIndex() const { return m_index; }

private:
    uint32_t m_index = 0;
};
