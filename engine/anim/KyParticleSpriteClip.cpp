#include "engine/anim/KyParticleSpriteClip.h"

#include <vector>

#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/core/KyAABB.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyStringUtils.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyRenderer.h"

namespace
{
bool HasSpriteText(const char* text) { return text != nullptr && text[0] != '\0'; }
}  // namespace

// --- KyParticleSpriteClip ---

KyDisplayNodeObject* KyParticleSpriteClip::GetNode() { return m_node; }

uint32_t KyParticleSpriteClip::GetFrameCount() const { return m_node->GetFrameCount(); }

uint32_t KyParticleSpriteClip::GetFrameNumberFromLabel(const char* label) const
{
    return m_node->GetFrameNumberFromLabel(label);
}

void KyParticleSpriteClip::GotoAndStop(uint32_t frame) { m_node->GotoAndStop(uint16_t(frame), false); }

void KyParticleSpriteClip::Play() { m_node->Play(); }

void KyParticleSpriteClip::SetPlayMode(uint32_t mode) { m_node->SetPlayMode(int32_t(mode)); }

void KyParticleSpriteClip::AddTargetPath(const char* path)
{
    // The node walks its target path one instance name per entry.
    std::vector<KyStringFixed<64>> names;
    KyStringUtils::Split(path, names, ".");
    for (const KyStringFixed<64>& name : names)
        m_node->AddTargetPath(name.CStr());
}

bool KyParticleSpriteClip::InstanceGotoFrame(const char* path, uint32_t frame, bool play)
{
    KyMovieClipRef clip = HasSpriteText(path) ? m_node->GetChildByPath(path) : KyMovieClipRef();
    if (clip.IsEmpty())
        return false;
    return play ? clip.GotoAndPlay(uint16_t(frame)) : clip.GotoFrame(uint16_t(frame), false);
}

bool KyParticleSpriteClip::SubClipGotoFrame(const char* path, uint32_t frame, bool stopNested, bool pathIsExportName)
{
    if (!HasSpriteText(path))
        return false;
    KyMovieClipRef clip = pathIsExportName ? m_node->FindDescendantBySecondName(path) : m_node->GetChildByPath(path);
    return clip.IsValid() && clip.GotoFrame(uint16_t(frame), stopNested);
}

bool KyParticleSpriteClip::GetBounds(Math::KyAABB& bounds)
{
    KyFlashMovieClip* clip = m_node->GetClip();
    if (clip == nullptr)
        return false;
    // The clip's own matrix carries the node's transform as last synchronised;
    // its own space is the clip's content in world units, without it.
    KyFlashMatrix own = KyFlashMatrixOps::Identity();
    // Drawn in world units, as the node draws it.
    own.m_scaleX = KyFlashMatrix::kScaleUnit * KyEngine::GetPixelToWorld();
    own.m_scaleY = KyFlashMatrix::kScaleUnit * KyEngine::GetPixelToWorld();
    const KyFlashMatrix placed = clip->m_matrix;
    clip->m_matrix = own;
    KyBounds2D box;
    clip->GetBounds(KyFlashMatrixOps::Identity(), box);
    clip->m_matrix = placed;
    if (!box.m_valid)
        return false;
    bounds = Math::KyAABB(box.m_left, box.m_top, box.m_right, box.m_bottom);
    return true;
}

void KyParticleSpriteClip::SetPalette(uint32_t paletteGroupKey, uint32_t paletteKey)
{
    m_node->SetPalette(paletteGroupKey, paletteKey);
}

void KyParticleSpriteClip::SetStencilState(int32_t stencilStateIndex)
{
    if (KyFlashMovieClip* clip = m_node->GetClip())
        clip->m_stencilState = stencilStateIndex;
}

// --- KyParticleSpriteClipFactory ---

KyParticleSpriteClipFactory::KyParticleSpriteClipFactory(KyRenderer* renderer)
    : m_renderer(renderer), m_prepared(new KyParticleSpriteClip[kPreparedWrappers])
{
    KyMovieClipHandle::EnableDeferredRelease();
    m_free.reserve(kPreparedWrappers);
    for (uint32_t i = kPreparedWrappers; i > 0; --i)
        m_free.push_back(&m_prepared[i - 1]);
}

KyParticleSpriteClipFactory::~KyParticleSpriteClipFactory()
{
    // Clips still out belong to particles that outlive the factory: their
    // handles go with the wrappers' slots.
    for (uint32_t i = 0; i < kPreparedWrappers; ++i)
        if (m_prepared[i].m_handle.GetId() != 0)
            m_prepared[i].m_handle.Release();
    for (auto& wrapper : m_wrappers)
        if (wrapper->m_handle.GetId() != 0)
            wrapper->m_handle.Release();
}

KyParticleSpriteClip* KyParticleSpriteClipFactory::TakeWrapper()
{
    if (!m_free.empty())
    {
        KyParticleSpriteClip* clip = m_free.back();
        m_free.pop_back();
        return clip;
    }
    m_wrappers.emplace_back(new KyParticleSpriteClip());
    return m_wrappers.back().get();
}

IKyParticleClip* KyParticleSpriteClipFactory::NewMovieClip(const char* assetName)
{
    KyMovieClipHandle handle;
    KyMovieClipHandle::NewMovieClip(handle, assetName);  // logs an unknown name
    KyMovieClipObject* node = handle.GetId() != 0 ? handle.Get() : nullptr;
    if (node == nullptr)
    {
        handle.Release();
        return nullptr;
    }
    // Particles move in world units; the clip draws through the node's transform.
    node->SetClipFlags(uint8_t(node->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
    node->SyncClipTransform(1.0f);
    KyParticleSpriteClip* clip = TakeWrapper();
    clip->m_handle = handle;
    clip->m_node = node;
    ++m_live;
    return clip;
}

void KyParticleSpriteClipFactory::ReleaseNow(KyParticleSpriteClip* clip)
{
    if (KyDisplayNodeObject* parent = clip->m_node != nullptr ? clip->m_node->GetParent() : nullptr)
        parent->RemoveChild(clip->m_node);
    clip->m_node = nullptr;
    clip->m_handle.Release();
    m_free.push_back(clip);
}

void KyParticleSpriteClipFactory::Release(IKyParticleClip* clip)
{
    if (clip == nullptr)
        return;
    --m_live;
    ReleaseNow(static_cast<KyParticleSpriteClip*>(clip));
}

void KyParticleSpriteClipFactory::ReleaseDeferred(IKyParticleClip* clip)
{
    if (clip == nullptr)
        return;
    --m_live;
    auto* sprite = static_cast<KyParticleSpriteClip*>(clip);
    // Gone from view now; the node may still be walked this frame, so the
    // handle's list takes it out of the tree at its next flush. The wrapper
    // is free at once: the list keeps the handle, not the wrapper.
    KyMovieClipHandle::ReleaseDeferred(sprite->m_handle);
    sprite->m_node = nullptr;
    m_free.push_back(sprite);
}

int32_t KyParticleSpriteClipFactory::GetSilhouetteStencilState() const
{
    if (m_renderer == nullptr)
        return -1;
    return m_renderer->GetStencilStateIndexById(KyHash("kStencilSilhouetteObject").GetValue());
}
