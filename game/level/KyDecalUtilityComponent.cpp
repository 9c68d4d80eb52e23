/*
 * Queues decal requests, places them on the next tick and keeps the placed decals in a fixed ring
 * where the oldest gives way first. Receivers register here and are sorted into a grid over the
 * level, which a create message searches for surfaces near its point. A message that passes the
 * cooldown, depth and material checks becomes a pending request; PostTick then turns requests into
 * texture or clip decals. All of it shares one state object behind a lock that nested calls take
 * again, so the lock has to be re-entrant. Templates must be built before a create message can
 * succeed.
 */
#include "game/level/KyDecalUtilityComponent.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <mutex>
#include <new>

#include "engine/anim/KyMovieClipUtils.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySpareVectors.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/gameplay/KyProjectileShotUtils.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderer.h"
#include "engine/resource/KyMovieClipReferenceTable.h"
#include "game/data/KyDecalLibrary.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/IKyGameFlow.h"
#include "game/level/KyDecalReceiverComponent.h"
#include "game/level/KyDecalUtilityComponent_local.h"
#include "game/online/KyLevelRange.h"
#include "game/level/KyLevelUtils.h"

using namespace KyDecalUtility;

namespace
{
// Message ids are hashes of the names, so the sender has to use exactly the same string for its
// message to reach the branches in HandleMessage.
constexpr uint32_t kDecalMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kDecalMsgRegister = KyHash::Compute("RegisterDecalReceiver");
constexpr uint32_t kDecalMsgUnregister = KyHash::Compute("UnregisterDecalReceiver");
constexpr uint32_t kDecalMsgTeleported = KyHash::Compute("InformDecalReceiverTeleported");
constexpr uint32_t kDecalMsgPreRender = KyHash::Compute("InformPreRenderLayers");
constexpr uint32_t kDecalMsgSectionCreated = KyHash::Compute("InformLevelSectionEntitiesCreated");
constexpr uint32_t kDecalMsgEndSection = KyHash::Compute("InformEndLevelSection");
constexpr uint32_t kDecalMsgAnimsLoaded = KyHash::Compute("InformCompleteLoadLevelAnims");
constexpr uint32_t kDecalMsgCreate = KyHash::Compute("CreateDecal");
constexpr uint32_t kDecalMsgClear = KyHash::Compute("ClearDecals");
// The room of the spare lists a decal gathers its receivers in.
constexpr size_t kGatheredRoom = 64;
constexpr uint32_t kDecalMsgGore = KyHash::Compute("Gore.InformChangedGoreEnabled");
// PostInitialize subscribes to this list and RemoveEntity unsubscribes from it. A new message
// needs an entry here as well as a branch in HandleMessage; with the branch alone it is not
// subscribed to by this component.
constexpr uint32_t kDecalMessages[] = {kDecalMsgPostTick,      kDecalMsgRegister,   kDecalMsgUnregister,
                                       kDecalMsgTeleported,    kDecalMsgPreRender,  kDecalMsgSectionCreated,
                                       kDecalMsgEndSection,    kDecalMsgAnimsLoaded, kDecalMsgCreate,
                                       kDecalMsgClear,         kDecalMsgGore};
// Marks a template entry whose clip gave no frames. The entry stays in the template, but a
// receiver with an ordinary material hash does not match it.
constexpr uint32_t kDecalInvalidMaterial = KyHash::Compute("invalid_material");
constexpr uint32_t kDecalSeed = 1234567u;
constexpr int32_t kDecalLayerDefault = 1;  // "layerdefault"
// Requests waiting for the next tick; more than a ring's worth could never be placed.
constexpr size_t kDecalMaxPending = size_t(KyDecalUtilityComponent::kRingCapacity);
// Receivers a decal usually spans, and the lists made ready for the first
// requests and draws.
constexpr size_t kDecalReceiverRoom = 8;
constexpr size_t kDecalReceiverSpares = 16;

using DecalLock = KyDecalUtility::StateLock;

// Gives the half side of a square around the decal point that is sure to contain the box. A box
// from -10 to 30 in x and -5 to 5 in y gives 30, because its far side lies 30 from the point.
float DecalLargestAbs(const Math::KyAABB& box)
{
    return std::max(std::max(std::fabs(box.m_minX), std::fabs(box.m_maxX)),
                    std::max(std::fabs(box.m_minY), std::fabs(box.m_maxY)));
}

Math::KyAABB DecalSquareAt(float half, float x, float y) { return Math::KyAABB(x - half, y - half, x + half, y + half); }

// Folds x into the range from 0 up to the level width, the range the grid's columns cover. y is
// not folded, as the level repeats in x alone.
float DecalWrapX(const KyDecalUtilityState& state, float x)
{
    const float w = state.gridBuilt ? state.gridWidth : 0.0f;
    // Without a grid the width comes from the current level range. With no range, or a width of 0,
    // x is returned as it is, which also avoids a division by zero.
    if (w == 0.0f)
    {
        const KyLevelRange* range = KyLevelUtils::GetLevelRange();
        if (range == nullptr || range->m_width == 0.0f)
            return x;
        // Rounding down makes negative positions fold correctly too: with a width of 100, x = -30
        // gives floor(-0.3) = -1 and so 70, and x = 250 gives 50.
        return x - std::floor(x / range->m_width) * range->m_width;
    }
    return x - std::floor(x / w) * w;
}

KyEntity* DecalEntityOf(const KyDecalReceiverComponent* receiver)
{
    return receiver != nullptr ? receiver->GetEntityHandle().Get() : nullptr;
}

// The receiver's local bounds moved by its entity's current world position.
Math::KyAABB DecalWorldBounds(KyDecalReceiverComponent* receiver, KyEntity* entity)
{
    const KyBounds2D& local = receiver->GetLocalBounds();
    // Callers have to test m_valid on the result, since a receiver without usable bounds or
    // without an entity yields a default box rather than an error.
    if (!local.m_valid || entity == nullptr)
        return Math::KyAABB();
    const Math::KyVector3& p = entity->GetWorldPosition();
    return Math::KyAABB(local.m_left + p.x, local.m_top + p.y, local.m_right + p.x, local.m_bottom + p.y);
}

// Turns a stored reference back into a receiver. Requests outlive the message that made them, so
// they hold an entity handle and a component serial instead of a pointer; null means the entity or
// the component has gone, or the component is of another type.
KyDecalReceiverComponent* DecalResolve(const ReceiverRef& ref)
{
    KyEntity* entity = ref.entity.Get();
    if (entity == nullptr)
        return nullptr;
    return KyDynamicCast<KyDecalReceiverComponent>(entity->GetComponentBySerial(ref.serial));
}

ReceiverRef DecalRefOf(const KyDecalReceiverComponent* receiver)
{
    return ReceiverRef{receiver->GetEntityHandle(), receiver->GetSerial()};
}

// An exact material match wins. Failing that, an entry with the hash kInvalid serves as the
// fallback for materials the template does not list; if there are several of those, the last one
// is used. Null means the decal cannot be drawn on this material.
const MaterialEntry* DecalFindMaterialEntry(uint32_t materialHash, const TemplateRecord& record)
{
    const MaterialEntry* unnamed = nullptr;
    for (const MaterialEntry& entry : record.entries)
    {
        if (entry.materialHash == materialHash)
            return &entry;
        if (entry.materialHash == KyHash::kInvalid)
            unnamed = &entry;
    }
    return unnamed;
}

Math::KyVector2 DecalRotate(float x, float y, float degrees)
{
    // Angles this close to zero skip the trigonometry, so unrotated points keep their exact
    // values.
    if (std::fabs(degrees) <= 1e-6f)
        return {x, y};
    const float r = degrees * 3.1415927f / 180.0f;
    const float c = std::cos(r);
    const float s = std::sin(r);
    return {x * c - y * s, x * s + y * c};
}

// Pushes the decal point inside the receiver's masked edges; true when any edge was crossed.
bool DecalFitToEdges(Math::KyVector2& point, const Math::KyAABB& frame, float rotation,
                     KyDecalReceiverComponent* receiver, bool mayMove)
{
    KyEntity* entity = DecalEntityOf(receiver);
    if (entity == nullptr)
        return false;
    const float ptw = KyEngine::GetPixelToWorld();
    const float* size = receiver->GetSize();
    const float* centre = receiver->GetCenter();
    const float rectMinX = centre[0] - size[0] * 0.5f;
    const float rectMinY = centre[1] - size[1] * 0.5f;
    const float rectMaxX = centre[0] + size[0] * 0.5f;
    const float rectMaxY = centre[1] + size[1] * 0.5f;

    // The longer side counts for both axes, so the decal is fitted as a square. A 40 by 20 pixel
    // frame at 0.5 world units per pixel gives a half side of 10.
    const float half = std::max(frame.m_maxX - frame.m_minX, frame.m_maxY - frame.m_minY) * ptw * 0.5f;
    const float cx = (frame.m_minX + frame.m_maxX) * 0.5f * ptw;
    const float cy = (frame.m_minY + frame.m_maxY) * 0.5f * ptw;
    const Math::KyVector3& origin = entity->GetWorldPosition();
    const float receiverRotation = receiver->GetRotation();
    // Edges are compared in the receiver's own unrotated space: take off the entity's position,
    // then undo the receiver's rotation.
    auto toLocal = [&](float wx, float wy) {
        return DecalRotate(wx - origin.x, wy - origin.y, -receiverRotation);
    };
    Math::KyAABB box;
    const float corners[4][2] = {{cx - half, cy - half}, {cx + half, cy - half}, {cx + half, cy + half},
                                 {cx - half, cy + half}};
    // The corners turn with the decal around its point and then go into receiver space. When decal
    // and receiver share one rotation the two turns cancel and the box is exact; otherwise it is
    // the upright box around the turned square.
    for (const auto& corner : corners)
    {
        const Math::KyVector2 r = DecalRotate(corner[0], corner[1], rotation);
        const Math::KyVector2 local = toLocal(r.x + point.x, r.y + point.y);
        box.AddPoint(local.x, local.y);
    }
    Math::KyVector2 localPoint = toLocal(point.x, point.y);
    // A decal that lies wholly outside this receiver, or just touches it, is not held by its
    // edges. Pulling it in would drag it towards a surface it does not cover.
    if (box.m_maxX <= rectMinX || box.m_minX >= rectMaxX || box.m_maxY <= rectMinY || box.m_minY >= rectMaxY)
        return false;
    const uint8_t mask = receiver->GetEdgeMask();
    bool crossed = false;
    // A crossing is recorded even when moving is not allowed, which lets the same code serve as a
    // pure test in the second pass. The box moves along with the point so that the following edge
    // checks see the new place.
    auto shift = [&](float dx, float dy) {
        crossed = true;
        if (!mayMove)
            return;
        localPoint.x += dx;
        localPoint.y += dy;
        box.TranslateXY(dx, dy);
    };
    // A box starting at -3 against an edge at 0 is moved by +3. If the decal is larger than the
    // receiver and both opposite edges are masked, the later shift pushes it back over the first
    // edge, and the testing pass then reports that crossing.
    if ((mask & KyDecalReceiverComponent::kEdgeMinY) != 0 && box.m_minY < rectMinY)
        shift(0.0f, rectMinY - box.m_minY);
    if ((mask & KyDecalReceiverComponent::kEdgeMaxY) != 0 && box.m_maxY > rectMaxY)
        shift(0.0f, rectMaxY - box.m_maxY);
    if ((mask & KyDecalReceiverComponent::kEdgeMinX) != 0 && box.m_minX < rectMinX)
        shift(rectMinX - box.m_minX, 0.0f);
    if ((mask & KyDecalReceiverComponent::kEdgeMaxX) != 0 && box.m_maxX > rectMaxX)
        shift(rectMaxX - box.m_maxX, 0.0f);
    // The point goes back to world space only after a move, so an untouched point does not pick up
    // rounding errors from the two rotations.
    if (mayMove && crossed)
    {
        const Math::KyVector2 world = DecalRotate(localPoint.x, localPoint.y, receiverRotation);
        point = {world.x + origin.x, world.y + origin.y};
    }
    return crossed;
}

// Both passes of edge fitting; false when the decal cannot sit inside every masked edge.
bool DecalFitRequest(const DecalRequest& request, const Math::KyAABB& frame, Math::KyVector2& point)
{
    if (!request.edged)
        return true;
    // The first pass moves the point for one receiver after another. A move made for a later
    // receiver can push the decal back over an edge of an earlier one, so the result has to be
    // tested again as a whole.
    bool anyCrossed = false;
    for (const ReceiverRef& ref : request.receivers)
    {
        KyDecalReceiverComponent* receiver = DecalResolve(ref);
        if (receiver != nullptr && (receiver->GetEdgeMask() & 0x0F) != 0)
            anyCrossed |= DecalFitToEdges(point, frame, request.rotation, receiver, true);
    }
    // Nothing moved, so there is nothing to test again.
    if (!anyCrossed)
        return true;
    // The second pass moves nothing. A crossing that is left means the masked edges contradict
    // each other or leave too little room, and the request is refused.
    for (const ReceiverRef& ref : request.receivers)
    {
        KyDecalReceiverComponent* receiver = DecalResolve(ref);
        if (receiver != nullptr && (receiver->GetEdgeMask() & 0x0F) != 0 &&
            DecalFitToEdges(point, frame, request.rotation, receiver, false))
            return false;
    }
    return true;
}
}  // namespace

// Hands out an empty list that may already own memory from an earlier request. With no spare left
// the caller gets a plain new list, which allocates on its first use.
std::vector<KyDecalUtility::ReceiverRef> KyDecalUtility::TakeReceiverList(KyDecalUtilityState& s)
{
    if (s.spareReceiverLists.empty())
        return {};
    std::vector<ReceiverRef> list = std::move(s.spareReceiverLists.back());
    s.spareReceiverLists.pop_back();
    return list;
}

void KyDecalUtility::GiveReceiverList(KyDecalUtilityState& s, std::vector<ReceiverRef>&& list)
{
    // Lists without memory are not worth keeping, and the cap stops the spares from growing beyond
    // what a full pending queue could use.
    if (list.capacity() == 0 || s.spareReceiverLists.size() >= kDecalMaxPending)
        return;
    list.clear();
    s.spareReceiverLists.push_back(std::move(list));
}

// Takes the memory for decals ahead of time so that placing them during play needs fewer
// allocations. The atlases have to exist by then, because their cell counts set how much is
// reserved.
void KyDecalUtility::ReserveDecalRoom(KyDecalUtilityState& s)
{
    s.spareReceiverLists.reserve(kDecalMaxPending);
    // Tops the spares up to a fixed number, so a repeated call adds none while they are still
    // there.
    while (s.spareReceiverLists.size() < kDecalReceiverSpares)
    {
        s.spareReceiverLists.emplace_back();
        s.spareReceiverLists.back().reserve(kDecalReceiverRoom);
    }
    int32_t cells = 0;
    for (Atlas& atlas : s.atlases)
    {
        cells += atlas.cellCount;
        for (int32_t cell = 0; cell < atlas.cellCount; ++cell)
            atlas.slots[cell].receivers.reserve(kDecalReceiverRoom);
    }
    // The memory of as many texture decals as can live at once, kept for
    // them, so that the first time the ring fills takes none from the heap.
    std::vector<void*> blocks(size_t(std::min(cells, KyDecalUtilityComponent::kRingCapacity)), nullptr);
    // All blocks are taken before the first is given back. Returning each one at once would let
    // the next request receive the same block again, and room for just one decal would be kept.
    for (void*& block : blocks)
        block = TextureDecal::operator new(sizeof(TextureDecal), std::nothrow);
    for (void* block : blocks)
        TextureDecal::operator delete(block, sizeof(TextureDecal));
}

void KyDecalUtility::MovieClipDecal::ReleaseContent()
{
    // The clip leaves the display tree before its handle is released, so the node never holds a
    // child whose instance has already been given back.
    RemoveAllChildren(true);
    clip.Release();
}

KY_DEFINE_TYPE_RECORD(KyDecalUtilityComponent, KyComponentBase::GetStaticType())

KyDecalUtilityComponent::KyDecalUtilityComponent(int32_t priority)
    : KyComponentBase(priority), m_state(std::make_unique<KyDecalUtilityState>())
{
    // A fixed start value gives the generator a defined state until PostInitialize seeds it anew.
    m_state->random.Reseed(kDecalSeed);
}

KyDecalUtilityComponent::~KyDecalUtilityComponent()
{
    // Placed decals hold clip instances; give them back even when the entity
    // never went through its removal, and leave the renderer's lists.
    ReleaseAll();
    DetachRenderer();
}

KyComponentBase* KyDecalUtilityComponent::Create() { return new (std::nothrow) KyDecalUtilityComponent(); }

KyComponentBase* KyDecalUtilityComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyDecalUtilityComponent::PostInitialize()
{
    KyDecalUtilityState& s = *m_state;
    KyRandNonDetNumManager* nonDet = KyRandNonDetNumManager::GetInstance();
    // The manager's mask decides which bits of the random number reach the seed; with a mask of 0
    // the seed is 0 in each run.
    s.random.SetSeed(nonDet->NextUInt32() & nonDet->GetMask());
    // The game's screen layers, as the game manager hands them to the engine.
    s.layers = KyProjectileUtil::GetLayerManager();
    // Without a running game or its design data the library stays as it was, and BuildTemplates
    // then has nothing to build unless it is handed a library.
    if (IKyGameFlow* game = IKyGameFlow::Peek())
    {
        if (KyGameDesignData* design = game->GetDesignData())
            s.library = design->GetDecalLibrary();
    }
    {
        DecalLock lock(s);
        // The ring gets its full size here and is not resized while decals live in it. Head, tail
        // and count refer to fixed slots, so the three start together at 0.
        s.ring.assign(size_t(kRingCapacity), nullptr);
        s.count = s.head = s.tail = 0;
    }
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (uint32_t id : kDecalMessages)
            entities->SubscribeToMsg(GetEntityHandle(), id);
    // The lists a new decal gathers its receivers and candidates in are the
    // thread's spares: they have their room before the first splash.
    {
        using ReceiverLists = KySpareVectors<KyDecalReceiverComponent*>;
        // Both receiver lists are taken before either is returned, because
        // HandleCreateDecalMessage holds two at the same time. Taking and returning them one by
        // one could prepare the same list twice.
        std::vector<KyDecalReceiverComponent*> gathered = ReceiverLists::Take(kGatheredRoom);
        std::vector<KyDecalReceiverComponent*> candidates = ReceiverLists::Take(kGatheredRoom);
        std::vector<uint32_t> materials = KySpareVectors<uint32_t>::Take(kGatheredRoom);
        ReceiverLists::Give(std::move(candidates));
        ReceiverLists::Give(std::move(gathered));
        KySpareVectors<uint32_t>::Give(std::move(materials));
    }
    KyEngine* engine = KyEngine::GetInstance();
    AttachRenderer(engine != nullptr ? engine->GetRenderer() : nullptr);
}

void KyDecalUtilityComponent::RemoveEntity()
{
    // Decals and renderer links go while the entity is still whole, before the base class removes
    // it. The destructor runs the same two steps again.
    ReleaseAll();
    DetachRenderer();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (uint32_t id : kDecalMessages)
            entities->UnSubscribeToMsg(GetEntityHandle(), id);
    KyComponentBase::RemoveEntity();
}

// Can be called twice, since a second run finds empty containers and a count of 0. The receiver
// records are left in place; they go through UnregisterReceiver.
void KyDecalUtilityComponent::ReleaseAll()
{
    KyDecalUtilityState& s = *m_state;
    {
        DecalLock lock(s);
        s.pending.clear();
        s.textureDraws.clear();
        DropGrid();
        // The decals have to be popped while the ring still has its slots, because clearing the
        // ring first would skip the return of atlas cells, the layer removal and the release of
        // clips.
        ClearDecals();
        s.ring.clear();
        s.ring.shrink_to_fit();
    }
    {
        DecalLock lock(s);
        // Templates own one clip instance for each frame, and each is released by hand before the
        // records that hold the handles are dropped.
        for (auto& [id, record] : s.templates)
            for (MaterialEntry& entry : record.entries)
                for (FrameRecord& frame : entry.frames)
                    frame.clip.Release();
        s.templates.clear();
        s.receiverDecals.clear();
    }
}

void KyDecalUtilityComponent::SetDecalColorTransform(const KyColorTransform& color)
{
    // Kept for decals created later, while the loop below recolours those already placed.
    m_decalColor = color;
    KyDecalUtilityState& s = *m_state;
    DecalLock lock(s);
    // Live decals fill count slots starting at head and wrap around at the end. In a ring of 8
    // with head 6 and count 4 these are slots 6, 7, 0 and 1.
    for (int32_t i = 0; i < s.count; ++i)
        if (Decal* decal = s.ring[size_t((s.head + i) % kRingCapacity)].Get())
            decal->SetColorTransform(color);
}

// Loads the clips for each decal template and measures their frames. A library passed in is used
// for this call; null means the one found in PostInitialize.
void KyDecalUtilityComponent::BuildTemplates(const KyDecalLibrary* library)
{
    KyDecalUtilityState& s = *m_state;
    if (library == nullptr)
        library = s.library;
    if (library == nullptr)
        return;
    DecalLock lock(s);
    const float ptw = KyEngine::GetPixelToWorld();
    KyMovieClipReferenceTable* table = KyMovieClipReferenceTable::PeekInstance();
    for (uint32_t t = 0; t < library->GetCount(); ++t)
    {
        const KyDecalTemplate* decal = library->GetTemplate(t);
        const uint32_t id = library->GetTemplateId(t);
        // A template id that is already known is skipped, so a repeated call adds new templates
        // without loading clips twice or resetting a running cooldown.
        if (decal == nullptr || s.templates.count(id) != 0)
            continue;
        TemplateRecord record;
        for (const KyDecalMaterial& material : decal->materials)
        {
            MaterialEntry entry;
            // The entry counts as unusable until at least one frame has loaded; the real material
            // hash is set at the end.
            entry.materialHash = kDecalInvalidMaterial;
            KyMovieClipHandle exported;
            if (table != nullptr)
                table->FindByName(exported, material.clip.CStr());
            // An id of 0 means the name was not found among the exported clips, or there is no
            // table. The entry then stays in the template without frames.
            if (exported.GetId() != 0)
            {
                // This instance serves just to read the frame count and is released at once.
                KyMovieClipHandle probe;
                KyMovieClipHandle::NewMovieClip(probe, material.clip.CStr());
                const uint16_t frames = probe.Get() != nullptr ? probe.Get()->GetFrameCount() : 0;
                probe.Release();
                Math::KyAABB all;
                // Each frame gets an instance of its own that stays stopped on it, so a texture
                // decal can be made from any frame without moving a shared clip.
                for (uint16_t j = 0; j < frames; ++j)
                {
                    FrameRecord frame;
                    KyMovieClipHandle::NewMovieClip(frame.clip, material.clip.CStr());
                    KyMovieClipObject* clip = frame.clip.Get();
                    if (clip == nullptr)
                        continue;
                    // Clip frames count from 1 while the list counts from 0, so j = 0 stops on
                    // frame 1.
                    clip->GotoAndStop(uint16_t(j + 1), false);
                    // A fresh instance has no parent: its world box is its own frame box.
                    KyBounds2D box;
                    KyMovieClipUtils::GetWorldBounds(clip->GetClip(), box);
                    frame.bounds = box.m_valid ? Math::KyAABB(box.m_left, box.m_top, box.m_right, box.m_bottom)
                                               : Math::KyAABB();
                    all.Merge(frame.bounds);
                    entry.frames.push_back(std::move(frame));
                }
                if (!entry.frames.empty())
                {
                    // Units differ from here on: the entry's bounds are in world units, while each
                    // frame's bounds stay in pixels. Code that uses frame bounds has to scale them
                    // by the pixel-to-world factor itself.
                    all.Scale(ptw, ptw);
                    entry.bounds = all;
                    entry.clipName = material.clip;
                    entry.materialHash = material.material;
                    entry.flags = material.flags;
                    entry.zOffset = material.depthOffset;
                }
            }
            // The template's bounds cover all its materials, because the search for receivers
            // happens before the material, and with it the clip, is known.
            record.bounds.Merge(entry.bounds);
            record.entries.push_back(std::move(entry));
        }
        record.cooldown = decal->coolDown;
        record.receiverTypeHash = KyHash::Compute(decal->receiverType.CStr());
        s.templates.emplace(id, std::move(record));
    }
}

namespace
{
// Turns a position into a column or row that is valid for any input. With origin 0, cell size 10
// and limit 8, the value 70 gives 7, and 95 gives 9.5, which is held at 7.
int32_t DecalIndex(float value, float origin, float cell, int32_t limit)
{
    float f = cell > 0.0f ? (value - origin) / cell : 0.0f;
    // Written as a negated test so that NaN, which fails each comparison, also ends at 0 instead
    // of reaching the integer conversion.
    if (!(f > 0.0f))
        f = 0.0f;
    // The limit is checked before the conversion, because turning a float too large for an int32_t
    // into one is undefined.
    const int32_t i = f >= float(limit) ? limit - 1 : int32_t(f);
    return std::clamp(i, 0, limit - 1);
}

// Lists every receiver record in the cells its world bounds cover.
void DecalFillGrid(KyDecalUtilityState& s)
{
    // The cells are emptied even when no grid is built, so that no old indices survive in them.
    for (auto& cell : s.cells)
        cell.clear();
    if (!s.gridBuilt)
        return;
    const float maxX = s.originX + s.gridWidth - 0.1f;
    const float maxY = s.originY + s.gridHeight - 0.1f;
    for (uint32_t r = 0; r < uint32_t(s.receivers.size()); ++r)
    {
        const Math::KyAABB& b = s.receivers[r].worldBounds;
        // Receivers without valid bounds get no cell, and grid searches therefore do not find
        // them.
        if (!b.m_valid)
            continue;
        // Bounds that reach past the level are pulled to its border, so such a receiver is listed
        // in the edge cells and no index falls outside the array.
        const int32_t c0 = DecalIndex(std::clamp(b.m_minX, s.originX, maxX), s.originX, s.cellWidth, s.columns);
        const int32_t c1 = DecalIndex(std::clamp(b.m_maxX, s.originX, maxX), s.originX, s.cellWidth, s.columns);
        const int32_t r0 = DecalIndex(std::clamp(b.m_minY, s.originY, maxY), s.originY, s.cellHeight, s.rows);
        const int32_t r1 = DecalIndex(std::clamp(b.m_maxY, s.originY, maxY), s.originY, s.cellHeight, s.rows);
        for (int32_t row = r0; row <= r1; ++row)
            for (int32_t column = c0; column <= c1; ++column)
                s.cells[size_t(column + row * KyDecalUtilityComponent::kGridColumns)].push_back(r);
    }
}

// Calls visit(record) once for every record in the cells the box covers.
template <class Visit>
void DecalVisitCells(KyDecalUtilityState& s, const Math::KyAABB& box, Visit visit)
{
    // Without a grid nothing is visited, so a create message finds no receivers until the
    // section's entities have been created.
    if (s.receivers.empty() || !s.gridBuilt)
        return;
    const float maxX = s.originX + s.gridWidth;
    const float maxY = s.originY + s.gridHeight;
    const int32_t c0 = DecalIndex(std::clamp(box.m_minX, s.originX, maxX), s.originX, s.cellWidth, s.columns);
    const int32_t c1 = DecalIndex(std::clamp(box.m_maxX, s.originX, maxX), s.originX, s.cellWidth, s.columns);
    const int32_t r0 = DecalIndex(std::clamp(box.m_minY, s.originY, maxY), s.originY, s.cellHeight, s.rows);
    const int32_t r1 = DecalIndex(std::clamp(box.m_maxY, s.originY, maxY), s.originY, s.cellHeight, s.rows);
    // Lists kept between calls: a decal is asked for at every impact.
    KySpareVectors<uint32_t>::Scoped seenList;
    // A receiver that spans several cells is listed in each of them. The indices already seen make
    // sure it is visited once, so it cannot count twice as a candidate.
    std::vector<uint32_t>& seen = seenList.List();
    for (int32_t row = r0; row <= r1; ++row)
        for (int32_t column = c0; column <= c1; ++column)
            for (uint32_t index : s.cells[size_t(column + row * KyDecalUtilityComponent::kGridColumns)])
            {
                if (std::find(seen.begin(), seen.end(), index) != seen.end())
                    continue;
                seen.push_back(index);
                // visit gets a reference into s.receivers, so it must not register or unregister
                // receivers, which would move the records and refill the cells being read.
                visit(s.receivers[index]);
            }
}

// The cells give a coarse choice, as they may hold receivers far from the box; the test of type
// and bounds then keeps those that really overlap it. Results are added to out without clearing
// it.
void DecalGather(KyDecalUtilityState& s, uint32_t typeHash, const Math::KyAABB& box,
                 std::vector<KyDecalReceiverComponent*>& out)
{
    DecalVisitCells(s, box, [&](const ReceiverRecord& record) {
        if (record.typeHash == typeHash && record.worldBounds.Intersects(box))
            out.push_back(record.receiver);
    });
}

bool DecalFindNearest(KyDecalUtilityState& s, uint32_t typeHash, float x, float y, float side,
                      Math::KyVector2& nearest)
{
    // Distances are compared squared, which gives the same order without a square root. A point
    // inside a receiver has distance 0, and on a tie the receiver visited first stays. nearest is
    // written only when something was found.
    float best = 3.4028235e38f;
    bool found = false;
    DecalVisitCells(s, DecalSquareAt(side * 0.5f, x, y), [&](const ReceiverRecord& record) {
        if (record.typeHash != typeHash || !record.worldBounds.m_valid)
            return;
        const Math::KyVector2 p = record.worldBounds.ClosestPoint({x, y});
        const float d = (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y);
        if (d < best)
        {
            best = d;
            nearest = p;
            found = true;
        }
    });
    return found;
}
}  // namespace

void KyDecalUtilityComponent::RegisterReceiver(KyDecalReceiverComponent* receiver)
{
    if (receiver == nullptr)
        return;
    KyDecalUtilityState& s = *m_state;
    DecalLock lock(s);
    // A receiver may announce itself more than once; the second time changes nothing, and its
    // stored position and bounds stay those of the first.
    for (const ReceiverRecord& record : s.receivers)
        if (record.receiver == receiver)
            return;
    ReceiverRecord record;
    record.receiver = receiver;
    record.typeHash = KyHash::Compute(receiver->GetReceiverType());
    // Position and bounds are a snapshot taken now. A receiver that moves later keeps this record
    // until it is registered again.
    if (KyEntity* entity = DecalEntityOf(receiver))
    {
        const Math::KyVector3& p = entity->GetWorldPosition();
        record.x = p.x;
        record.y = p.y;
        record.worldBounds = DecalWorldBounds(receiver, entity);
    }
    s.receivers.push_back(record);
    // The cells list record indices: refill so none names a shifted record.
    DecalFillGrid(s);
}

void KyDecalUtilityComponent::UnregisterReceiver(KyDecalReceiverComponent* receiver)
{
    KyDecalUtilityState& s = *m_state;
    DecalLock lock(s);
    // The pointer is compared but not followed, so null or a receiver that was never registered is
    // simply ignored.
    auto found = std::find_if(s.receivers.begin(), s.receivers.end(),
                              [receiver](const ReceiverRecord& r) { return r.receiver == receiver; });
    if (found == s.receivers.end())
        return;
    s.receivers.erase(found);
    // Erasing shifts the records behind it: after record 2 goes, the former record 3 answers to
    // index 2, and cells filled earlier would name the wrong receiver.
    DecalFillGrid(s);
}

int32_t KyDecalUtilityComponent::HandleReceiverTeleported(KyDecalReceiverComponent* receiver, const float* positions)
{
    if (receiver == nullptr || positions == nullptr)
        return kMsgResultHandled;
    KyDecalUtilityState& s = *m_state;
    DecalLock lock(s);
    // From the end of a section until the entities of the next are created, teleports refresh the
    // receiver's record and leave its decals where they are.
    if (s.gridStale)
    {
        auto found = std::find_if(s.receivers.begin(), s.receivers.end(),
                                  [receiver](const ReceiverRecord& r) { return r.receiver == receiver; });
        if (found == s.receivers.end())
            RegisterReceiver(receiver);
        else if (found->x != DecalWrapX(s, positions[2]) || found->y != positions[3])
        {
            UnregisterReceiver(receiver);
            RegisterReceiver(receiver);
        }
        return kMsgResultHandled;
    }
    // positions holds two x, y pairs, and decals move by the first minus the second: {110, 5, 100,
    // 5} shifts them by 10 in x and 0 in y.
    const float dx = positions[0] - positions[2];
    const float dy = positions[1] - positions[3];
    // Decals are filed under the first receiver of their request. One that also overlaps other
    // receivers moves with that first one alone.
    auto list = s.receiverDecals.find(DecalRefOf(receiver));
    if (list != s.receiverDecals.end())
        for (KySmartPointer<Decal>& decal : list->second)
        {
            decal->worldBounds.TranslateXY(dx, dy);
            const Math::KyVector3& p = decal->GetPosition();
            decal->SetPosition(p.x + dx, p.y + dy);
        }
    return kMsgResultNotHandled;
}

// Empties the cells but keeps the receiver records, from which DecalFillGrid can build them again.
// The width of 0 makes DecalWrapX fall back on the level range.
void KyDecalUtilityComponent::DropGrid()
{
    KyDecalUtilityState& s = *m_state;
    DecalLock lock(s);
    for (auto& cell : s.cells)
        cell.clear();
    s.gridBuilt = false;
    s.gridWidth = s.gridHeight = 0.0f;
}

void KyDecalUtilityComponent::HandleSectionEntitiesCreated(const KyLevelRange* range)
{
    KyDecalUtilityState& s = *m_state;
    {
        DecalLock lock(s);
        for (const ReceiverRecord& record : s.receivers)
        {
            KyEntity* entity = DecalEntityOf(record.receiver);
            if (entity == nullptr || !entity->IsActive())
                continue;
            bool onlyReceivers = true;
            // One component of another type is enough to keep the entity active, since hiding it
            // would switch off more than the receiver.
            for (KyComponentBase* component : entity->GetComponents())
                if (KyDynamicCast<KyDecalReceiverComponent>(component) == nullptr)
                    onlyReceivers = false;
            if (!onlyReceivers)
                continue;
            // Such entities exist only to carry receivers.
            if (entity->IsVisible())
                entity->ResetInterpolation();
            entity->SetVisible(false);
            entity->SetActive(false);
        }
    }
    // The old grid goes first, so if the new level has no usable extent no cells of the former one
    // remain.
    DropGrid();
    if (range == nullptr)
        range = KyLevelUtils::GetLevelRange();
    DecalLock lock(s);
    const float height = range != nullptr ? range->m_bottom - range->m_top : 0.0f;
    // A level without extent gets no grid: its cell sizes would be 0.
    if (range != nullptr && range->m_width > 0.0f && height > 0.0f && std::isfinite(range->m_width) &&
        std::isfinite(height))
    {
        s.gridWidth = range->m_width;
        s.gridHeight = height;
        // Columns start at 0 to match DecalWrapX, which folds positions into 0 up to the width.
        // Rows start at the level's top because y is not folded.
        s.originX = 0.0f;
        s.originY = range->m_top;
        s.columns = kGridColumns;
        s.rows = kGridRows;
        // The factors are 1/32 and 1/8 and must match kGridColumns and kGridRows; if one count
        // changes without its factor, the cells no longer cover the level exactly.
        s.cellWidth = s.gridWidth * 0.03125f;
        s.cellHeight = s.gridHeight * 0.125f;
        s.gridBuilt = true;
    }
    s.gridStale = false;
    // Receivers registered before the grid existed are sorted in now, from the bounds stored at
    // their registration.
    DecalFillGrid(s);
}

// Checks a request and queues it; nothing is drawn here. True means it was queued, yet it can
// still fail at the next tick when its receiver has gone or the edges leave no room.
bool KyDecalUtilityComponent::HandleCreateDecalMessage(const KyDecalMessageDefs::MessageData& data)
{
    KyDecalUtilityState& s = *m_state;
    const KyBounds2D& area = data.area;
    // An area without extent along an axis is used as an exact coordinate and draws no random
    // number; otherwise the point falls anywhere between the two sides.
    const float x0 = area.m_left == area.m_right ? area.m_left
                                                 : area.m_left + (area.m_right - area.m_left) * s.random.RandUnit();
    const float y0 = area.m_top == area.m_bottom ? area.m_top
                                                 : area.m_top + (area.m_bottom - area.m_top) * s.random.RandUnit();
    // Stops infinities and NaN before they reach the wrapping and the grid search.
    if (!std::isfinite(x0) || !std::isfinite(y0))
        return false;
    const uint32_t templateId = KyHash::Compute(data.decalName);
    DecalLock lock(s);
    Math::KyVector2 point{x0, y0};
    // Searches use the folded x, where receivers are looked up, while point keeps the unfolded x
    // so that the decal appears where it was asked for.
    float queryX = DecalWrapX(s, point.x);

    auto found = s.templates.find(templateId);
    // The time since the last decal restarts when one is placed, not when it is queued, so several
    // requests of one template can pass between two ticks.
    if (found == s.templates.end() || found->second.cooldown > found->second.timeSinceLast)
        return false;
    if (s.pending.size() >= kDecalMaxPending)
        return false;
    const TemplateRecord& record = found->second;
    const float g = DecalLargestAbs(record.bounds);
    KySpareVectors<KyDecalReceiverComponent*>::Scoped gatheredList;
    std::vector<KyDecalReceiverComponent*>& gathered = gatheredList.List();
    DecalGather(s, record.receiverTypeHash, DecalSquareAt(g, queryX, point.y), gathered);
    // No receiver near the random point. A request with an area gets one more try at the receiver
    // point nearest to its centre; an exact point is given up.
    if (gathered.empty())
    {
        const float width = area.m_right - area.m_left;
        const float height = area.m_bottom - area.m_top;
        if (!(width > 0.0f || height > 0.0f))
            return false;
        const float centreX = (area.m_left + area.m_right) * 0.5f;
        const float centreY = (area.m_top + area.m_bottom) * 0.5f;
        const float wrappedCentre = DecalWrapX(s, centreX);
        Math::KyVector2 nearest;
        if (!DecalFindNearest(s, record.receiverTypeHash, wrappedCentre, centreY, std::max(width, height), nearest))
            return false;
        // The offset found in folded space is applied to the unfolded centre. In a level 1000
        // wide, a centre of 1010 folds to 10; a nearest x of 14 then puts the point at 1014.
        point = {centreX + (nearest.x - wrappedCentre), nearest.y};
        queryX = nearest.x;
        DecalGather(s, record.receiverTypeHash, DecalSquareAt(g, queryX, point.y), gathered);
        if (gathered.empty())
            return false;
    }
    // Candidates: the receivers at the best depth, at most 16 of them and 8 materials.
    const Math::KyVector2 queryPoint{queryX, point.y};
    int32_t bestZ = INT_MIN;
    KySpareVectors<KyDecalReceiverComponent*>::Scoped candidateList;
    std::vector<KyDecalReceiverComponent*>& candidates = candidateList.List();
    KySpareVectors<uint32_t>::Scoped materialList;
    std::vector<uint32_t>& materials = materialList.List();
    for (KyDecalReceiverComponent* receiver : gathered)
    {
        if (int32_t(candidates.size()) >= kMaxCandidates)
            break;
        KyEntity* entity = DecalEntityOf(receiver);
        if (entity == nullptr)
            continue;
        const MaterialEntry* entry = DecalFindMaterialEntry(receiver->GetMaterialHash(), record);
        const Math::KyAABB bounds = DecalWorldBounds(receiver, entity);
        if (entry == nullptr || !bounds.m_valid)
            continue;
        // Entries with the mask flag accept a receiver the decal overlaps in part. Those without
        // it need the point itself to lie on the receiver.
        const bool touches = (entry->flags & KyDecalMaterial::kFlagMask) != 0
                                 ? DecalSquareAt(DecalLargestAbs(entry->bounds), queryX, point.y).Intersects(bounds)
                                 : bounds.ContainsPoint(queryPoint);
        if (!touches)
            continue;
        // A receiver's z counts from its entity's depth unless it is absolute: z 2 on an entity at
        // depth 10 compares as 12.
        const int32_t z = receiver->IsZAbsolute() ? receiver->GetZ() : receiver->GetZ() + entity->GetDepth();
        if (z > bestZ)
        {
            // A higher receiver throws out the candidates gathered so far, so the decal lands on
            // the topmost surface and not on one hidden beneath it.
            bestZ = z;
            candidates.assign(1, receiver);
            materials.assign(1, receiver->GetMaterialHash());
        }
        else if (z == bestZ)
        {
            const bool known =
                std::find(materials.begin(), materials.end(), receiver->GetMaterialHash()) != materials.end();
            // With the material list full, a further material is passed over, while receivers of a
            // material already listed are still accepted.
            if (!known && int32_t(materials.size()) >= kMaxMaterials)
                continue;
            if (!known)
                materials.push_back(receiver->GetMaterialHash());
            candidates.push_back(receiver);
        }
    }
    if (candidates.empty())
    {
        // A receiver near the point whose material the decal has no entry
        // for is the data's fault; receivers that only lie beside the point
        // (a grenade's scorch next to a wall, blood over a gap in the ground)
        // leave nothing to draw on, which play meets often.
        int32_t withoutEntry = 0;
        for (KyDecalReceiverComponent* receiver : gathered)
            withoutEntry += DecalFindMaterialEntry(receiver->GetMaterialHash(), record) == nullptr ? 1 : 0;
        KyLog(withoutEntry > 0 ? kLogError : kLogWarning, g_logChannelDefault,
              "KyDecalUtilityComponent::HandleCreateDecalMessage",
              "Failed to find valid z for decal receivers (decal '%s' at %.1f, %.1f: %d receivers near, %d of a "
              "material it has no entry for)",
              data.decalName, double(point.x), double(point.y), int(gathered.size()), int(withoutEntry));
        return false;
    }
    // The draw is among distinct materials, not receivers: three receivers of one material and one
    // of another give each material a chance of one half.
    const uint32_t material = materials[size_t(s.random.RandIndex(int32_t(materials.size())))];
    DecalRequest request;
    request.receivers = TakeReceiverList(s);
    // Receivers of the other materials are dropped, because one decal shows the clip of a single
    // entry. The edged flag lets DecalFitRequest skip its work when no chosen receiver masks an
    // edge.
    for (KyDecalReceiverComponent* receiver : candidates)
        if (receiver->GetMaterialHash() == material)
        {
            request.receivers.push_back(DecalRefOf(receiver));
            request.edged |= (receiver->GetEdgeMask() & 0x0F) != 0;
        }
    const MaterialEntry* entry = DecalFindMaterialEntry(material, record);
    if (entry == nullptr)
        return false;
    const float ptw = KyEngine::GetPixelToWorld();
    // Pairs a frame with the rotation of the receiver it touches, so that drawing one entry
    // settles both at once.
    struct FrameCandidate
    {
        uint8_t frame;
        float rotation;
    };
    KySpareVectors<FrameCandidate>::Scoped frameList;
    std::vector<FrameCandidate>& frames = frameList.List();
    frames.reserve(size_t(kMaxCandidates));  // the spare's room for good at its first decal
    for (const ReceiverRef& ref : request.receivers)
    {
        KyDecalReceiverComponent* receiver = DecalResolve(ref);
        const Math::KyAABB bounds = DecalWorldBounds(receiver, DecalEntityOf(receiver));
        // The frame index is stored in 8 bits, so frames beyond 255 are not offered; without the
        // limit, 256 would turn into 0.
        for (size_t j = 0; j < entry->frames.size() && j < 256; ++j)
        {
            Math::KyAABB frame = entry->frames[j].bounds;
            frame.Scale(ptw, ptw);
            frame.TranslateXY(queryX, point.y);
            // A frame is offered once for each receiver it touches. With two receivers and three
            // frames that all touch, there are six entries, and a frame that touches just one
            // receiver is half as likely as one that touches both.
            if (frame.Intersects(bounds) && int32_t(frames.size()) < kMaxCandidates)
                frames.push_back({uint8_t(j), receiver->GetRotation()});
        }
    }
    if (frames.empty())
        return false;
    const FrameCandidate& picked = frames[size_t(s.random.RandIndex(int32_t(frames.size())))];
    request.templateId = templateId;
    request.x = point.x;
    request.y = point.y;
    request.rotation = picked.rotation;
    request.z = bestZ;
    request.gore = data.flag;
    request.frameIndex = picked.frame;
    s.pending.push_back(std::move(request));
    return true;
}

namespace
{
void DecalRemove(KyDecalUtilityState& s, Decal* decal)
{
    if (decal == nullptr)
        return;
    // Holds the decal while it is taken out of the receiver list and the display tree, either of
    // which might own the last reference.
    KySmartPointer<Decal> keep(decal);
    auto list = s.receiverDecals.find(decal->receiverKey);
    if (list != s.receiverDecals.end())
    {
        auto& decals = list->second;
        // The list stays in the map even when it becomes empty, so its reserved memory serves the
        // next decal on the same receiver.
        decals.erase(std::remove_if(decals.begin(), decals.end(),
                                    [decal](const KySmartPointer<Decal>& d) { return d.Get() == decal; }),
                     decals.end());
    }
    // A pending draw of the cell stays: the next decal given the cell draws over it.
    if (decal->GetAtlasIndex() >= 0 && decal->GetCellIndex() >= 0)
        FreeCell(s, decal->GetAtlasIndex(), decal->GetCellIndex());
    if (decal->GetParent() != nullptr)
    {
        if (s.layers != nullptr)
            KyLevelUtils::RemoveFromLayer(s.layers, kDecalLayerDefault, decal);
        // The parent is asked for again because removal from the layer may already have detached
        // the decal.
        if (KyDisplayNodeObject* parent = decal->GetParent())
            parent->RemoveChild(decal);
    }
    // Content is released last, once the decal no longer hangs in the display tree.
    decal->ReleaseContent();
}

void DecalPopOldest(KyDecalUtilityState& s)
{
    if (s.count <= 0)
        return;
    // The slot is emptied and head and count are updated before the decal is taken apart, so the
    // ring is already consistent while DecalRemove runs.
    KySmartPointer<Decal> oldest = std::move(s.ring[size_t(s.head)]);
    s.ring[size_t(s.head)] = nullptr;
    s.head = (s.head + 1) % KyDecalUtilityComponent::kRingCapacity;
    --s.count;
    DecalRemove(s, oldest.Get());
}
}  // namespace

// Builds the node for a request; null with a code when its receiver, template
// or material went away, the decal cannot be fitted inside its receivers'
// masked edges, or its atlas has no free cell. A texture decal's draw is filled.
static KyDecalUtility::Decal* KyDecalCreateFromRequest(KyDecalUtilityState& s, const DecalRequest& request,
                                                      const KyColorTransform& tint, TextureDraw& draw,
                                                      int32_t& code)
{
    // The code is set ahead of each check, so an early return already carries its reason. The
    // caller reacts to kCreateNoCell by freeing a cell and trying again.
    code = kCreateNoReceiver;
    if (request.receivers.empty())
        return nullptr;
    // Requests wait until the tick, so receiver, template and material are looked up anew. The
    // first receiver stands for all of them, since the request holds receivers of one material.
    KyDecalReceiverComponent* first = DecalResolve(request.receivers.front());
    if (first == nullptr)
        return nullptr;
    code = kCreateNoTemplate;
    auto found = s.templates.find(request.templateId);
    if (found == s.templates.end())
        return nullptr;
    code = kCreateNoMaterial;
    const MaterialEntry* entry = DecalFindMaterialEntry(first->GetMaterialHash(), found->second);
    if (entry == nullptr || request.frameIndex >= entry->frames.size())
        return nullptr;
    const FrameRecord& frameRecord = entry->frames[request.frameIndex];
    const Math::KyAABB& frame = frameRecord.bounds;
    // Without atlases (no device) every decal keeps a live clip.
    const bool texture = (entry->flags & KyDecalMaterial::kFlagMovieClipDecal) == 0 && HasAtlases(s);
    int32_t atlas = -1;
    int32_t cell = -1;
    if (texture)
    {
        // The cell is claimed before the fitting, so each later way out has to consider giving it
        // back.
        cell = TakeCell(s, *entry, atlas);
        if (cell < 0)
        {
            code = kCreateNoCell;
            return nullptr;
        }
    }
    Math::KyVector2 point{request.x, request.y};
    // May move the point inside the masked edges. The request keeps its original point, so a
    // second attempt starts from the same place.
    if (!DecalFitRequest(request, frame, point))
    {
        FreeCell(s, atlas, cell);
        code = kCreateNoReceiver;
        return nullptr;
    }
    const float ptw = KyEngine::GetPixelToWorld();
    Decal* decal = nullptr;
    if (texture)
    {
        const bool masked = (entry->flags & KyDecalMaterial::kFlagMask) != 0;
        decal = MakeTextureDecal(s, atlas, cell, frameRecord, request, point.x, point.y, masked, draw);
        if (decal == nullptr)
            return nullptr;
        // A square around the frame: the cell shows the frame square with its margin.
        const float half = std::max(frame.m_maxX - frame.m_minX, frame.m_maxY - frame.m_minY) * ptw * 0.5f;
        decal->worldBounds = DecalSquareAt(half, point.x + (frame.m_minX + frame.m_maxX) * 0.5f * ptw,
                                           point.y + (frame.m_minY + frame.m_maxY) * 0.5f * ptw);
    }
    else
    {
        auto* clipDecal = new (std::nothrow) MovieClipDecal();
        if (clipDecal == nullptr)
            return nullptr;
        KyMovieClipHandle::NewMovieClip(clipDecal->clip, entry->clipName.CStr());
        if (KyMovieClipObject* clip = clipDecal->clip.Get())
        {
            clip->SetClipFlags(uint8_t(clip->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
            // The stored index counts from 0 and clip frames from 1.
            clip->GotoAndStop(uint16_t(request.frameIndex + 1), false);
            clipDecal->AddChild(clip, 0);
        }
        decal = clipDecal;
        // Frame bounds are in pixels, so they are scaled first and then moved to the point; the
        // other order would scale the position as well.
        decal->worldBounds = frame;
        decal->worldBounds.Scale(ptw, ptw);
        decal->worldBounds.TranslateXY(point.x, point.y);
    }
    decal->gore = request.gore;
    if ((entry->flags & KyDecalMaterial::kFlagApplyTint) != 0)
        decal->SetColorTransform(tint);
    decal->receiverKey = request.receivers.front();
    // A receiver holds at most the ring's decals, so its list never regrows.
    std::vector<KySmartPointer<Decal>>& onReceiver = s.receiverDecals[decal->receiverKey];
    if (onReceiver.capacity() < size_t(KyDecalUtilityComponent::kRingCapacity))
        onReceiver.reserve(size_t(KyDecalUtilityComponent::kRingCapacity));
    // The receiver's list takes a reference here, which keeps the decal alive while the plain
    // pointer travels back to the caller.
    onReceiver.push_back(KySmartPointer<Decal>(decal));
    decal->SetPosition(point.x, point.y);
    decal->SetRotation(request.rotation);
    // The entry's offset is added to the receiver depth chosen for the request: an offset of 2 on
    // depth 10 gives 12.
    decal->SetDepth(entry->zOffset + request.z);
    code = kCreateOk;
    return decal;
}

void KyDecalUtilityComponent::UpdatePendingDecals()
{
    KyDecalUtilityState& s = *m_state;
    DecalLock lock(s);
    if (s.pending.empty())
        return;
    const int32_t capacity = int32_t(s.ring.size());
    // Never pop more than the ring holds.
    int32_t excess = std::min(s.count + int32_t(s.pending.size()) - capacity, s.count);
    while (excess-- > 0)
        DecalPopOldest(s);
    size_t next = 0;
    // With a ring of size 0, before PostInitialize or after ReleaseAll, the loop does not run, so
    // the modulo by capacity below is not reached.
    for (; next < s.pending.size() && s.count < capacity; ++next)
    {
        const DecalRequest& request = s.pending[next];
        TextureDraw draw;
        int32_t code = kCreateOk;
        KySmartPointer<Decal> decal(KyDecalCreateFromRequest(s, request, m_decalColor, draw, code));
        // A full atlas: the oldest decal gives its cell back, once.
        if (decal.Get() == nullptr && code == kCreateNoCell && s.count > 0)
        {
            DecalPopOldest(s);
            decal = KyDecalCreateFromRequest(s, request, m_decalColor, draw, code);
        }
        // A failed request uses no slot and does not restart its template's cooldown.
        if (decal.Get() == nullptr)
            continue;
        if (s.layers != nullptr)
            KyLevelUtils::AddToLayer(s.layers, kDecalLayerDefault, decal.Get(), decal->GetDepth());
        s.ring[size_t(s.tail)] = decal;
        s.tail = (s.tail + 1) % capacity;
        ++s.count;
        // A clip decal leaves the draw unfilled. For a texture decal the draw waits for the
        // pre-render message, because the cell's picture is made with the renderer.
        if (draw.atlas >= 0)
            s.textureDraws.push_back(std::move(draw));
        auto found = s.templates.find(request.templateId);
        if (found != s.templates.end())
            found->second.timeSinceLast = 0.0f;
    }
    if (next < s.pending.size())
        KyLog(kLogError, g_logChannelDefault, "KyDecalUtilityComponent::UpdatePendingDecals",
              "Failed to create decal because decal buffer is full");
    // The lists of all requests go back to the spares, including those of failed ones and those
    // that found no room.
    for (DecalRequest& request : s.pending)
        GiveReceiverList(s, std::move(request.receivers));
    s.pending.clear();
}

void KyDecalUtilityComponent::PostTick(float dt)
{
    KyDecalUtilityState& s = *m_state;
    DecalLock lock(s);
    // Placing comes before the clocks advance, so a decal placed in this tick already counts dt:
    // with a cooldown of 0.5 and ticks of 0.1 its template is ready after about five ticks, this
    // one included.
    UpdatePendingDecals();
    for (auto& [id, record] : s.templates)
        record.timeSinceLast += dt;
}

// Pops decals one at a time so that each gives back its cell, its layer entry and its content.
// Requests still waiting are kept and appear at the next tick.
void KyDecalUtilityComponent::ClearDecals()
{
    KyDecalUtilityState& s = *m_state;
    DecalLock lock(s);
    while (s.count > 0)
        DecalPopOldest(s);
    s.count = 0;
    s.head = s.tail;
}

void KyDecalUtilityComponent::SetGoreEnabled(bool enabled)
{
    KyDecalUtilityState& s = *m_state;
    DecalLock lock(s);
    for (int32_t i = 0; i < s.count; ++i)
    {
        // Uses the ring's real size; the loop runs only while count is above 0, when the ring has
        // slots and the modulo is valid.
        Decal* decal = s.ring[size_t((s.head + i) % int32_t(s.ring.size()))].Get();
        if (decal == nullptr || !decal->gore)
            continue;
        // Interpolation is reset just when visibility changes, so repeating the same setting does
        // not disturb decals that are already right.
        if (decal->IsVisible() != enabled)
            decal->ResetInterpolation();
        decal->SetVisible(enabled);
    }
}

int32_t KyDecalUtilityComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kDecalMsgPostTick)
        PostTick(message.GetArgument<float>());
    else if (id == kDecalMsgRegister)
        RegisterReceiver(message.GetArgument<KyDecalReceiverComponent*>());
    else if (id == kDecalMsgUnregister)
        UnregisterReceiver(message.GetArgument<KyDecalReceiverComponent*>());
    else if (id == kDecalMsgTeleported)
        return HandleReceiverTeleported(message.GetArgument<KyDecalReceiverComponent*>(),
                                        message.GetResult<const float*>());
    else if (id == kDecalMsgPreRender)
        RenderPendingTextureDraws(message.GetArgument<KyRenderer*>(), message.GetResult<KyRenderContext*>());
    else if (id == kDecalMsgSectionCreated)
    {
        // A negative argument is ignored; otherwise the grid is built from the current level
        // range.
        if (message.GetArgument<int32_t>() >= 0)
            HandleSectionEntitiesCreated(nullptr);
    }
    else if (id == kDecalMsgEndSection)
    {
        DecalLock lock(*m_state);
        // Stale stays set until the next section's entities have been created, which makes
        // teleports refresh receiver records in the meantime.
        m_state->gridStale = true;
        DropGrid();
    }
    else if (id == kDecalMsgAnimsLoaded)
        BuildTemplates(nullptr);
    else if (id == kDecalMsgCreate)
    {
        const KyDecalMessageDefs::MessageData* data = KyDecalMessageDefs::GetMessageData(message);
        // The result tells the sender whether the decal was queued; a refused request or missing
        // data answers with no match.
        return data != nullptr && HandleCreateDecalMessage(*data) ? kMsgResultHandled : kMsgResultNoMatch;
    }
    else if (id == kDecalMsgClear)
        ClearDecals();
    else if (id == kDecalMsgGore)
        SetGoreEnabled(message.GetArgument<bool>());
    else
        return KyComponentBase::HandleMessage(message);
    return kMsgResultHandled;
}

int32_t KyDecalUtilityComponent::GetDecalCount() const { return m_state->count; }
int32_t KyDecalUtilityComponent::GetRingCapacity() const { return int32_t(m_state->ring.size()); }
KyDisplayNodeObject* KyDecalUtilityComponent::GetDecal(int32_t age) const
{
    const KyDecalUtilityState& s = *m_state;
    // Age 0 is the oldest decal and count - 1 the newest. The range check also keeps the modulo
    // away from an empty ring.
    if (age < 0 || age >= s.count || s.ring.empty())
        return nullptr;
    return s.ring[size_t((s.head + age) % int32_t(s.ring.size()))].Get();
}
size_t KyDecalUtilityComponent::GetPendingCount() const { return m_state->pending.size(); }
size_t KyDecalUtilityComponent::GetReceiverCount() const { return m_state->receivers.size(); }
bool KyDecalUtilityComponent::IsGridBuilt() const { return m_state->gridBuilt; }
size_t KyDecalUtilityComponent::GetGridCellSize(int32_t cell) const
{
    // Cells are numbered row by row, so column 3 of row 2 is 3 + 2 * kGridColumns. A number
    // outside the grid gives 0 instead of reading past the array.
    return cell >= 0 && cell < kGridColumns * kGridRows ? m_state->cells[size_t(cell)].size() : 0;
}
