// Texture decals: the three shared atlases, their cells, the drawing of
// pending cells ahead of the layers, the decal quads and the device's loss
// and reset.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/anim/KyMovieClipUtils.h"
#include "engine/core/KyCallbackList.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyRenderer.h"
#include "engine/render/PlatformRenderTarget.h"
#include "game/level/KyDecalReceiverComponent.h"
#include "game/level/KyDecalUtilityComponent.h"
#include "game/level/KyDecalUtilityComponent_local.h"
#include "game/components/KyGraphicComponent.h"

using namespace KyDecalUtility;

// Gives each texture decal a private cell in a shared render target, so that its clip is drawn
// once and later frames cost one quad. TakeCell reserves a bit in an atlas, and MakeTextureDecal
// fills a TextureDraw, the decal's uv and a slot that remembers the same inputs.
// RenderPendingTextureDraws later turns queued draws into pixels, and TextureDecal::Render samples
// them. Slots outlive the atlases: device loss frees the targets, and device reset rebuilds the
// occupancy and the queue from the slots. All of this works on one KyDecalUtilityState, locked
// through StateLock, which is taken again by nested calls.
int32_t KyDecalUtility::g_silhouetteStencil = -1;

namespace
{
// These four values index both kDecalStencilNames and the state's stencils array, so the order of
// the names has to match them.
constexpr int32_t kDecalStencilClear = 0;
constexpr int32_t kDecalStencilWrite = 1;
constexpr int32_t kDecalStencilTest = 2;
constexpr int32_t kDecalStencilSilhouette = 3;
constexpr const char* kDecalStencilNames[4] = {"ChatStencilStateClearStencil", "ChatStencilStateWriteStencil",
                                               "ChatStencilStateTestStencil", "kStencilSilhouetteObject"};
constexpr uint32_t kDecalFillShader = 1;
constexpr uint32_t kDecalTextureShader = 3;
constexpr int32_t kDecalBlendReplace = 8;
constexpr int32_t kDecalBlendAlpha = 1;
// Decal art up to this many pixels on its larger side goes to the small atlas.
constexpr float kDecalSmallArt = 256.0f;
constexpr float kDecalReferenceWidth = 1920.0f;

// One bit per cell, lowest bit first: cell 10 is byte 1, bit 2, mask 0x04. The cell must lie below
// the atlas's cellCount, because occupancy is sized for that count and is empty once the atlas is
// released.
void SetCell(Atlas& atlas, int32_t cell, bool taken)
{
    uint8_t& byte = atlas.occupancy[size_t(cell / 8)];
    const uint8_t bit = uint8_t(1u << (cell % 8));
    byte = taken ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
}

// Returns the lowest free cell, or -1 when the atlas is full or has no cells.
int32_t FirstFreeCell(const Atlas& atlas)
{
    for (int32_t byte = 0; byte < atlas.byteCount; ++byte)
    {
        const uint8_t bits = atlas.occupancy[size_t(byte)];
        if (bits == 0xFF)
            continue;
        for (int32_t bit = 0; bit < 8; ++bit)
        {
            const int32_t cell = byte * 8 + bit;
            // The last byte can have bits past the last cell. With 36 cells there are 5 bytes, and
            // bit 4 of byte 4 would be cell 36; its bit is clear, so without this test it would be
            // handed out as free.
            if (cell >= atlas.cellCount)
                return -1;
            if ((bits & (1u << bit)) == 0)
                return cell;
        }
    }
    return -1;
}

// Cell position and size of a cell index under the atlas's layout.
void FillCellRect(const AtlasLayout& layout, int32_t cell, TextureDraw& draw)
{
    // Cells are numbered row by row from the top left corner. With 8 cells of 128 pixels per row,
    // cell 10 sits in column 2 of row 1, at pixel 256, 128.
    draw.cellX = (cell % layout.cellsPerRow) * layout.cellWidth;
    draw.cellY = (cell / layout.cellsPerRow) * layout.cellHeight;
    draw.cellWidth = layout.cellWidth;
    draw.cellHeight = layout.cellHeight;
}

// The entity's graphic, drawn into the stencil in the cell's pixels: moved
// by its world position less the decal point, at its world scale and rotation.
void DrawGraphicMask(KyRenderer* renderer, KyRenderContext* context, KyEntity* entity, const TextureDraw& draw,
                     float inverseScale)
{
    KyGraphicComponent* graphic = entity->GetComponent<KyGraphicComponent>();
    KyMovieClipObject* node = graphic != nullptr ? graphic->GetClip() : nullptr;
    if (node == nullptr || node->GetClip() == nullptr)
        return;
    const Math::KyVector3 position = node->GetWorldPosition();
    const Math::KyVector3 scale = node->GetWorldScale();
    KyFlashMatrix matrix = KyFlashMatrixOps::Identity();
    KyMovieClipUtils::ComposeMatrix(matrix, scale.x * KyFlashMatrix::kScaleUnit, scale.y * KyFlashMatrix::kScaleUnit,
                                    node->GetWorldRotation(), 0.0f);
    matrix.m_translateX = (position.x - draw.x) * inverseScale;
    matrix.m_translateY = (position.y - draw.y) * inverseScale;
    // The matrix is popped only after a successful push; on failure the graphic simply adds
    // nothing to the mask.
    if (!KyFlashMatrixOps::Push(*context, matrix, true))
        return;
    // The clip's own stencil state would replace the mask's writing.
    KyMovieClipRef clip(node->GetClip(), node);
    const int32_t ownStencil = clip.GetStencilStateIndex();
    // The clip is the live one of the entity's graphic, so its own index is saved above and put
    // back right after the draw.
    clip.SetStencilStateIndex(-1);
    node->DrawClipInPlace(renderer, context);
    clip.SetStencilStateIndex(ownStencil);
    KyFlashMatrixOps::Pop(*context);
}

// Draws the receiver's rectangle, and its graphic when it asks for that, in the pixel space of the
// decal's cell. Runs inside the stencil-writing scope of RenderPendingTextureDraws.
void DrawReceiverShape(KyRenderer* renderer, KyRenderContext* context, const TextureDraw& draw,
                       const ReceiverRef& ref, float inverseScale)
{
    // The reference is an entity handle plus a component serial, looked up at draw time, since the
    // receiver may be gone by then, above all when a cell is redrawn after a device reset. A
    // receiver that no longer resolves contributes no shape.
    KyEntity* entity = ref.entity.Get();
    if (entity == nullptr)
        return;
    auto* receiver = KyDynamicCast<KyDecalReceiverComponent>(entity->GetComponentBySerial(ref.serial));
    if (receiver == nullptr)
        return;
    const float* size = receiver->GetSize();
    const float* centre = receiver->GetCenter();
    const Math::KyVector3& origin = entity->GetWorldPosition();
    const float receiverRadians = receiver->GetRotation() * 3.1415927f / 180.0f;
    // Negative on purpose: the cell holds the art unrotated and TextureDecal::Render turns the
    // finished quad. The receivers therefore have to be turned back by the decal's angle to line
    // up with the art.
    const float drawRadians = -draw.rotation * 3.1415927f / 180.0f;
    const float rc = std::cos(receiverRadians);
    const float rs = std::sin(receiverRadians);
    const float dc = std::cos(drawRadians);
    const float ds = std::sin(drawRadians);
    // Corners go round the rectangle in order, as DrawQuad gets them, and are still in the
    // receiver's own space, before its rotation and the entity's position.
    const float local[4][2] = {{centre[0] - size[0] * 0.5f, centre[1] - size[1] * 0.5f},
                               {centre[0] + size[0] * 0.5f, centre[1] - size[1] * 0.5f},
                               {centre[0] + size[0] * 0.5f, centre[1] + size[1] * 0.5f},
                               {centre[0] - size[0] * 0.5f, centre[1] + size[1] * 0.5f}};
    Math::KyVector3 corners[4];
    for (int32_t i = 0; i < 4; ++i)
    {
        // The surface in the world, then in the cell's pixels around the decal point.
        const float wx = local[i][0] * rc - local[i][1] * rs + origin.x - draw.x;
        const float wy = local[i][0] * rs + local[i][1] * rc + origin.y - draw.y;
        corners[i] = {(wx * dc - wy * ds) * inverseScale, (wx * ds + wy * dc) * inverseScale, 0.0f};
    }
    const Math::KyVector2 uv(0.0f, 0.0f);
    context->DrawQuad(corners[0], corners[1], corners[2], corners[3], uv, uv, uv, uv);
    if (receiver->UsesGraphicMask())
        DrawGraphicMask(renderer, context, entity, draw, inverseScale);
}

// Untextured drawing under a zero colour multiplier in a stencil state: the
// stencil changes, the colour stays; drawn and popped at the end of the scope.
class StencilOnlyDraw
{
public:
    // The blend mode is left to the caller. Under a replacing blend the zero colour does reach the
    // target, which is how the cell clear uses this class.
    StencilOnlyDraw(KyRenderContext* context, int32_t stencil) : m_context(context)
    {
        KyColorTransform none;
        for (float& value : none.m_multiply)
            value = 0.0f;
        m_context->PushStencilStateIndex(stencil);
        m_shader = m_context->PushShader(kDecalFillShader);
        m_coloured = m_context->PushColorTransform(none, true);
    }
    ~StencilOnlyDraw()
    {
        // Batched quads must be submitted while this stencil state, shader and colour are still
        // pushed; popping first would draw them under the states of the enclosing code.
        m_context->FlushBatch();
        // Each flag records whether the push took effect, so that only what was pushed is popped,
        // in the reverse order.
        if (m_coloured)
            m_context->PopColorTransform();
        if (m_shader)
            m_context->PopShader();
        m_context->PopStencilStateIndex();
    }
    // A copy would pop the same states a second time.
    StencilOnlyDraw(const StencilOnlyDraw&) = delete;
    StencilOnlyDraw& operator=(const StencilOnlyDraw&) = delete;

private:
    KyRenderContext* m_context;
    bool m_shader = false;
    bool m_coloured = false;
};
}  // namespace

// --- Texture decal -----------------------------------------------------------

void TextureDecal::SetTexture(KyTexture* value) { texture = value; }

// Draws the decal's cell as a quad turned about the node's position. It needs worldBounds and uv
// to be set and the texture present; between device loss and reset the texture is null and the
// decal draws nothing.
void TextureDecal::Render(KyRenderer*, KyRenderContext* context)
{
    if (context == nullptr || texture.Get() == nullptr || !worldBounds.m_valid || !uv.m_valid || !IsVisible())
        return;
    UpdateTransformIfDirty();
    const Math::KyVector3& origin = m_worldPosition;
    const float radians = m_worldRotation * 3.1415927f / 180.0f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const float box[4][2] = {{worldBounds.m_minX, worldBounds.m_minY},
                             {worldBounds.m_maxX, worldBounds.m_minY},
                             {worldBounds.m_maxX, worldBounds.m_maxY},
                             {worldBounds.m_minX, worldBounds.m_maxY}};
    Math::KyVector3 corners[4];
    for (int32_t i = 0; i < 4; ++i)
    {
        // worldBounds is used as the box before rotation, and the turn is applied here. With the
        // origin at 10, 10 and a rotation of 90 degrees, the corner 12, 10 has the offset 2, 0 and
        // lands at 10, 12.
        const float dx = box[i][0] - origin.x;
        const float dy = box[i][1] - origin.y;
        corners[i] = {dx * c - dy * s + origin.x, dx * s + dy * c + origin.y, origin.z};
    }
    // The index is negative until AttachRenderer looks it up and again after DetachRenderer; then
    // the quad is drawn under whatever stencil state is already active.
    const bool silhouette = g_silhouetteStencil >= 0;
    if (silhouette)
        context->PushStencilStateIndex(g_silhouetteStencil);
    context->PushColorBlendMode(kDecalBlendAlpha);
    const bool coloured = context->PushColorTransform(m_color, false);
    if (context->PushShader(kDecalTextureShader))
    {
        context->SetTexture(0, texture.Get());
        context->DrawQuad(corners[0], corners[1], corners[2], corners[3], {uv.m_minX, uv.m_minY},
                          {uv.m_maxX, uv.m_minY}, {uv.m_maxX, uv.m_maxY}, {uv.m_minX, uv.m_maxY});
        context->PopShader();
    }
    if (coloured)
        context->PopColorTransform();
    context->PopColorBlendMode();
    if (silhouette)
        context->PopStencilStateIndex();
}

// --- Atlases -------------------------------------------------------------------

bool KyDecalUtility::HasAtlases(const KyDecalUtilityState& s)
{
    for (const Atlas& atlas : s.atlases)
        if (atlas.cellCount > 0)
            return true;
    return false;
}

// Drops the targets, the occupancy and the queued draws, which hold references to the targets as
// well. The slots are kept deliberately, because OnDeviceReset reads them to redraw the cells.
void KyDecalUtility::ReleaseAtlases(KyDecalUtilityState& s)
{
    StateLock lock(s);
    s.textureDraws.clear();
    for (Atlas& atlas : s.atlases)
    {
        atlas.target = nullptr;
        atlas.occupancy.clear();
        atlas.occupancy.shrink_to_fit();
        atlas.cellCount = 0;
        atlas.byteCount = 0;
    }
}

// Picks an atlas by the size of the material's art in pixels and reserves its first free cell, or
// returns -1. atlasIndex is set even on failure, so the caller can tell which atlas was full.
int32_t KyDecalUtility::TakeCell(KyDecalUtilityState& s, const MaterialEntry& entry, int32_t& atlasIndex)
{
    const float ptw = KyEngine::GetPixelToWorld();
    const float width = (entry.bounds.m_maxX - entry.bounds.m_minX) / ptw;
    const float height = (entry.bounds.m_maxY - entry.bounds.m_minY) / ptw;
    // Art of 256 pixels or less uses atlas 0 only. Art of 300 by 100 goes by its larger side, 300,
    // to atlas 1, or to atlas 2 when atlas 1 is full or was not made.
    if (std::max(width, height) <= kDecalSmallArt)
        atlasIndex = 0;
    else
        atlasIndex = (s.atlases[1].byteCount > 0 && FirstFreeCell(s.atlases[1]) >= 0) ? 1 : 2;
    Atlas& atlas = s.atlases[atlasIndex];
    // A full atlas is never exchanged for another: the caller evicts and retries.
    const int32_t cell = atlas.cellCount > 0 ? FirstFreeCell(atlas) : -1;
    if (cell >= 0)
        SetCell(atlas, cell, true);
    return cell;
}

// Builds the decal for a cell already reserved by TakeCell and fills draw with what the drawing
// pass needs. It does not queue draw itself, and the node's position and worldBounds are not set
// here either.
TextureDecal* KyDecalUtility::MakeTextureDecal(KyDecalUtilityState& s, int32_t atlasIndex, int32_t cell,
                                               const FrameRecord& frame, const DecalRequest& request, float x,
                                               float y, bool masked, TextureDraw& draw)
{
    Atlas& atlas = s.atlases[atlasIndex];
    const AtlasLayout& layout = s.layouts[atlasIndex];
    auto* decal = new (std::nothrow) TextureDecal();
    if (decal == nullptr)
    {
        // The cell was reserved before this call, so it has to be given back here or it would stay
        // taken with no decal to free it.
        FreeCell(s, atlasIndex, cell);
        return nullptr;
    }
    draw.target = atlas.target;
    draw.atlas = atlasIndex;
    FillCellRect(layout, cell, draw);
    draw.clip = frame.clip;
    draw.bounds = frame.bounds;
    draw.x = x;
    draw.y = y;
    draw.rotation = request.rotation;
    draw.receivers.clear();
    if (masked)
    {
        // Reuses a list from the state's spares when the one in draw is too small, which avoids an
        // allocation if the spare has room for the request's receivers.
        if (draw.receivers.capacity() < request.receivers.size())
        {
            // The larger of the two lists fills; the other goes back as a spare.
            std::vector<ReceiverRef> spare = TakeReceiverList(s);
            if (spare.capacity() > draw.receivers.capacity())
                draw.receivers.swap(spare);
            GiveReceiverList(s, std::move(spare));
        }
        draw.receivers.assign(request.receivers.begin(), request.receivers.end());
    }

    const float width = float(layout.width);
    const float height = float(layout.height);
    // Texture coordinates are the cell's pixels as fractions of the atlas. In a 1024 pixel atlas,
    // a 128 pixel cell at 256, 128 spans 0.25 to 0.375 across and 0.125 to 0.25 down.
    decal->uv = Math::KyAABB(float(draw.cellX) / width, float(draw.cellY) / height,
                             float(draw.cellX + draw.cellWidth) / width, float(draw.cellY + draw.cellHeight) / height);
    decal->SetTexture(atlas.target.Get() != nullptr ? atlas.target->GetTexture() : nullptr);
    decal->atlasIndex = atlasIndex;
    decal->cellIndex = cell;

    // The slot repeats the inputs of the draw because the queue is emptied after one pass, while a
    // device reset needs them for as long as the decal holds the cell.
    AtlasSlot& slot = atlas.slots[cell];
    slot.clip = draw.clip;
    slot.bounds = draw.bounds;
    slot.x = x;
    slot.y = y;
    slot.rotation = draw.rotation;
    // A copy, not a move: draw still needs its list, and the drawing pass later hands that one
    // back to the spares.
    slot.receivers = draw.receivers;
    return decal;
}

// Returns a cell and forgets its slot, so that a device reset does not redraw it. Indices out of
// range are ignored.
void KyDecalUtility::FreeCell(KyDecalUtilityState& s, int32_t atlasIndex, int32_t cell)
{
    if (atlasIndex < 0 || atlasIndex >= kAtlasCount || cell < 0 || cell >= kAtlasSlots)
        return;
    Atlas& atlas = s.atlases[atlasIndex];
    AtlasSlot& slot = atlas.slots[cell];
    // The clip belongs to the template: the slot only forgets it.
    slot.clip = KyMovieClipHandle();
    slot.bounds = Math::KyAABB();
    slot.x = slot.y = slot.rotation = 0.0f;
    slot.receivers.clear();
    // The slot is cleared even while the atlases are released, but then cellCount is 0 and there
    // is no occupancy byte to touch.
    if (cell < atlas.cellCount)
        SetCell(atlas, cell, false);
}

void KyDecalUtilityComponent::AttachRenderer(KyRenderer* renderer)
{
    KyDecalUtilityState& s = *m_state;
    // Leaves any earlier renderer first, so its listener lists keep no entry for this component
    // and attaching the same renderer twice does not register twice.
    DetachRenderer();
    StateLock lock(s);
    s.renderer = renderer;
    if (renderer != nullptr)
    {
        // The lists hold a raw pointer to this component, so DetachRenderer has to run before the
        // component or the renderer goes away.
        renderer->GetDeviceLostListeners().Add(&KyDecalUtilityComponent::DeviceLostThunk, this);
        renderer->GetDeviceRestoredListeners().Add(&KyDecalUtilityComponent::DeviceResetThunk, this);
        s.deviceCallbacks = true;
        for (int32_t i = 0; i < 4; ++i)
            s.stencils[i] = renderer->GetStencilStateIndexById(KyHash::Compute(kDecalStencilNames[i]));
        // One value shared by all texture decals, since TextureDecal::Render has no access to the
        // component's state.
        g_silhouetteStencil = s.stencils[kDecalStencilSilhouette];
    }
    CreateAtlases();
}

void KyDecalUtilityComponent::DetachRenderer()
{
    KyDecalUtilityState& s = *m_state;
    StateLock lock(s);
    if (s.renderer != nullptr && s.deviceCallbacks)
    {
        // Removal uses the same function and pointer pair that AttachRenderer added, and needs the
        // renderer, so it comes before the pointer is cleared.
        s.renderer->GetDeviceLostListeners().Remove(&KyDecalUtilityComponent::DeviceLostThunk, this);
        s.renderer->GetDeviceRestoredListeners().Remove(&KyDecalUtilityComponent::DeviceResetThunk, this);
    }
    s.deviceCallbacks = false;
    s.renderer = nullptr;
    for (int32_t& index : s.stencils)
        index = -1;
    g_silhouetteStencil = -1;
    ReleaseAtlases(s);
}

void KyDecalUtilityComponent::DeviceLostThunk(void* self) { static_cast<KyDecalUtilityComponent*>(self)->OnDeviceLost(); }

void KyDecalUtilityComponent::DeviceResetThunk(void* self)
{
    static_cast<KyDecalUtilityComponent*>(self)->OnDeviceReset();
}

void KyDecalUtilityComponent::CreateAtlases()
{
    KyDecalUtilityState& s = *m_state;
    // Without a renderer the size last asked for stands.
    if (s.renderer == nullptr)
    {
        CreateAtlases(s.atlasRequest[0], s.atlasRequest[1], s.atlasRequest[2]);
        return;
    }
    KyEngine* engine = KyEngine::GetInstance();
    // Without an engine the device's usual limit stands.
    const uint32_t maxWidth = engine != nullptr ? engine->GetMaxTextureWidth() : 4096u;
    const uint32_t maxHeight = engine != nullptr ? engine->GetMaxTextureHeight() : 4096u;
    CreateAtlases(s.renderer->GetBackBufferWidth(), maxWidth, maxHeight);
}

// Replaces all three atlases and their layouts, and stores the sizes for a later call without a
// renderer. Slots are left as they are, and occupancy starts empty; OnDeviceReset marks the
// remembered cells again.
void KyDecalUtilityComponent::CreateAtlases(uint32_t backBufferWidth, uint32_t maxTextureWidth,
                                            uint32_t maxTextureHeight)
{
    KyDecalUtilityState& s = *m_state;
    ReleaseAtlases(s);
    StateLock lock(s);
    s.atlasRequest[0] = backBufferWidth;
    s.atlasRequest[1] = maxTextureWidth;
    s.atlasRequest[2] = maxTextureHeight;
    for (AtlasLayout& layout : s.layouts)
        layout = AtlasLayout();
    // A back buffer without width gives cells of no size: no atlases then.
    if (backBufferWidth == 0)
        return;
    const float scale = float(backBufferWidth) / kDecalReferenceWidth;
    // Rounded up and capped, so the factor is 1 or 2. Widths of 1280 and 1920 give 1, while 2560
    // gives 1.33, rounded up to 2.
    const float e = std::min(std::ceil(scale), 2.0f);
    // Clamped before the cast, so that a huge limit does not turn into a negative size.
    const int32_t maxW = int32_t(std::min<uint32_t>(maxTextureWidth, 0x7FFFFFFFu));
    const int32_t maxH = int32_t(std::min<uint32_t>(maxTextureHeight, 0x7FFFFFFFu));
    for (int32_t i = 0; i < kAtlasCount; ++i)
    {
        const int32_t side = int32_t(e * (i == 0 ? 1024.0f : 2048.0f));
        const int32_t cellsAcross = i == 0 ? 8 : 6;
        AtlasLayout& layout = s.layouts[i];
        layout.width = std::min(side, maxW);
        layout.height = std::min(side, maxH);
        // At factor 1 the small atlas is 1024 wide with 128 pixel cells, 8 by 8, so 64 cells. The
        // other two are 2048 wide with cells of 2048 / 6 = 341 pixels, 6 by 6, so 36 cells.
        layout.cellWidth = layout.cellHeight = layout.width / cellsAcross;
        // A texture limit too small for even one cell leaves this atlas out; its cellCount stays 0
        // and TakeCell returns -1 for it.
        if (layout.cellWidth <= 0 || layout.height < layout.cellHeight)
        {
            layout = AtlasLayout();
            continue;
        }
        layout.cellsPerRow = layout.width / layout.cellWidth;

        Atlas& atlas = s.atlases[i];
        KyRenderTarget::ClearColor clear;
        atlas.target = PlatformRenderTarget::Create(uint32_t(layout.width), uint32_t(layout.height), 0, clear, 1.0f, 0);
        // An atlas without its texture holds no cells.
        if (atlas.target.Get() == nullptr)
            continue;
        // Masking writes the receivers' shapes into the stencil, so the target needs one of its
        // own.
        atlas.target->CreateDepthStencil();
        const int32_t cells = layout.cellsPerRow * (layout.height / layout.cellHeight);
        // Slots remember 64 cells; a taller atlas (a narrow texture limit) uses no more.
        atlas.cellCount = std::min(cells, kAtlasSlots);
        atlas.byteCount = (atlas.cellCount + 7) / 8;
        atlas.occupancy.assign(size_t(atlas.byteCount), 0);
    }
    ReserveDecalRoom(s);
}

// Takes the texture from every decal in the ring before the targets are released, so no decal
// keeps pointing into a released one. The decals stay in the ring and keep their cell indices.
void KyDecalUtilityComponent::OnDeviceLost()
{
    KyDecalUtilityState& s = *m_state;
    StateLock lock(s);
    // The ring wraps: with 128 entries and head at 120, step 10 reads entry 130 % 128 = 2.
    for (int32_t i = 0; i < s.count; ++i)
        if (Decal* decal = s.ring[size_t((s.head + i) % int32_t(s.ring.size()))].Get())
            decal->SetTexture(nullptr);
    ReleaseAtlases(s);
}

void KyDecalUtilityComponent::OnDeviceReset()
{
    KyDecalUtilityState& s = *m_state;
    StateLock lock(s);
    // Has to come first: it empties the occupancy and the queue that the loop below fills again,
    // and creates the targets that both loops refer to.
    CreateAtlases();
    for (int32_t a = 0; a < kAtlasCount; ++a)
    {
        Atlas& atlas = s.atlases[a];
        for (int32_t cell = 0; cell < atlas.cellCount; ++cell)
        {
            const AtlasSlot& slot = atlas.slots[cell];
            // A handle id of 0 marks a slot that FreeCell cleared or that was never used, so its
            // cell stays free.
            if (slot.clip.GetId() == 0)
                continue;
            SetCell(atlas, cell, true);
            TextureDraw draw;
            draw.target = atlas.target;
            draw.atlas = a;
            FillCellRect(s.layouts[a], cell, draw);
            draw.clip = slot.clip;
            draw.bounds = slot.bounds;
            draw.x = slot.x;
            draw.y = slot.y;
            draw.rotation = slot.rotation;
            draw.receivers = slot.receivers;
            s.textureDraws.push_back(std::move(draw));
        }
    }
    for (int32_t i = 0; i < s.count; ++i)
    {
        Decal* decal = s.ring[size_t((s.head + i) % int32_t(s.ring.size()))].Get();
        if (decal == nullptr)
            continue;
        // Decals whose index names no atlas have no cell and keep what they draw.
        const int32_t a = decal->GetAtlasIndex();
        if (a >= 0 && a < kAtlasCount)
        {
            KyRenderTarget* target = s.atlases[a].target.Get();
            decal->SetTexture(target != nullptr ? target->GetTexture() : nullptr);
        }
    }
}

// Draws each queued cell once and empties the queue. An entry that cannot be drawn is skipped and
// dropped with the rest, but a null context leaves the queue for a later pass.
void KyDecalUtilityComponent::RenderPendingTextureDraws(KyRenderer* renderer, KyRenderContext* context)
{
    KyDecalUtilityState& s = *m_state;
    StateLock lock(s);
    if (s.textureDraws.empty() || context == nullptr)
        return;
    const float inverseScale = 1.0f / KyEngine::GetPixelToWorld();
    KyCameraOrthographic camera;
    for (const TextureDraw& draw : s.textureDraws)
    {
        KyMovieClipObject* clip = draw.clip.Get();
        const float frameWidth = draw.bounds.m_maxX - draw.bounds.m_minX;
        const float frameHeight = draw.bounds.m_maxY - draw.bounds.m_minY;
        if (clip == nullptr || frameHeight == 0.0f || draw.target.Get() == nullptr || draw.cellWidth <= 0 ||
            draw.cellHeight <= 0)
            continue;
        context->PushRenderTarget(draw.target.Get(), false);

        // One cell pixel of margin on every side.
        const float side = std::max(frameWidth, frameHeight);
        camera.SetPosition((draw.bounds.m_minX + draw.bounds.m_maxX) * 0.5f,
                           (draw.bounds.m_minY + draw.bounds.m_maxY) * 0.5f);
        camera.SetSize(side + side / float(draw.cellWidth) * 2.0f, side + side / float(draw.cellHeight) * 2.0f);

        // The frame clip draws in pixels at the origin.
        clip->SetClipFlags(uint8_t(clip->GetClipFlags() & ~KyMovieClipObject::kClipWorldUnits));
        clip->SetPosition(0.0f, 0.0f);

        KyViewport viewport;
        viewport.m_x = uint32_t(draw.cellX);
        viewport.m_y = uint32_t(draw.cellY);
        viewport.m_width = uint32_t(draw.cellWidth);
        viewport.m_height = uint32_t(draw.cellHeight);
        viewport.m_minDepth = 0.0f;
        viewport.m_maxDepth = 1.0f;
        // The viewport confines the drawing to this cell; the neighbouring cells hold finished
        // decals that are not drawn again.
        context->PushViewport(viewport);
        context->PushCamera(&camera);

        // Clear the cell to transparent black, stencil included.
        float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
        camera.GetBounds(left, right, top, bottom);
        const Math::KyVector2 noUv(0.0f, 0.0f);
        context->PushColorBlendMode(kDecalBlendReplace);
        {
            // Replacing, not blending: the zero colour clears the cell.
            StencilOnlyDraw clear(context, s.stencils[kDecalStencilClear]);
            context->DrawQuad({left, top, 0.0f}, {right, top, 0.0f}, {right, bottom, 0.0f}, {left, bottom, 0.0f},
                              noUv, noUv, noUv, noUv);
        }
        // The clear is flushed when its scope closes above, so it is drawn while the replacing
        // blend is still pushed.
        context->PopColorBlendMode();

        context->PushRenderType(2);
        // The choice depends on the list, not on which receivers still exist. If none of them
        // resolves, the clip is still drawn under the test state, against a stencil with no shapes
        // in it.
        if (!draw.receivers.empty())
        {
            // The surfaces' shapes into the stencil, then the clip where they are.
            {
                StencilOnlyDraw write(context, s.stencils[kDecalStencilWrite]);
                for (const ReceiverRef& ref : draw.receivers)
                    DrawReceiverShape(renderer, context, draw, ref, inverseScale);
            }
            // The writing scope has ended and flushed by now, so all shapes are in the stencil
            // before the clip is tested against it.
            context->PushStencilStateIndex(s.stencils[kDecalStencilTest]);
            clip->Render(renderer, context);
            // The batch has to go out before the states below are popped, or the clip would be
            // drawn under another stencil state, viewport or target.
            context->FlushBatch();
            context->PopStencilStateIndex();
        }
        else
        {
            clip->Render(renderer, context);
            context->FlushBatch();
        }
        context->PopRenderType();
        context->PopViewport();
        context->PopCamera();
        context->PopRenderTarget();
    }
    // The lists go back to the spares for MakeTextureDecal to reuse; clearing the queue first
    // would free their memory.
    for (TextureDraw& draw : s.textureDraws)
        GiveReceiverList(s, std::move(draw.receivers));
    s.textureDraws.clear();
}

size_t KyDecalUtilityComponent::GetPendingTextureDrawCount() const { return m_state->textureDraws.size(); }

int32_t KyDecalUtilityComponent::GetAtlasCellCount(int32_t atlas) const
{
    return atlas >= 0 && atlas < kAtlasCount ? m_state->atlases[atlas].cellCount : 0;
}
