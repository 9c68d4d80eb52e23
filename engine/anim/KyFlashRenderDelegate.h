#pragma once

#include <cstdint>

#include "engine/anim/KyFlashCharacter.h"

class KyFlashMovieClip;
class KyFlashRenderDelegate;

// Draws a render delegate: called with the callback object, the renderer, the
// render context (the owner clip's matrix and colour transform in force) and
// the delegate.
using KyFlashRenderDelegateFunction = void (*)(void* object, KyRenderer* renderer, KyRenderContext* context,
                                               KyFlashRenderDelegate* delegate);

// An animation character whose drawing is engine or game code: it sits in a
// movie clip's display list (usually as the clip's only member) and, when the
// clip draws its members, calls its render callback. The game owns the
// delegate and destroys it; the display list holds a counted reference while
// the delegate is a member, and when the list lets it go (the clip is reset,
// emptied or destroyed) the delegate forgets its owner, so that its
// destructor never touches a list it no longer belongs to.
//
// Game thread only.
class KyFlashRenderDelegate : public KyFlashCharacter
{
public:
    static constexpr uint32_t kKindRenderDelegate = 0x20000;

    KyFlashRenderDelegate();
    ~KyFlashRenderDelegate() override;

    // Forgets the owner without touching its list (the list is unlinking the
    // delegate), then resets the character.
    void Reset() override;
    // Calls the render callback when one is set; never culls.
    bool Draw(KyRenderer* renderer, KyRenderContext* context) override;

    // Makes the delegate the only member of the clip: the clip's own content
    // is dropped and the clip stops playing. Null detaches it from its owner.
    // True when the delegate was attached to a new clip; nothing happens for
    // the clip it already belongs to.
    bool SetTarget(KyFlashMovieClip* clip);
    KyFlashMovieClip* GetOwnerClip() const { return m_ownerClip; }

    void SetRenderCallback(void* object, KyFlashRenderDelegateFunction function)
    {
        m_renderObject = object;
        m_renderFunction = function;
    }
    void* GetRenderObject() const { return m_renderObject; }
    KyFlashRenderDelegateFunction GetRenderFunction() const { return m_renderFunction; }

protected:
    // Leaves the owner's display list, if any.
    void Detach();

private:
    KyFlashMovieClip* m_ownerClip = nullptr;
    void* m_renderObject = nullptr;
    KyFlashRenderDelegateFunction m_renderFunction = nullptr;
};
