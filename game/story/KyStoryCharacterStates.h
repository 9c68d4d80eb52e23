#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "game/story/KyStoryStateMachineComponent.h"

class KyEntity;
class KyMovieClipRef;

// The states of a story character (KyStoryStateMachineComponent), each
// playing labels of the character's first graphic component and reading the
// frames of its "guy" clip. A missing graphic, clip or child reads as frame 0
// of 0 frames, not playing.
class KyStoryStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyStoryStateMachineComponent& component) : m_component(component) {}

    // The body clip is not playing and stands on its frame count.
    virtual bool IsAnimFinished() const;
    // "EnemyControlStartShoot" reached the component; only "waitshoot" reacts.
    virtual void OnStartShoot() {}

protected:
    KyEntity* Character() const;
    void Play(const char* label) const;
    // The body clip ("guy"); an empty reference when anything is missing.
    KyMovieClipRef Body() const;
    // The body clip stands on its last frame (0 of 0 counts).
    bool BodyAtEnd() const;

    KyStoryStateMachineComponent& m_component;
};

// Plays its label on entry and lasts until another state is requested.
class KyStoryStateMachineComponent::StateLoopingAnim : public StateBase
{
public:
    StateLoopingAnim(KyStoryStateMachineComponent& component, const char* label)
        : StateBase(component), m_label(label)
    {
    }
    void OnEnter(const char* previous) override;

protected:
    KyStringFixed<64> m_label;
};

// Plays its label on entry, then holds the last frame and reports the end.
class KyStoryStateMachineComponent::StateStopAtEndAnim : public StateBase
{
public:
    StateStopAtEndAnim(KyStoryStateMachineComponent& component, const char* label)
        : StateBase(component), m_label(label)
    {
    }
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;

protected:
    KyStringFixed<64> m_label;
};

// "die": plays "shot" when the graphic has it and holds its last frame.
class KyStoryStateMachineComponent::StateDie final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;

private:
    bool m_hasShot = false;
};

// "ethereal": the character is hidden and its body switched off.
class KyStoryStateMachineComponent::StateEthereal final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
    void OnExit(const char* next) override;

private:
    void SetEthereal(bool on) const;
};

class KyStoryStateMachineComponent::StateWaitShoot final : public StateLoopingAnim
{
public:
    explicit StateWaitShoot(KyStoryStateMachineComponent& component) : StateLoopingAnim(component, "call2") {}
    void OnStartShoot() override;
};

// "shoot": a local character fires once and goes back to "waitshoot".
class KyStoryStateMachineComponent::StateShoot final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override;
};

// A state that plays its label and moves on to the next state at the body
// clip's last frame ("react", "legshot", "dietodead").
class KyStoryStateMachineComponent::StateReact final : public StateBase
{
public:
    // whilePlaying: the end counts only while the clip still plays.
    StateReact(KyStoryStateMachineComponent& component, const char* label, const char* next, bool whilePlaying)
        : StateBase(component), m_label(label), m_next(next), m_whilePlaying(whilePlaying)
    {
    }
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;

private:
    KyStringFixed<64> m_label;
    const char* m_next;
    bool m_whilePlaying;
};

// "walking": gravity off, horizontal speed toward the walk speed.
class KyStoryStateMachineComponent::StateWalking final : public StateLoopingAnim
{
public:
    explicit StateWalking(KyStoryStateMachineComponent& component) : StateLoopingAnim(component, "walking") {}
    void OnEnter(const char* previous) override;
    void OnExit(const char* next) override;
};

// "runtotarget0": gravity off, runs to target 0 and snaps onto it.
class KyStoryStateMachineComponent::StateRunToTarget0 final : public StateLoopingAnim
{
public:
    static constexpr float kReachMargin = 0.2f;
    static constexpr float kSpeedStep = 100.0f;

    explicit StateRunToTarget0(KyStoryStateMachineComponent& component) : StateLoopingAnim(component, "run") {}
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    void OnExit(const char* next) override;
};
