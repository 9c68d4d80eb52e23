// Saving and loading a full profile as text (500 hats, guns and boosts with
// modifiers, 128 palettes, 256 relics, the other groups filled) beside a
// plain tinyxml2 parse and a plain print of the same document: what the
// profile adds over the XML library itself. The items go through inventory
// hooks installed here that write each item as one element with its
// modifiers, as the stored inventory form does.
#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <string>

#include "bench/KyBenchRatio.h"
#include "game/profile/KyGameUserProfile.h"
#include "game/profile/KyGameUserProfileXMLHandler.h"

namespace
{
void ProfileBenchWriteModifiers(tinyxml2::XMLElement* item, const KyStatModifier* modifiers, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        tinyxml2::XMLElement* modifier = item->InsertNewChildElement("mod");
        modifier->SetAttribute("stat", modifiers[i].stat);
        modifier->SetAttribute("value", modifiers[i].GetFloat());
    }
}

void ProfileBenchReadModifiers(const tinyxml2::XMLElement* item, KyStatModifier* modifiers, int32_t count)
{
    const tinyxml2::XMLElement* modifier = item->FirstChildElement("mod");
    for (int32_t i = 0; i < count && modifier != nullptr; ++i, modifier = modifier->NextSiblingElement("mod"))
    {
        modifiers[i].stat = modifier->UnsignedAttribute("stat", 0xFFFFFFFFu);
        modifiers[i].SetFloat(modifier->FloatAttribute("value"));
    }
}

bool ProfileBenchWriteInventory(tinyxml2::XMLElement* element, const KyInventory& constInventory,
                                const KyEquippedItems*, const KyEquippedItems*, const std::vector<uint32_t>*,
                                uint32_t)
{
    KyInventory& inventory = const_cast<KyInventory&>(constInventory);
    for (int32_t i = 0; i < inventory.GetAllItemCount(); ++i)
    {
        const KyInventoryItem* item = inventory.GetItemAt(i);
        tinyxml2::XMLElement* out = element->InsertNewChildElement("item");
        out->SetAttribute("kind", item->GetKind());
        out->SetAttribute("uid", item->GetUniqueId());
        if (const KyHatItemData* hat = item->AsHat())
        {
            out->SetAttribute("id", hat->hatId);
            out->SetAttribute("rarity", hat->lootTier);
            ProfileBenchWriteModifiers(out, hat->modifiers, 3);
        }
        else if (const KyGunItemData* gun = item->AsGun())
        {
            out->SetAttribute("name", gun->name.CStr());
            out->SetAttribute("rarity", gun->lootTier);
            ProfileBenchWriteModifiers(out, &gun->modifier, 1);
        }
        else if (const KyBoostItemData* boost = item->AsBoost())
        {
            out->SetAttribute("rarity", boost->lootTier);
            ProfileBenchWriteModifiers(out, boost->modifiers, 3);
        }
        else if (const KyPaletteItemData* palette = item->AsPalette())
            out->SetAttribute("name", palette->name.CStr());
        else if (const KyRelicItemData* relic = item->AsRelic())
        {
            out->SetAttribute("id", relic->relicId);
            out->SetAttribute("points", relic->points);
        }
    }
    return true;
}

bool ProfileBenchReadInventory(const tinyxml2::XMLElement* element, KyInventory& inventory, KyEquippedItems*,
                               KyEquippedItems*, KyInventoryItemList*, KyGameUserProfile*)
{
    bool complete = true;
    for (const tinyxml2::XMLElement* in = element->FirstChildElement("item"); in != nullptr;
         in = in->NextSiblingElement("item"))
    {
        KyInventoryItem item;
        const int32_t kind = in->IntAttribute("kind", -1);
        bool added = false;
        if (kind == KyInventoryItem::kHat)
        {
            item.InitHat(kind, in->UnsignedAttribute("id"));
            item.AsHat()->lootTier = in->UnsignedAttribute("rarity");
            ProfileBenchReadModifiers(in, item.AsHat()->modifiers, 3);
            inventory.AssignReadItemId(item, in->Int64Attribute("uid", -1));
            added = inventory.AddHat(item);
        }
        else if (kind == KyInventoryItem::kGun || kind == KyInventoryItem::kPalette)
        {
            item.InitGun(kind, in->Attribute("name"));
            inventory.AssignReadItemId(item, in->Int64Attribute("uid", -1));
            if (kind == KyInventoryItem::kGun)
            {
                item.AsGun()->lootTier = in->UnsignedAttribute("rarity");
                ProfileBenchReadModifiers(in, &item.AsGun()->modifier, 1);
                added = inventory.AddGun(item);
            }
            else
                added = inventory.AddPalette(item);
        }
        else if (kind == KyInventoryItem::kBoost)
        {
            item.InitKind(kind);
            item.AsBoost()->lootTier = in->UnsignedAttribute("rarity");
            ProfileBenchReadModifiers(in, item.AsBoost()->modifiers, 3);
            inventory.AssignReadItemId(item, in->Int64Attribute("uid", -1));
            added = inventory.AddBoost(item);
        }
        else if (kind == KyInventoryItem::kRelic)
        {
            item.InitRelic(kind, in->UnsignedAttribute("id"));
            item.AsRelic()->points = in->UnsignedAttribute("points");
            inventory.AssignReadItemId(item, in->Int64Attribute("uid", -1));
            added = inventory.AddRelic(item);
        }
        complete = complete && added;
    }
    return complete;
}

void ProfileBenchAdd(KyInventory& inventory, KyInventoryItem item)
{
    item.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
    switch (item.GetKind())
    {
    case KyInventoryItem::kHat:
        inventory.AddHat(item);
        break;
    case KyInventoryItem::kGun:
        inventory.AddGun(item);
        break;
    case KyInventoryItem::kBoost:
        inventory.AddBoost(item);
        break;
    case KyInventoryItem::kPalette:
        inventory.AddPalette(item);
        break;
    default:
        inventory.AddRelic(item);
        break;
    }
}

void ProfileBenchFill(KyGameUserProfile& profile)
{
    KyInventory& inventory = profile.GetInventory();
    for (uint32_t i = 0; i < 500; ++i)
    {
        KyInventoryItem item;
        KyStatModifier* modifiers = nullptr;
        int32_t count = 3;
        if (i % 3 == 0)
        {
            item.InitHat(KyInventoryItem::kHat, i % 400);
            modifiers = item.AsHat()->modifiers;
        }
        else if (i % 3 == 1)
        {
            item.InitGun(KyInventoryItem::kGun, ("gun" + std::to_string(i % 40)).c_str());
            modifiers = &item.AsGun()->modifier;
            count = 1;
        }
        else
        {
            item.InitKind(KyInventoryItem::kBoost);
            modifiers = item.AsBoost()->modifiers;
        }
        for (int32_t m = 0; m < count; ++m)
        {
            modifiers[m].stat = 1000u + uint32_t(m) * 17u + i % 23u;
            modifiers[m].SetFloat(0.01f * float(i % 97) + float(m));
        }
        ProfileBenchAdd(inventory, item);
    }
    for (uint32_t i = 0; i < 128; ++i)
    {
        KyInventoryItem palette;
        palette.InitGun(KyInventoryItem::kPalette, ("palette" + std::to_string(i)).c_str());
        ProfileBenchAdd(inventory, palette);
    }
    for (uint32_t i = 0; i < 256; ++i)
    {
        KyInventoryItem relic;
        relic.InitRelic(KyInventoryItem::kRelic, 0x1000u + i);
        relic.AsRelic()->points = i * 3;
        ProfileBenchAdd(inventory, relic);
    }
    profile.m_uuid.Create();
    profile.SetUserLabel("Benchmark");
    profile.m_currency = 4321;
    for (uint32_t i = 0; i < 40; ++i)
    {
        profile.GetGuideProgress().SetItemState(i / 10, i, 1 + int32_t(i % 3));
        profile.SetStoryProgressItem(("story" + std::to_string(i)).c_str(), "done");
        profile.AddInsaneBossCompletion(i);
        profile.m_shopUnlocks.hats.push_back(i);
    }
}

struct ProfileBenchFixture
{
    ProfileBenchFixture()
    {
        KyGameUserProfileXMLHandler::Hooks hooks;
        hooks.readInventory = &ProfileBenchReadInventory;
        hooks.writeInventory = &ProfileBenchWriteInventory;
        KyGameUserProfileXMLHandler::SetHooks(hooks);
        ProfileBenchFill(profile);
        KyStringFixed<0> out;
        KyGameUserProfile::SaveToString(out, &profile, 0, KyGameUserProfileXMLHandler::kSaveKeepTimes);
        text = out.CStr();
    }
    ~ProfileBenchFixture() { KyGameUserProfileXMLHandler::SetHooks(KyGameUserProfileXMLHandler::Hooks()); }

    KyGameUserProfile profile;
    std::string text;
};

ProfileBenchFixture& ProfileBenchData()
{
    static ProfileBenchFixture s_fixture;
    return s_fixture;
}

// Reference: tinyxml2 printing the same document, already built.
void BM_ProfileXmlPlainPrint(benchmark::State& state)
{
    tinyxml2::XMLDocument document;
    document.Parse(ProfileBenchData().text.c_str());
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        tinyxml2::XMLPrinter printer;
        document.Print(&printer);
        benchmark::DoNotOptimize(printer.CStr());
    }
    KyBenchRatio::RecordReference("print", state, clock);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ProfileBenchData().text.size()));
}
BENCHMARK(BM_ProfileXmlPlainPrint);

// Reference: tinyxml2 parsing the same text.
void BM_ProfileXmlPlainParse(benchmark::State& state)
{
    const std::string& text = ProfileBenchData().text;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        tinyxml2::XMLDocument document;
        benchmark::DoNotOptimize(document.Parse(text.c_str(), text.size()));
    }
    KyBenchRatio::RecordReference("parse", state, clock);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ProfileXmlPlainParse);

void BM_ProfileSaveToString(benchmark::State& state)
{
    KyGameUserProfile& profile = ProfileBenchData().profile;
    KyStringFixed<0> out;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyGameUserProfile::SaveToString(out, &profile, 0, KyGameUserProfileXMLHandler::kSaveKeepTimes);
        benchmark::DoNotOptimize(out.CStr());
    }
    KyBenchRatio::ReportRatio("print", state, clock);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.Length()));
}
BENCHMARK(BM_ProfileSaveToString);

void BM_ProfileLoadFromBuffer(benchmark::State& state)
{
    const std::string& text = ProfileBenchData().text;
    KyGameUserProfile profile;
    uint32_t result[2];
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        const bool loaded =
            KyGameUserProfile::LoadFromBuffer(text.c_str(), static_cast<int32_t>(text.size() + 1), &profile, result);
        benchmark::DoNotOptimize(loaded);
    }
    KyBenchRatio::ReportRatio("parse", state, clock);
    state.counters["items"] = double(profile.GetInventory().GetAllItemCount());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ProfileLoadFromBuffer);
}  // namespace
