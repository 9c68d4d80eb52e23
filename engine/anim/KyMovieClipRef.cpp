// The movie-clip reference's operations. The reference is a display-tree value
// (engine/render/KyMovieClipRef.h); what it does with the clip needs the
// animation runtime, so its operations are defined here.
#include "engine/render/KyMovieClipRef.h"

#include <cmath>

#include "engine/anim/KyFlashCXform.h"
#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/anim/KyFlashParser.h"
#include "engine/anim/KyMovieClipUtils.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyEngine.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyMovieClipObject.h"

namespace
{
// The file's id of a name; 0 for a name the file does not define.
uint16_t NameIdOf(const KyFlashMovieClip* clip, const char* name)
{
    // Id 0 stands for every failure here: no clip, no name, an empty name, or a clip without a
    // parser. Callers therefore test the id alone, and a non-zero id also proves that the clip is
    // not null.
    if (clip == nullptr || name == nullptr || name[0] == 0 || clip->GetParser() == nullptr)
        return 0;
    return clip->GetParser()->GetNameTable().FindName(name);
}

// The type test comes before the cast, so a null or a character that is not a clip gives null
// instead of a wrongly typed pointer.
KyFlashMovieClip* AsClip(KyFlashCharacter* character)
{
    return character != nullptr && character->IsMovieClip() ? static_cast<KyFlashMovieClip*>(character) : nullptr;
}

// The first match in display-list order wins when several children share a name. Ids are stored
// signed, so the unsigned id is converted before the compare: 40000 is held as -25536, and
// comparing it unconverted would never match.
KyFlashMovieClip* DirectChild(const KyFlashMovieClip* clip, uint16_t nameId)
{
    // Without the test for 0, an unknown name would match any child clip whose own name id is 0.
    if (clip == nullptr || nameId == 0)
        return nullptr;
    for (KyFlashCharacter* member = clip->GetDisplayList().GetFirst(); member != nullptr; member = member->m_next)
        if (member->m_nameId == int16_t(nameId) && member->IsMovieClip())
            return static_cast<KyFlashMovieClip*>(member);
    return nullptr;
}

// Depth first over nested clips: each child is tested before its own children.
template <class Match>
KyFlashMovieClip* FindNested(const KyFlashMovieClip* clip, const Match& match)
{
    // The clip is dereferenced unchecked, so callers must rule out null first; they do it through
    // a non-zero id or a test of their own.
    for (KyFlashCharacter* member = clip->GetDisplayList().GetFirst(); member != nullptr; member = member->m_next)
    {
        KyFlashMovieClip* child = AsClip(member);
        if (child == nullptr)
            continue;
        if (match(*child))
            return child;
        // A hit in a nested clip is passed straight up through all levels, which ends the search.
        // Null means only that this branch is exhausted, and the loop goes on to the next sibling.
        if (KyFlashMovieClip* found = FindNested(child, match))
            return found;
    }
    return nullptr;
}

// Calls visit for every nested clip whose name field (an instance or an
// export name) holds the id; nothing for id 0.
void VisitNested(const KyFlashMovieClip* clip, KyMovieClipObject* owner, uint16_t id, int16_t KyFlashMovieClip::*field,
                 void (*visit)(void* user, const KyMovieClipRef& clip), void* user)
{
    // A null visit is caught here because the lambda below calls it without a test.
    if (clip == nullptr || id == 0 || visit == nullptr)
        return;
    // FindNested stops at the first clip its test accepts: the test visits and declines.
    FindNested(clip, [&](const KyFlashMovieClip& c) {
        // The member pointer picks the field to compare, so one walk serves both instance and
        // export names. After visit returns, the walk still reads the clip's children and its
        // m_next, so the callback must not delete the clip or take it off its display list.
        if (c.*field == int16_t(id))
            visit(user, KyMovieClipRef(const_cast<KyFlashMovieClip*>(&c), owner));
        return false;
    });
}

// The clip's matrix followed by its parents' up to (not including) the
// owner's root clip, whose matrix carries the node's own transform.
KyFlashMatrix ChainMatrix(const KyFlashMovieClip* clip, const KyMovieClipObject* owner, bool interpolated, float t)
{
    // With no owner the root is null, and the walk below ends at the clip that has no parent.
    const KyFlashMovieClip* root = owner != nullptr ? owner->GetClip() : nullptr;
    KyFlashMatrix matrix = KyFlashMatrixOps::Identity();
    for (const KyFlashMovieClip* c = clip; c != nullptr; c = c->GetParent())
    {
        // The top clip's matrix is left out even when there is no owner. For a clip C inside B
        // inside the root A, the result is B's matrix combined with C's; for A itself it is the
        // identity.
        if (c == root || c->GetParent() == nullptr)
            break;
        // The walk goes from the inside out, so each parent's matrix goes on the left of what has
        // been gathered so far.
        matrix = KyFlashMatrixOps::Concatenate(interpolated ? c->GetInterpolatedMatrix(t) : c->m_matrix, matrix);
    }
    return matrix;
}

float OwnerUnitScale(const KyMovieClipObject* owner)
{
    // SyncClipTransform puts the same pixel-to-world factor into the root clip's matrix.
    // ChainMatrix leaves that matrix out, so its users have to apply the factor themselves.
    return owner != nullptr && (owner->GetClipFlags() & KyMovieClipObject::kClipWorldUnits) != 0
               ? KyEngine::GetPixelToWorld()
               : 1.0f;
}

// The clip must not be null, and callers must test m_valid before they use the edges.
KyBounds2D ClipBounds(const KyFlashMovieClip* clip)
{
    KyBounds2D box;
    clip->GetBounds(KyFlashMatrixOps::Identity(), box);
    return box;
}

// Hundredths of a degree by truncation toward zero, wrapped into [-18000, 18000].
int32_t TruncateAngle(float degrees) { return KyMovieClipObject::WrapAngle(int32_t(degrees * 100.0f)); }

// A point of the clip's local space in the owner's local space: through the
// clip's (interpolated) matrix chain, in world units when the owner lives in them.
void ClipToOwnerSpace(const KyFlashMovieClip* clip, const KyMovieClipObject* owner, bool interpolated,
                      float clipFactor, Math::KyVector3& point)
{
    const KyFlashMatrix matrix = ChainMatrix(clip, owner, interpolated, clipFactor);
    float x = 0.0f, y = 0.0f;
    KyFlashMatrixOps::TransformPoint(matrix, point.x, point.y, x, y);
    const float unit = OwnerUnitScale(owner);
    // The factor is applied after the matrix, so the chain's translations are scaled along with
    // the point. The z value stays as the caller gave it.
    point.x = x * unit;
    point.y = y * unit;
}
}  // namespace

// --- navigation ---------------------------------------------------------------------

KyMovieClipRef KyMovieClipRef::GetChild(const char* instanceName) const
{
    // A failed lookup gives a reference without a clip that still carries the owner. A null m_clip
    // needs no test here, since it yields id 0 and then no child.
    return KyMovieClipRef(DirectChild(m_clip, NameIdOf(m_clip, instanceName)), m_owner);
}

KyMovieClipRef KyMovieClipRef::FindDescendant(const char* instanceName) const
{
    const uint16_t id = NameIdOf(m_clip, instanceName);
    // This also covers a null m_clip, which FindNested would dereference.
    if (id == 0)
        return KyMovieClipRef(nullptr, m_owner);
    return KyMovieClipRef(FindNested(m_clip, [id](const KyFlashMovieClip& c) { return c.m_nameId == int16_t(id); }),
                          m_owner);
}

void KyMovieClipRef::ForEachDescendant(const char* instanceName,
                                       void (*visit)(void* user, const KyMovieClipRef& clip), void* user) const
{
    // VisitNested deals with an unknown name, a null clip and a null callback by visiting nothing.
    VisitNested(m_clip, m_owner, NameIdOf(m_clip, instanceName), &KyFlashMovieClip::m_nameId, visit, user);
}

KyMovieClipRef KyMovieClipRef::FindDescendantByExportName(const char* exportName) const
{
    const uint16_t id = NameIdOf(m_clip, exportName);
    if (id == 0)
        return KyMovieClipRef(nullptr, m_owner);
    // Export names are looked up in the same name table as instance names; only the field compared
    // differs.
    return KyMovieClipRef(
        FindNested(m_clip, [id](const KyFlashMovieClip& c) { return c.m_exportNameId == int16_t(id); }), m_owner);
}

void KyMovieClipRef::ForEachDescendantByExportName(const char* exportName,
                                                   void (*visit)(void* user, const KyMovieClipRef& clip),
                                                   void* user) const
{
    VisitNested(m_clip, m_owner, NameIdOf(m_clip, exportName), &KyFlashMovieClip::m_exportNameId, visit, user);
}

// Each segment between dots is looked up among the direct children of the clip found so far, so
// "a.b" is child b of child a. Leading, doubled and trailing dots are skipped: ".a..b." finds the
// same clip.
KyMovieClipRef KyMovieClipRef::FindByPath(const char* path) const
{
    if (m_clip == nullptr || path == nullptr)
        return KyMovieClipRef();
    KyMovieClipRef current = *this;
    bool stepped = false;
    const char* p = path;
    while (*p != 0)
    {
        while (*p == '.')
            ++p;
        const char* start = p;
        while (*p != 0 && *p != '.')
            ++p;
        // Only trailing dots were left, so the path ends with the clip reached so far.
        if (p == start)
            break;
        // The segment is copied out because GetChild needs a terminated string and the path goes
        // on after the dot.
        KyStringFixed<64> name;
        name.Append(start, int32_t(p - start));
        current = current.GetChild(name.CStr());
        stepped = true;
        if (current.IsEmpty())
            return KyMovieClipRef();
    }
    // A path with no segment, such as "" or "..", gives an empty reference rather than this clip.
    return stepped ? current : KyMovieClipRef();
}

KyMovieClipRef KyMovieClipRef::GetParent() const
{
    return KyMovieClipRef(m_clip != nullptr ? m_clip->GetParent() : nullptr, m_owner);
}

// --- frames -------------------------------------------------------------------------

uint16_t KyMovieClipRef::GetCurrentFrame() const
{
    if (m_clip == nullptr)
        return 0;
    // A clip whose frame is still 0 reports 1, so 0 from this method means that there is no clip.
    return m_clip->GetCurrentFrame() != 0 ? m_clip->GetCurrentFrame() : 1;
}

uint16_t KyMovieClipRef::GetTotalFrames() const { return m_clip != nullptr ? m_clip->GetFrameCount() : 0; }

uint16_t KyMovieClipRef::GetFrameNumberFromLabel(const char* label) const
{
    return m_clip != nullptr ? m_clip->GetFrameNumberFromLabel(label) : 0;
}

bool KyMovieClipRef::GetCurrentFrameLabel(KyStringFixed<64>& out) const
{
    const char* label = "";
    const bool found = m_clip != nullptr && m_clip->GetCurrentFrameLabel(label);
    // The output is written in every case, so text from an earlier call does not survive a failed
    // lookup.
    out = found && label != nullptr ? label : "";
    return found;
}

bool KyMovieClipRef::HasFrameLabel(const char* label) const { return m_clip != nullptr && m_clip->HasFrameLabel(label); }

bool KyMovieClipRef::GotoAndPlay(uint16_t frame)
{
    if (m_clip == nullptr)
        return false;
    m_clip->gotoAndPlay(frame);
    // Set after the jump, so the clip ends up playing whatever the jump did to that state.
    m_clip->SetPlaying(true);
    return true;
}

bool KyMovieClipRef::GotoAndPlayLabel(const char* label)
{
    if (m_clip == nullptr)
        return false;
    m_clip->gotoAndPlay(label);
    m_clip->SetPlaying(true);
    return true;
}

bool KyMovieClipRef::GotoFrame(uint16_t frame, bool stopNested)
{
    if (m_clip == nullptr)
        return false;
    m_clip->GotoFrame(frame, stopNested);
    return true;
}

// True says only that there was a clip to act on, not that the label was found.
bool KyMovieClipRef::GotoLabel(const char* label, bool stopNested)
{
    if (m_clip == nullptr)
        return false;
    m_clip->GotoLabel(label, stopNested);
    return true;
}

void KyMovieClipRef::NextFrame()
{
    if (m_clip == nullptr)
        return;
    // Added in 32 bits, so 65535 becomes 65536 and is clamped instead of wrapping to 0. In a clip
    // of ten frames, 9 goes to 10 and 10 stays at 10.
    const uint32_t next = uint32_t(GetCurrentFrame()) + 1;
    const uint32_t count = m_clip->GetFrameCount();
    // Clamp here: a frame number that wraps the 16-bit range would otherwise
    // read as 0, which means the last frame only by accident.
    m_clip->GotoFrame(uint16_t(next < count ? next : count), false);
}

void KyMovieClipRef::PrevFrame()
{
    // Frames 0 and 1 both count as the start. Without this test, 0 minus 1 would become frame
    // 65535 in 16 bits.
    if (m_clip == nullptr || m_clip->GetCurrentFrame() <= 1)
        return;
    m_clip->GotoFrame(uint16_t(m_clip->GetCurrentFrame() - 1), false);
}

void KyMovieClipRef::Play()
{
    if (m_clip != nullptr)
        m_clip->SetPlaying(true);
}

void KyMovieClipRef::Stop()
{
    if (m_clip != nullptr)
        m_clip->SetPlaying(false);
}

bool KyMovieClipRef::IsPlaying() const { return m_clip != nullptr && m_clip->IsPlaying(); }

// --- visibility and appearance ------------------------------------------------------

void KyMovieClipRef::SetVisible(bool visible)
{
    if (m_clip == nullptr)
        return;
    // The flags are read first and only the visibility bit is changed, so the clip's other flags
    // survive.
    const uint8_t flags = m_clip->GetClipFlags();
    m_clip->SetClipFlags(visible ? uint8_t(flags | KyFlashMovieClip::kClipVisible)
                                 : uint8_t(flags & ~KyFlashMovieClip::kClipVisible));
}

bool KyMovieClipRef::IsVisible() const { return m_clip != nullptr && m_clip->IsVisible(); }

void KyMovieClipRef::SetColorTransform(const KyFlashCXformTerms& terms)
{
    if (m_clip == nullptr)
        return;
    m_clip->MarkStateChanged();
    m_clip->SetCXform(terms);
}

bool KyMovieClipRef::GetColorTransform(KyColorTransform& out) const
{
    // Without a colour transform the output is still written, with a default one; the false result
    // tells the two cases apart.
    if (m_clip == nullptr || m_clip->GetCXform() == nullptr)
    {
        out = KyColorTransform();
        return false;
    }
    out = m_clip->GetCXformTerms().ToColorTransform();
    return true;
}

void KyMovieClipRef::SetStencilStateIndex(int32_t index)
{
    // Every negative index is stored as -1, the value the getter also gives when there is no clip.
    if (m_clip != nullptr)
        m_clip->m_stencilState = index < 0 ? -1 : index;
}

int32_t KyMovieClipRef::GetStencilStateIndex() const { return m_clip != nullptr ? m_clip->m_stencilState : -1; }

// --- local placement ----------------------------------------------------------------

void KyMovieClipRef::GetPosition(float& x, float& y) const
{
    x = GetX();
    y = GetY();
}

// The matrix holds the translation in its own units. The getters multiply by kCoordinateScale and
// the setters divide by it, so a value that was set reads back the same up to rounding.
float KyMovieClipRef::GetX() const { return m_clip != nullptr ? m_clip->m_matrix.m_translateX * kCoordinateScale : 0.0f; }

float KyMovieClipRef::GetY() const { return m_clip != nullptr ? m_clip->m_matrix.m_translateY * kCoordinateScale : 0.0f; }

void KyMovieClipRef::SetX(float x)
{
    if (m_clip == nullptr)
        return;
    // PrepareStateWrite comes before the first write to the matrix in every setter here; keep that
    // order in new ones.
    m_clip->PrepareStateWrite();
    m_clip->m_matrix.m_translateX = x / kCoordinateScale;
    m_clip->m_flags |= KyFlashCharacter::kFlagMatrixHeld;
    m_clip->MarkStateChanged();
}

void KyMovieClipRef::SetY(float y)
{
    if (m_clip == nullptr)
        return;
    m_clip->PrepareStateWrite();
    m_clip->m_matrix.m_translateY = y / kCoordinateScale;
    m_clip->m_flags |= KyFlashCharacter::kFlagMatrixHeld;
    m_clip->MarkStateChanged();
}

float KyMovieClipRef::GetScaleX() const { return m_clip != nullptr ? KyMovieClipUtils::GetScaleX(m_clip->m_matrix) : 1.0f; }

float KyMovieClipRef::GetScaleY() const { return m_clip != nullptr ? KyMovieClipUtils::GetScaleY(m_clip->m_matrix) : 1.0f; }

void KyMovieClipRef::SetScale(float percentX, float percentY)
{
    if (m_clip == nullptr)
        return;
    m_clip->MarkStateChanged();
    m_clip->PrepareStateWrite();
    KyFlashMatrix& m = m_clip->m_matrix;
    // The rotation is taken from the utility and not from this class's GetRotation, which drops
    // the fraction: a clip turned by 12.75 degrees would snap to 12 whenever it was scaled.
    KyMovieClipUtils::ComposeMatrix(m, percentX, percentY, KyMovieClipUtils::GetRotation(m),
                                    KyMovieClipUtils::GetSkew(m));
    m_clip->m_flags |= KyFlashCharacter::kFlagMatrixHeld;
}

void KyMovieClipRef::SetScaleY(float percent)
{
    // The present horizontal scale is passed back in, so only the vertical one changes.
    if (m_clip != nullptr)
        SetScale(KyMovieClipUtils::GetScaleX(m_clip->m_matrix), percent);
}

float KyMovieClipRef::GetRotation() const
{
    // Whole degrees, truncated toward zero: 12.75 reads as 12 and -12.75 as -12.
    return m_clip != nullptr ? std::trunc(KyMovieClipUtils::GetRotation(m_clip->m_matrix)) : 0.0f;
}

void KyMovieClipRef::SetRotation(float degrees)
{
    if (m_clip == nullptr)
        return;
    m_clip->MarkStateChanged();
    m_clip->PrepareStateWrite();
    KyFlashMatrix& m = m_clip->m_matrix;
    // Cut to hundredths and wrapped: 370.5 becomes 37050, wraps to 1050 and is stored as 10.5.
    const float rotation = float(TruncateAngle(degrees)) / 100.0f;
    m_clip->m_flags |= KyFlashCharacter::kFlagMatrixHeld;
    // The stored rotation counts only while all four low valid bits are set. The exact compare can
    // succeed because a rotation set here has been through the same rounding to hundredths. The
    // held flag is raised above, so it is set on this early return too.
    if ((m.m_validFlags & 15) == 15 && m.m_storedRotation == rotation)
        return;
    KyMovieClipUtils::ComposeMatrix(m, KyMovieClipUtils::GetScaleX(m), KyMovieClipUtils::GetScaleY(m), rotation,
                                    KyMovieClipUtils::GetSkew(m));
}

float KyMovieClipRef::GetWidth() const
{
    if (m_clip == nullptr)
        return 0.0f;
    const KyBounds2D box = ClipBounds(m_clip);
    return box.m_valid ? (box.m_right - box.m_left) * kCoordinateScale : 0.0f;
}

float KyMovieClipRef::GetHeight() const
{
    if (m_clip == nullptr)
        return 0.0f;
    const KyBounds2D box = ClipBounds(m_clip);
    return box.m_valid ? (box.m_bottom - box.m_top) * kCoordinateScale : 0.0f;
}

// --- world space --------------------------------------------------------------------

void KyMovieClipRef::GetWorldPosition(Math::KyVector3& out) const
{
    // Without an owner the output is left untouched, so the caller must give it a value
    // beforehand. With an owner but no clip it becomes zero.
    if (m_owner == nullptr)
        return;
    if (m_clip == nullptr)
    {
        out = Math::KyVector3(0.0f, 0.0f, 0.0f);
        return;
    }
    Math::KyVector3 point(0.0f, 0.0f, 0.0f);
    LocalToWorld(point, false);
    out = point;
}

void KyMovieClipRef::LocalToWorld(Math::KyVector3& point, bool skipOwner) const
{
    if (m_clip == nullptr)
        return;
    // The clip's current matrices are used, so the factor passed here has no effect.
    ClipToOwnerSpace(m_clip, m_owner, false, 1.0f, point);
    // With skipOwner the point stays in the owner's local space, with the owner's unit scale
    // already applied.
    if (m_owner != nullptr && !skipOwner)
        point = m_owner->LocalToWorld(point);
}

void KyMovieClipRef::GetWorldPositionInterpolated(Math::KyVector3& out, float clipFactor, float nodeFactor) const
{
    if (m_owner == nullptr)
        return;
    if (m_clip == nullptr)
    {
        out = Math::KyVector3(0.0f, 0.0f, 0.0f);
        return;
    }
    Math::KyVector3 point(0.0f, 0.0f, 0.0f);
    LocalToWorldInterpolated(point, clipFactor, nodeFactor, false);
    out = point;
}

void KyMovieClipRef::LocalToWorldInterpolated(Math::KyVector3& point, float clipFactor, float nodeFactor,
                                              bool skipOwner) const
{
    if (m_clip == nullptr)
        return;
    // The two factors are independent: clipFactor blends the matrices of the nested clips,
    // nodeFactor the owner's own transform.
    ClipToOwnerSpace(m_clip, m_owner, true, clipFactor, point);
    if (m_owner != nullptr && !skipOwner)
        point = m_owner->LocalToWorldInterpolated(point, nodeFactor);
}

void KyMovieClipRef::GetWorldMatrix(KyFlashMatrix& out, float clipFactor, float nodeFactor) const
{
    if (m_clip == nullptr)
    {
        out = KyFlashMatrixOps::Identity();
        return;
    }
    const KyFlashMatrix clipMatrix = ChainMatrix(m_clip, m_owner, true, clipFactor);
    if (m_owner == nullptr)
    {
        out = clipMatrix;
        return;
    }
    // This must run before the reads below, which take the interpolated scale, rotation and
    // position it leaves in the owner.
    m_owner->UpdateInterpolatedTransform(nodeFactor);
    // A node scale of 1 becomes kScaleUnit in the matrix, times the pixel-to-world factor for an
    // owner in world units.
    const float s = KyFlashMatrix::kScaleUnit * OwnerUnitScale(m_owner);
    KyFlashMatrix node;
    KyMovieClipUtils::ComposeMatrix(node, m_owner->GetInterpolatedScale().x * s, m_owner->GetInterpolatedScale().y * s,
                                    m_owner->GetInterpolatedRotation(), 0.0f);
    // The position goes in unscaled, unlike the scale, because it is already in the node's own
    // units.
    node.m_translateX = m_owner->GetInterpolatedPosition().x;
    node.m_translateY = m_owner->GetInterpolatedPosition().y;
    // The node's matrix takes the place of the root clip's, which ChainMatrix left out, and as the
    // outermost one it goes on the left.
    out = KyFlashMatrixOps::Concatenate(node, clipMatrix);
}
