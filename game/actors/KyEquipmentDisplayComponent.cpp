/*
 * Keeps a character's list of equipment clips and applies it to the owner's movie clip on each
 * tick and on certain messages. XML, cloning, the copy message and snapshots can each replace the
 * list as a whole, while other messages change a single entry found by its exact clip name.
 * Changes that do not call UpdateDisplay themselves show when it next runs. A separate atomic flag
 * decides whether a mode 1 snapshot is written, and changing the list does not set it.
 */
#include "game/actors/KyEquipmentDisplayComponent.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <tinyxml2.h>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KySpareVectors.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyCharacterTypedMessages.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyGameEntityUtils_display.h"
#include "game/components/KyGraphicComponent.h"

KY_DEFINE_TYPE_RECORD(KyEquipmentDisplayComponent, KyComponentBase::GetStaticType())

namespace KyEquipmentDisplayLocal
{
constexpr uint32_t kEquipMsgAnimationChanged = KyHash::Compute("AnimationChanged");
constexpr uint32_t kEquipMsgSetInfo = KyHash::Compute("SetEquipmentDisplayInfo");
constexpr uint32_t kEquipMsgCopyInfo = KyHash::Compute("CopyEquipmentDisplayInfo");
constexpr uint32_t kEquipMsgQueryInfo = KyHash::Compute("QueryEquipmentDisplayInfo");
constexpr uint32_t kEquipMsgRemoveBackpack = KyHash::Compute("RemoveBackpack");
// The registered name ends in one blank.
constexpr uint32_t kEquipMsgSpawnDroppedGun = KyHash::Compute("SpawnDroppedGun ");
constexpr uint32_t kEquipMsgRequestSnapshot = KyHash::Compute("EquipmentDisplay.RequestSnapshot");
constexpr uint32_t kEquipMsgArmorBreak = KyHash::Compute("Armor.OnBreak");
constexpr uint32_t kEquipMsgSetHidden = KyHash::Compute("EquipmentDisplay.SetHidden");
constexpr uint32_t kEquipMsgSpawnDeferred = KyHash::Compute("InformSpawnEntityDeferred");
constexpr const char* kDroppedGunTemplate = "fbi_droppedgun";

// One "item" element; false when it names no clip.
bool ReadItem(const tinyxml2::XMLElement* element, KyEquipmentDisplayData& item)
{
    // Resets the whole record first, so that a caller's reused item carries nothing over from an
    // earlier element.
    item = KyEquipmentDisplayData();
    // "exportclip" wins when both elements are present. It alone sets useNamedClip, which makes
    // the name a library symbol; "instanceclip" leaves the flag 0, for an instance name.
    if (const tinyxml2::XMLElement* exported = element->FirstChildElement("exportclip"))
    {
        item.attachmentName = exported->GetText() != nullptr ? exported->GetText() : "";
        item.useNamedClip = 1;
    }
    else if (const tinyxml2::XMLElement* instance = element->FirstChildElement("instanceclip"))
        item.attachmentName = instance->GetText() != nullptr ? instance->GetText() : "";
    // The record holds bytes, so the attributes are parsed into wider locals and narrowed
    // afterwards.
    bool hidden = false, perpetual = false;
    // Kept as an int until it is clamped: 300 ends as 255 and -4 as 0, where a bare cast to a byte
    // would turn 300 into 44.
    int32_t frame = 0;
    KySerialize::FromXMLOptional(element, "hide", hidden);
    KySerialize::FromXMLOptional(element, "hasperpetualanim", perpetual);
    KySerialize::FromXMLOptional(element, "frame", frame);
    item.hidden = hidden ? 1 : 0;
    item.perpetual = perpetual ? 1 : 0;
    // Frames travel in one byte.
    item.frame = uint8_t(std::clamp(frame, 0, 255));
    return true;
}
}  // namespace KyEquipmentDisplayLocal

using namespace KyEquipmentDisplayLocal;

namespace
{
// A character's items are copied from its template as it is made, and
// answer queries into lists the asker takes from the same spares.
using ItemLists = KyEquipmentDisplayComponent::SpareItemLists;
}  // namespace

KyEquipmentDisplayComponent::~KyEquipmentDisplayComponent() { ItemLists::Give(std::move(m_items)); }

KyComponentBase* KyEquipmentDisplayComponent::Create() { return new (std::nothrow) KyEquipmentDisplayComponent(); }

KyComponentBase* KyEquipmentDisplayComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* base = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (base == nullptr)
        return nullptr;
    auto* copy = static_cast<KyEquipmentDisplayComponent*>(base);
    const auto* from = static_cast<const KyEquipmentDisplayComponent*>(source);
    // Room is made before the assignment so that it can fill storage that already exists instead
    // of allocating for each new character.
    ItemLists::MakeRoom(copy->m_items, from->m_items.size());
    copy->m_items = from->m_items;
    copy->m_useAlternateHead = from->m_useAlternateHead;
    copy->m_standardHead = from->m_standardHead;
    copy->m_alternateHead = from->m_alternateHead;
    return copy;
}

bool KyEquipmentDisplayComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return false;
    KyComponentBase::ReadXml(element);
    KySerialize::FromXMLOptional(element, "usealternatehead", m_useAlternateHead);
    KySerialize::FromXMLOptional(element, "standardheadclip", m_standardHead);
    KySerialize::FromXMLOptional(element, "alternateheadclip", m_alternateHead);
    if (const tinyxml2::XMLElement* items = element->FirstChildElement("items"))
    {
        // Clearing happens only inside this branch, so an "items" element without children empties
        // the list, while a missing one leaves it alone.
        m_items.clear();
        for (const tinyxml2::XMLElement* e = items->FirstChildElement("item"); e != nullptr;
             e = e->NextSiblingElement("item"))
        {
            KyEquipmentDisplayData item;
            if (ReadItem(e, item))
                m_items.push_back(item);
        }
    }
    return true;
}

// The result points into m_items, so use it at once: replacing or growing the list can leave it
// dangling. The comparison is case-sensitive, and of two entries with the same name only the first
// can be reached.
KyEquipmentDisplayData* KyEquipmentDisplayComponent::FindItem(const char* name)
{
    for (KyEquipmentDisplayData& item : m_items)
        if (std::strcmp(item.attachmentName.CStr(), name) == 0)
            return &item;
    return nullptr;
}

void KyEquipmentDisplayComponent::Tick(float dt)
{
    (void)dt;
    UpdateDisplay();
}

void KyEquipmentDisplayComponent::UpdateDisplay()
{
    KyEntity* owner = GetEntity();
    const KyGraphicComponent* graphic = owner != nullptr ? owner->GetComponent<KyGraphicComponent>() : nullptr;
    if (graphic == nullptr)
        return;
    KyMovieClipObject* clip = graphic->GetClip();
    if (clip == nullptr)
        return;
    // Both names are needed, since the heads are switched as a pair. With only one set, neither
    // head's visibility is touched, but the items below are still applied.
    if (!m_standardHead.IsEmpty() && !m_alternateHead.IsEmpty())
    {
        // The heads are looked up again on each call, so no reference into the clip's children has
        // to be kept valid between calls.
        KyMovieClipRef alternate = clip->FindDescendantByName(m_alternateHead.CStr());
        KyMovieClipRef standard = clip->FindDescendantByName(m_standardHead.CStr());
        alternate.SetVisible(m_useAlternateHead);
        standard.SetVisible(!m_useAlternateHead);
    }
    KyGameEntityUtils::ApplyEquipmentDisplayInfos(m_items, clip);
}

void KyEquipmentDisplayComponent::SpawnDroppedGun(const void* payload)
{
    const auto* info = static_cast<const KySpawnDroppedGunMessage::tDroppedGunInfo*>(payload);
    // The dropped gun takes its look from the list entry with this exact name. The entry itself
    // stays unchanged, so dropping does not take the gun off the character.
    const KyEquipmentDisplayData* gun = FindItem("fbi.gun");
    const KyEntity* owner = GetEntity();
    // Frame 0 selects no particular gun to hand on, so nothing is spawned for it. A null payload
    // also ends here, which lets HandleMessage pass its pointer on unchecked.
    if (info == nullptr || gun == nullptr || gun->frame == 0 || owner == nullptr)
        return;
    // The offset is added in world axes, without regard to facing: an owner at (10, 4) with an
    // offset of (-1, 0.5) drops the gun at (9, 4.5).
    const float position[2] = {owner->GetPosition().x + info->offsetX, owner->GetPosition().y + info->offsetY};
    // Entities keep no layer of their own here: the offset counts from the world layer.
    KyEntity* dropped =
        KyGameEntityUtils::CreateGenericEntityNonNetworked(position, 0, kDroppedGunTemplate, info->layerOffset, true);
    if (dropped == nullptr)
        return;
    // The gun shows the agent's gun and flies off as the agent threw it.
    KyEntityMessage deferred(kEquipMsgSpawnDeferred);
    deferred.SetArgument(KySpawnDroppedGunMessage::tThrowParams{int32_t(gun->frame), info->values[0], info->values[1],
                                                                info->facingLeft != 0});
    dropped->HandleMessage(deferred);
}

int32_t KyEquipmentDisplayComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kEquipMsgAnimationChanged: UpdateDisplay(); return kMsgResultHandled;
    case kEquipMsgSetInfo:
    {
        const KyEquipmentDisplayData* info = message.GetPointerArgument<KyEquipmentDisplayData>();
        // Only the frame is taken from the message; the name serves as the key and the other
        // fields are ignored. Frame 0 is refused, and an unknown name is reported as not handled,
        // never added to the list.
        if (info == nullptr || info->frame == 0)
            return kMsgResultNotHandled;
        KyEquipmentDisplayData* item = FindItem(info->attachmentName.CStr());
        if (item == nullptr)
            return kMsgResultNotHandled;
        item->frame = info->frame;
        return kMsgResultHandled;
    }
    case kEquipMsgCopyInfo:
        // A null list leaves the items as they are, yet the message still counts as handled.
        if (const auto* list = message.GetPointerArgument<std::vector<KyEquipmentDisplayData>>())
        {
            ItemLists::MakeRoom(m_items, list->size());
            m_items = *list;
        }
        return kMsgResultHandled;
    case kEquipMsgQueryInfo:
        // The argument is a pointer to the asker's own vector. Its previous contents are replaced,
        // not appended to, and the asker keeps a copy that later changes here do not affect.
        if (auto* out = message.GetArgument<std::vector<KyEquipmentDisplayData>*>())
        {
            ItemLists::MakeRoom(*out, m_items.size());
            *out = m_items;
        }
        return kMsgResultHandled;
    case kEquipMsgRemoveBackpack:
        if (KyEquipmentDisplayData* pack = FindItem("pack"))
        {
            // The entry stays in the list and only its frame changes, so a later
            // "SetEquipmentDisplayInfo" for "pack" can still select another frame. The display is
            // refreshed at once, without waiting for a tick.
            pack->frame = kNoBackpackFrame;
            UpdateDisplay();
        }
        return kMsgResultHandled;
    case kEquipMsgSpawnDroppedGun:
    {
        // The sender passes a copy of the record; a pointer to one serves too.
        using Info = KySpawnDroppedGunMessage::tDroppedGunInfo;
        const Info* info = message.Argument().Cast<Info>();
        SpawnDroppedGun(info != nullptr ? info : message.GetPointerArgument<Info>());
        return kMsgResultHandled;
    }
    case kEquipMsgRequestSnapshot:
    case kEquipMsgArmorBreak:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // Both messages only mark the state as due; the writing is left to the next ToSnapshot
        // call that gets past its mode check.
        m_snapshotDirty.exchange(true);
        return kMsgResultHandled;
    case kEquipMsgSetHidden:
        // The clip name comes in as the argument and the wanted state in the result slot, which
        // here is an input. A null or unknown name changes nothing.
        if (const auto* name = message.GetPointerArgument<KyStringFixed<64>>())
            if (KyEquipmentDisplayData* item = FindItem(name->CStr()))
                item->hidden = message.GetResult<bool>() ? 1 : 0;
        return kMsgResultHandled;
    default: return KyComponentBase::HandleMessage(message);
    }
}

// Repeats the nine ids that the switch above handles; keep the two in step when adding or removing
// a case.
KY_DEFINE_HANDLED_MESSAGES(KyEquipmentDisplayComponent, kEquipMsgAnimationChanged, kEquipMsgSetInfo, kEquipMsgCopyInfo, kEquipMsgQueryInfo, kEquipMsgRemoveBackpack, kEquipMsgSpawnDroppedGun, kEquipMsgRequestSnapshot, kEquipMsgArmorBreak, kEquipMsgSetHidden)

bool KyEquipmentDisplayComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    if (mode == 2)
        return false;
    // The flag gates mode 1 alone. Mode 0, for example, writes the full list even when nothing was
    // requested.
    if (mode == 1 && !m_snapshotDirty.load())
        return false;
    // Cleared before the items are read, so that a request arriving during the write sets it again
    // and is served by a later snapshot.
    m_snapshotDirty.exchange(false);
    if (GetSerial() == 0)
        return false;
    stream.WriteU8(uint8_t(GetSerial()));
    // A list longer than a byte counts is cut: the reader must find what was counted.
    const size_t count = std::min(m_items.size(), kMaxSnapshotItems);
    // The cap keeps this cast exact: 256 items would otherwise be counted as 0 and the reader
    // would find none of them.
    stream.WriteU8(uint8_t(count));
    for (size_t i = 0; i < count; ++i)
    {
        const KyEquipmentDisplayData& item = m_items[i];
        for (const char* c = item.attachmentName.CStr(); *c != '\0'; ++c)
            stream.WriteU8(uint8_t(*c));
        // No length is sent, so this zero is what tells the reader where the name ends.
        stream.WriteU8(0);
        // Bit 0 is the named-clip flag and bit 1 the hidden flag: a hidden library symbol gives 3,
        // a hidden instance gives 2. FromSnapshot unpacks the same layout, so change both
        // together.
        stream.WriteU8(uint8_t((item.useNamedClip != 0 ? 1u : 0u) | (item.hidden != 0 ? 2u : 0u)));
        stream.WriteU8(item.frame);
    }
    return true;
}

bool KyEquipmentDisplayComponent::FromSnapshot(KyInputStream& stream)
{
    m_items.clear();
    // Reading begins at the count, so the serial byte that ToSnapshot puts in front must have been
    // consumed before this call.
    const uint8_t count = stream.ReadU8();
    // The byte index cannot wrap: with the largest count, 255, it reaches 255 and the loop ends.
    for (uint8_t i = 0; i < count && !stream.IsEndOfStream(); ++i)
    {
        // Characters beyond the 63rd are still read, just not stored, so that the flags and frame
        // bytes are found in their places after a long name.
        std::string name;
        // A name is cut at the record's size; a stream that ends stops it.
        for (uint8_t c = stream.ReadU8(); c != 0 && !stream.IsEndOfStream(); c = stream.ReadU8())
            if (name.size() < 63)
                name.push_back(char(c));
        KyEquipmentDisplayData item;
        item.attachmentName = name.c_str();
        const uint8_t flags = stream.ReadU8();
        item.useNamedClip = flags & 1u;
        item.hidden = (flags >> 1) & 1u;
        item.frame = stream.ReadU8();
        m_items.push_back(item);
    }
    return true;
}
