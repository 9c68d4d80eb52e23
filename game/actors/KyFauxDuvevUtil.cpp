/*
 * Holds what faux alien drivers share: the snapshot head, the stat modifier, the screen edge logic
 * and the dressing. Dress first collects the looks of the players, then draws a palette, a hat and
 * a gun from one stream, in that order, and sends them to the entity as messages. The snapshot
 * functions are a matching pair whose first byte after any serial tells creation data from a full
 * state. UpdateScreenEdge keeps no state itself but works on the driver's off-screen time and
 * side.
 */
#include "game/actors/KyFauxDuvevUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tinyxml2.h>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KySpareVectors.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "game/actors/KyEquipmentDisplayData.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyPlayerEquipment.h"
#include "game/components/KyPaletteComponent.h"

namespace
{
constexpr float kFauxSharedTimerScale = 256.0f;
constexpr uint32_t kUtilMsgQueryPalette = KyHash::Compute("QueryPaletteHandle");
constexpr uint32_t kUtilMsgQueryEquipment = KyHash::Compute("QueryEquipmentDisplayInfo");
constexpr uint32_t kUtilMsgSetPalette = KyHash::Compute("SetPalette");
constexpr uint32_t kUtilMsgSetEquipment = KyHash::Compute("SetEquipmentDisplayInfo");
constexpr uint32_t kUtilMsgChangeWeapon = KyHash::Compute("CharacterChangeWeapon");
// "QueryPaletteHandle" for the entity's current group.
constexpr uint32_t kUtilCurrentGroup = 0xFFFFFFFFu;
constexpr const char* kUtilHatClip = "duvev.hat0";
constexpr const char* kUtilHatClips[] = {"duvev.hat0", "duvev.hat1", "duvev.hat2"};
}  // namespace

namespace KyFauxDuvevShared
{
// Converts to 1/256 seconds, cutting towards zero: 2.5 becomes 640. Values outside 16 bits are
// clamped, and the negated comparison also sends NaN to the lowest value instead of into an
// undefined cast.
int16_t EncodeTimer(float seconds)
{
    const float scaled = std::trunc(seconds * kFauxSharedTimerScale);
    if (!(scaled > -32768.0f))
        return -32768;
    return scaled >= 32767.0f ? int16_t(32767) : int16_t(scaled);
}

// The cast to a signed type restores negative timers: 0xFFC0 is -64, which gives -0.25 seconds.
float DecodeTimer(uint16_t bits) { return float(int16_t(bits)) / kFauxSharedTimerScale; }

// Removal describes the modifier by stat and value again, so a caller must pass the value it
// added.
void ModifyStat(const KyEntityHandle& owner, uint32_t stat, float value, bool add)
{
    KyStatModifier modifier;
    modifier.stat = stat;
    modifier.SetFloat(value);
    if (add)
        KyStatModifierMessage::Add(owner, &modifier);
    else
        KyStatModifierMessage::Remove(owner, &modifier);
}

bool WriteSnapshotHead(KyOutputStream& stream, int32_t mode, uint32_t serial, const tSnapshotHead& head)
{
    if (mode == 2)
    {
        // This 1 stands where a full snapshot has its flags; ReadSnapshotHead recognises creation
        // data by it. No serial goes before it.
        stream.WriteU8(1);
        stream.WriteU32(head.random.m_seed);
        stream.WriteU32(head.random.m_counter);
        return true;
    }
    // Without a serial nothing is written and the caller gets false.
    if (serial == 0)
        return false;
    stream.WriteU8(uint8_t(serial));
    // Clears bit 0, so a full state cannot be read as creation data.
    stream.WriteU8(uint8_t(head.flags & ~1u));
    stream.WriteU32(head.random.m_seed);
    stream.WriteU32(head.random.m_counter);
    for (float timer : head.timers)
        stream.WriteU16(uint16_t(EncodeTimer(timer)));
    return true;
}

// Expects the stream to stand at the flags, past any serial byte. Returns false for creation data,
// which has no timers; those in the head then stay untouched.
bool ReadSnapshotHead(KyInputStream& stream, tSnapshotHead& head)
{
    head.flags = stream.ReadU8();
    // Read in separate statements, because C++ does not fix the order in which the arguments of
    // one call are evaluated.
    const uint32_t seed = stream.ReadU32();
    const uint32_t counter = stream.ReadU32();
    head.random = KyRandomStream(seed, counter);
    if ((head.flags & 1u) != 0)
        return false;
    for (float& timer : head.timers)
        timer = DecodeTimer(stream.ReadU16());
    return true;
}

bool ReadDriverSnapshotHead(KyInputStream& stream, tSnapshotHead& head, KyRandomStream& random, bool& dressed)
{
    const bool full = ReadSnapshotHead(stream, head);
    // The stream is taken over in both cases; only creation data asks for a new dressing.
    random = head.random;
    if (!full)
        dressed = false;
    return full;
}

// Says whether the speed bonus should go on, go off or stay. A true side means towards larger x:
// away from the middle when fleeing, back into view when off screen. Without an owner or a camera
// nothing changes.
eBoostRequest UpdateScreenEdge(const KyComponentBase& driver, bool fleeing, float fleeDespawnDistance, float limit,
                               float dt, float& offScreenTime, bool& side)
{
    static constexpr float kViewMargin = 1.0f;
    static constexpr float kOffScreenCap = 0.75f;
    const KyEntity* owner = driver.GetEntity();
    KyBounds2D view;
    if (owner == nullptr || !KyGameEntityUtils::GetActiveCameraView(view))
        return kBoostKeep;
    const float left = view.m_left - kViewMargin;
    const float right = view.m_right + kViewMargin;
    const float x = owner->GetPosition().x;
    if (fleeing)
    {
        side = x > (left + right) * 0.5f;
        // The distance counts from the edge of the view, and the margin already covers 1 of it.
        // With the right edge at 20 and a distance of 5, the bound is 21 + 4 = 25. Distances below
        // 1 act like 1.
        const float beyond = std::max(fleeDespawnDistance - 1.0f, 0.0f);
        KyEntityMgr* entities = KyEntityMgr::PeekInstance();
        // Only a peer that holds or has requested authority destroys the entity; the others just
        // keep it running.
        const bool local = owner->GetAuthorityState() == kEntityAuthorityLocal ||
                           owner->GetAuthorityState() == kEntityAuthorityRequested;
        if (local && entities != nullptr && (x < left - beyond || x > right + beyond))
        {
            KyEntityMessage destroy(KyHash::Compute("Destroy"));
            entities->PostMsg(driver.GetEntityHandle(), destroy);
        }
        return kBoostOn;
    }
    if (x < left || x > right)
    {
        side = x < left;
        // The time may pass the limit by up to 0.75 seconds. For a limit of 2.5 it stops at 3.25,
        // however long the entity stays away.
        offScreenTime = std::min(offScreenTime + dt, limit + kOffScreenCap);
        return offScreenTime >= limit ? kBoostOn : kBoostKeep;
    }
    // Back in view, the bonus ends at once, but the surplus over the limit runs down first.
    // ChooseMove steers inwards while it lasts, so the entity does not turn round right at the
    // edge. A shorter absence is forgotten immediately.
    if (offScreenTime > limit)
        offScreenTime -= dt;
    else
    {
        side = false;
        offScreenTime = 0.0f;
    }
    return kBoostOff;
}
}  // namespace KyFauxDuvevShared

// --- weapon choices ---------------------------------------------------------------

void KyFauxDuvevUtils::ReadWeaponChoices(const tinyxml2::XMLElement* element, SharedWeaponChoices& weapons)
{
    // Without "pickweapon" the present list stays. Otherwise a new list is built and swapped in,
    // so components that share the old one are not affected.
    if (element == nullptr || element->FirstChildElement("pickweapon") == nullptr)
        return;
    auto read = std::make_shared<std::vector<KyFauxDuvevWeaponChoice>>();
    ReadWeaponChoices(element, *read);
    weapons = std::move(read);
}

const std::vector<KyFauxDuvevWeaponChoice>& KyFauxDuvevUtils::WeaponChoices(const SharedWeaponChoices& weapons)
{
    // Gives callers a lasting empty list to refer to when none was read.
    static const std::vector<KyFauxDuvevWeaponChoice> kNone;
    return weapons != nullptr ? *weapons : kNone;
}

void KyFauxDuvevUtils::ReadWeaponChoices(const tinyxml2::XMLElement* element,
                                         std::vector<KyFauxDuvevWeaponChoice>& weapons)
{
    const tinyxml2::XMLElement* pick = element != nullptr ? element->FirstChildElement("pickweapon") : nullptr;
    if (pick == nullptr)
        return;
    // A "pickweapon" without usable items therefore ends as an empty list, not as the previous
    // one.
    weapons.clear();
    for (const tinyxml2::XMLElement* item = pick->FirstChildElement("item"); item != nullptr;
         item = item->NextSiblingElement("item"))
    {
        KyFauxDuvevWeaponChoice choice;
        // An item needs both tags. An incomplete one is logged and skipped, and reading goes on
        // with the next.
        const char* missing = item->FirstChildElement("id") == nullptr         ? "id"
                              : item->FirstChildElement("chance") == nullptr ? "chance"
                                                                             : nullptr;
        if (missing != nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML", "Failed to find tag %s", missing);
            continue;
        }
        KySerialize::FromXML(item, "id", choice.id);
        KySerialize::FromXML(item, "chance", choice.chance);
        if (!choice.id.IsEmpty())
            weapons.push_back(choice);
    }
}

// --- dressing ---------------------------------------------------------------------

void KyFauxDuvevUtils::CollectPlayerLooks(std::vector<KyFauxDuvevPlayerLook>& looks)
{
    // Gathers palette and hat of each player that answers at least one of the two queries. Players
    // that answer neither are left out, so the result can be empty even with players present.
    looks.clear();
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    for (int32_t i = 0; i < players.count; ++i)
    {
        KyEntity* player = players.handles[i].IsValid() ? players.handles[i].Get() : nullptr;
        if (player == nullptr)
            continue;
        KyFauxDuvevPlayerLook look;
        KyPaletteHandle palette;
        KyEntityMessage queryPalette(kUtilMsgQueryPalette);
        queryPalette.SetArgument<uint32_t>(kUtilCurrentGroup);
        queryPalette.SetResult<KyPaletteHandle*>(&palette);
        const bool paletteAnswered = player->HandleMessage(queryPalette) == kMsgResultHandled;
        KySpareVectors<KyEquipmentDisplayData>::Scoped spareItems;
        std::vector<KyEquipmentDisplayData>& items = spareItems.List();
        KyEntityMessage queryItems(kUtilMsgQueryEquipment);
        queryItems.SetArgument(&items);
        const bool itemsAnswered = player->HandleMessage(queryItems) == kMsgResultHandled;
        if (!paletteAnswered && !itemsAnswered)
            continue;
        look.paletteGroup = palette.groupHash;
        look.palette = palette.paletteHash;
        // Looking at the first hat clip is enough here, although Dress sets all three to the same
        // frame.
        for (const KyEquipmentDisplayData& item : items)
            if (std::strcmp(item.attachmentName.CStr(), kUtilHatClip) == 0)
            {
                look.hatFrame = item.frame;
                break;
            }
        looks.push_back(look);
    }
}

// Walks the list, taking each chance off r until r falls inside one. With chances 30 and 20, r =
// 40 leaves 10 and picks the second; r = 70 ends with null. Chances that add up to less than 100
// thus leave a share of draws without a pick. The result points into the list.
const KyFauxDuvevWeaponChoice* KyFauxDuvevUtils::PickWeapon(const std::vector<KyFauxDuvevWeaponChoice>& weapons, float r)
{
    for (const KyFauxDuvevWeaponChoice& choice : weapons)
    {
        if (choice.id.IsEmpty() || !(choice.chance > 0.0f))
            continue;
        if (r < choice.chance)
            return &choice;
        r -= choice.chance;
    }
    return nullptr;
}

// Returns false before anything is drawn or sent, so the caller can simply try again.
bool KyFauxDuvevUtils::Dress(KyEntity* owner, KyRandomStream& random, const std::vector<KyFauxDuvevWeaponChoice>& weapons)
{
    if (owner == nullptr)
        return false;
    // Agents dress as they come: the lists are the thread's spares.
    KySpareVectors<KyFauxDuvevPlayerLook>::Scoped spareLooks;
    std::vector<KyFauxDuvevPlayerLook>& looks = spareLooks.List();
    CollectPlayerLooks(looks);
    if (looks.empty())
        return false;

    // A palette of the first player's group that nobody wears.
    KySpareVectors<uint32_t>::Scoped spareFree;
    std::vector<uint32_t>& free = spareFree.List();
    // The group comes from the first player that answered, while the filter below compares the
    // palettes of all of them.
    const uint32_t group = looks.front().paletteGroup;
    if (KyPaletteComponent::GetGroupPaletteHashes(group, free))
    {
        free.erase(std::remove_if(free.begin(), free.end(),
                                  [&looks](uint32_t hash) {
                                      return std::any_of(looks.begin(), looks.end(),
                                                         [hash](const auto& l) { return l.palette == hash; });
                                  }),
                   free.end());
        // If the players wear every palette of the group, the entity keeps its own and no number
        // is drawn.
        if (!free.empty())
        {
            KyEntityMessage set(kUtilMsgSetPalette);
            set.SetArgument(KyPaletteHandle{group, free[size_t(random.NextInt(int32_t(free.size())))]});
            owner->HandleMessage(set);
        }
    }

    // A hat nobody wears.
    KySpareVectors<uint32_t>::Scoped spareFrames;
    std::vector<uint32_t>& frames = spareFrames.List();
    KyGameEntityUtils::GetAwardableHatFrames(frames);
    frames.erase(std::remove_if(frames.begin(), frames.end(),
                                [&looks](uint32_t frame) {
                                    return std::any_of(looks.begin(), looks.end(),
                                                       [frame](const auto& l) { return l.hatFrame == frame; });
                                }),
                 frames.end());
    if (!frames.empty())
    {
        KyEquipmentDisplayData info;
        info.useNamedClip = 1;
        // Clamped before the narrowing, so a frame of 300 becomes 255 and not 44.
        info.frame = uint8_t(std::min<uint32_t>(frames[size_t(random.NextInt(int32_t(frames.size())))], 255u));
        for (const char* clip : kUtilHatClips)
        {
            info.attachmentName = clip;
            KyEntityMessage set(kUtilMsgSetEquipment);
            set.SetArgument<const KyEquipmentDisplayData*>(&info);
            owner->HandleMessage(set);
        }
    }

    // A gun from the weighted list, or the template's.
    if (!weapons.empty())
        if (const KyFauxDuvevWeaponChoice* choice = PickWeapon(weapons, random.RangeFloat(0.0f, 100.0f)))
        {
            // The armory takes the gun by its id and looks it up itself.
            KyEntityMessage change(kUtilMsgChangeWeapon);
            change.SetArgument<const char*>(choice->id.CStr());
            owner->HandleMessage(change);
        }
    // True even if no palette, hat or gun could be chosen: the attempt counts as done and is not
    // repeated.
    return true;
}
