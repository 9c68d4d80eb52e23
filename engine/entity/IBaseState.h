#pragma once

#include "engine/core/KyHash.h"
#include "engine/core/KyRecycledBlocks.h"

class KyRenderContext;
class KyRenderer;

// One named state of a KyStateStack. The stack calls these operations as the
// state is entered, ticked, drawn, covered, uncovered and left; the names it
// passes are those of the state on the other side of the transition.
class IBaseState
{
public:
    virtual ~IBaseState() = default;
    // Agents make their states as they are made and delete them as they go:
    // a state's memory is kept for the next state of its size.
    KY_RECYCLED_FAMILY()

    // The state has become the top of the stack. previousState is the state it
    // replaces or covers, "invalid state" on the stack's first update, or null
    // when the stack was empty.
    virtual void OnEnter(const char* previousState) = 0;
    virtual void Tick(float dt) = 0;
    virtual void Render(KyRenderer* renderer, KyRenderContext* context) = 0;
    // The state leaves the stack or is popped; nextState is the state that
    // follows, or "invalid state" when the state is removed from below the top.
    virtual void OnExit(const char* nextState) = 0;
    // A state was pushed over this one (or a suspend request named it).
    virtual void OnSuspend(const char* coveringState) = 0;
    // The state above this one was popped (or a resume request named it).
    virtual void OnResume(const char* uncoveredFrom) = 0;
    // Called once before the stack deletes the state.
    virtual void OnDestroy() {}
    // A state that was changed away from keeps ticking and rendering until it
    // answers true here (for an exit animation, say).
    virtual bool IsExitDone() { return true; }

    // The text under which the state was last registered (not a copy: the
    // registered text outlives the state), or null before registration.
    const char* GetName() const { return m_name; }
    KyHash GetNameHash() const { return m_nameHash; }

    // Set by KyStateStack::AddState.
    void SetName(const char* name)
    {
        m_name = name;
        m_nameHash = KyHash(name);
    }

private:
    const char* m_name = nullptr;
    KyHash m_nameHash;
};
