/*
 * Builds and draws a menu picture of one inventory item or of a restock icon. Initialize and
 * SetRestockIcon clear the old state, let MakeModel create the clip with its scale, rotation and
 * offset, then call ComputeClipBounds, on which fitting and placement rest. DrawModel combines
 * those bounds with m_fitSize and the scissor box from PlaceInClip. Two palette pairs are kept:
 * the context's, set by SetPalette, and the one drawn with, which a palette item locks to its own
 * until Clear.
 */
#include "game/pickups/KyPlayerSetupEquipmentPreviewMenuItem.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/anim/KyMovieClipUtils.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderContext.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/profile/KyLootManager_local.h"
#include "game/data/KyDesignGunLookup.h"
#include "game/data/KyGameDesignData.h"

KY_DEFINE_TYPE_RECORD(KyPlayerSetupEquipmentPreviewMenuItem, KyMenuItem::GetStaticType())

namespace KyEquipmentPreviewLook
{
// A hat is shown on a head, a palette on its swatch, a heart on its pickup.
constexpr const char* kHatModel = "duvev.head0.clip";
constexpr const char* kHatChild = "duvev.hat0";
constexpr const char* kPaletteModel = "palette.icon.claimed";
constexpr const char* kHeartModel = "duvev.pickup.heart";
constexpr const char* kCoinModel = "duvev.pickup.mothership";
constexpr float kHatScale = 0.425f;
constexpr float kHatOffsetX = -4.0f;
constexpr float kHatOffsetY = -8.0f;
constexpr float kGunScale = 0.75f;
constexpr float kGunRotation = -67.2f;
constexpr float kPaletteScale = 0.75f;
constexpr float kHeartScale = 0.3f;
constexpr float kCoinScale = 0.25f;
constexpr const char* kRestockModel = "ui.shop.restock";
constexpr float kRestockOffsetY = -16.0f;
// A heart is placed as if its bounds' vertical centre were here.
constexpr float kHeartCentreY = -16.0f;
// A fitted picture's longer side spans at least this share of its square.
constexpr float kReadableShare = 0.7f;
constexpr float kDegrees = 3.14159265358979f / 180.0f;

const KyArmoryLibrary* Armory()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr ? design->GetArmoryLibrary() : nullptr;
}

// Scale s and rotation r (degrees) without translation, in the animation
// matrix's units (scale in percent, rotate/skew terms in twentieths).
KyFlashMatrix ScaleRotate(float s, float r)
{
    KyFlashMatrix m;
    const float c = std::cos(r * kDegrees) * s;
    const float n = std::sin(r * kDegrees) * s;
    m.m_scaleX = c * KyFlashMatrix::kScaleUnit;
    m.m_scaleY = c * KyFlashMatrix::kScaleUnit;
    m.m_rotateSkew0 = n * KyFlashMatrix::kRotateSkewUnit;
    m.m_rotateSkew1 = -n * KyFlashMatrix::kRotateSkewUnit;
    return m;
}
}  // namespace KyEquipmentPreviewLook

KyPlayerSetupEquipmentPreviewMenuItem::KyPlayerSetupEquipmentPreviewMenuItem()
{
    SetItemFlag(kItemFocusable, false);
}

KyPlayerSetupEquipmentPreviewMenuItem::~KyPlayerSetupEquipmentPreviewMenuItem() { m_model.Release(); }

// Callers must have released m_model first: on an empty or unexported clip name this returns early
// and leaves the handle as it is. The scale, rotation and offset are stored even then, but
// m_modelName only when a model exists.
void KyPlayerSetupEquipmentPreviewMenuItem::MakeModel(const char* clip, uint16_t frame, float scale, float rotation,
                                                      float offsetX, float offsetY)
{
    m_previewScale = scale;
    m_previewRotation = rotation;
    m_previewOffset[0] = offsetX;
    m_previewOffset[1] = offsetY;
    if (clip == nullptr || clip[0] == '\0' || !KyMovieClipHandle::IsExportedClip(clip))
        return;
    KyMovieClipHandle::NewMovieClip(m_model, clip);
    if (KyMovieClipObject* model = m_model.Get())
    {
        m_modelName = clip;
        model->GotoAndStop(std::max<uint16_t>(frame, 1), true);
    }
}

void KyPlayerSetupEquipmentPreviewMenuItem::Initialize(const KyInventoryItem* item)
{
    namespace Look = KyEquipmentPreviewLook;
    if (item == nullptr)
    {
        Clear();
        return;
    }
    const KyArmoryLibrary* armory = Look::Armory();
    if (armory == nullptr)
        return;
    Clear();
    // Clear leaves m_noScissor alone, so without this line an item shown after SetRestockIcon
    // would stay unclipped and unfitted.
    m_noScissor = false;
    m_item = *item;
    m_previewScale = 1.0f;
    m_previewRotation = 0.0f;
    m_previewOffset[0] = m_previewOffset[1] = 0.0f;
    switch (item->GetKind())
    {
    case KyInventoryItem::kHat:
        if (KyHatData data; item->AsHat() != nullptr && armory->GetHatData(item->AsHat()->hatId, data))
        {
            MakeModel(Look::kHatModel, 1, Look::kHatScale, 0.0f, Look::kHatOffsetX, Look::kHatOffsetY);
            // The hat is a child clip of the head, and its frame picks the hat. The frame is set
            // before ComputeClipBounds runs below, so the bounds are taken with the chosen hat in
            // place.
            if (KyMovieClipObject* model = m_model.Get())
                model->GetChildByName(Look::kHatChild).GotoFrame(uint16_t(std::max<uint32_t>(data.frame, 1)), true);
        }
        else
            Clear();
        break;
    case KyInventoryItem::kGun:
        if (const KyGunData* data = item->AsGun() != nullptr ? KyArmoryUtils::FindDesignGun(item->AsGun()->name.CStr())
                                                              : nullptr)
            MakeModel(data->weapondisplay.clip.CStr(), uint16_t(data->weapondisplay.frame), Look::kGunScale,
                      Look::kGunRotation, 0.0f, 0.0f);
        else
            Clear();
        break;
    case KyInventoryItem::kPalette:
        // The swatch draws in its own palette; an item without an id shows
        // nothing and keeps no palette.
    {
        uint32_t group = 0;
        uint32_t palette = 0;
        if (item->GetUniqueId() != -1 && item->AsPalette() != nullptr &&
            FindPaletteKeys(item->AsPalette()->name, group, palette))
            SetIconWithPalette(Look::kPaletteModel, group, palette);
        else
            SetIconWithPalette(nullptr, 0, 0);
        break;
    }
    case KyInventoryItem::kPickupItem:
        KyLog(kLogError, g_logChannelDefault, "KyPlayerSetupEquipmentPreviewMenuItem::Initialize",
              "Cannot initialize a preview item from a pickup item.");
        Clear();
        break;
    case KyInventoryItem::kHeartItem:
        MakeModel(Look::kHeartModel, 1, Look::kHeartScale, 0.0f, 0.0f, 0.0f);
        if (KyMovieClipObject* model = m_model.Get())
            model->GotoAndStopLabel("idle", true);
        break;
    case KyInventoryItem::kMothershipCoin:
        MakeModel(Look::kCoinModel, 1, Look::kCoinScale, 0.0f, 0.0f, 0.0f);
        break;
    default:
        break;
    }
    ComputeClipBounds();
    // Flattens the bounds to the line y = -16. The height becomes 0, so GetFitScale never enlarges
    // the heart, and GetPlacement, with fit 1 and offset 0, gives y = 0 - (-16) = 16 whatever the
    // heart's real height.
    if (item->GetKind() == KyInventoryItem::kHeartItem && m_clipBounds.m_valid)
        m_clipBounds.m_top = m_clipBounds.m_bottom = KyEquipmentPreviewLook::kHeartCentreY;
}

// Turns a palette name into the hashed group and palette keys that DrawModel pushes. On failure
// the outputs are not written, so a caller must check the result.
bool KyPlayerSetupEquipmentPreviewMenuItem::FindPaletteKeys(const KyStringFixed<64>& name, uint32_t& group,
                                                            uint32_t& palette)
{
    const KyArmoryLibrary* armory = KyEquipmentPreviewLook::Armory();
    KyPaletteData data;
    if (armory == nullptr || name.Length() == 0 || !armory->GetPaletteData(name, data))
        return false;
    group = KyHash::Compute(data.group.CStr());
    palette = KyHash::Compute(data.palette.CStr());
    return true;
}

// Resets the model by hand, since Clear would drop the m_item that Initialize has just stored. An
// empty clip still locks the palette: with keys 0 and 0 DrawModel pushes none, and SetPalette
// cannot change that until Clear.
void KyPlayerSetupEquipmentPreviewMenuItem::SetIconWithPalette(const char* clip, uint32_t group, uint32_t palette)
{
    m_model.Release();
    m_modelName = "";
    m_group = group;
    m_palette = palette;
    m_paletteLocked = true;
    if (clip != nullptr && clip[0] != '\0')
        MakeModel(clip, 1, KyEquipmentPreviewLook::kPaletteScale, 0.0f, 0.0f, 0.0f);
    ComputeClipBounds();
}

void KyPlayerSetupEquipmentPreviewMenuItem::SetRestockIcon()
{
    namespace Look = KyEquipmentPreviewLook;
    Clear();
    // Turns off fitting as well as clipping: IsFitted becomes false, so GetFitScale stays at 1.
    m_noScissor = true;
    m_restock = true;
    MakeModel(Look::kRestockModel, 1, 1.0f, 0.0f, 0.0f, Look::kRestockOffsetY);
    if (KyMovieClipObject* model = m_model.Get())
    {
        model->GetChildByName("equipped").SetVisible(false);
        model->GetChildByName("selected").SetVisible(false);
    }
    ComputeClipBounds();
    if (m_clipBounds.m_valid)
        m_clipBounds.m_top = m_clipBounds.m_bottom = Look::kHeartCentreY;
}

// An empty host hides the item and returns false. The box is rebuilt on each call; when either
// marker is missing it stays invalid and DrawModel does not clip.
bool KyPlayerSetupEquipmentPreviewMenuItem::PlaceInClip(const KyMovieClipRef& host)
{
    m_scissor = KyBounds2D();
    if (host.IsEmpty())
    {
        SetVisible(false);
        return false;
    }
    const KyMovieClipRef low = host.GetChild("scissormin");
    const KyMovieClipRef high = host.GetChild("scissormax");
    if (low.IsValid() && high.IsValid())
    {
        Math::KyVector3 a;
        Math::KyVector3 b;
        low.GetWorldPosition(a);
        high.GetWorldPosition(b);
        // The markers may lie in any order: corners (10, 40) and (110, 20) give left 10, right
        // 110, top 20 and bottom 40.
        m_scissor.m_left = std::min(a.x, b.x);
        m_scissor.m_right = std::max(a.x, b.x);
        m_scissor.m_top = std::min(a.y, b.y);
        m_scissor.m_bottom = std::max(a.y, b.y);
        m_scissor.m_valid = true;
    }
    SetVisible(true);
    return true;
}

// Measures the picture as scaled and rotated, before offset and fit. All four corners are needed
// because rotation moves the extremes: a 100 by 20 gun at scale 0.75 and -67.2 degrees spans about
// 43 by 75, not 75 by 15. Without a model the bounds stay invalid.
void KyPlayerSetupEquipmentPreviewMenuItem::ComputeClipBounds()
{
    m_clipBounds = KyBounds2D();
    KyMovieClipObject* model = m_model.Get();
    Math::KyVector2 low, high;
    if (model == nullptr || !KyMovieClipUtils::GetChildrenBounds(model->GetClip(), low, high))
        return;
    const KyFlashMatrix m = KyEquipmentPreviewLook::ScaleRotate(m_previewScale, m_previewRotation);
    const float xs[4] = {low.x, high.x, high.x, low.x};
    const float ys[4] = {low.y, low.y, high.y, high.y};
    for (int32_t i = 0; i < 4; ++i)
    {
        float x = 0.0f, y = 0.0f;
        KyFlashMatrixOps::TransformPoint(m, xs[i], ys[i], x, y);
        if (!m_clipBounds.m_valid)
        {
            m_clipBounds.m_left = m_clipBounds.m_right = x;
            m_clipBounds.m_top = m_clipBounds.m_bottom = y;
            m_clipBounds.m_valid = true;
        }
        m_clipBounds.m_left = std::min(m_clipBounds.m_left, x);
        m_clipBounds.m_right = std::max(m_clipBounds.m_right, x);
        m_clipBounds.m_top = std::min(m_clipBounds.m_top, y);
        m_clipBounds.m_bottom = std::max(m_clipBounds.m_bottom, y);
    }
}

bool KyPlayerSetupEquipmentPreviewMenuItem::IsFitted() const
{
    return m_fitSize > 0.0f && !m_noScissor && m_clipBounds.m_valid;
}

// With a square of 100, bounds 200 long give 100 / 200 = 0.5, bounds 50 by 40 give 70 / 50 = 1.4,
// and a longer side from 70 to 100 keeps 1. The factor comes on top of m_previewScale, which the
// bounds already contain.
float KyPlayerSetupEquipmentPreviewMenuItem::GetFitScale() const
{
    if (!IsFitted())
        return 1.0f;
    const float width = m_clipBounds.m_right - m_clipBounds.m_left;
    const float height = m_clipBounds.m_bottom - m_clipBounds.m_top;
    const float longer = std::max(width, height);
    if (longer > m_fitSize)
        return m_fitSize / longer;
    // A picture too small to make out (a hat on its small head) is drawn
    // larger, until its longer side spans the readable share of the square;
    // one whose bounds stand for a single point or line (a heart's) keeps
    // its kind's scale.
    const float readable = m_fitSize * KyEquipmentPreviewLook::kReadableShare;
    if (width > 0.0f && height > 0.0f && longer < readable)
        return readable / longer;
    return 1.0f;
}

// Finds the translation that puts the centre of the bounds, not the clip's origin, at the preview
// offset.
void KyPlayerSetupEquipmentPreviewMenuItem::GetPlacement(float& x, float& y) const
{
    x = m_previewOffset[0];
    y = m_previewOffset[1];
    if (!m_clipBounds.m_valid)
        return;
    const float fit = GetFitScale();
    const float halves[2] = {(m_clipBounds.m_right - m_clipBounds.m_left) / 2.0f * fit,
                             (m_clipBounds.m_bottom - m_clipBounds.m_top) / 2.0f * fit};
    float* const at[2] = {&x, &y};
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        // A fitted picture keeps its offset as far as the square lets it.
        if (IsFitted())
        {
            // Room is the free space on either side of a centred picture. In a square of 100, a 50
            // by 40 hat at fit 1.4 has half sizes 35 and 28, leaving 15 and 22, so the offset (-4,
            // -8) stays. A picture as long as the square has room 0 and is centred on that axis.
            const float room = std::max(m_fitSize / 2.0f - halves[axis], 0.0f);
            *at[axis] = std::clamp(*at[axis], -room, room);
        }
    }
    // The centre is scaled by fit too, because DrawModel scales about the clip's origin: bounds
    // from 10 to 60 at fit 1.4 have their centre at 35 * 1.4 = 49, which is taken off x.
    x -= ((m_clipBounds.m_right - m_clipBounds.m_left) / 2.0f + m_clipBounds.m_left) * fit;
    y -= ((m_clipBounds.m_bottom - m_clipBounds.m_top) / 2.0f + m_clipBounds.m_top) * fit;
}

KyBounds2D KyPlayerSetupEquipmentPreviewMenuItem::GetDrawnBounds() const
{
    KyBounds2D drawn;
    if (!m_clipBounds.m_valid)
        return drawn;
    const float fit = GetFitScale();
    float x = 0.0f, y = 0.0f;
    GetPlacement(x, y);
    drawn.m_left = x + m_clipBounds.m_left * fit;
    drawn.m_right = x + m_clipBounds.m_right * fit;
    drawn.m_top = y + m_clipBounds.m_top * fit;
    drawn.m_bottom = y + m_clipBounds.m_bottom * fit;
    drawn.m_valid = true;
    return drawn;
}

// Falls back to the context's palette, which ends the lock taken by SetIconWithPalette.
void KyPlayerSetupEquipmentPreviewMenuItem::Clear()
{
    m_restock = false;
    m_item.Reset();
    m_model.Release();
    m_modelName = "";
    m_paletteLocked = false;
    m_clipBounds = KyBounds2D();
    m_group = m_contextGroup;
    m_palette = m_contextPalette;
}

void KyPlayerSetupEquipmentPreviewMenuItem::Reset()
{
    // The context keys must be zeroed before Clear, which copies them into m_group and m_palette.
    m_contextGroup = 0;
    m_contextPalette = 0;
    Clear();
}

void KyPlayerSetupEquipmentPreviewMenuItem::SetPalette(uint32_t group, uint32_t palette)
{
    // Remembered even while the palette is locked, so that the next Clear picks up the latest
    // context palette.
    m_contextGroup = group;
    m_contextPalette = palette;
    if (!m_paletteLocked)
    {
        m_group = group;
        m_palette = palette;
    }
}

void KyPlayerSetupEquipmentPreviewMenuItem::DrawModel(KyRenderer* renderer, KyRenderContext* context)
{
    KyMovieClipObject* model = m_model.Get();
    if (model == nullptr || context == nullptr || !IsVisible())
        return;
    // Pop only what was pushed: a full palette stack refuses the push.
    const uint32_t before = context->GetPaletteCount();
    if (m_palette != 0)
        context->PushPalette(m_group, m_palette);
    const bool pushed = context->GetPaletteCount() > before;
    KyFlashMatrix place = KyEquipmentPreviewLook::ScaleRotate(m_previewScale * GetFitScale(), m_previewRotation);
    GetPlacement(place.m_translateX, place.m_translateY);
    // Clipped to the host's box, unless the picture is never clipped; an
    // empty box draws nothing.
    const bool clipped = m_scissor.m_valid && !m_noScissor;
    if (clipped && m_scissor.m_bottom - m_scissor.m_top <= 0.0f)
    {
        // This early exit must pop the palette as well, or the context would carry it into
        // whatever is drawn next.
        if (pushed)
            context->PopPalette();
        return;
    }
    if (clipped)
        KyMenuUtils::PushWorldRectScissor(context, m_scissor.m_left, m_scissor.m_top, m_scissor.m_right,
                                          m_scissor.m_bottom);
    // What was pushed is undone in reverse order: matrix, scissor, palette. The matrix is popped
    // only when Push reported success, which keeps the stack balanced.
    const bool placed = KyFlashMatrixOps::Push(*context, place, true);
    model->DrawClipInPlace(renderer, context);
    if (placed)
        KyFlashMatrixOps::Pop(*context);
    if (clipped)
        context->PopScissorState();
    if (pushed)
        context->PopPalette();
}

void KyPlayerSetupEquipmentPreviewMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    if (KyMovieClipObject* model = m_model.Get())
        model->Tick(dt);
}

// Releases the model before the base class is destroyed; a DrawModel call after this returns at
// once, as it finds no model.
void KyPlayerSetupEquipmentPreviewMenuItem::Destroy()
{
    m_model.Release();
    m_scissor = KyBounds2D();
    KyMenuItem::Destroy();
}
