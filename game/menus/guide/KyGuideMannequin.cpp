/*
 * Dresses, poses and draws a character body clip through a placeholder clip owned by the guide.
 * Setters store the part list and palette; the base tick then applies them to the body, so a
 * change shows from the next tick on. Attaching points the render delegate at a placeholder, and
 * the delegate calls back into the mannequin's rendering. The alien variant hides clips after the
 * base tick, while the enemy variant poses its clips before it. A body can be absent at any time,
 * and after destruction the delegate is gone too, so methods check for both.
 */
#include "game/menus/guide/KyGuideMannequin.h"

#include <algorithm>
#include <cstring>

#include "engine/anim/KyFlashRenderDelegate.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/menus/guide/KyGuideMenu_local.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/online/KyPlayerCharacterQueries.h"

namespace
{
constexpr uint32_t kMsgQueryEquipment = KyHash::Compute("QueryEquipmentDisplayInfo");
constexpr uint32_t kMsgQueryPalette = KyHash::Compute("QueryPaletteHandle");
// "QueryPaletteHandle" for the character's current palette group.
constexpr uint32_t kCurrentPaletteGroup = 0xFFFFFFFFu;

// A null body gives a default ref, so callers test IsValid on the result instead of checking the
// pointer first.
KyMovieClipRef BodyRef(KyMovieClipObject* body)
{
    return body != nullptr ? KyMovieClipRef(body->GetClip(), body) : KyMovieClipRef();
}

void PoseFrame(KyMovieClipRef clip, uint16_t frame)
{
    if (clip.IsValid())
        clip.GotoFrame(frame, false);
}

// Each part found by its instance name, or by its library symbol when the
// record says so, goes to its frame (0: the last) and shows unless hidden.
void DressBody(const std::vector<KyEquipmentDisplayData>& parts, const KyMovieClipRef& body)
{
    for (const KyEquipmentDisplayData& part : parts)
    {
        KyMovieClipRef clip = part.useNamedClip != 0 ? body.FindDescendantByExportName(part.attachmentName.CStr())
                                                     : body.FindDescendant(part.attachmentName.CStr());
        // A part this body has no clip for is skipped, and the rest of the list is still applied.
        if (!clip.IsValid())
            continue;
        clip.GotoFrame(part.frame != 0 ? uint16_t(part.frame) : clip.GetTotalFrames(), false);
        clip.SetVisible(part.hidden == 0);
    }
}

// These records are looked up by library symbol, not instance name. The frame is capped because it
// is stored in a byte: 300 becomes 255. A frame of 0 is kept, and DressBody reads it as the last
// frame.
KyEquipmentDisplayData PartRecord(const char* name, uint32_t frame, bool perpetual)
{
    KyEquipmentDisplayData part;
    part.attachmentName = name;
    part.useNamedClip = 1;
    part.perpetual = perpetual ? 1 : 0;
    part.frame = static_cast<uint8_t>(std::min<uint32_t>(frame, 255u));
    return part;
}
}  // namespace

KyGuideMannequin::KyGuideMannequin() : m_delegate(std::make_unique<KyFlashRenderDelegate>())
{
    m_parts.reserve(4);
    // The callback carries a plain this pointer. The mannequin owns the delegate, so the pointer
    // stays good for as long as the delegate exists.
    m_delegate->SetRenderCallback(this, &KyGuideMannequin::DrawMannequin);
}

KyGuideMannequin::~KyGuideMannequin()
{
    // After Destroy the delegate is already null. Otherwise it drops its target here, before the
    // member itself is freed.
    if (m_delegate)
        m_delegate->SetTarget(nullptr);
    m_body.RemoveFromParentAndRelease();
}

void KyGuideMannequin::DrawMannequin(void* self, KyRenderer* renderer, KyRenderContext* context,
                                     KyFlashRenderDelegate*)
{
    static_cast<KyGuideMannequin*>(self)->Render(renderer, context);
}

void KyGuideMannequin::SetBodyClip(const char* clipName)
{
    m_body.RemoveFromParentAndRelease();
    if (clipName == nullptr || clipName[0] == '\0')
        return;
    KyMovieClipHandle::NewMovieClip(m_body, clipName);
    // If no clip could be made the mannequin stays without a body: ticks then skip the dressing
    // and AttachToClip hides it.
    if (KyMovieClipObject* body = m_body.Get())
    {
        body->GotoAndPlayLabel("idle");
        AddChild(body, 0);
    }
}

void KyGuideMannequin::SetPartFrame(const KyEquipmentDisplayData& part)
{
    // Frame 0 means "leave the part alone" here, whereas in DressBody it selects the last frame.
    if (part.frame == 0)
        return;
    const size_t length = std::strlen(part.attachmentName.CStr());
    // Equal lengths are required first, so "duvev.hat1" cannot match a longer name that starts the
    // same way, and memcmp stays inside both strings. A name that is not in the list adds nothing.
    for (KyEquipmentDisplayData& own : m_parts)
        if (std::strlen(own.attachmentName.CStr()) == length &&
            std::memcmp(own.attachmentName.CStr(), part.attachmentName.CStr(), length) == 0)
        {
            own.frame = part.frame;
            return;
        }
}

// Only stores the two hashes; Tick hands them to the body.
void KyGuideMannequin::SetPalette(uint32_t group, uint32_t palette)
{
    m_paletteGroup = group;
    m_palette = palette;
}

void KyGuideMannequin::AttachToClip(const KyMovieClipRef& clip)
{
    // A destroyed mannequin has no delegate left: it stays hidden.
    if (m_body.Get() == nullptr || !m_delegate || !clip.IsValid())
    {
        Hide();
        return;
    }
    SetVisible(true);
    m_delegate->SetTarget(clip.GetClip());
}

void KyGuideMannequin::Hide()
{
    SetVisible(false);
    if (m_delegate)
        m_delegate->SetTarget(nullptr);
}

void KyGuideMannequin::PlayLabel(const char* label)
{
    if (label != nullptr && label[0] != '\0')
        if (KyMovieClipObject* body = m_body.Get())
            body->GotoAndPlayLabel(label);
}

void KyGuideMannequin::SetPosition(float x, float y)
{
    if (KyMovieClipObject* body = m_body.Get())
        body->SetPosition(x, y);
}

void KyGuideMannequin::SetScale(float scale)
{
    if (KyMovieClipObject* body = m_body.Get())
        body->SetScale(scale, scale);
}

KyFlashMovieClip* KyGuideMannequin::GetTargetClip() const { return m_delegate ? m_delegate->GetOwnerClip() : nullptr; }

void KyGuideMannequin::Tick(float dt)
{
    KyEntity::Tick(dt);
    KyMovieClipObject* body = m_body.Get();
    if (body == nullptr)
        return;
    DressBody(m_parts, BodyRef(body));
    // Comes after DressBody, so the clip ends up hidden even if a part record has just shown it.
    BodyRef(body).FindDescendant("clone_head").SetVisible(false);
    body->SetPalette(m_paletteGroup, m_palette);
}

// Afterwards the object may still be referenced, but it has neither body nor delegate:
// AttachToClip only hides it and GetTargetClip returns null.
void KyGuideMannequin::Destroy()
{
    m_body.RemoveFromParentAndRelease();
    if (m_delegate)
        m_delegate->SetTarget(nullptr);
    m_delegate.reset();
    KyEntity::Destroy();
}

void KyGuideMannequin_Duvev::Tick(float dt)
{
    // The base tick goes first because dressing the parts also sets their visibility; the hiding
    // below must have the last word.
    KyGuideMannequin::Tick(dt);
    const KyMovieClipRef guy = BodyRef(GetBodyClip()).GetChild("guy");
    if (!guy.IsValid())
        return;
    // The instance name is tried first, then the library symbol, for bodies whose backpack clip
    // has no such instance name.
    KyMovieClipRef backpack = guy.FindDescendant("backpack");
    if (!backpack.IsValid())
        backpack = guy.FindDescendantByExportName("duvev.backpacks");
    backpack.SetVisible(false);
    guy.FindDescendant("gunarm").SetVisible(false);
}

KySmartPointer<KyGuideMannequin_Duvev> KyGuideMannequin_Duvev::Make()
{
    KySmartPointer<KyGuideMannequin_Duvev> mannequin = new KyGuideMannequin_Duvev();
    mannequin->SetBodyClip("duvev");
    // ShowIn makes it visible once there is a valid place to draw in.
    mannequin->SetVisible(false);
    return mannequin;
}

void KyGuideMannequin_Duvev::DestroyHeld(KySmartPointer<KyGuideMannequin_Duvev>& held)
{
    // Destroy strips the body and the delegate at once, even if another reference keeps the object
    // alive after this one is dropped.
    if (held.Get() != nullptr)
        held->Destroy();
    held = KySmartPointer<KyGuideMannequin_Duvev>();
}

void KyGuideMannequin_Duvev::HideHeld(KyGuideMannequin_Duvev* held)
{
    if (held != nullptr)
        held->Hide();
}

void KyGuideMannequin_Duvev::ShowIn(const KyMovieClipRef& details, float dt)
{
    // Without valid details, or without the place inside them, the ref is invalid and AttachToClip
    // hides the alien; the tick below still runs.
    AttachToClip(details.IsValid() ? details.GetChild("duvev") : KyMovieClipRef());
    Tick(dt);
}

void KyGuideMannequin_Duvev::SetPartFrame(const char* part, int32_t frame)
{
    // A negative frame becomes 0, which the base overload ignores: -1 changes nothing, 3 sets
    // frame 3.
    SetPartFrame(PartRecord(part, static_cast<uint32_t>(std::max(0, frame)), false));
}

void KyGuideMannequin_Duvev::Equip(KyGuideMannequin* mannequin, int32_t playerSlot, const KyGameUserProfile* profile,
                                   const KyArmoryLibrary* armory)
{
    if (mannequin == nullptr)
        return;
    std::vector<KyEquipmentDisplayData> parts;
    KyPaletteHandle palette;
    // A slot outside the range gives a null handle, so slot -1 is dressed from the profile and the
    // armory.
    const KyEntityHandle player = playerSlot >= 0 && playerSlot < KyGameEntityUtils::kMaxPlayerCharacters
                                      ? KyGameEntityUtils::GetPlayerEntityHandle(playerSlot)
                                      : KyEntityHandle();
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (!player.IsNull() && entities != nullptr)
    {
        // Both queries get pointers to the locals above for the character to fill. One left
        // unanswered keeps its empty or default value, which is still applied at the end.
        KyEntityMessage queryParts(kMsgQueryEquipment);
        queryParts.SetArgument(&parts);
        entities->SendMsg(player, queryParts);
        KyEntityMessage queryPalette(kMsgQueryPalette);
        queryPalette.SetArgument<uint32_t>(kCurrentPaletteGroup);
        queryPalette.SetResult<KyPaletteHandle*>(&palette);
        entities->SendMsg(player, queryPalette);
    }
    else if (armory != nullptr)
    {
        // Frame 1 stands when there is no profile, nothing is equipped, the item is of another
        // type or the armory does not know it.
        uint32_t hatFrame = 1;
        uint32_t gunFrame = 1;
        if (profile != nullptr)
        {
            const KyInventoryItem* hat = KyGameUserProfileUtils::FindEquippedHat(*profile);
            const KyHatItemData* hatItem = hat != nullptr ? hat->AsHat() : nullptr;
            if (const KyHatData* data = hatItem != nullptr ? armory->FindHat(hatItem->hatId) : nullptr)
                hatFrame = data->frame;
            const KyInventoryItem* gun = KyGameUserProfileUtils::FindEquippedGun(*profile);
            const KyGunItemData* gunItem = gun != nullptr ? gun->AsGun() : nullptr;
            if (const KyGunData* data = gunItem != nullptr ? armory->FindGun(gunItem->name.CStr()) : nullptr)
                gunFrame = data->weapondisplay.frame;
            if (const KyInventoryItem* item = KyGameUserProfileUtils::FindEquippedPalette(*profile))
                palette = KyInventoryUtils::GetPaletteHandle(*item);
        }
        // The hat is spread over three clips that share one frame; the gun needs a single clip.
        parts = {PartRecord("duvev.hat0", hatFrame, true), PartRecord("duvev.hat1", hatFrame, false),
                 PartRecord("duvev.hat2", hatFrame, false), PartRecord("duvev.gun1", gunFrame, false)};
    }
    // With neither a live character nor an armory both values are still at their defaults, so the
    // mannequin loses its earlier parts and palette.
    mannequin->SetParts(parts);
    mannequin->SetPalette(palette.groupHash, palette.paletteHash);
}

void KyGuideMannequin_Enemy::Tick(float dt)
{
    const KyMovieClipRef body = BodyRef(GetBodyClip());
    if (body.IsValid())
    {
        // The poses are set before the base tick, so a part record for one of these clips can
        // still override its resting frame.
        PoseFrame(body.FindDescendantByExportName("fbi.agent.head"), 1);
        PoseFrame(body.GetChild("guy").GetChild("body"), 1);
        PoseFrame(body.GetChild("car").GetChild("chassis"), 1);
        const KyMovieClipRef eyes = body.FindDescendant("eyes");
        PoseFrame(eyes, eyes.GetTotalFrames());
        PoseFrame(body.FindDescendant("blade"), 1);
        // Several clips may carry this name, so each one found is set to frame 1.
        body.ForEachDescendant(
            "healthstate", [](void*, const KyMovieClipRef& clip) { PoseFrame(clip, 1); }, nullptr);
    }
    KyGuideMannequin::Tick(dt);
}
