#include "engine/anim/KyParticleSpriteClip.h"

#include <cstring>
#include <vector>

#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/core/KyAABB.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyStringUtils.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyRenderer.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipReferenceTable.h"

namespace
{
bool HasSpriteText(const char* text) { return text != nullptr && text[0] != '\0'; }

// The room an exported clip's list of kept clips takes when it is first looked up.
constexpr size_t kKeptRoom = 64;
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

// An exported clip as last looked up by name: the clip node the animation file
// filed under it (held, so that an unloaded file shows: the table's reference
// is gone), an untouched instance of it that kept clips are reset to, and the
// nodes kept with their reset instances. The generation counts the files the
// name was found in, so that a clip made from an earlier one is not kept.
struct KyParticleExportedClip
{
    std::string m_name;
    KySmartPointer<KyMovieClipObject> m_node;
    KySmartPointer<KyMovieClipObject> m_fresh;
    std::vector<KyParticleSpriteClip*> m_kept;
    uint32_t m_generation = 0;

    bool IsLoaded() const { return m_node && m_node->GetRefCount() > 1 && m_node->GetClip() != nullptr; }
};

KyParticleSpriteClipFactory::KyParticleSpriteClipFactory(KyRenderer* renderer)
    : m_renderer(renderer), m_prepared(new KyParticleSpriteClip[kPreparedWrappers])
{
    KyMovieClipHandle::EnableDeferredRelease();
    m_free.reserve(kPreparedWrappers);
    m_bare.reserve(kKeptNodes);
    m_leaving.reserve(kKeptNodes);
    for (uint32_t i = kPreparedWrappers; i > 0; --i)
        m_free.push_back(&m_prepared[i - 1]);
}

KyParticleSpriteClipFactory::~KyParticleSpriteClipFactory()
{
    // Clips still out belong to particles that outlive the factory: their
    // handles go with the wrappers' slots, as do the nodes kept.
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

void KyParticleSpriteClipFactory::FreeWrapper(KyParticleSpriteClip* clip)
{
    clip->m_node = nullptr;
    clip->m_handle.Release();
    clip->m_exported = nullptr;
    m_free.push_back(clip);
}

KyParticleExportedClip* KyParticleSpriteClipFactory::FindExported(const char* assetName)
{
    if (assetName == nullptr)
        return LookUpExported(assetName);
    KyParticleExportedClip* exported = nullptr;
    for (KyParticleExportedClip* recent : m_recent)
        if (recent != nullptr && std::strcmp(recent->m_name.c_str(), assetName) == 0)
        {
            exported = recent;
            break;
        }
    if (exported == nullptr)
    {
        const auto found = m_exportedByHash.find(KyHash(assetName).GetValue());
        if (found != m_exportedByHash.end() && std::strcmp(found->second->m_name.c_str(), assetName) == 0)
        {
            exported = found->second;
            m_recent[m_nextRecent] = exported;
            m_nextRecent = (m_nextRecent + 1) % kRecentNames;
        }
    }
    if (exported != nullptr && exported->IsLoaded())
        return exported;
    return LookUpExported(assetName);
}

KyParticleExportedClip* KyParticleSpriteClipFactory::LookUpExported(const char* assetName)
{
    const char* name = assetName != nullptr ? assetName : "";
    KyMovieClipHandle handle;
    if (const KyMovieClipReferenceTable* table = KyMovieClipReferenceTable::PeekInstance())
        table->FindByName(handle, name);
    KyMovieClipObject* node = handle.GetId() != 0 ? handle.Get() : nullptr;
    if (node == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyParticleSpriteClipFactory::NewMovieClip",
              "Unknown exported clip. Cannot find by name %s", name);
        return nullptr;
    }
    std::unique_ptr<KyParticleExportedClip>& entry = m_exported[name];
    if (!entry)
    {
        entry.reset(new KyParticleExportedClip());
        entry->m_name = name;
        // Room for a burst's clips kept at once (a wave of blood, a shower
        // of rain), taken with the record rather than grown in play.
        entry->m_kept.reserve(kKeptRoom);
    }
    if (entry->m_node.Get() != node)
    {
        DropKept(*entry);
        entry->m_node = node;
    }
    m_exportedByHash[KyHash(name).GetValue()] = entry.get();
    return entry.get();
}

void KyParticleSpriteClipFactory::DropKept(KyParticleExportedClip& exported)
{
    for (KyParticleSpriteClip* clip : exported.m_kept)
        FreeWrapper(clip);
    m_pooledCount -= uint32_t(exported.m_kept.size());
    exported.m_kept.clear();
    exported.m_fresh = nullptr;
    ++exported.m_generation;
}

void KyParticleSpriteClipFactory::DropUnloaded()
{
    for (auto& entry : m_exported)
        if (entry.second->m_node && !entry.second->IsLoaded())
        {
            DropKept(*entry.second);
            entry.second->m_node = nullptr;
        }
    KeepFlushed();
}

void KyParticleSpriteClipFactory::KeepFlushed()
{
    size_t write = 0;
    for (size_t read = 0; read < m_leaving.size(); ++read)
    {
        Leaving& leaving = m_leaving[read];
        KyMovieClipObject* node = leaving.m_node.Get();
        if (leaving.m_handle.Get() == node)
        {
            // Its slot still holds it: not flushed yet.
            if (write != read)
                m_leaving[write] = std::move(leaving);
            ++write;
            continue;
        }
        // The flush took it out of the tree and let go of its slot. Children
        // hold their parent: let them go before counting who holds the node.
        if (node->GetParent() != nullptr)
            continue;
        node->RemoveAllChildren(false);
        if (node->GetRefCount() != 1 || m_pooledCount >= kKeptNodes)
            continue;  // someone else holds it: let it go with them
        KyMovieClipHandle handle;
        if (!KyInstanceMovieClipReferenceTable::GetInstance()->Add(node, handle))
            continue;
        KyParticleSpriteClip* clip = TakeWrapper();
        clip->m_handle = handle;
        clip->m_node = node;  // the table's slot keeps it
        Keep(clip, leaving.m_exported, leaving.m_generation);
    }
    m_leaving.resize(write);
}

KyParticleSpriteClip* KyParticleSpriteClipFactory::MakeClip(KyParticleExportedClip& exported)
{
    const char* name = exported.m_name.c_str();
    KySmartPointer<KyMovieClipObject> node(KyMovieClipObject::CreateInstanceOf(exported.m_node->GetClip()));
    if (!node)
    {
        KyLog(kLogError, g_logChannelDefault, "KyParticleSpriteClipFactory::NewMovieClip",
              "Failed to create instance of clip \"%s\"", name);
        return nullptr;
    }
    node->SetName(name);
    KyMovieClipHandle handle;
    if (!KyInstanceMovieClipReferenceTable::GetInstance()->Add(node.Get(), handle))
    {
        KyLog(kLogError, g_logChannelDefault, "KyParticleSpriteClipFactory::NewMovieClip",
              "The clip instance table is full: no instance of clip \"%s\"", name);
        return nullptr;
    }
    KyParticleSpriteClip* clip = TakeWrapper();
    clip->m_handle = handle;
    clip->m_node = node.Get();  // the table's slot keeps it
    return clip;
}

KyParticleSpriteClip* KyParticleSpriteClipFactory::TakeKept(KyParticleExportedClip& exported)
{
    std::vector<KyParticleSpriteClip*>& kept = !exported.m_kept.empty() ? exported.m_kept : m_bare;
    if (kept.empty())
        return nullptr;
    KyParticleSpriteClip* clip = kept.back();
    if (!clip->m_node->ReuseAsInstanceOf(exported.m_node->GetClip()))
    {
        KyLog(kLogError, g_logChannelDefault, "KyParticleSpriteClipFactory::NewMovieClip",
              "Failed to create instance of clip \"%s\"", exported.m_name.c_str());
        return nullptr;
    }
    kept.pop_back();
    --m_pooledCount;
    clip->m_node->SetName(exported.m_name.c_str());
    return clip;
}

IKyParticleClip* KyParticleSpriteClipFactory::NewMovieClip(const char* assetName)
{
    KyParticleExportedClip* exported = FindExported(assetName);
    if (exported == nullptr)
        return nullptr;
    KyParticleSpriteClip* clip = TakeKept(*exported);
    if (clip == nullptr)
    {
        if (!exported->m_kept.empty() || !m_bare.empty())
            return nullptr;  // no animation objects left: logged
        clip = MakeClip(*exported);
        if (clip == nullptr)
            return nullptr;
    }
    clip->m_exported = exported;
    clip->m_generation = exported->m_generation;
    KyMovieClipObject* node = clip->m_node;
    // Particles move in world units; the clip draws through the node's transform.
    node->SetClipFlags(uint8_t(node->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
    node->SyncNewClipTransform();
    ++m_live;
    return clip;
}

void KyParticleSpriteClipFactory::ReleaseNow(KyParticleSpriteClip* clip)
{
    KyMovieClipObject* node = clip->m_node;
    if (KyDisplayNodeObject* parent = node != nullptr ? node->GetParent() : nullptr)
        parent->RemoveChild(node);
    // Children hold their parent: let them go before counting who holds the node.
    if (node != nullptr)
        node->RemoveAllChildren(false);
    // Kept for the next clip when the table's slot is its only reference: a
    // node someone else still holds (the queue of finished clips, a caller's
    // pointer) would be taken out of the next particle's place by them.
    if (node == nullptr || clip->m_handle.GetId() == 0 || node->GetRefCount() != 1 ||
        m_pooledCount >= kKeptNodes)
    {
        FreeWrapper(clip);
        return;
    }
    Keep(clip, clip->m_exported, clip->m_generation);
}

void KyParticleSpriteClipFactory::Keep(KyParticleSpriteClip* clip, KyParticleExportedClip* exported,
                                       uint32_t generation)
{
    KyMovieClipObject* node = clip->m_node;
    const bool current = exported != nullptr && generation == exported->m_generation && exported->IsLoaded();
    if (current && !exported->m_fresh)
    {
        // The state new instances of the clip start in, made once and never placed.
        exported->m_fresh = KyMovieClipObject::CreateInstanceOf(exported->m_node->GetClip());
    }
    node->ResetForReuse(current ? exported->m_fresh.Get() : nullptr);
    (node->GetClip() != nullptr ? exported->m_kept : m_bare).push_back(clip);
    ++m_pooledCount;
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
    // Held for keeping once the flush let go of it, while there is room.
    if (m_keepReleasedDeferred && sprite->m_node != nullptr && sprite->m_handle.GetId() != 0 &&
        m_pooledCount + m_leaving.size() < kKeptNodes)
    {
        Leaving leaving;
        leaving.m_node = sprite->m_node;
        leaving.m_handle = sprite->m_handle;
        leaving.m_exported = sprite->m_exported;
        leaving.m_generation = sprite->m_generation;
        m_leaving.push_back(std::move(leaving));
    }
    // Gone from view now; the node may still be walked this frame, so the
    // handle's list takes it out of the tree at its next flush. The wrapper
    // is free at once: the list keeps the handle, not the wrapper.
    KyMovieClipHandle::ReleaseDeferred(sprite->m_handle);
    sprite->m_node = nullptr;
    sprite->m_exported = nullptr;
    m_free.push_back(sprite);
}

int32_t KyParticleSpriteClipFactory::GetSilhouetteStencilState() const
{
    if (m_renderer == nullptr)
        return -1;
    return m_renderer->GetStencilStateIndexById(KyHash("kStencilSilhouetteObject").GetValue());
}
