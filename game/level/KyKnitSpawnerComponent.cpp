/*
 * Brings the player characters back one at a time at a named spawn point, with two goo blobs
 * tinted in the characters' palettes. The start message lines the characters up, tells them to
 * wait and arms a delay; PostTick then runs the timers, and each expired delay calls Release,
 * which lets one slot go and picks the next. The colour slot passes from Release through a timer
 * to UpdateBlobs, which applies it on set frames of the graphic. Ticks do nothing until Start has
 * set m_active.
 */
#include "game/level/KyKnitSpawnerComponent.h"

#include <tinyxml2.h>

#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector2.h"
#include "engine/anim/KyFlashRenderDelegate.h"
#include "engine/core/KySmartPointer.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyRenderContext.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/KySoundMessage.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyLevelUtils_lists.h"

namespace KyKnitSpawnerLocal
{
constexpr uint32_t kMsgStart = KyHash::Compute("RequestStartPostFailSpawn");
constexpr uint32_t kMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kMsgPostFailSpawn = KyHash::Compute("RequestPostFailSpawn");
constexpr uint32_t kMsgSpawnAnim = KyHash::Compute("RequestSpawnAnim");
constexpr uint32_t kSubscriptions[] = {kMsgPostTick, kMsgStart};
constexpr int32_t kLastSlot = 3;
constexpr uint32_t kMsgQueryPaletteHandle = KyHash::Compute("QueryPaletteHandle");
constexpr const char* kBlobNames[] = {"blob1", "blob2"};
// "QueryPaletteHandle" for the character's current palette group.
constexpr uint32_t kCurrentGroup = 0xFFFFFFFFu;

void SendTo(const KyEntityHandle& target, uint32_t id)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    KyEntityMessage message(id);
    entities->SendMsg(target, message);
}
}  // namespace KyKnitSpawnerLocal

// One goo blob: a clip of its own made from the graphic's child of that name,
// drawn by a render delegate in the child's place with the palette it holds.
struct KyKnitBlob
{
    KySmartPointer<KyMovieClipObject> clip;
    // The render callback keeps a raw pointer to this blob, so the blob must stay at one address
    // while the delegate has a target. Holding it by unique_ptr gives it that fixed address.
    KyFlashRenderDelegate delegate;
    KyFlashMovieClip* child = nullptr;  // the clip the delegate draws in
    KyPaletteHandle palette;
    bool paletteOn = false;

    static void Draw(void* object, KyRenderer* renderer, KyRenderContext* context, KyFlashRenderDelegate*)
    {
        auto* blob = static_cast<KyKnitBlob*>(object);
        if (blob->clip.Get() == nullptr || context == nullptr)
            return;
        // Pop only what was pushed: a full palette stack refuses the push.
        const uint32_t before = context->GetPaletteCount();
        if (blob->paletteOn)
            context->PushPalette(blob->palette.groupHash, blob->palette.paletteHash);
        const bool pushed = context->GetPaletteCount() > before;
        blob->clip->DrawClipInPlace(renderer, context);
        if (pushed)
            context->PopPalette();
    }
};

KY_DEFINE_TYPE_RECORD(KyKnitSpawnerComponent, KyComponentBase::GetStaticType())

KyKnitSpawnerComponent::KyKnitSpawnerComponent(int32_t priority) : KyComponentBase(priority) {}

// The blobs' delegates leave their clips' display lists before they go.
KyKnitSpawnerComponent::~KyKnitSpawnerComponent() { ReleaseBlobs(); }

// Blobs are built later, by UpdateBlobs, so this and the three getters below answer null, false or
// a default palette handle for a blob that does not exist yet, just as for an index out of range.
KyMovieClipObject* KyKnitSpawnerComponent::GetBlobClip(int32_t blob) const
{
    return blob >= 0 && blob < kBlobCount && m_blobs[blob] ? m_blobs[blob]->clip.Get() : nullptr;
}

KyFlashRenderDelegate* KyKnitSpawnerComponent::GetBlobDelegate(int32_t blob) const
{
    return blob >= 0 && blob < kBlobCount && m_blobs[blob] ? &m_blobs[blob]->delegate : nullptr;
}

bool KyKnitSpawnerComponent::IsBlobPaletteOn(int32_t blob) const
{
    return blob >= 0 && blob < kBlobCount && m_blobs[blob] && m_blobs[blob]->paletteOn;
}

KyPaletteHandle KyKnitSpawnerComponent::GetBlobPalette(int32_t blob) const
{
    return blob >= 0 && blob < kBlobCount && m_blobs[blob] ? m_blobs[blob]->palette : KyPaletteHandle();
}

KyComponentBase* KyKnitSpawnerComponent::Create() { return new (std::nothrow) KyKnitSpawnerComponent(); }

KyComponentBase* KyKnitSpawnerComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

bool KyKnitSpawnerComponent::WriteXml(tinyxml2::XMLElement* element)
{
    tinyxml2::XMLElement* own = KySerialize::AddNamedChild(element, kTypeName);
    if (own == nullptr)
        return false;
    return KyComponentBase::WriteXml(own);
}

// For the timers and slots, -1 means not running or none. A timer counts down only while it is
// positive, so 0 stops it as well.
void KyKnitSpawnerComponent::Reset()
{
    m_active = false;
    m_delayTimer = -1.0f;
    m_finishTimer = -1.0f;
    m_animTimer = -1.0f;
    m_currentSlot = -1;
    m_pendingSlot = -1;
    m_colorSlot = -1;
    m_secondColorSlot = -1;
    m_delayIndex = 0;
}

void KyKnitSpawnerComponent::PostInitialize()
{
    Reset();
    m_bornTime = -1.0f;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (uint32_t id : KyKnitSpawnerLocal::kSubscriptions)
            entities->SubscribeToMsg(GetEntityHandle(), id);
    KyLevelUtils::CopyMothershipSpawnDelays(m_delays);

    // The wind-down waits for an alien's "born" animation.
    KyMovieClipHandle born;
    // The clip is loaded only to measure its length and is released again. If it cannot be had,
    // m_bornTime stays at -1 and Release falls back to kFallbackBornTime.
    KyMovieClipHandle::NewMovieClip(born, "duvev");
    if (KyMovieClipObject* clip = born.Get())
    {
        clip->GotoAndStopLabel("born", false);
        m_bornTime = static_cast<float>(clip->GetFrameCount()) / kBornFramesPerSecond;
    }
    born.Release();
    ShowBlobs(false);
}

void KyKnitSpawnerComponent::RemoveEntity()
{
    StopGooSound();
    Reset();
    ReleaseBlobs();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (uint32_t id : KyKnitSpawnerLocal::kSubscriptions)
            entities->UnSubscribeToMsg(GetEntityHandle(), id);
    KyComponentBase::RemoveEntity();
}

void KyKnitSpawnerComponent::ShowBlobs(bool visible)
{
    KyEntity* entity = GetEntity();
    KyGraphicComponent* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    for (const char* name : KyKnitSpawnerLocal::kBlobNames)
        clip->GetChildByName(name).SetVisible(visible);
}

void KyKnitSpawnerComponent::ReleaseBlobs()
{
    for (std::unique_ptr<KyKnitBlob>& blob : m_blobs)
    {
        if (!blob)
            continue;
        // The delegate lets go of its target before the blob is freed, since its callback would
        // otherwise draw through a dangling pointer. The emptied pointers make a second call, from
        // the destructor after RemoveEntity, do nothing.
        blob->delegate.SetTarget(nullptr);
        blob.reset();
    }
}

void KyKnitSpawnerComponent::SetBlobPalette(KyKnitBlob& blob, int32_t slot)
{
    // A negative slot only switches the palette off; blob.palette keeps its last handle. A slot
    // whose character is gone leaves both as they were.
    if (slot < 0)
    {
        blob.paletteOn = false;
        return;
    }
    KyEntity* character = KyGameEntityUtils::GetPlayerEntityHandle(slot).Get();
    if (character == nullptr)
        return;
    KyPaletteHandle palette;
    KyEntityMessage query(KyKnitSpawnerLocal::kMsgQueryPaletteHandle);
    query.SetArgument<uint32_t>(KyKnitSpawnerLocal::kCurrentGroup);
    query.SetResult<KyPaletteHandle*>(&palette);
    character->HandleMessage(query);
    blob.palette = palette;
    blob.paletteOn = true;
}

void KyKnitSpawnerComponent::UpdateBlobs(float dt)
{
    KyEntity* entity = GetEntity();
    KyGraphicComponent* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    KyMovieClipObject* parent = graphic != nullptr ? graphic->GetClip() : nullptr;
    if (parent == nullptr)
        return;
    const uint16_t frame = parent->GetCurrentFrame();
    for (int32_t i = 0; i < kBlobCount; ++i)
    {
        KyFlashMovieClip* child = parent->GetChildByName(KyKnitSpawnerLocal::kBlobNames[i]).GetClip();
        // If creating the clip fails, the blob stays unbuilt and is tried again on the next tick.
        if (!m_blobs[i] && child != nullptr)
        {
            KySmartPointer<KyMovieClipObject> clip(KyMovieClipObject::CreateInstanceOf(child));
            if (clip.Get() == nullptr)
                continue;
            m_blobs[i] = std::make_unique<KyKnitBlob>();
            m_blobs[i]->clip = clip;
            m_blobs[i]->delegate.SetRenderCallback(m_blobs[i].get(), &KyKnitBlob::Draw);
            clip->GotoAndStop(frame, false);
        }
        if (!m_blobs[i])
            continue;
        KyKnitBlob& blob = *m_blobs[i];
        // The blob draws in place of the child found now (the parent's frames
        // may replace the child instance).
        if (child != blob.child)
        {
            blob.delegate.SetTarget(child);
            blob.child = child;
        }
        blob.clip->Tick(dt);
        // After its tick the clip is put back on the parent's frame, which keeps the blob in step
        // with the graphic it is drawn in.
        blob.clip->GotoAndStop(frame, false);
    }
    // The second blob repeats the colour the first one took, even if m_colorSlot has changed in
    // between. If slot 2 is current on the first blob's frame, m_secondColorSlot remembers 2, and
    // blob 1 gets it on its own frame although slot 3 may be current by then. There -1 means
    // nothing is waiting, so "switch the palette off" needs its own value, kNoPalette.
    if (frame == kFirstBlobFrame && m_blobs[0])
    {
        if (m_colorSlot == -1)
        {
            m_blobs[0]->paletteOn = false;
            m_secondColorSlot = kNoPalette;
        }
        else
        {
            SetBlobPalette(*m_blobs[0], m_colorSlot);
            m_secondColorSlot = m_colorSlot;
        }
    }
    else if (frame == kSecondBlobFrame && m_secondColorSlot != -1 && m_blobs[1])
    {
        SetBlobPalette(*m_blobs[1], m_secondColorSlot == kNoPalette ? -1 : m_secondColorSlot);
        m_secondColorSlot = -1;
    }
}

void KyKnitSpawnerComponent::StopGooSound()
{
    if (m_gooSound.IsEmpty())
        return;
    KySoundMessage::RequestStopSound(GetEntityHandle(), GetEntityHandle(), m_gooSound);
    // An emptied handle makes a second stop do nothing and tells Release to start the sound
    // afresh.
    m_gooSound = KySoundPlayHandle();
}

// Any index outside the list gets the last delay. With delays {2, 1}, index 0 gives 2, index 1
// gives 1 and index 5 also gives 1.
float KyKnitSpawnerComponent::DelayAt(int32_t index) const
{
    if (m_delays.empty())
        return kFallbackDelay;
    if (index >= 0 && static_cast<size_t>(index) < m_delays.size())
        return m_delays[static_cast<size_t>(index)];
    return m_delays.back();
}

void KyKnitSpawnerComponent::Start()
{
    const KyEntityHandle spawnHandle = KyLevelUtils::FindEntityByLevelEntityName(kSpawnPointName);
    if (KyEntity* spawn = spawnHandle.Get())
    {
        const Math::KyVector3& at = spawn->GetPosition();
        KyPlayerHandleArray players;
        KyGameEntityUtils::GetPlayerCharacters(players);
        int32_t k = 0;
        for (int32_t i = 0; i < players.count; ++i)
        {
            KyEntity* player = players.handles[i].Get();
            if (player == nullptr)
                continue;
            // k counts only players that resolve, so a missing one leaves no gap: the first stands
            // at at.x + kLineStart and the next one kLineSpacing further on.
            player->Teleport(Math::KyVector2(at.x + kLineSpacing * static_cast<float>(k) + kLineStart, at.y), true);
            KyKnitSpawnerLocal::SendTo(players.handles[i], KyKnitSpawnerLocal::kMsgPostFailSpawn);
            ++k;
        }
        // Without delays the fallback applies from the first release on, so the
        // characters just told to wait are always let go.
        m_delayIndex = 0;
        m_delayTimer = DelayAt(0);
        // Slot 0 is taken even if nobody holds it; Release then sends nothing for it and moves on
        // to the next occupied slot.
        m_currentSlot = 0;
        m_colorSlot = 0;
    }
    ShowBlobs(true);
    m_active = true;
}

// With slots 0 and 2 occupied, the first call releases 0, moves on to slot 2 and waits DelayAt(1),
// as the index counts releases and not slots. The second call releases 2, finds nobody up to slot
// 3 and starts the wind-down.
void KyKnitSpawnerComponent::Release()
{
    m_delayTimer = 0.0f;
    const KyEntityHandle current = KyGameEntityUtils::GetPlayerEntityHandle(m_currentSlot);
    if (current.Get() != nullptr)
    {
        KyKnitSpawnerLocal::SendTo(current, KyKnitSpawnerLocal::kMsgSpawnAnim);
        // The characters share one goo sound; it is requested again only when there is no handle
        // or the sound has stopped.
        if (m_gooSound.IsEmpty() || !KySoundMessage::IsSoundPlaying(GetEntityHandle(), GetEntityHandle(), m_gooSound))
            KySoundMessage::RequestPlaySound(m_gooSound, GetEntityHandle(), GetEntityHandle(), kGooSound, true, false,
                                             true);
    }
    for (int32_t slot = m_currentSlot + 1; slot <= KyKnitSpawnerLocal::kLastSlot; ++slot)
    {
        if (KyGameEntityUtils::GetPlayerEntityHandle(slot).Get() == nullptr)
            continue;
        m_currentSlot = slot;
        m_pendingSlot = slot;
        // The new slot's colour becomes current a second later, when m_animTimer runs out. If
        // another release picks a further slot within that second, it overwrites m_pendingSlot and
        // the earlier colour is skipped.
        m_animTimer = 1.0f;
        ++m_delayIndex;
        m_delayTimer = DelayAt(m_delayIndex);
        return;
    }
    m_currentSlot = -1;
    m_delayTimer = 0.0f;
    // A born animation of 1.5 seconds gives a wind-down of 2.5 seconds, after which OnPostTick
    // clears the colour slot and stops the sound.
    m_finishTimer = (m_bornTime < 0.0f ? kFallbackBornTime : m_bornTime) + 1.0f;
}

void KyKnitSpawnerComponent::OnPostTick(float dt)
{
    if (!m_active)
        return;
    // The blobs are updated first and so use the colour slot left by the previous tick. Release
    // comes last, so the timers it sets lose no time before the next tick.
    UpdateBlobs(dt);
    if (m_finishTimer > 0.0f)
    {
        m_finishTimer -= dt;
        if (m_finishTimer <= 0.0f)
        {
            m_finishTimer = -1.0f;
            m_colorSlot = -1;
            StopGooSound();
        }
    }
    if (m_animTimer > 0.0f)
    {
        m_animTimer -= dt;
        if (m_animTimer <= 0.0f)
        {
            m_animTimer = -1.0f;
            m_colorSlot = m_pendingSlot;
            m_pendingSlot = -1;
        }
    }
    if (m_currentSlot != -1 && m_delayTimer > 0.0f)
    {
        m_delayTimer -= dt;
        if (m_delayTimer <= 0.0f)
            Release();
    }
}

int32_t KyKnitSpawnerComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == KyKnitSpawnerLocal::kMsgStart)
    {
        Start();
        return kMsgResultHandled;
    }
    if (message.GetId() == KyKnitSpawnerLocal::kMsgPostTick)
    {
        OnPostTick(message.GetArgument<float>());
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}
