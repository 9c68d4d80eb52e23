/*
 * Attaches a callback-drawn character to a movie clip as its sole display-list member and takes it
 * out again. SetTarget leaves the old clip, empties the new one and then records it as owner;
 * Detach and Reset both end that ownership, the first from the delegate's side, the second from
 * the list's.
 */
#include "engine/anim/KyFlashRenderDelegate.h"

#include "engine/anim/KyFlashMovieClip.h"
#include "engine/core/KyAssert.h"

KyFlashRenderDelegate::KyFlashRenderDelegate() : KyFlashCharacter(kKindRenderDelegate) { m_flags |= kFlagDrawable; }

KyFlashRenderDelegate::~KyFlashRenderDelegate() { Detach(); }

void KyFlashRenderDelegate::Detach()
{
    if (m_ownerClip == nullptr)
        return;
    KyFlashMovieClip* owner = m_ownerClip;
    // Cleared before Remove, so that a Reset reached from the removal finds no owner left.
    m_ownerClip = nullptr;
    owner->MarkStateChanged();
    owner->GetDisplayList().Remove(this);
}

void KyFlashRenderDelegate::Reset()
{
    m_ownerClip = nullptr;
    KyFlashCharacter::Reset();
}

bool KyFlashRenderDelegate::Draw(KyRenderer* renderer, KyRenderContext* context)
{
    if (m_renderFunction != nullptr)
        m_renderFunction(m_renderObject, renderer, context, this);
    return false;
}

bool KyFlashRenderDelegate::SetTarget(KyFlashMovieClip* clip)
{
    KY_ASSERT_GAME_THREAD();
    if (clip == m_ownerClip)
        return false;
    Detach();
    if (clip == nullptr)
        return false;
    KyFlashRenderDelegateList& list = clip->GetDisplayList();
    clip->MarkStateChanged();
    list.Clear();
    if (!list.Insert(this, true))
        return false;
    m_flags |= kFlagDrawable;
    m_frameStamp = 1;
    clip->SetPlaying(false);
    clip->m_flags |= kFlagDrawable;
    // Recorded only once Insert has succeeded: a refused delegate has no owner, and its destructor
    // then touches no list.
    m_ownerClip = clip;
    return true;
}
