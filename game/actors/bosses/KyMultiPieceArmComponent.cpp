/*
 * Turns an XML tree of piece definitions into a live tree of clips and keeps those clips joined
 * while messages steer them. ReadXml fills the definition, PostInitialize builds the pieces from
 * it, and RunPostTick later applies waiting requests and puts children back on their parents. The
 * clips are not nested in one another, so position, mirroring, visibility and depth are carried
 * down the tree by recursive passes. The built flag gates most of this: facing and visibility
 * asked for before the build are stored for the next tick, and label lookups find nothing until
 * then. RemoveEntity releases the clips and clears the flag.
 */
#include "game/actors/bosses/KyMultiPieceArmComponent.h"

#include <cstring>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector2.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyLayerManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/bosses/KyBossCommonComponent.h"
#include "game/actors/bosses/KyBosses_local.h"
#include "game/camera/KyGameplayCameraRecords.h"
#include "game/components/KyGraphicComponent.h"
#include "game/online/KyGameServices.h"

KY_DEFINE_TYPE_RECORD(KyMultiPieceArmComponent, KyComponentBase::GetStaticType())

// Named rather than anonymous: the unity build joins this file with the
// other bosses' sources.
namespace MultiPieceArmLocal
{
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t SetSpawnInfo = KyHash::Compute("SetSpawnInfo");
constexpr uint32_t EnableAsCameraTarget = KyHash::Compute("EnableAsCameraTarget");
constexpr uint32_t GetRootPosition = KyHash::Compute("GetRootPosition");
constexpr uint32_t MoveRootPosition = KyHash::Compute("MoveRootPosition");
constexpr uint32_t SetRootFaceDirection = KyHash::Compute("SetRootFaceDirection");
constexpr uint32_t SetRootVisibility = KyHash::Compute("SetRootVisibility");
constexpr uint32_t RotateGlobalByLabel = KyHash::Compute("RotateGlobalByLabel");
constexpr uint32_t RotateLocalByLabel = KyHash::Compute("RotateLocalByLabel");
constexpr uint32_t ChangeAnimByLabel = KyHash::Compute("ChangeAnimByLabel");
constexpr uint32_t IsAnimFinishedByLabel = KyHash::Compute("IsAnimFinishedByLabel");
constexpr uint32_t GetTotalFramesByLabel = KyHash::Compute("GetTotalFramesByLabel");
constexpr uint32_t GetCurrentFrameByLabel = KyHash::Compute("GetCurrentFrameByLabel");
constexpr uint32_t GetInternalClipOnClip = KyHash::Compute("GetInternalClipOnClip");
constexpr uint32_t AllowCheckForGround = KyHash::Compute("AllowCheckForGround");
constexpr uint32_t RequestZOrderChange = KyHash::Compute("RequestZOrderChange");
constexpr uint32_t GetReceiverPosition = KyHash::Compute("GetReceiverPosition");

// Zero is neither side: as the pending direction it means nothing waits, and as the current one it
// makes SetPieceRotation leave rotations alone.
constexpr uint8_t kFaceLeft = 1;
constexpr uint8_t kFaceRight = 2;

// A missing child leaves out as it was, while a child without text empties it.
void ReadName(const tinyxml2::XMLElement* element, const char* name, KyStringFixed<64>& out)
{
    if (const tinyxml2::XMLElement* child = element->FirstChildElement(name))
        out = child->GetText() != nullptr ? child->GetText() : "";
}

// The "guy" child of a piece's clip: the animation its labels play.
KyMovieClipRef Guy(KyMovieClipObject* clip)
{
    return clip != nullptr ? clip->GetChildByName("guy") : KyMovieClipRef();
}
}  // namespace MultiPieceArmLocal

KyMultiPieceArmComponent::KyMultiPieceArmComponent() : KyComponentBase(0) {}

// Covers an arm that is destroyed without RemoveEntity having run.
KyMultiPieceArmComponent::~KyMultiPieceArmComponent() { Release(m_root); }

KyComponentBase* KyMultiPieceArmComponent::Create() { return new (std::nothrow) KyMultiPieceArmComponent(); }

// Copies only the definition tree. Built pieces hold clip handles and parent pointers into their
// own tree, so the copy has to build its own; sharing them would have two arms releasing the same
// clips.
KyComponentBase* KyMultiPieceArmComponent::Clone(const KyComponentBase* source)
{
    if (source == nullptr || !KyIsKindOf<KyMultiPieceArmComponent>(source))
        return nullptr;
    auto* copy = static_cast<KyMultiPieceArmComponent*>(KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName));
    if (copy != nullptr)
        copy->CopySettings(*static_cast<const KyMultiPieceArmComponent*>(source));
    return copy;
}

// --- XML --------------------------------------------------------------------------------------

void KyMultiPieceArmComponent::ReadPiece(const tinyxml2::XMLElement* element, ArmPieceDef& def)
{
    using namespace MultiPieceArmLocal;
    ReadName(element, "clip", def.clip);
    ReadName(element, "label", def.label);
    ReadName(element, "parenttocliponto", def.parentToClipOnto);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("initrotation"))
        child->QueryFloatText(&def.initRotation);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("zoffsetfromentity"))
        child->QueryIntText(&def.zOffsetFromEntity);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("usegraphiccomponent"))
    {
        const char* text = child->GetText() != nullptr ? child->GetText() : "";
        int32_t number = 0;
        // Accepts the exact text "true" or a whole number above zero: "1" turns it on, while "0",
        // "-1" and "True" do not.
        def.useGraphicComponent = std::strcmp(text, "true") == 0 || (child->QueryIntText(&number) == 0 && number > 0);
    }
    const tinyxml2::XMLElement* pieces = element->FirstChildElement("pieces");
    if (pieces == nullptr)
        return;
    size_t count = 0;
    // Counting first lets the list be sized once, so the recursion below fills elements that no
    // longer move.
    for (const tinyxml2::XMLElement* p = pieces->FirstChildElement("piece"); p != nullptr;
         p = p->NextSiblingElement("piece"))
        ++count;
    def.pieces.clear();
    def.pieces.resize(count);
    size_t i = 0;
    for (const tinyxml2::XMLElement* p = pieces->FirstChildElement("piece"); p != nullptr;
         p = p->NextSiblingElement("piece"))
        ReadPiece(p, def.pieces[i++]);
}

bool KyMultiPieceArmComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // A null element counts as success whatever the base returned; with a real element, a failing
    // base ends the read before the pieces are looked at.
    if (!KyComponentBase::ReadXml(element) || element == nullptr)
        return element == nullptr;
    // Only the first "piece" is read, as the root; further pieces have to be nested in its
    // "pieces" element.
    if (const tinyxml2::XMLElement* piece = element->FirstChildElement("piece"))
        ReadPiece(piece, m_rootDef);
    return true;
}

// --- the tree ---------------------------------------------------------------------------------

void KyMultiPieceArmComponent::Build(const ArmPieceDef& def, ArmPiece& piece)
{
    KyEntity* entity = GetEntity();
    const int32_t entityDepth = entity != nullptr ? entity->GetDepth() : 0;
    // A piece with neither a clip name nor the graphic flag shows nothing. It can still be found
    // by label, but Reattach stops at it, so pieces below it are not placed.
    if (def.clip.IsEmpty())
    {
        if (def.useGraphicComponent)
        {
            // Set only when there is no clip name: with a name given, the piece gets its own clip
            // and this flag stays off.
            piece.useGraphicComponent = true;
            if (entity != nullptr)
                entity->SetRotation(def.initRotation);
        }
    }
    else
    {
        KyMovieClipHandle::NewMovieClip(piece.clip, def.clip.CStr());
        if (KyMovieClipObject* clip = piece.clip.GetId() != 0 ? piece.clip.Get() : nullptr)
        {
            clip->SetClipFlags(uint8_t(clip->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
            clip->SetVisible(true);
            // The depth is the piece's offset added to the entity's: an entity at 100 with an
            // offset of -5 puts the clip at 95. Without a usable layer the clip still gets this
            // depth, but is not added to a layer here.
            if (KyLayerManager* layers = KyGameServices::Get().m_layerManager;
                layers != nullptr && kPieceLayer < layers->GetLayerCount())
                layers->AddToLayer(kPieceLayer, clip, def.zOffsetFromEntity + entityDepth);
            else
                clip->SetDepth(def.zOffsetFromEntity + entityDepth);
            clip->SetRotation(def.initRotation);
        }
    }
    if (!def.parentToClipOnto.IsEmpty())
        piece.parentToClipOnto = def.parentToClipOnto;
    if (!def.label.IsEmpty())
        piece.label = def.label;
    // Kept as authored, for facing right; SetPieceRotation derives the left-facing value from it.
    piece.baseRotation = def.initRotation;
    piece.children.clear();
    piece.children.resize(def.pieces.size());
    for (size_t i = 0; i < def.pieces.size(); ++i)
    {
        piece.children[i].parent = &piece;
        Build(def.pieces[i], piece.children[i]);
    }
}

// Walks down to the leaves before dropping a child list, since clearing the list destroys the
// pieces whose clips have to be released. A piece drawn by the entity's graphic has no clip id, so
// that graphic is left alone.
void KyMultiPieceArmComponent::Release(ArmPiece& piece)
{
    for (ArmPiece& child : piece.children)
        Release(child);
    piece.children.clear();
    if (piece.clip.GetId() != 0)
        piece.clip.RemoveFromParentAndRelease();
}

KyMovieClipObject* KyMultiPieceArmComponent::GetPieceClip(const ArmPiece& piece) const
{
    if (piece.clip.GetId() != 0)
        return piece.clip.Get();
    if (!piece.useGraphicComponent)
        return nullptr;
    const KyEntity* entity = GetEntity();
    const KyGraphicComponent* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    return graphic != nullptr ? graphic->GetClip() : nullptr;
}

// Differs from GetPieceClip for a piece that is the entity: this gives the entity itself, so
// rotation and visibility act on the entity, while mirroring and animation labels act on its
// graphic clip.
KyDisplayNodeObject* KyMultiPieceArmComponent::GetDisplayObject(const ArmPiece& piece) const
{
    if (piece.clip.GetId() != 0)
        return piece.clip.Get();
    return piece.useGraphicComponent ? GetEntity() : nullptr;
}

KyMultiPieceArmComponent::ArmPiece* KyMultiPieceArmComponent::FindPiece(const char* label)
{
    if (label == nullptr || !m_built)
        return nullptr;
    // Depth first in definition order, the root first.
    std::vector<ArmPiece*> open{&m_root};
    while (!open.empty())
    {
        ArmPiece* piece = open.back();
        open.pop_back();
        // Unlabelled pieces are passed over, so an empty label finds nothing. Where two pieces
        // share a label, the first one visited wins.
        if (!piece->label.IsEmpty() && std::strcmp(piece->label.CStr(), label) == 0)
            return piece;
        // Pushed in reverse because the stack gives back the last entry first: children A and B go
        // in as B, A, and A's whole branch is searched before B.
        for (size_t i = piece->children.size(); i > 0; --i)
            open.push_back(&piece->children[i - 1]);
    }
    return nullptr;
}

// Puts the piece back to its authored angle, mirrored for the left: 30 becomes 30 facing right and
// -30 facing left. Angles set by the rotate messages are overwritten.
void KyMultiPieceArmComponent::SetPieceRotation(const ArmPiece& piece)
{
    KyDisplayNodeObject* node = GetDisplayObject(piece);
    if (node == nullptr)
        return;
    if (m_faceDirection == MultiPieceArmLocal::kFaceRight)
        node->SetRotation(piece.baseRotation);
    else if (m_faceDirection == MultiPieceArmLocal::kFaceLeft)
        node->SetRotation(-piece.baseRotation);
}

// Places the children of a piece, not the piece itself. Going from parent to child matters: each
// anchor is read from a clip that already stands at its new place, so one pass settles the whole
// chain.
void KyMultiPieceArmComponent::Reattach(ArmPiece& piece, bool withRotation)
{
    KyMovieClipObject* clip = GetPieceClip(piece);
    if (clip == nullptr)
        return;
    for (ArmPiece& child : piece.children)
    {
        Math::KyVector3 anchor(0.0f, 0.0f, 0.0f);
        if (child.parentToClipOnto.IsEmpty())
            anchor = clip->LocalToWorld(Math::KyVector3(0.0f, 0.0f, 0.0f));
        else if (KyMovieClipRef inner = clip->FindDescendantByName(child.parentToClipOnto.CStr()); inner.IsValid())
            inner.GetWorldPosition(anchor);
        if (GetPieceClip(child) != nullptr)
        {
            // A child that is the entity moves by teleporting the entity, in x and y only. The
            // false flag matches what MoveRootPosition passes for a continuous move.
            if (!child.useGraphicComponent)
            {
                if (KyMovieClipObject* own = child.clip.Get())
                    own->SetPositionXYZ(anchor);
            }
            else if (KyEntity* entity = GetEntity())
                entity->Teleport(Math::KyVector2(anchor.x, anchor.y), false);
        }
        // Has to come before the recursion, because the anchors of the next level depend on how
        // this child is turned.
        if (withRotation)
            SetPieceRotation(child);
        Reattach(child, withRotation);
    }
}

// With rotation, pieces return to their authored angles; without it, the angles set by messages
// survive. The per-tick pass relies on the second form, or it would undo those messages on the
// next tick. The root's angle is set here since Reattach handles only children.
void KyMultiPieceArmComponent::ReattachTree(bool withRotation)
{
    if (!m_built)
        return;
    if (withRotation)
        SetPieceRotation(m_root);
    Reattach(m_root, withRotation);
}

// Each clip is mirrored by itself, as a parent's scale does not reach clips that are not nested in
// it. The scale is set to 1 or -1, replacing any other horizontal scale.
void KyMultiPieceArmComponent::ApplyFacing(ArmPiece& piece, uint8_t direction)
{
    if (GetEntity() == nullptr)
        return;
    if (KyMovieClipObject* clip = GetPieceClip(piece))
    {
        if (direction == MultiPieceArmLocal::kFaceRight)
            clip->SetScaleX(1.0f);
        else if (direction == MultiPieceArmLocal::kFaceLeft)
            clip->SetScaleX(-1.0f);
    }
    for (ArmPiece& child : piece.children)
        ApplyFacing(child, direction);
}

// Goes on to the children even where a piece has nothing to show, unlike Reattach, so hiding
// reaches the entire tree.
void KyMultiPieceArmComponent::ApplyVisibility(ArmPiece& piece, bool visible)
{
    if (KyDisplayNodeObject* node = GetDisplayObject(piece))
    {
        if (node->SetVisible(visible) != visible)
            node->ClearPreviousTransform();
    }
    for (ArmPiece& child : piece.children)
        ApplyVisibility(child, visible);
}

// Takes the entity's new depth and adds each piece's offset as Build does: 200 with an offset of
// -5 gives 195. The definition is walked beside the pieces because the offsets are stored only
// there. A piece that is the entity takes z without an offset.
void KyMultiPieceArmComponent::ApplyDepth(const ArmPieceDef& def, ArmPiece& piece, int32_t z)
{
    if (!def.useGraphicComponent)
    {
        if (KyMovieClipObject* clip = piece.clip.GetId() != 0 ? piece.clip.Get() : nullptr)
            clip->SetDepth(def.zOffsetFromEntity + z);
    }
    else if (KyEntity* entity = GetEntity())
        entity->SetDepth(z);
    // Before the build and after Release the piece has no children while the definition may have
    // some; stopping here keeps the loop from indexing an empty list.
    if (def.pieces.size() != piece.children.size())
        return;
    for (size_t i = 0; i < def.pieces.size(); ++i)
        ApplyDepth(def.pieces[i], piece.children[i], z);
}

// Turning left or right also resets the pieces to their authored angles, so rotations sent by
// label have to follow the facing message, not precede it. Before the build only the latest
// direction is remembered.
void KyMultiPieceArmComponent::SetFaceDirection(uint8_t direction)
{
    if (!m_built)
    {
        m_pendingFaceDirection = direction;
        return;
    }
    m_faceDirection = direction;
    // Mirroring comes first because the anchors read by ReattachTree shift with the parent's
    // scale.
    ApplyFacing(m_root, direction);
    ReattachTree(true);
}

void KyMultiPieceArmComponent::SetVisibility(bool visible)
{
    if (!m_built)
    {
        // Visibility needs a flag of its own, since both true and false are real requests; a
        // direction can use zero for none.
        m_visibilityPending = true;
        m_pendingVisible = visible;
        return;
    }
    ApplyVisibility(m_root, visible);
}

void KyMultiPieceArmComponent::RequestCameraTarget(bool enable, float weight)
{
    const KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    // The position comes back in the argument slot of the same message, so it can be read right
    // after the send.
    KyEntityMessage ask(MultiPieceArmLocal::GetReceiverPosition);
    ask.SetArgument(Math::KyVector2(0.0f, 0.0f));
    SendMsgToEntity(ask);
    const Math::KyVector2 receiver = ask.GetArgument<Math::KyVector2>();
    KyCameraTargetData target;
    // The camera target is given relative to the entity: a receiver at (120, 80) and an entity at
    // (100, 50) give an offset of (20, 30).
    target.offsetX = receiver.x - entity->GetPosition().x;
    target.offsetY = receiver.y - entity->GetPosition().y;
    target.weight = weight;
    target.dropOffStart = 20.0f;
    target.dropOffEnd = 30.0f;
    target.latchAllowed = 1;
    target.smooth = 0;
    target.presence = 1.0f;
    KyBossCommonComponent::RequestCameraTarget(m_owner, target, enable);
}

// --- life cycle -------------------------------------------------------------------------------

void KyMultiPieceArmComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    // The flag keeps a repeated call from subscribing twice and tells RemoveEntity whether there
    // is anything to undo.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_owner.IsValid() && !m_subscribed)
    {
        entities->SubscribeToMsg(m_owner, MultiPieceArmLocal::PostTick);
        m_subscribed = true;
    }
    if (!m_built)
    {
        Build(m_rootDef, m_root);
        m_built = true;
    }
    // While no direction has been applied, this leaves the angles from Build and only places the
    // children. A direction that came before the build waits for RunPostTick.
    ReattachTree(true);
}

void KyMultiPieceArmComponent::RemoveEntity()
{
    // Done while the owner and its entity are still in place, as the request reads the entity's
    // position and sends it a message.
    RequestCameraTarget(false, 0.5f);
    Release(m_root);
    // From here label lookups return null and facing or visibility requests are stored instead of
    // walking the released tree.
    m_built = false;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
        entities->UnSubscribeToMsg(m_owner, MultiPieceArmLocal::PostTick);
    m_subscribed = false;
    KyComponentBase::RemoveEntity();
}

// Applies what waited for the build, then joins the pieces. Facing comes before the final pass
// because it changes scales and angles, and with them the anchors.
void KyMultiPieceArmComponent::RunPostTick()
{
    if (!m_built)
    {
        Build(m_rootDef, m_root);
        m_built = true;
    }
    if (m_pendingFaceDirection != 0)
    {
        const uint8_t direction = m_pendingFaceDirection;
        m_pendingFaceDirection = 0;
        SetFaceDirection(direction);
    }
    if (m_visibilityPending)
    {
        m_visibilityPending = false;
        SetVisibility(m_pendingVisible);
    }
    // Runs each tick because a parent's animation moves its anchor clips even when no message came
    // in; angles are left as they are.
    ReattachTree(false);
}

// --- messages ---------------------------------------------------------------------------------

int32_t KyMultiPieceArmComponent::HandleMessage(KyEntityMessage& message)
{
    using namespace MultiPieceArmLocal;
    // Several messages use the result slot as a second input: the weight for the camera, the
    // continuous flag for a move, the degrees for a rotation, the label for an animation. The
    // frame and inner clip queries write their answer there instead.
    switch (message.GetId())
    {
    case PostTick:
        // The result slot carries a flag from the sender here; true skips this tick's pass.
        if (m_owner.IsValid() && GetEntity() != nullptr && !message.GetResult<bool>())
            RunPostTick();
        return kMsgResultNotHandled;
    case SetSpawnInfo: return GetEntity() != nullptr ? kMsgResultHandled : kMsgResultNotHandled;
    case EnableAsCameraTarget:
        RequestCameraTarget(message.GetArgument<bool>(), message.GetResult<float>());
        return kMsgResultHandled;
    case GetRootPosition:
    {
        const KyEntity* entity = GetEntity();
        if (entity == nullptr)
            return kMsgResultHandled;
        // A root that is the entity answers with the entity's position, one with its own clip with
        // that clip's origin in world space. If there is no clip, the argument stays as the sender
        // filled it, though the answer is still handled.
        if (m_root.useGraphicComponent && m_root.clip.GetId() == 0)
            message.SetArgument(Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y));
        else if (KyMovieClipObject* clip = GetPieceClip(m_root))
        {
            const Math::KyVector3 at = clip->LocalToWorld(Math::KyVector3(0.0f, 0.0f, 0.0f));
            message.SetArgument(Math::KyVector2(at.x, at.y));
        }
        return kMsgResultHandled;
    }
    case MoveRootPosition:
    {
        const Math::KyVector2 at = message.GetArgument<Math::KyVector2>();
        const bool continuous = message.GetResult<bool>();
        KyMovieClipObject* clip = GetPieceClip(m_root);
        // This also holds for a root that is the entity: without a graphic clip nothing moves, yet
        // the message counts as handled.
        if (clip == nullptr)
            return kMsgResultHandled;
        if (m_root.useGraphicComponent && m_root.clip.GetId() == 0)
        {
            if (KyEntity* entity = GetEntity())
                entity->Teleport(at, !continuous);
        }
        else
        {
            clip->SetPosition(at.x, at.y);
            if (!continuous)
                clip->ClearPreviousTransform();
        }
        // Brings the children along at once, so a position read before the next tick already fits
        // the moved root.
        ReattachTree(false);
        return kMsgResultHandled;
    }
    case SetRootFaceDirection:
        if (GetEntity() == nullptr)
            return kMsgResultNotHandled;
        SetFaceDirection(message.GetArgument<uint8_t>());
        return kMsgResultHandled;
    case SetRootVisibility:
    {
        const bool visible = message.GetArgument<bool>();
        SetVisibility(visible);
        // Showing or hiding the arm also switches the ground check; AllowCheckForGround can change
        // it afterwards, and the later message wins.
        m_checkForGround = visible;
        return kMsgResultHandled;
    }
    case RotateGlobalByLabel:
    case RotateLocalByLabel:
    {
        const KyStringFixed<64> label = message.GetArgument<KyStringFixed<64>>();
        ArmPiece* piece = FindPiece(label.CStr());
        KyDisplayNodeObject* node = piece != nullptr ? GetDisplayObject(*piece) : nullptr;
        if (node == nullptr)
            return kMsgResultHandled;
        float degrees = message.GetResult<float>();
        // Since pieces are not nested, the parent's angle is added by hand: 15 degrees local on a
        // parent at 30 gives 45. This is worked out once, so a parent turned later does not turn
        // the child, and parents should be rotated before their children. For the root, local and
        // global are the same.
        if (message.GetId() == RotateLocalByLabel && piece->parent != nullptr)
            if (const KyDisplayNodeObject* parent = GetDisplayObject(*piece->parent))
                degrees += parent->GetRotation();
        node->SetRotation(degrees);
        return kMsgResultHandled;
    }
    case ChangeAnimByLabel:
    {
        const KyStringFixed<64> label = message.GetArgument<KyStringFixed<64>>();
        const KyStringFixed<64> anim = message.GetResult<KyStringFixed<64>>();
        ArmPiece* piece = FindPiece(label.CStr());
        // The piece's own clip stops on the label; progress is then read from the "guy" clip
        // inside it.
        if (KyMovieClipObject* clip = piece != nullptr ? GetPieceClip(*piece) : nullptr)
            clip->GotoAndStopLabel(anim.CStr(), false);
        return kMsgResultHandled;
    }
    case IsAnimFinishedByLabel:
    {
        const KyStringFixed<64> label = message.GetArgument<KyStringFixed<64>>();
        ArmPiece* piece = FindPiece(label.CStr());
        const KyMovieClipRef guy = Guy(piece != nullptr ? GetPieceClip(*piece) : nullptr);
        // Finished means standing on the last frame, such as 24 of 24. An unknown label or a clip
        // without "guy" gives the same answer as an animation still running.
        return guy.IsValid() && guy.GetCurrentFrame() == guy.GetTotalFrames() ? kMsgResultHandled
                                                                                : kMsgResultNoMatch;
    }
    case GetTotalFramesByLabel:
    case GetCurrentFrameByLabel:
    {
        const KyStringFixed<64> label = message.GetArgument<KyStringFixed<64>>();
        ArmPiece* piece = FindPiece(label.CStr());
        KyMovieClipObject* clip = piece != nullptr ? GetPieceClip(*piece) : nullptr;
        // The result slot is left untouched here, so callers should look at the return code before
        // reading a frame number.
        if (clip == nullptr)
            return kMsgResultNoMatch;
        const KyMovieClipRef guy = Guy(clip);
        message.SetResult(uint16_t(message.GetId() == GetTotalFramesByLabel ? guy.GetTotalFrames()
                                                                             : guy.GetCurrentFrame()));
        return kMsgResultHandled;
    }
    case GetInternalClipOnClip:
    {
        const tGetInternalClipObject request = message.GetArgument<tGetInternalClipObject>();
        ArmPiece* piece = FindPiece(request.pieceLabel.CStr());
        // An unknown piece leaves the result as the sender set it and is still reported as
        // handled, so the return code does not tell whether a clip was found.
        if (KyMovieClipObject* clip = piece != nullptr ? GetPieceClip(*piece) : nullptr)
            message.SetResult(clip->FindDescendantByName(request.clipName.CStr()));
        return kMsgResultHandled;
    }
    case AllowCheckForGround: m_checkForGround = message.GetArgument<bool>(); return kMsgResultHandled;
    case RequestZOrderChange: ApplyDepth(m_rootDef, m_root, message.GetInt32Argument(0)); return kMsgResultHandled;
    default: return KyComponentBase::HandleMessage(message);
    }
}
