// The five inventories of the profile document: their item lists, mothership
// coins, hearts, seen hats and the new-item flag, with the equipped and
// awarded links of the main inventory. Inventories come from files and from
// peers: counts are bounded by the lists' capacities before anything is
// made, and relic levels by the relic's own levels.
#include "game/profile/KyGameUserProfileXMLHandler.h"

#include <tinyxml2.h>

#include <algorithm>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySerialize.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyRelicLibrary.h"
#include "game/data/KySerialize.h"
#include "game/data/KyStatModifier.h"
#include "game/data/KyDropRateUtils.h"
#include "game/profile/KyGameUserProfileXMLHandler_local.h"
#include "game/profile/KyLootUtils.h"
#include "game/profile/KyProfileSerializeLists.h"

namespace
{
using tinyxml2::XMLElement;

// Ties a child element's name to the item flag bit it stands for.
struct InventoryXmlFlag
{
    const char* name;
    uint8_t bit;
};
// Both the flag reader and the flag writer walk this table, so a flag added here is read and
// written without further code. The names are part of the document format: renaming one makes
// flags in existing documents read as off.
constexpr InventoryXmlFlag kInventoryXmlFlags[] = {{"favorite", KyInventoryItem::kFlagFavorite},
                                                   {"new", KyInventoryItem::kFlagNew},
                                                   {"sell", KyInventoryItem::kFlagSell},
                                                   {"sold", KyInventoryItem::kFlagSold},
                                                   {"rcvinlevel", KyInventoryItem::kFlagReceivedInLevel}};

// True only when the attribute is present, readable and true. An absent or malformed attribute
// counts as false, so callers need no error path.
bool InventoryXmlBoolAttribute(const XMLElement* element, const char* name)
{
    bool value = false;
    return element->QueryBoolAttribute(name, &value) == tinyxml2::XML_SUCCESS && value;
}

// The stored id, or -1 when absent or unreadable.
int64_t InventoryXmlIdAttribute(const XMLElement* element)
{
    // The id is widened to 64 bits so that -1 stays apart from every stored value: 4294967295
    // comes back as a positive number and not as the "absent" mark.
    unsigned id = 0;
    return element->QueryUnsignedAttribute("id", &id) == tinyxml2::XML_SUCCESS ? int64_t(id) : -1;
}

// Sets each flag of the table to what the element says, off included, so a flag whose child is
// absent is cleared rather than left as it was.
void InventoryXmlReadFlags(const XMLElement* element, KyInventoryItem& item)
{
    for (const InventoryXmlFlag& flag : kInventoryXmlFlags)
    {
        // Made afresh for each flag, so one flag's value cannot carry over to the next.
        bool on = false;
        KySerialize::ReadChild(element, flag.name, on);
        item.SetFlag(flag.bit, on);
    }
}

// Writes a child only for flags that are on; the reader takes a missing child as off. Stops at the
// first child that cannot be written.
bool InventoryXmlWriteFlags(XMLElement* element, const KyInventoryItem& item)
{
    for (const InventoryXmlFlag& flag : kInventoryXmlFlags)
    {
        if (item.HasFlag(flag.bit) && !KySerialize::ToXML(true, element, flag.name))
            return false;
    }
    return true;
}

// Rarity is stored as the tier's name and not its number. Without a readable "rarity" child the
// tier passed in is returned; callers pass the item's current one, so it stays unchanged.
uint32_t InventoryXmlReadRarity(const XMLElement* element, uint32_t tier)
{
    KyStringFixed<64> name;
    return KySerialize::ReadChild(element, "rarity", name) ? KyLootUtils::GetTierIdByName(name.CStr()) : tier;
}

// "uuid", and "pickedup" only when the UUID has text.
KyUuid InventoryXmlReadUuid(const XMLElement* element, KyGameUserProfile* profile)
{
    KyStringFixed<64> text;
    // Without a "uuid" child the function leaves before it looks at "pickedup", as that mark has
    // no meaning without an id to hang it on.
    if (!KySerialize::ReadChild(element, "uuid", text))
        return KyUuid();
    const KyUuid uuid = KyUuid::FromString(text.CStr());
    bool pickedUp = false;
    // The picked-up mark is kept in the profile, keyed by UUID, and not in the item. With a null
    // profile the UUID is still read but the mark is dropped.
    if (profile != nullptr && KySerialize::ReadChild(element, "pickedup", pickedUp) && pickedUp)
        profile->SetPickedUpItem(uuid, true);
    return uuid;
}

// An item without a valid UUID writes nothing and counts as success, so it does not break off the
// callers' && chains. "pickedup" appears only when the profile knows the UUID as picked up.
bool InventoryXmlWriteUuid(XMLElement* element, const KyUuid& uuid, const KyGameUserProfile& profile)
{
    if (!uuid.IsValid())
        return true;
    return KySerialize::ToXML(uuid, element, "uuid") &&
           (!profile.HasPickedUpItem(uuid) || KySerialize::ToXML(true, element, "pickedup"));
}

// A stat of 0xFFFFFFFF marks an empty modifier, so one that reads well but carries that stat still
// gives false. The modifier is reset first, so no values from an earlier read remain in it.
bool InventoryXmlReadModifier(const XMLElement* element, KyStatModifier& modifier)
{
    modifier = KyStatModifier();
    return KySerialize::FromXML(element, modifier) && modifier.stat != 0xFFFFFFFFu;
}

// The "modifier" children of "modifiers" that read, at most count.
int32_t InventoryXmlReadModifierList(const XMLElement* element, KyStatModifier* out, int32_t count)
{
    int32_t filled = 0;
    const XMLElement* list = KySerialize::FindChild(element, "modifiers");
    for (const XMLElement* child = KySerialize::FindChild(list, "modifier"); child != nullptr && filled < count;
         child = child->NextSiblingElement("modifier"))
    {
        // The index moves on only after a good read, so the next child reuses the slot of one that
        // failed. With three children of which the second is bad, the first and third land in
        // slots 0 and 1 and the result is 2.
        if (InventoryXmlReadModifier(child, out[filled]))
            ++filled;
    }
    return filled;
}

bool InventoryXmlWriteModifier(XMLElement* parent, const KyStatModifier& modifier)
{
    XMLElement* child = KySerialize::AddNamedChild(parent, "modifier");
    // The child must exist before the modifier can be written into it, so the outcome is passed on
    // to RemoveFailedChild together with the child.
    return child != nullptr && KySerialize::RemoveFailedChild(child, KySerialize::ToXML(modifier, child));
}

// Writes the "modifiers" element even when no slot is used. Empty slots are skipped, so gaps close
// on the way through the document: slots A, empty, B are written as two children and read back as
// slots 0 and 1.
bool InventoryXmlWriteModifierList(XMLElement* parent, const KyStatModifier* modifiers, int32_t count)
{
    XMLElement* list = KySerialize::AddNamedChild(parent, "modifiers");
    if (list == nullptr)
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        if (modifiers[i].stat != 0xFFFFFFFFu && !InventoryXmlWriteModifier(list, modifiers[i]))
            return false;
    }
    return true;
}

// Counterpart of InventoryXmlReadRarity: the tier goes out by name, so GetTierName and
// GetTierIdByName have to agree for a tier to survive the round trip.
bool InventoryXmlWriteRarity(XMLElement* parent, uint32_t tier)
{
    return KySerialize::ToXML(KyLootUtils::GetTierName(tier).CStr(), parent, "rarity");
}

// Null when the design data has no instance yet or holds no relic library. Callers must cope with
// that; the relic reader then leaves each level at 0.
const KyRelicLibrary* InventoryXmlRelicLibrary()
{
    KyGameDesignData* data = KyGameDesignData::PeekInstance();
    return data != nullptr ? data->GetRelicLibrary() : nullptr;
}

// What a reader needs besides the list element.
struct InventoryXmlTarget
{
    // May be null; picked-up marks and awarded ids are then not recorded.
    KyGameUserProfile* profile;
    KyInventory& inventory;
    // This record and the next may be null, and the "equipped" or "lsequipped" marks of the items
    // are then ignored.
    KyEquippedItems* equipped;
    KyEquippedItems* levelStartEquipped;
    // Receives a copy of each accepted gun marked "specialistalternate"; null when the caller does
    // not want them.
    KyInventoryItemList* alternates;
    // When false, "awardeditem" marks are ignored even if a profile is given.
    bool honourAwarded;

    // Gives the item its id, adds it and applies the links of the main
    // inventory; false when the inventory refused it.
    template <class Add, class Link>
    bool Place(const XMLElement* element, KyInventoryItem& item, Add add, Link link, bool linkLevelStart = true)
    {
        // The id has to be set before the item is added, since the links and the awarded list
        // below refer to the item by it. An id of -1 tells AssignReadItemId that the document gave
        // none.
        inventory.AssignReadItemId(item, InventoryXmlIdAttribute(element));
        // A refused item gets no links, so neither equipped record can come to point at an item
        // the inventory does not hold.
        if (!add(item))
            return false;
        if (equipped != nullptr && InventoryXmlBoolAttribute(element, "equipped"))
            link(*equipped, item.GetUniqueId());
        // The short text forms of hats, guns and palettes pass false for linkLevelStart, so they
        // can be equipped but never enter the level-start record.
        if (linkLevelStart && levelStartEquipped != nullptr && InventoryXmlBoolAttribute(element, "lsequipped"))
            link(*levelStartEquipped, item.GetUniqueId());
        NoteAwarded(element, item);
        return true;
    }

    // Separate from Place because boosts have slot links of their own and call this directly. The
    // item must already have its final id.
    void NoteAwarded(const XMLElement* element, const KyInventoryItem& item)
    {
        if (honourAwarded && profile != nullptr && InventoryXmlBoolAttribute(element, "awardeditem"))
            profile->AddAwardedItemId(static_cast<uint32_t>(item.GetUniqueId()));
    }
};

// What a writer needs besides the list element.
struct InventoryXmlSource
{
    const KyGameUserProfile& profile;
    KyInventory& inventory;
    // This record and the next may be null; the matching attributes are then not written.
    const KyEquippedItems* equipped;
    const KyEquippedItems* levelStartEquipped;
    // Null when awarded items are not to be marked.
    const std::vector<uint32_t>* awarded;
    // Adds the "id" attribute to items, and also decides whether heart pickups are written one by
    // one or as a bare count.
    bool writeIds;

    // The attributes of an item of a kind with an equipped link (of getter).
    bool WriteAttributes(XMLElement* element, const KyInventoryItem& item, int32_t (KyEquippedItems::*getter)() const) const
    {
        // The link is passed as a pointer to a KyEquippedItems getter, so hats, guns, palettes and
        // relics share this code. Items are matched by id, and one that is in both records gets
        // both attributes.
        const int32_t id = item.GetUniqueId();
        if (getter != nullptr)
        {
            if (equipped != nullptr && (equipped->*getter)() == id)
                element->SetAttribute("equipped", true);
            if (levelStartEquipped != nullptr && (levelStartEquipped->*getter)() == id)
                element->SetAttribute("lsequipped", true);
        }
        return WriteCommonAttributes(element, item);
    }

    // Used directly for kinds without a single equipped link: boosts, pickup items and coins. It
    // returns true in every case so that it can stand at the head of the writers' && chains.
    bool WriteCommonAttributes(XMLElement* element, const KyInventoryItem& item) const
    {
        const int32_t id = item.GetUniqueId();
        // The awarded list holds unsigned ids while an item's id is signed, hence the cast before
        // comparing.
        if (awarded != nullptr && std::find(awarded->begin(), awarded->end(), uint32_t(id)) != awarded->end())
            element->SetAttribute("awardeditem", true);
        if (writeIds)
            element->SetAttribute("id", static_cast<unsigned>(id));
        return true;
    }
};

// Writes each item of a list (by getter) through write; stops at the first
// item that fails, leaving its partly written element.
template <class Get, class Write>
bool InventoryXmlWriteList(XMLElement* list, const char* itemName, Get get, Write write)
{
    // There is no count to test: the loop ends at the first null from get, so the getter must
    // return null once the index is past the last item.
    for (int32_t i = 0;; ++i)
    {
        KyInventoryItem* item = get(i);
        if (item == nullptr)
            return true;
        XMLElement* element = KySerialize::AddNamedChild(list, itemName);
        if (element == nullptr || !write(element, *item))
            return false;
    }
}

// Accepts two forms: a short one with the hat id as the element's own text, and a full one with an
// "id" child and the other properties. An unreadable or missing id gives false and ends the list
// there; hats placed before it stay in the inventory.
bool InventoryXmlParseHats(const XMLElement* list, InventoryXmlTarget& target)
{
    const auto add = [&](const KyInventoryItem& item) { return target.inventory.AddHat(item); };
    const auto link = [](KyEquippedItems& equipped, int32_t id) { equipped.SetHatId(id); };
    for (const XMLElement* element = KySerialize::FindChild(list, "hat"); element != nullptr;
         element = element->NextSiblingElement("hat"))
    {
        KyInventoryItem item;
        const char* text = element->GetText();
        if (text != nullptr && text[0] != '\0')
        {
            uint32_t hatId = 0;
            if (!KySerialize::FromXML(element, hatId))
                return false;
            item.InitHat(KyInventoryItem::kHat, hatId);
            // The result is not looked at: a hat the inventory refuses is passed over and the next
            // one is read. Only a bad id makes the list fail.
            target.Place(element, item, add, link, false);
            continue;
        }
        const XMLElement* idElement = KySerialize::FindChild(element, "id");
        if (idElement == nullptr)
        {
            KySerialize::LogMissingTag("id");
            return false;
        }
        uint32_t hatId = 0;
        if (!KySerialize::FromXML(idElement, hatId))
            return false;
        item.InitHat(KyInventoryItem::kHat, hatId);
        // The reference points into item, so everything read below ends up in what Place adds.
        // InitHat has to come first, because it makes the item a hat.
        KyHatItemData& hat = *item.AsHat();
        // A "modifier" placed directly under the hat wins over a "modifiers" list and fills only
        // slot 0. The writer uses the list form, which fills up to three slots.
        if (const XMLElement* single = KySerialize::FindChild(element, "modifier"))
            InventoryXmlReadModifier(single, hat.modifiers[0]);
        else
            InventoryXmlReadModifierList(element, hat.modifiers, 3);
        InventoryXmlReadFlags(element, item);
        hat.lootTier = InventoryXmlReadRarity(element, hat.lootTier);
        hat.uuid = InventoryXmlReadUuid(element, target.profile);
        target.Place(element, item, add, link);
    }
    return true;
}

// Guns go by name, given as the element's text in the short form or as an "id" child in the full
// one. Unlike a hat, a gun without a readable "id" does not fail the list; it is initialised with
// the name as it stands and the function still returns true.
bool InventoryXmlParseGuns(const XMLElement* list, InventoryXmlTarget& target)
{
    const auto add = [&](const KyInventoryItem& item) { return target.inventory.AddGun(item); };
    const auto link = [](KyEquippedItems& equipped, int32_t id) { equipped.SetGunId(id); };
    for (const XMLElement* element = KySerialize::FindChild(list, "gun"); element != nullptr;
         element = element->NextSiblingElement("gun"))
    {
        KyInventoryItem item;
        const char* text = element->GetText();
        if (text != nullptr && text[0] != '\0')
        {
            item.InitGun(KyInventoryItem::kGun, text);
            target.Place(element, item, add, link, false);
            continue;
        }
        KyStringFixed<64> name;
        KySerialize::ReadChild(element, "id", name);
        item.InitGun(KyInventoryItem::kGun, name.CStr());
        KyGunItemData& gun = *item.AsGun();
        // A gun has a single modifier, so it sits directly under the element with no "modifiers"
        // list around it.
        if (const XMLElement* modifier = KySerialize::FindChild(element, "modifier"))
            InventoryXmlReadModifier(modifier, gun.modifier);
        InventoryXmlReadFlags(element, item);
        bool alternate = false;
        KySerialize::ReadChild(element, "specialistalternate", alternate);
        gun.specialistAlternate = alternate ? 1 : 0;
        gun.lootTier = InventoryXmlReadRarity(element, gun.lootTier);
        gun.uuid = InventoryXmlReadUuid(element, target.profile);
        // The copy is appended last, so it carries the id, flags, tier and UUID set above. A gun
        // the inventory refused does not become an alternate, and neither does one in the short
        // form, which has left the loop by now.
        if (target.Place(element, item, add, link) && alternate && target.alternates != nullptr)
            target.alternates->Append(item);
    }
    return true;
}

// Palettes are set up through InitGun with their own kind, as they are also known by name. They
// have flags but no tier, UUID or modifier here, which matches what the palette writer puts out.
bool InventoryXmlParsePalettes(const XMLElement* list, InventoryXmlTarget& target)
{
    const auto add = [&](const KyInventoryItem& item) { return target.inventory.AddPalette(item); };
    const auto link = [](KyEquippedItems& equipped, int32_t id) { equipped.SetPaletteId(id); };
    for (const XMLElement* element = KySerialize::FindChild(list, "palette"); element != nullptr;
         element = element->NextSiblingElement("palette"))
    {
        KyInventoryItem item;
        const char* text = element->GetText();
        if (text != nullptr && text[0] != '\0')
        {
            item.InitGun(KyInventoryItem::kPalette, text);
            target.Place(element, item, add, link, false);
            continue;
        }
        KyStringFixed<64> name;
        KySerialize::ReadChild(element, "id", name);
        item.InitGun(KyInventoryItem::kPalette, name.CStr());
        InventoryXmlReadFlags(element, item);
        target.Place(element, item, add, link);
    }
    return true;
}

// A boost fills slot 0 or 1 of the records whose attribute names it.
void InventoryXmlLinkBoost(const XMLElement* element, const char* attribute, KyEquippedItems* equipped, int32_t id)
{
    // Absence and bad text differ: without the attribute nothing is linked, while an attribute
    // that is no number means slot 0. So "1" gives slot 1, "true" gives slot 0, and "2" is ignored
    // by the range test below.
    if (equipped == nullptr || element->Attribute(attribute) == nullptr)
        return;
    unsigned slot = 0;
    if (element->QueryUnsignedAttribute(attribute, &slot) != tinyxml2::XML_SUCCESS)
        slot = 0;
    // Only two boost slots are linked, and the number comes straight from the document, so it is
    // checked before it is used as an index.
    if (slot < 2)
        equipped->SetBoostId(static_cast<int32_t>(slot), id);
}

bool InventoryXmlParseBoosts(const XMLElement* list, InventoryXmlTarget& target)
{
    for (const XMLElement* element = KySerialize::FindChild(list, "boost"); element != nullptr;
         element = element->NextSiblingElement("boost"))
    {
        KyInventoryItem item;
        // The kind has to be set before AsBoost, whose result is used without a null check.
        item.InitKind(KyInventoryItem::kBoost);
        KyBoostItemData& boost = *item.AsBoost();
        InventoryXmlReadFlags(element, item);
        boost.lootTier = InventoryXmlReadRarity(element, boost.lootTier);
        boost.uuid = InventoryXmlReadUuid(element, target.profile);
        // A boost without one readable modifier is dropped here, before it is given an item id.
        if (InventoryXmlReadModifierList(element, boost.modifiers, 3) == 0)
            continue;
        // Same steps as Place, in the same order: id, add, links, awarded mark. Place itself does
        // not fit, because a boost's link carries a slot number instead of a plain yes or no.
        target.inventory.AssignReadItemId(item, InventoryXmlIdAttribute(element));
        if (!target.inventory.AddBoost(item))
            continue;
        InventoryXmlLinkBoost(element, "equippedindex", target.equipped, item.GetUniqueId());
        InventoryXmlLinkBoost(element, "lsequippedindex", target.levelStartEquipped, item.GetUniqueId());
        target.NoteAwarded(element, item);
    }
    return true;
}

bool InventoryXmlParseRelics(const XMLElement* list, InventoryXmlTarget& target)
{
    const auto add = [&](const KyInventoryItem& item) { return target.inventory.AddRelic(item); };
    const auto link = [](KyEquippedItems& equipped, int32_t id) { equipped.SetRelicId(id); };
    const KyRelicLibrary* library = InventoryXmlRelicLibrary();
    for (const XMLElement* element = KySerialize::FindChild(list, "relic"); element != nullptr;
         element = element->NextSiblingElement("relic"))
    {
        KyStringFixed<64> name;
        // A relic without a name is passed over and the rest of the list is still read.
        if (!KySerialize::ReadChild(element, "id", name) || name.IsEmpty())
            continue;
        KyInventoryItem item;
        // In memory a relic is known by the hash of its name. The writer turns the hash back into
        // the name through KyLootUtils::GetRelicName.
        item.InitRelic(KyInventoryItem::kRelic, KyHash::Compute(name.CStr()));
        InventoryXmlReadFlags(element, item);
        KyRelicItemData& relic = *item.AsRelic();
        KySerialize::ReadChild(element, "points", relic.points);
        // The level is never read from the document; it is derived from the points below. This 0
        // is what remains when there is no library to give a limit.
        relic.level = 0;
        if (library != nullptr)
        {
            // A relic has "tieramount" levels, 0 to tieramount - 1; a level
            // beyond them (a file or a peer says so) is the last one, and a
            // relic the library does not know has none but the first.
            const KyRelicData* data = library->FindRelic(relic.relicId);
            // The test for more than 0 keeps the unsigned subtraction from wrapping: a tier amount
            // of 0 would otherwise give 4294967295 and lift the limit altogether.
            const uint32_t last = data != nullptr && data->m_tierAmount > 0 ? data->m_tierAmount - 1 : 0;
            // Each ten points make a level, rounded down. With a tier amount of 5 the last level
            // is 4: 23 points give level 2, and 73 points would give 7 but are held at 4. Only the
            // level is limited; the points stay as read.
            relic.level = std::min(relic.points / 10u, last);
        }
        target.Place(element, item, add, link);
    }
    return true;
}

// Reads dropped loot that has yet to become an item. An entry with an unknown drop event is
// skipped without failing the list, so the function returns true in every case.
bool InventoryXmlParsePickupItems(const XMLElement* list, InventoryXmlTarget& target)
{
    for (const XMLElement* element = KySerialize::FindChild(list, "pickupitem"); element != nullptr;
         element = element->NextSiblingElement("pickupitem"))
    {
        KyLootPickupItemData data;
        data.perfLevel = 0;
        // "perflevel" is used as it is and wins when both are present. "difficulty" counts one
        // lower, so a difficulty of 2 becomes performance level 3. With neither child the level
        // stays 0. The writer puts out "perflevel" only.
        if (KySerialize::FindChild(element, "perflevel") != nullptr)
            KySerialize::ReadChild(element, "perflevel", data.perfLevel);
        else if (KySerialize::ReadChild(element, "difficulty", data.perfLevel))
            ++data.perfLevel;
        KySerialize::ReadChild(element, "deltaboost", data.boostDelta);
        KyStringFixed<64> event;
        KySerialize::ReadChild(element, "event", event);
        data.dropEvent = KyDropRateUtils::ParseDropEvent(event.CStr());
        // Skipped before the UUID is read, so a dropped entry leaves no picked-up mark in the
        // profile.
        if (data.dropEvent < 0)
            continue;
        KySerialize::ReadChild(element, "deltatier", data.tierDelta);
        data.uuid = InventoryXmlReadUuid(element, target.profile);
        KyInventoryItem item;
        item.InitPickupItem(data, 0);
        // The id is set before the item is added, as for the other kinds. Pickup items have no
        // equipped link, so Place is not used.
        target.inventory.AssignReadItemId(item, InventoryXmlIdAttribute(element));
        target.inventory.AddPickupItem(item);
    }
    return true;
}

// A "count" child bounded by the list's capacity, so that a huge count
// from a file or a peer makes no more items than the list can hold.
int32_t InventoryXmlCount(const XMLElement* element, int32_t capacity)
{
    uint32_t count = 0;
    KySerialize::ReadChild(element, "count", count);
    // The comparison is done unsigned, before the cast: a count of 4000000000 with a capacity of
    // 10 gives 10, where casting first would give a negative number. A missing "count" gives 0.
    return static_cast<int32_t>(std::min<uint32_t>(count, uint32_t(capacity)));
}

// Hearts are pickup items with default data, set up with 1 as the second argument where ordinary
// loot passes 0. The heart has no id of its own yet; the caller must assign one before adding it.
KyInventoryItem InventoryXmlHeart()
{
    KyInventoryItem heart;
    heart.InitPickupItem(KyLootPickupItemData(), 1);
    return heart;
}
}  // namespace

// Reads every section that is present and carries on past a bad one. A failed item list is logged
// and sets kLoadItemListFailed in m_result, while the return value stays true, so callers have to
// check m_result to learn of it. The item lists are added to and not cleared here, unlike coins
// and hearts. A null element leaves the inventory untouched.
bool KyGameUserProfileXMLHandler::ParseInventory(const XMLElement* element, KyGameUserProfile* profile,
                                                 KyInventory& inventory, KyEquippedItems* equipped,
                                                 KyEquippedItems* levelStartEquipped,
                                                 KyInventoryItemList* alternates, bool honourAwarded)
{
    if (element == nullptr)
        return true;
    const char* const function = "KyGameUserProfileXMLHandler::ParseInventory";
    if (const XMLElement* seen = KySerialize::FindChild(element, "seenhats"))
        inventory.GetSeenHats().ReadXml(seen);

    // Filled by position, so the order here must follow the order of the struct's fields.
    InventoryXmlTarget target{profile, inventory, equipped, levelStartEquipped, alternates, honourAwarded};
    // One row per item list: element name, reader and log text. A new list needs a row here and a
    // matching section in WriteInventory. The order of the rows is the order in which items get
    // their ids.
    const struct
    {
        const char* name;
        bool (*parse)(const XMLElement*, InventoryXmlTarget&);
        const char* failure;
    } lists[] = {{"hats", &InventoryXmlParseHats, "Failed to parse hats"},
                 {"guns", &InventoryXmlParseGuns, "Failed to parse guns"},
                 {"palettes", &InventoryXmlParsePalettes, "Failed to parse palettes"},
                 {"boosts", &InventoryXmlParseBoosts, "Failed to parse boosts"},
                 {"relics", &InventoryXmlParseRelics, "Failed to parse relics"},
                 {"pickupitems", &InventoryXmlParsePickupItems, "Failed to parse pickup items"}};
    for (const auto& list : lists)
    {
        const XMLElement* child = KySerialize::FindChild(element, list.name);
        // A missing list is no failure. A failed one does not keep the lists after it from being
        // read.
        if (child != nullptr && !list.parse(child, target))
        {
            KyLog(kLogError, g_logChannelDefault, function, "%s", list.failure);
            m_result |= kLoadItemListFailed;
        }
    }

    if (const XMLElement* coins = KySerialize::FindChild(element, "mothershipcoins"))
    {
        // Cleared only when the section exists, so a document without it leaves the present coins
        // alone. The two heart sections below follow the same rule.
        inventory.ClearMothershipCoins();
        // The limit is tested against the inventory's own count before each coin is made, so
        // surplus elements are never turned into items.
        for (const XMLElement* coin = KySerialize::FindChild(coins, "mcitem");
             coin != nullptr && inventory.GetMothershipCoinCount() < KyInventory::kMaxMothershipCoins;
             coin = coin->NextSiblingElement("mcitem"))
        {
            KyInventoryItem item;
            item.InitKind(KyInventoryItem::kMothershipCoin);
            // The writer leaves out a quantity of 1, so for such a coin the value that InitKind
            // set has to stand.
            KySerialize::ReadChild(coin, "quantity", item.AsMothershipCoin()->quantity);
            inventory.AssignReadItemId(item, InventoryXmlIdAttribute(coin));
            inventory.AddMothershipCoin(item);
        }
    }
    if (const XMLElement* hearts = KySerialize::FindChild(element, "heartpickups"))
    {
        inventory.ClearHeartPickups();
        // Hearts come in two forms, and "count" wins if both are there. The count form carries no
        // ids, so each heart draws a new one from the inventory; the "heart" form brings its own.
        if (KySerialize::FindChild(hearts, "count") != nullptr)
        {
            const int32_t count = InventoryXmlCount(hearts, KyInventory::kMaxHeartPickups);
            for (int32_t i = 0; i < count; ++i)
            {
                KyInventoryItem heart = InventoryXmlHeart();
                heart.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
                inventory.AddHeartPickup(heart);
            }
        }
        else
        {
            // Bounded by the hearts already held, as with the coins, since this form has no count
            // to cap in advance.
            for (const XMLElement* child = KySerialize::FindChild(hearts, "heart");
                 child != nullptr && inventory.GetHeartPickupCount() < KyInventory::kMaxHeartPickups;
                 child = child->NextSiblingElement("heart"))
            {
                KyInventoryItem heart = InventoryXmlHeart();
                inventory.AssignReadItemId(heart, InventoryXmlIdAttribute(child));
                inventory.AddHeartPickup(heart);
            }
        }
    }
    // The reserve has only the count form, so its hearts get new ids each time they are read.
    if (const XMLElement* reserve = KySerialize::FindChild(element, "heartreservecache"))
    {
        inventory.ClearHeartReserve();
        const int32_t count = InventoryXmlCount(reserve, KyInventory::kMaxHeartReserve);
        for (int32_t i = 0; i < count; ++i)
        {
            KyInventoryItem heart = InventoryXmlHeart();
            heart.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
            inventory.AddHeartReserve(heart);
        }
    }
    // The flag is set or cleared in either case, so an earlier state does not outlive a document
    // that lacks the child.
    bool fresh = false;
    if (KySerialize::ReadChild(element, "newitemsinceplayersetup", fresh) && fresh)
        inventory.SetNewItemSincePlayerSetup();
    else
        inventory.ClearNewItemSincePlayerSetup();
    // Has to come after all the lists, as the items' "new" flags are read along with them.
    inventory.RecountNewItems();
    return true;
}

// Writes the sections that ParseInventory reads. A list that fails is logged and the next one is
// still written, so true does not mean that every item went out. False comes only from a null
// element or from a failure to write the closing new-item flag.
bool KyGameUserProfileXMLHandler::WriteInventory(XMLElement* element, const KyGameUserProfile& profile,
                                                 KyInventory& inventory, const KyEquippedItems* equipped,
                                                 const KyEquippedItems* levelStartEquipped,
                                                 const std::vector<uint32_t>* awarded, bool writeIds)
{
    if (element == nullptr)
        return false;
    const char* const function = "KyGameUserProfileXMLHandler::WriteInventory";
    // Left out when no hat has been seen. A failed write goes to RemoveFailedChild and has no
    // effect on the result.
    if (inventory.GetSeenHats().Any())
    {
        XMLElement* seen = KySerialize::AddNamedChild(element, "seenhats");
        KySerialize::RemoveFailedChild(seen, seen != nullptr && inventory.GetSeenHats().WriteXml(seen));
    }

    const InventoryXmlSource source{profile, inventory, equipped, levelStartEquipped, awarded, writeIds};
    // Each of these writers is one && chain that stops at the first failure. The reader finds
    // children by name, so their order carries no meaning. The hat id is written as a number,
    // unlike the names used for guns, palettes and relics.
    const auto writeHat = [&](XMLElement* e, const KyInventoryItem& item) {
        const KyHatItemData& hat = *item.AsHat();
        return source.WriteAttributes(e, item, &KyEquippedItems::GetHatId) && KySerialize::ToXML(hat.hatId, e, "id") &&
               InventoryXmlWriteUuid(e, hat.uuid, profile) && InventoryXmlWriteRarity(e, hat.lootTier) &&
               InventoryXmlWriteFlags(e, item) && InventoryXmlWriteModifierList(e, hat.modifiers, 3);
    };
    // Optional parts are written only when they say something: "specialistalternate" when it is
    // not 0, and "modifier" when its stat is not the empty mark 0xFFFFFFFF. The reader takes their
    // absence for the same state.
    const auto writeGun = [&](XMLElement* e, const KyInventoryItem& item) {
        const KyGunItemData& gun = *item.AsGun();
        return source.WriteAttributes(e, item, &KyEquippedItems::GetGunId) &&
               KySerialize::ToXML(gun.name.CStr(), e, "id") && InventoryXmlWriteUuid(e, gun.uuid, profile) &&
               InventoryXmlWriteFlags(e, item) &&
               (gun.specialistAlternate == 0 || KySerialize::ToXML(true, e, "specialistalternate")) &&
               InventoryXmlWriteRarity(e, gun.lootTier) &&
               (gun.modifier.stat == 0xFFFFFFFFu || InventoryXmlWriteModifier(e, gun.modifier));
    };
    const auto writePalette = [&](XMLElement* e, const KyInventoryItem& item) {
        return source.WriteAttributes(e, item, &KyEquippedItems::GetPaletteId) &&
               KySerialize::ToXML(item.AsPalette()->name.CStr(), e, "id") && InventoryXmlWriteFlags(e, item);
    };
    // A boost records which slot it fills rather than a plain "equipped", so its attributes are
    // written here and only the common ones come from source.
    const auto writeBoost = [&](XMLElement* e, const KyInventoryItem& item) {
        const KyBoostItemData& boost = *item.AsBoost();
        for (int32_t slot = 0; slot < 2; ++slot)
        {
            if (equipped != nullptr && equipped->GetBoostId(slot) == item.GetUniqueId())
                e->SetAttribute("equippedindex", static_cast<unsigned>(slot));
            if (levelStartEquipped != nullptr && levelStartEquipped->GetBoostId(slot) == item.GetUniqueId())
                e->SetAttribute("lsequippedindex", static_cast<unsigned>(slot));
        }
        return source.WriteCommonAttributes(e, item) && InventoryXmlWriteRarity(e, boost.lootTier) &&
               InventoryXmlWriteUuid(e, boost.uuid, profile) && InventoryXmlWriteFlags(e, item) &&
               InventoryXmlWriteModifierList(e, boost.modifiers, 3);
    };
    // Writes the name and the points but not the level, which the reader works out again from the
    // points and the library.
    const auto writeRelic = [&](XMLElement* e, const KyInventoryItem& item) {
        const KyStringFixed<64> name = KyLootUtils::GetRelicName(item.AsRelic()->relicId);
        return source.WriteAttributes(e, item, &KyEquippedItems::GetRelicId) &&
               KySerialize::ToXML(name.CStr(), e, "id") && KySerialize::ToXML(item.AsRelic()->points, e, "points") &&
               InventoryXmlWriteFlags(e, item);
    };
    // The loop that calls this has already checked that the drop event has a name, which the
    // reader needs to keep the entry.
    const auto writePickup = [&](XMLElement* e, const KyInventoryItem& item) {
        const KyLootPickupItemData& data = *item.AsPickupItem();
        const char* event = KyDropRateUtils::GetDropEventName(data.dropEvent);
        return source.WriteCommonAttributes(e, item) && KySerialize::ToXML(data.perfLevel, e, "perflevel") &&
               KySerialize::ToXML(data.boostDelta, e, "deltaboost") &&
               KySerialize::ToXML(event, e, "event") &&
               KySerialize::ToXML(data.tierDelta, e, "deltatier") && InventoryXmlWriteUuid(e, data.uuid, profile);
    };

    const auto list = [&](const char* name) { return KySerialize::AddNamedChild(element, name); };
    // Only logs. Nothing from these sections reaches the return value.
    const auto report = [&](bool written, const char* failure) {
        if (!written)
            KyLog(kLogError, g_logChannelDefault, function, "%s", failure);
    };
    // The list element is made even when there are no hats, so an empty inventory still gives an
    // empty "hats" element. The other lists do the same.
    XMLElement* hats = list("hats");
    report(hats != nullptr && InventoryXmlWriteList(hats, "hat", [&](int32_t i) { return inventory.GetHatItem(i); }, writeHat),
           "Failed to write hats.");
    XMLElement* guns = list("guns");
    report(guns != nullptr && InventoryXmlWriteList(guns, "gun", [&](int32_t i) { return inventory.GetGunItem(i); }, writeGun),
           "Failed to write guns.");
    XMLElement* palettes = list("palettes");
    report(palettes != nullptr &&
               InventoryXmlWriteList(palettes, "palette", [&](int32_t i) { return inventory.GetPaletteItem(i); }, writePalette),
           "Failed to write palettes.");
    XMLElement* boosts = list("boosts");
    report(boosts != nullptr &&
               InventoryXmlWriteList(boosts, "boost", [&](int32_t i) { return inventory.GetBoostItem(i); }, writeBoost),
           "Failed to write boosts.");
    // A relic without a name in the library and a pickup item without a drop
    // event could not be read back: they are left out.
    XMLElement* relics = list("relics");
    report(relics != nullptr, "Failed to write relics.");
    // Written with a loop of its own, because InventoryXmlWriteList has no way to skip an item.
    // The same holds for the pickup items below.
    for (int32_t i = 0; relics != nullptr && inventory.GetRelicItem(i) != nullptr; ++i)
    {
        const KyInventoryItem& item = *inventory.GetRelicItem(i);
        // Tested before the child is made, so a skipped relic leaves no empty element behind.
        if (KyLootUtils::GetRelicName(item.AsRelic()->relicId).IsEmpty())
            continue;
        XMLElement* e = KySerialize::AddNamedChild(relics, "relic");
        if (e == nullptr || !writeRelic(e, item))
        {
            report(false, "Failed to write relics.");
            break;
        }
    }
    XMLElement* pickups = list("pickupitems");
    report(pickups != nullptr, "Failed to write pickup items.");
    if (pickups != nullptr)
    {
        // The condition declares the item and ends the loop at the first null, so the getter marks
        // the end of the list here too.
        for (int32_t i = 0; KyInventoryItem* item = inventory.GetPickupItem(i); ++i)
        {
            const KyLootPickupItemData* data = item->AsPickupItem();
            // The event name is compared with the empty string, and the test comes before the
            // child is made, so a skipped entry leaves no trace in the document.
            if (data == nullptr || KyDropRateUtils::GetDropEventName(data->dropEvent)[0] == '\0')
                continue;
            XMLElement* e = KySerialize::AddNamedChild(pickups, "pickupitem");
            if (e == nullptr || !writePickup(e, *item))
            {
                report(false, "Failed to write pickup items.");
                break;
            }
        }
    }
    XMLElement* coins = list("mothershipcoins");
    bool coinsWritten = coins != nullptr;
    // coinsWritten doubles as the loop condition: the first coin that fails ends the loop, and the
    // failure is reported once below.
    for (int32_t i = 0; coinsWritten && i < inventory.GetMothershipCoinCount(); ++i)
    {
        const KyInventoryItem& item = *inventory.GetMothershipCoinItem(i);
        XMLElement* e = KySerialize::AddNamedChild(coins, "mcitem");
        coinsWritten = e != nullptr && source.WriteCommonAttributes(e, item) &&
                       (item.AsMothershipCoin()->quantity == 1 ||
                        KySerialize::ToXML(item.AsMothershipCoin()->quantity, e, "quantity"));
    }
    report(coinsWritten, "Failed to write mothership coin items.");
    XMLElement* hearts = list("heartpickups");
    bool heartsWritten = hearts != nullptr;
    // With ids each heart gets an element of its own, so that its id survives. Without them the
    // number of hearts is enough, and the reader hands out new ids. Only one of the two forms is
    // written.
    if (heartsWritten && writeIds)
    {
        for (int32_t i = 0; heartsWritten && i < inventory.GetHeartPickupCount(); ++i)
        {
            XMLElement* e = KySerialize::AddNamedChild(hearts, "heart");
            heartsWritten = e != nullptr;
            if (heartsWritten)
                e->SetAttribute("id", static_cast<unsigned>(inventory.GetHeartPickupItem(i)->GetUniqueId()));
        }
    }
    else if (heartsWritten)
        heartsWritten = KySerialize::ToXML(static_cast<uint32_t>(inventory.GetHeartPickupCount()), hearts, "count");
    report(heartsWritten, "Failed to write pickup items.");
    XMLElement* reserve = list("heartreservecache");
    // Only the number is kept, even when writeIds is set, so ids of reserve hearts do not survive
    // a round trip.
    report(reserve != nullptr && KySerialize::ToXML(inventory.GetHeartReserveCount(), reserve, "count"),
           "Failed to write heart reserve cache");
    // Written only when set, since the reader clears the flag if the child is missing.
    if (inventory.HasNewItemSincePlayerSetup())
        return KySerialize::ToXML(true, element, "newitemsinceplayersetup");
    return true;
}
