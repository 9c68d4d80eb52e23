// The movie-clip node's operations on its animation clip. The node is a
// display-tree class; what it does with the clip needs the animation runtime,
// which builds on the display tree, so those operations are defined here.
#include <cmath>
#include <cstring>

#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/anim/KyFlashParser.h"
#include "engine/anim/KyMovieClipUtils.h"
#include "engine/core/KyAssert.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRecycledBlocks.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderContext.h"

KyMovieClipObject::KyMovieClipObject() = default;

KyMovieClipObject::~KyMovieClipObject()
{
    FreeTargetPath();
    if (m_clip != nullptr)
    {
        KyFlashMovieClip* clip = m_clip;
        SetClipField(nullptr);
        clip->Reset();
        clip->Release();
    }
    if (m_linked)
        if (KyFlashMovieClipMgr* manager = KyFlashMovieClipMgr::PeekInstance())
            manager->UnlinkClipObject(this);
}

void KyMovieClipObject::SetClipField(KyFlashMovieClip* clip)
{
    m_clip = clip;
    m_tickFetch = clip != nullptr ? clip->GetTickQuietLine() : nullptr;
}

void KyMovieClipObject::SetClip(KyFlashMovieClip* clip)
{
    if (clip == m_clip)
        return;
    if (clip != nullptr)
        clip->AddRef();
    KyFlashMovieClip* old = m_clip;
    SetClipField(clip);
    if (old != nullptr)
        old->Release();
}

namespace
{
// The node of a clip instance: particles, shots' graphics and damage numbers
// make and drop these by the hundred a second, so the memory of the last ones
// deleted is kept for the next, as many as the particle pool holds (a burst
// of gore fills it and drops it again within a second), with room for the
// shots' graphics and numbers alive beside a full pool. The node is a plain
// KyMovieClipObject in all else (its type record is the base's).
class InstanceClipObject final : public KyMovieClipObject
{
public:
    KY_RECYCLED_BLOCKS(InstanceClipObject, 3072)
    // User-provided, so that "new InstanceClipObject()" does not zero the node
    // before its constructor runs.
    InstanceClipObject() {}
};
}  // namespace

bool KyMovieClipObject::ReserveInstanceNodes(size_t count) { return InstanceClipObject::ReserveRecycledBlocks(count); }

bool KyMovieClipObject::TakeInstanceOf(KyFlashMovieClip* source)
{
    KyFlashCharacter* copy = source != nullptr ? source->Instance() : nullptr;
    if (copy == nullptr)
        return false;
    KyFlashMovieClip* clip = static_cast<KyFlashMovieClip*>(copy);
    m_clipFlags = kClipOwnInstance;
    SetClip(clip);
    clip->Release();
    if (source->GetCurrentFrame() <= 1)
    {
        clip->GotoFrame(1, false);
    }
    else
    {
        clip->GetDisplayList().Clear();
        clip->MarkStateChanged();
        clip->GotoFrame(source->GetCurrentFrame(), false);
    }
    return true;
}

KyMovieClipObject* KyMovieClipObject::CreateInstanceOf(KyFlashMovieClip* source)
{
    if (source == nullptr)
        return nullptr;
    KyMovieClipObject* node = new InstanceClipObject();
    if (!node->TakeInstanceOf(source))
    {
        delete node;  // no reference was ever taken
        return nullptr;
    }
    KyFlashMovieClipMgr::GetInstance()->LinkClipObject(node);
    return node;
}

void KyMovieClipObject::ResetForReuse(const KyMovieClipObject* fresh)
{
    KY_ASSERT(GetParent() == nullptr);
    RemoveAllChildren(false);
    FreeTargetPath();
    const bool kept = m_clip != nullptr && fresh != nullptr && fresh->m_clip != nullptr &&
                      m_clip->ResetToInstance(*fresh->m_clip);
    if (m_clip != nullptr && !kept)
    {
        KyFlashMovieClip* clip = m_clip;
        SetClipField(nullptr);
        clip->Reset();
        clip->Release();
    }
    m_playMode = kPlayLoop;
    m_clipFlags = kept ? kClipOwnInstance : 0;
    m_skew = 0.0f;
    m_hasPalette = false;
    m_paletteGroup = 0;
    m_paletteKey = 0;
    m_name = "";

    // The display node's own state, as a new node has it.
    static const float kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const Math::KyVector3 zero;
    const Math::KyVector3 one(1.0f, 1.0f, 1.0f);
    m_depth = 0;
    m_nodeFlags = kNodeFlagsNew;
    m_linkFlags = 0;
    m_frameFlags = kFrameInterpolationAllowed;
    m_worldPosition = zero;
    m_worldScale = one;
    m_worldRotation = 0.0f;
    m_localPosition = zero;
    m_localScale = one;
    m_localRotation = 0.0f;
    m_previousPosition = zero;
    m_previousScale = one;
    m_previousRotation = 0.0f;
    m_interpPosition = zero;
    m_interpScale = zero;
    m_interpRotation = 0.0f;
    m_interpFactor = -1.0f;
    std::memcpy(m_localRotationMatrix, kIdentity, sizeof(kIdentity));
    std::memcpy(m_worldRotationMatrix, kIdentity, sizeof(kIdentity));
    std::memcpy(m_interpRotationMatrix, kIdentity, sizeof(kIdentity));
    for (int32_t& edge : m_screenRect)
        edge = 0;
    m_width = 0.0f;
    m_height = 0.0f;
    m_color = KyColorTransform();
    m_previousColor = KyColorTransform();
}

bool KyMovieClipObject::ReuseAsInstanceOf(KyFlashMovieClip* source)
{
    if (m_clip != nullptr)
        return true;
    return source != nullptr && TakeInstanceOf(source);
}

KyMovieClipObject* KyMovieClipObject::Clone() const
{
    KyMovieClipObject* node = new KyMovieClipObject();
    node->m_clipFlags = kClipOwnInstance;
    if (m_clip != nullptr)
    {
        if (KyFlashCharacter* copy = m_clip->Instance())
        {
            node->SetClip(static_cast<KyFlashMovieClip*>(copy));
            copy->Release();
        }
    }
    KyFlashMovieClipMgr::GetInstance()->LinkClipObject(node);
    return node;
}

uint16_t KyMovieClipObject::GetCurrentFrame() const
{
    if (m_clip == nullptr)
        return 0;
    return m_clip->GetCurrentFrame() != 0 ? m_clip->GetCurrentFrame() : 1;
}

uint16_t KyMovieClipObject::GetFrameCount() const { return m_clip != nullptr ? m_clip->GetFrameCount() : 0; }

bool KyMovieClipObject::GotoAndPlay(uint16_t frame)
{
    if (m_clip == nullptr)
        return false;
    m_clip->gotoAndPlay(frame);
    m_clip->SetPlaying(true);
    return true;
}

bool KyMovieClipObject::GotoAndPlayLabel(const char* label)
{
    if (m_clip == nullptr)
        return false;
    m_clip->gotoAndPlay(label);
    m_clip->SetPlaying(true);
    return true;
}

bool KyMovieClipObject::GotoAndStop(uint16_t frame, bool stopNested)
{
    if (m_clip == nullptr)
        return false;
    m_clip->GotoFrame(frame, stopNested);
    return true;
}

bool KyMovieClipObject::GotoAndStopLabel(const char* label, bool stopNested)
{
    if (m_clip == nullptr)
        return false;
    m_clip->GotoLabel(label, stopNested);
    return true;
}

KyFlashMovieClip* KyMovieClipObject::Play()
{
    if (m_clip != nullptr)
        m_clip->SetPlaying(true);
    return m_clip;
}

KyFlashMovieClip* KyMovieClipObject::Stop()
{
    if (m_clip != nullptr)
        m_clip->SetPlaying(false);
    return m_clip;
}

KyFlashMovieClip* KyMovieClipObject::PlayAll()
{
    if (m_clip != nullptr)
    {
        m_clip->SetPlaying(true);
        m_clip->SetChildrenPlaying(true);
    }
    return m_clip;
}

KyFlashMovieClip* KyMovieClipObject::StopAll()
{
    if (m_clip != nullptr)
    {
        m_clip->SetPlaying(false);
        m_clip->SetChildrenPlaying(false);
    }
    return m_clip;
}

bool KyMovieClipObject::IsPlaying() const { return m_clip != nullptr && m_clip->IsPlaying(); }

uint16_t KyMovieClipObject::GetFrameNumberFromLabel(const char* label) const
{
    if (label == nullptr || label[0] == 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KyMovieClipObject::GetFrameNumberFromLabel", "failed due to empty label");
        return 0;
    }
    return m_clip != nullptr ? m_clip->GetFrameNumberFromLabel(label) : 0;
}

uint16_t KyMovieClipObject::GetLabelSpanLast(uint16_t frame) const
{
    return m_clip != nullptr ? m_clip->GetLabelSpanLast(frame) : 0;
}

bool KyMovieClipObject::HasFrameLabel(const char* label) const { return m_clip != nullptr && m_clip->HasFrameLabel(label); }

bool KyMovieClipObject::IsCurrentFrameLabel(const char* text) const
{
    const char* label = nullptr;
    if (m_clip == nullptr || text == nullptr || !m_clip->GetCurrentFrameLabel(label))
        return false;
    return std::strcmp(label, text) == 0;
}

bool KyMovieClipObject::GetFrameLabelText(KyStringFixed<64>& out) const
{
    const char* label = "";
    const bool found = m_clip != nullptr && m_clip->GetCurrentFrameLabel(label);
    out = label;
    return found;
}

KyMovieClipRef KyMovieClipObject::GetChildByName(const char* instanceName)
{
    return KyMovieClipRef(m_clip, this).GetChild(instanceName);
}

KyMovieClipRef KyMovieClipObject::FindDescendantByName(const char* instanceName)
{
    return KyMovieClipRef(m_clip, this).FindDescendant(instanceName);
}

KyMovieClipRef KyMovieClipObject::FindDescendantBySecondName(const char* exportName)
{
    return KyMovieClipRef(m_clip, this).FindDescendantByExportName(exportName);
}

void KyMovieClipObject::ForEachChildByName(const char* instanceName,
                                           void (*visit)(void* user, const KyMovieClipRef& child), void* user)
{
    if (m_clip == nullptr || m_clip->GetParser() == nullptr || instanceName == nullptr || instanceName[0] == 0)
        return;
    const uint16_t id = m_clip->GetParser()->GetNameTable().FindName(instanceName);
    if (id == 0)
        return;
    for (KyFlashCharacter* member = m_clip->GetDisplayList().GetFirst(); member != nullptr; member = member->m_next)
        if (member->m_nameId == int16_t(id) && member->IsMovieClip())
            visit(user, KyMovieClipRef(static_cast<KyFlashMovieClip*>(member), this));
}

KyMovieClipRef KyMovieClipObject::GetChildByPath(const char* path)
{
    if (m_clip == nullptr)
        return KyMovieClipRef();
    return KyMovieClipRef(m_clip, this).FindByPath(path);
}

KyFlashMovieClip* KyMovieClipObject::WatchedClip(bool& resolved)
{
    resolved = true;
    const uint32_t steps = GetTargetPathCount();
    if (steps == 0)
        return m_clip;
    KyMovieClipRef current = GetChildByName(GetTargetPathName(0));
    for (uint32_t i = 1; i < steps && current.IsValid(); ++i)
        current = current.GetChild(GetTargetPathName(i));
    resolved = current.IsValid();
    return current.GetClip();
}

void KyMovieClipObject::Tick(float dt)
{
    if (s_clipStepAdvance && m_clip != nullptr)
    {
        // A quiet tree played forward is passed by without the calls (the
        // caching's reads the clip's first cache line for its table).
        if ((m_clipFlags & kClipReverse) == 0)
        {
            // Called directly (no class overrides a clip's caching): the
            // call does not read the clip's table pointer, in a cache line a
            // tick whose tree did not change reads nothing else from.
            if (!m_clip->IsTickQuiet())
            {
                m_clip->KyFlashMovieClip::CacheState();
                m_clip->StepFrame();
            }
        }
        else
        {
            m_clip->CacheState();
            if (m_clip->GetCurrentFrame() > 1)
                m_clip->GotoFrame(uint16_t(m_clip->GetCurrentFrame() - 1), false);
        }
    }
    ApplyPlayMode();
    KyDisplayNodeObject::Tick(dt);
}

void KyMovieClipObject::ApplyPlayMode()
{
    // Played forward, only these modes read the watched clip: the others
    // (a loop above all) leave its path unresolved.
    if ((m_clipFlags & kClipReverse) == 0 && m_playMode != kPlayOneTime && m_playMode != kPlayHoldLastFrame)
        return;
    bool resolved = true;
    KyFlashMovieClip* watched = WatchedClip(resolved);
    const uint16_t frame = watched != nullptr ? (watched->GetCurrentFrame() != 0 ? watched->GetCurrentFrame() : 1) : 0;
    const uint16_t count = watched != nullptr ? watched->GetFrameCount() : 0;
    if ((m_clipFlags & kClipReverse) == 0)
    {
        if (m_playMode == kPlayOneTime)
        {
            if (watched == nullptr)
            {
                if (m_clip == nullptr || !resolved)
                    QueueFinished();
            }
            else if (frame == count)
            {
                watched->SetPlaying(false);
                QueueFinished();
            }
        }
        else if (m_playMode == kPlayHoldLastFrame && watched != nullptr && frame == count)
        {
            watched->SetPlaying(false);
        }
        return;
    }
    const bool atStart = watched != nullptr && watched->GetCurrentFrame() <= 1;
    if (m_playMode == kPlayOneTime)
    {
        if (atStart)
        {
            watched->SetPlaying(false);
            QueueFinished();
        }
    }
    else if (m_playMode == kPlayHoldLastFrame)
    {
        if (atStart)
            watched->SetPlaying(false);
    }
    else if (m_clip != nullptr && m_clip->GetCurrentFrame() <= 1)
    {
        m_clip->GotoFrame(m_clip->GetFrameCount(), false);
    }
}

namespace
{
// The clip matrix of SetClipMatrix, without telling the clip's tree.
void ComposeClipMatrix(KyFlashMovieClip* clip, float scaleX, float scaleY, float rotation, float skew)
{
    const float r = float(KyMovieClipObject::RoundAngle(rotation)) / 100.0f;
    const float k = float(KyMovieClipObject::RoundAngle(skew)) / 100.0f;
    clip->PrepareStateWrite();
    KyFlashMatrix& m = clip->m_matrix;
    if ((m.m_validFlags & 15) == 15 && m.m_storedScaleX == scaleX && m.m_storedScaleY == scaleY &&
        m.m_storedRotation == r && m.m_storedSkew == k)
    {
        clip->m_flags |= KyFlashCharacter::kFlagMatrixHeld;
        return;
    }
    KyMovieClipUtils::ComposeMatrix(m, scaleX, scaleY, r, k);
    clip->m_flags |= KyFlashCharacter::kFlagMatrixHeld;
}
}  // namespace

void KyMovieClipObject::SetClipMatrix(KyFlashMovieClip* clip, float scaleX, float scaleY, float rotation, float skew)
{
    if (clip == nullptr)
        return;
    clip->MarkStateChanged();
    ComposeClipMatrix(clip, scaleX, scaleY, rotation, skew);
}

namespace
{
// The clip drawn at a node's transform: scale (s per unit of the node's),
// turn and skew in degrees, and position.
void PlaceClip(KyFlashMovieClip* clip, float s, const Math::KyVector3& scale, float rotation, float skew,
               const Math::KyVector3& position)
{
    // A clip at the top of its tree forgets its own cached state below, and
    // its matrix is nothing its tree's members or steps read: its tree is
    // not marked for it. A clip inside another's tree is.
    if (clip->GetParent() == nullptr)
        ComposeClipMatrix(clip, s * scale.x, s * scale.y, rotation, skew);
    else
        KyMovieClipObject::SetClipMatrix(clip, s * scale.x, s * scale.y, rotation, skew);
    clip->m_matrix.m_translateX = position.x;
    clip->m_matrix.m_translateY = position.y;
    clip->m_flags = uint8_t((clip->m_flags | KyFlashCharacter::kFlagMatrixHeld) &
                            ~(KyFlashCharacter::kFlagStateCached | KyFlashCharacter::kFlagCopyPending));
}
}  // namespace

void KyMovieClipObject::SyncClipTransform(float factor)
{
    if (m_clip == nullptr)
        return;
    UpdateTransform();
    UpdateInterpolatedTransform(factor);
    const float s = (m_clipFlags & kClipWorldUnits) != 0 ? 100.0f * KyEngine::GetPixelToWorld() : 100.0f;
    PlaceClip(m_clip, s, GetInterpolatedScale(), GetInterpolatedRotation(), m_skew, GetInterpolatedPosition());
}

void KyMovieClipObject::SyncNewClipTransform()
{
    if (m_clip == nullptr)
        return;
    if (m_nodeFlags != kNodeFlagsNew || m_frameFlags != kFrameInterpolationAllowed || m_parent ||
        m_localRotation != 0.0f)
    {
        SyncClipTransform(1.0f);
        return;
    }
    // Without a parent the world transform is the local one, and unturned its
    // rotation matrices are the identity a new node holds: the update only
    // copies and clears the marks. Without a previous transform the
    // interpolated one is the world one.
    m_nodeFlags = uint8_t(m_nodeFlags & ~(kNodeRotationStale | kNodeTransformDirty));
    m_worldPosition = m_localPosition;
    m_worldScale = m_localScale;
    m_worldRotation = m_localRotation;
    m_interpFactor = 1.0f;
    m_interpPosition = m_localPosition;
    m_interpScale = m_localScale;
    m_interpRotation = m_localRotation;
    const float s = (m_clipFlags & kClipWorldUnits) != 0 ? 100.0f * KyEngine::GetPixelToWorld() : 100.0f;
    PlaceClip(m_clip, s, m_localScale, m_localRotation, m_skew, m_localPosition);
}

void KyMovieClipObject::Render(KyRenderer* renderer, KyRenderContext* context)
{
    if (context == nullptr)
        return;
    if (m_hasPalette)
        context->PushPalette(m_paletteGroup, m_paletteKey);
    const bool interpolate = (m_frameFlags & kFramePreviousValid) != 0 && (m_frameFlags & kFrameInterpolationAllowed) != 0;
    const float factor = interpolate ? context->GetTickInterpolationFactor() : 1.0f;
    // A clip whose file is still being loaded (or has its textures reloaded)
    // on another thread is left alone until the file is handed back.
    const bool drawClip = m_clip != nullptr && (m_clip->GetParser() == nullptr || m_clip->GetParser()->IsOwnedByCurrentThread());
    if (drawClip)
        SyncClipTransform(factor);
    KyDisplayNodeObject::Render(renderer, context);
    if (drawClip)
    {
        ++context->GetStatistics().m_values[KyFrameStatistics::kMovieClipObjectsDrawn];
        bool pushedColor = false;
        if (!(m_color.IsIdentity() && (m_linkFlags & kLinkAbsoluteColor) == 0))
        {
            KyColorTransform color = m_color;
            if ((m_frameFlags & kFramePreviousValid) != 0)
            {
                const float f = factor < 0.0f ? 0.0f : (factor > 1.0f ? 1.0f : factor);
                for (int i = 0; i < 4; ++i)
                {
                    color.m_multiply[i] = m_previousColor.m_multiply[i] + (m_color.m_multiply[i] - m_previousColor.m_multiply[i]) * f;
                    color.m_add[i] = m_previousColor.m_add[i] + (m_color.m_add[i] - m_previousColor.m_add[i]) * f;
                }
            }
            pushedColor = context->PushColorTransform(color, (m_linkFlags & kLinkAbsoluteColor) != 0);
        }
        if (KyFlashMatrixOps::Push(*context, m_clip->m_matrix, true))
        {
            bool pushedClipColor = false;
            if (m_clip->GetCXform() != nullptr)
                pushedClipColor = context->PushColorTransform(m_clip->GetCXformTerms().ToColorTransform(), false);
            m_clip->Draw(renderer, context);
            if (pushedClipColor)
                context->PopColorTransform();
            KyFlashMatrixOps::Pop(*context);
        }
        if (pushedColor)
            context->PopColorTransform();
    }
    if (m_hasPalette)
        context->PopPalette();
}

void KyMovieClipObject::DrawClipInPlace(KyRenderer* renderer, KyRenderContext* context)
{
    if (m_clip != nullptr && context != nullptr)
        m_clip->Draw(renderer, context);
}

void KyMovieClipObject::ResetInterpolation()
{
    m_frameFlags &= uint8_t(~kFramePreviousValid);
    if (m_clip != nullptr)
        m_clip->KyFlashMovieClip::ClearCachedState();  // called directly: no class overrides a clip's
}

float KyMovieClipObject::GetWidth() const
{
    if (m_clip == nullptr)
        return KyDisplayNodeObject::GetWidth();
    KyBounds2D box;
    m_clip->GetBounds(KyFlashMatrixOps::Identity(), box);
    return box.m_valid ? box.m_right - box.m_left : 0.0f;
}

float KyMovieClipObject::GetHeight() const
{
    if (m_clip == nullptr)
        return KyDisplayNodeObject::GetHeight();
    KyBounds2D box;
    m_clip->GetBounds(KyFlashMatrixOps::Identity(), box);
    return box.m_valid ? box.m_bottom - box.m_top : 0.0f;
}
