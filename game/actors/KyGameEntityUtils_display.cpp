// The display half of the gameplay entity utilities: placement, facing, the
// display clip and the contact state.
#include "game/actors/KyGameEntityUtils_display.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/anim/KyFlashMovieClip.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyEntity.h"
#include "engine/physics/KyComponentCollision.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/components/KyGraphicComponent.h"

namespace
{
// Turns an entity handle into what the player sees and what the entity touches. Most calls walk
// the same path: handle, entity, first graphic component, its clip, then the child "guy"; the
// helpers below take those steps and give null or an empty reference where the chain breaks.
// Placement and facing go straight to the entity, and the sign of its x scale is the only record
// of which side it faces. The contact queries read the accumulator of the collision component.
// Equipment is shown by sending nested clips to frames, through a helper that keeps a clip's play
// state across the jump.
constexpr float kPi = 3.14159265358979323846f;
// An x component this small counts as vertical, which keeps the division dy / dx away from zero.
// The limit is absolute, not relative to the length: a direction of (1e-7, 1e-7) is also taken as
// vertical and gives 90 degrees, not 45.
constexpr float kVerticalEpsilon = 1e-6f;
// The gun symbol that shows both on the gun arm and on the arm.
constexpr const char* kGunSymbol = "duvev.gun1";

// The entity's first graphic component (in component order), or null.
KyGraphicComponent* GraphicOf(const KyEntity* entity)
{
    return entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
}

// Gives the whole clip, the parent of "guy". The node can exist without a KyFlashMovieClip behind
// it, so callers that need one test node->GetClip() as well.
KyMovieClipObject* GraphicClipOf(const KyEntity* entity)
{
    const KyGraphicComponent* graphic = GraphicOf(entity);
    return graphic != nullptr ? graphic->GetClip() : nullptr;
}

// The display clip "guy" of the graphic component's clip; empty when absent.
KyMovieClipRef DisplayClipOf(const KyGraphicComponent* graphic)
{
    KyMovieClipObject* node = graphic != nullptr ? graphic->GetClip() : nullptr;
    return node != nullptr ? node->GetChildByName("guy") : KyMovieClipRef();
}

KyMovieClipRef DisplayClipOf(const KyEntityHandle& handle) { return DisplayClipOf(GraphicOf(handle.Get())); }

// Moves the clip to the frame and leaves its playing state as it was (a plain
// goto stops the clip).
void GotoFrameKeepingPlayState(KyFlashMovieClip* clip, uint16_t frame)
{
    if (clip == nullptr)
        return;
    // Must be read before GotoFrame, which stops the clip; read afterwards it would no longer tell
    // the earlier state.
    const bool playing = clip->IsPlaying();
    clip->GotoFrame(frame, false);
    // Clears only the bit that GotoFrame's stop leaves behind and keeps the other flags. The cast
    // is needed because ~ and & work on int.
    clip->SetClipFlags(uint8_t(clip->GetClipFlags() & ~KyFlashMovieClip::kClipStoppedByGoto));
    clip->SetPlaying(playing);
}

// The pointer leads into the collision component, which keeps ownership. Use it at once and do not
// store it, as it is of no use once the component is gone.
const KyCollisionContactAccumulator* ContactsOf(const KyEntityHandle& handle)
{
    const KyEntity* entity = handle.Get();
    const KyComponentCollision* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    return collision != nullptr ? &collision->GetContacts() : nullptr;
}
}  // namespace

namespace KyGameEntityUtils
{
// Rotation modes other than the two named ones leave the rotation as it was, while position, depth
// and facing are still set. The result is faceLeft even when the handle does not resolve, so it
// does not tell whether anything was placed.
bool PlaceEntityAlongDirection(const Math::KyVector2& position, const Math::KyVector2& direction, bool faceLeft,
                               int32_t depth, int32_t rotationMode, const KyEntityHandle& handle)
{
    KyEntity* entity = handle.Get();
    if (entity == nullptr)
        return faceLeft;
    entity->SetPosition(position.x, position.y);
    entity->SetDepth(depth);
    if (rotationMode == kRotateByAngle)
    {
        entity->SetRotation(direction.GetAngleDegrees() + 90.0f);
    }
    else if (rotationMode == kRotateWithinHalf)
    {
        float angle;
        // With no usable slope, only the sign of y decides: upward or downward gives -90 or 90
        // degrees, and a zero direction gives 90.
        if (std::fabs(direction.x) <= kVerticalEpsilon)
            angle = direction.y < 0.0f ? -kPi / 2.0f : kPi / 2.0f;
        else
            angle = std::atan(direction.y / direction.x);
        entity->SetRotation(angle * 180.0f / kPi);
    }
    const float scaleX = entity->GetScale().x;
    // The sign is flipped, not assigned, so the size survives: a scale of -1.5 with faceLeft false
    // becomes 1.5. When the side already matches, the scale is not touched.
    if (faceLeft != (scaleX < 0.0f))
        entity->SetScaleX(-scaleX);
    return faceLeft;
}

KyMovieClipObject* GetEntityMovieClipObject(const KyEntityHandle& handle) { return GraphicClipOf(handle.Get()); }

bool GetChildClipOffset(const KyEntityHandle& handle, Math::KyVector2& out, const char* childName)
{
    if (handle.GetIndex() == 0)
        return false;
    KyEntity* entity = handle.Get();
    KyMovieClipObject* node = GraphicClipOf(entity);
    if (node == nullptr || node->GetClip() == nullptr)
        return false;
    const KyMovieClipRef child = node->FindDescendantByName(childName != nullptr ? childName : "muzzle");
    if (!child.IsValid())
        return false;
    // The child's own origin, (0, 0, 0) in its local space, is carried to world space to find
    // where the child sits.
    Math::KyVector3 point(0.0f, 0.0f, 0.0f);
    child.LocalToWorld(point, false);
    // Keep this ahead of GetWorldPosition, whose result is the other end of the subtraction.
    entity->UpdateTransform();
    const Math::KyVector3& origin = entity->GetWorldPosition();
    // The offset is in world axes, with the entity's rotation and facing already in it: a child at
    // (12, 5) on an entity at (10, 9) gives (2, -4). Add it to the world position without rotating
    // it again.
    out = Math::KyVector2(point.x - origin.x, point.y - origin.y);
    return true;
}

// Unlike GetChildClipOffset, this overwrites out even when it returns false.
bool GetEntityMovieClip(KyMovieClipRef& out, const KyEntityHandle& handle)
{
    out = DisplayClipOf(handle);
    return out.IsValid();
}

uint16_t GetEntityCurrentFrame(const KyEntityHandle& handle) { return DisplayClipOf(handle).GetCurrentFrame(); }

uint16_t GetEntityTotalFrames(const KyEntityHandle& handle) { return DisplayClipOf(handle).GetTotalFrames(); }

// The result is 0 for a null label as well as for a missing clip, so test for 0 before using it as
// a frame to go to.
uint16_t GetEntityFrameFromLabel(const KyEntityHandle& handle, const char* label)
{
    const KyMovieClipRef clip = DisplayClipOf(handle);
    return clip.IsValid() && label != nullptr ? clip.GetFrameNumberFromLabel(label) : 0;
}

// Reads the whole clip, whereas the frame numbers above come from its child "guy"; the label and
// those numbers therefore belong to different timelines. Clearing out first makes sure no old text
// stays when there is no clip.
void GetEntityCurrentFrameLabel(KyStringFixed<64>& out, const KyEntityHandle& handle)
{
    out = "";
    if (const KyMovieClipObject* node = GraphicClipOf(handle.Get()))
        node->GetFrameLabelText(out);
}

bool EntityHasFrameLabel(const KyEntityHandle& handle, const char* label)
{
    const KyGraphicComponent* graphic = GraphicOf(handle.Get());
    return graphic != nullptr && graphic->HasLabel(label);
}

// Without a graphic component the answer is false, but a component whose clip lacks "guy" gives
// true, because an empty reference reads as not playing.
bool IsEntityAnimationStopped(const KyEntityHandle& handle)
{
    const KyGraphicComponent* graphic = GraphicOf(handle.Get());
    return graphic != nullptr && !DisplayClipOf(graphic).IsPlaying();
}

// This query changes the clip: on the last frame it also stops it, so playback does not go on past
// the end. With no "guy" both frame numbers read 0 and match, so the answer is true and a state
// waiting for the end is not held up.
bool IsEntityAnimationAtEnd(const KyEntityHandle& handle)
{
    const KyGraphicComponent* graphic = GraphicOf(handle.Get());
    if (graphic == nullptr)
        return false;
    KyMovieClipRef clip = DisplayClipOf(graphic);
    if (clip.GetCurrentFrame() != clip.GetTotalFrames())
        return false;
    clip.Stop();
    return true;
}

bool StopEntityAnimationAtEnd(const KyEntityHandle& handle, bool* drawn)
{
    const KyGraphicComponent* graphic = GraphicOf(handle.Get());
    if (drawn != nullptr)
        *drawn = graphic != nullptr;
    if (graphic == nullptr)
        return false;
    KyMovieClipRef clip = DisplayClipOf(graphic);
    // The stop comes before the IsPlaying test below, so the very call that finds the last frame
    // already returns true. A clip stopped earlier, on some other frame, gives true too, which
    // IsEntityAnimationAtEnd would not.
    if (clip.GetCurrentFrame() == clip.GetTotalFrames())
        clip.Stop();
    return !clip.IsPlaying();
}

void PlayEntityAnimation(const KyEntityHandle& handle, const char* label, bool restart)
{
    if (KyGraphicComponent* graphic = GraphicOf(handle.Get()))
        graphic->PlayAnim(label, restart);
}

void StopEntityAnimation(const KyEntityHandle& handle)
{
    if (KyGraphicComponent* graphic = GraphicOf(handle.Get()))
        graphic->StopAnim();
}

void ResumeEntityAnimation(const KyEntityHandle& handle)
{
    KyMovieClipObject* node = GraphicClipOf(handle.Get());
    KyFlashMovieClip* clip = node != nullptr ? node->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    // Playing is set first because the helper reads that state and restores it after its jump. The
    // jump to the current frame shows no other frame; it is there to clear the stopped-by-goto
    // flag.
    clip->SetPlaying(true);
    GotoFrameKeepingPlayState(clip, clip->GetCurrentFrame());
}

uint8_t GetEntityFacing(const KyEntityHandle& handle)
{
    const KyEntity* entity = handle.Get();
    return entity != nullptr && entity->GetScale().x < 0.0f ? kFacingLeft : kFacingRight;
}

void SetEntityFacing(const KyEntityHandle& handle, uint8_t mode, bool faceLeft)
{
    if (mode == 0)
        return;
    KyEntity* entity = handle.Get();
    if (entity == nullptr)
        return;
    const float scaleX = entity->GetScale().x;
    const bool facesNamedSide = faceLeft ? scaleX < 0.0f : scaleX > 0.0f;
    // With faceLeft true and an x scale of 1, the named side is not faced: mode 1 compares true
    // with false and goes on to flip to -1, while mode 2 compares false with false and returns, as
    // the entity already faces the other side.
    if ((mode == 1) == facesNamedSide)
        return;
    entity->SetScaleX(-scaleX);
}

// Despite the general name, the flag read here is the ground contact.
bool IsCollisionFlagSet(const KyEntityHandle& handle)
{
    const KyCollisionContactAccumulator* contacts = ContactsOf(handle);
    return contacts != nullptr && contacts->m_onGround;
}

bool IsOnDropDownEdge(const KyEntityHandle& handle)
{
    const KyCollisionContactAccumulator* contacts = ContactsOf(handle);
    return contacts != nullptr && contacts->m_onDropDownEdge;
}

bool IsOnDiggableGround(const KyEntityHandle& handle)
{
    const KyCollisionContactAccumulator* contacts = ContactsOf(handle);
    return contacts != nullptr && contacts->m_onDiggableGround;
}

// A zero wall normal stands for no wall contact, so the length alone answers the question.
bool IsTouchingWall(const KyEntityHandle& handle)
{
    const KyCollisionContactAccumulator* contacts = ContactsOf(handle);
    return contacts != nullptr && contacts->m_wallNormal.LengthSquared() > 0.0f;
}

bool IsMovingIntoWall(const KyEntityHandle& handle, float directionX)
{
    return IsEntityMovingIntoWall(handle.Get(), directionX);
}

bool IsEntityMovingIntoWall(const KyEntity* entity, float directionX)
{
    const KyComponentCollision* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    if (collision == nullptr)
        return false;
    const Math::KyVector2& wall = collision->GetContacts().m_wallNormal;
    // Only the signs of the x parts matter: a normal of (-1, 0) with directionX 1 gives -1, which
    // is into the wall. A directionX of 0 gives 0 and so false, even while touching.
    return wall.LengthSquared() > 0.0f && wall.x * directionX < 0.0f;
}

// When two entries name the same clip, the later one decides its frame and visibility.
void ApplyEquipmentDisplayInfos(const std::vector<KyEquipmentDisplayData>& infos, KyMovieClipObject* clip)
{
    if (clip == nullptr)
        return;
    // The clip object's identity spreads the perpetual start frames of
    // characters dressed at the same moment.
    const uint16_t perpetualOffset = uint16_t(reinterpret_cast<uintptr_t>(clip));
    for (const KyEquipmentDisplayData& info : infos)
    {
        const char* name = info.attachmentName.CStr();
        KyMovieClipRef target;
        if (info.useNamedClip != 0 && std::strcmp(name, kGunSymbol) == 0)
        {
            const KyMovieClipRef guy = clip->GetChildByName("guy");
            const KyMovieClipRef gunArm = guy.FindDescendant("gunarm");
            if (gunArm.IsValid())
            {
                // The gun arm's copy is finished here, while the arm's copy becomes target and
                // goes through the common steps below. A perpetual animation is therefore started
                // only on the arm's copy.
                KyMovieClipRef held = gunArm.FindDescendantByExportName(kGunSymbol);
                GotoFrameKeepingPlayState(held.GetClip(), info.frame);
                held.SetVisible(info.hidden == 0);
                target = guy.FindDescendant("arm").FindDescendantByExportName(kGunSymbol);
            }
            else
            {
                target = clip->FindDescendantBySecondName(name);
            }
        }
        else if (info.useNamedClip != 0)
        {
            target = clip->FindDescendantBySecondName(name);
        }
        else
        {
            target = clip->FindDescendantByName(name);
        }
        // The frame is set before the perpetual animation starts, so the "perpetual" child is
        // looked up in the clip as it stands on its new frame.
        GotoFrameKeepingPlayState(target.GetClip(), info.frame);
        target.SetVisible(info.hidden == 0);
        if (info.perpetual != 0)
            StartPerpetualAnimation(target, perpetualOffset);
    }
}

void StartPerpetualAnimation(const KyMovieClipRef& clip, uint16_t offset)
{
    const KyMovieClipRef perpetual = clip.GetChild("perpetual");
    const uint32_t frames = perpetual.GetTotalFrames();
    // Also protects the modulo below: one frame would make the divisor 0, and no frames would wrap
    // it round to a huge unsigned number.
    if (frames <= 1)
        return;
    const uint32_t tick = uint16_t(KyMovieClipObject::GetAnimationTick());
    // The sum of two 16-bit values is taken in 32 bits and cannot overflow. With offset 10, tick
    // 25 and 11 frames: 35 % 10 + 1 = 6. The result runs from 1 to frames - 1.
    GotoFrameKeepingPlayState(perpetual.GetClip(), uint16_t((uint32_t(offset) + tick) % (frames - 1) + 1));
}
// Fills in only the attachment name and the frame. The other fields, such as hidden, perpetual and
// useNamedClip, keep what the caller put there, so set them up beforehand.
bool EquipmentDisplayForFrameStat(uint32_t stat, int32_t frame, KyEquipmentDisplayData& out)
{
    const char* clip = nullptr;
    if (stat == KyHash::Compute("headframe"))
        clip = "headclip";
    else if (stat == KyHash::Compute("shoulderframe"))
        clip = "armor";
    else if (stat == KyHash::Compute("backpackframe"))
        clip = "pack";
    else
        return false;
    out.attachmentName = clip;
    // The frame field is 8 bits wide: values from 0 to 255 arrive unchanged, larger ones keep
    // their low byte, so 300 becomes 44.
    out.frame = uint8_t(frame);
    return true;
}
}  // namespace KyGameEntityUtils
