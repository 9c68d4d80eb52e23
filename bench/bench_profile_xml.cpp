// Saving and loading a full profile as text (500 hats, guns and boosts with
// modifiers, 128 palettes, 256 relics, the other groups filled) beside a
// plain tinyxml2 parse and a plain print of the same document: what the
// profile adds over the XML library itself. The design data installed here
// knows every stat and relic the items name, so all of them are stored.
#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <string>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "game/profile/KyGameUserProfile.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyRelicLibrary.h"
#include "game/profile/KyGameUserProfileXMLHandler.h"
#include "game/data/KyStatModifierDataManager.h"

namespace
{
// The stats and relics the filled profile names, known to the design data
// so that every modifier and relic is written and read back.
struct ProfileBenchDesign
{
    // The names run from "stat0" to "stat63" and "relic0" to "relic255", and each id is the hash
    // of its name. ProfileBenchFill hashes the same names, which is how its items match these
    // entries. The instance is installed last, once the data is complete.
    ProfileBenchDesign()
    {
        KyStatModifierDataManager* store = design.GetStatModifierDataManager();
        for (uint32_t i = 0; i < 64; ++i)
        {
            KyStatModifierMetadata metadata;
            metadata.statName = ("stat" + std::to_string(i)).c_str();
            metadata.statHash = KyHash::Compute(metadata.statName.CStr());
            store->AddStatModifierMetadata(metadata);
        }
        store->SetLoading(false);
        std::vector<KyRelicData> relics(256);
        for (uint32_t i = 0; i < relics.size(); ++i)
        {
            relics[i].m_name = ("relic" + std::to_string(i)).c_str();
            relics[i].m_id = KyHash::Compute(relics[i].m_name.CStr());
            relics[i].m_tierAmount = 100;
        }
        design.GetRelicLibrary()->SetRelics(relics);
        KyGameDesignData::SetInstance(&design);
    }
    // The installed pointer refers to a member, so it is withdrawn before that member is
    // destroyed.
    ~ProfileBenchDesign() { KyGameDesignData::SetInstance(nullptr); }

    // Hashes the name exactly as the constructor does; the modulo keeps every index within the 64
    // registered stats.
    static uint32_t Stat(uint32_t i) { return KyHash::Compute(("stat" + std::to_string(i % 64)).c_str()); }

    KyGameDesignData design;
};

// Takes the item by value because it stamps an id on it, leaving the caller's copy unchanged.
// Every kind without a case of its own ends up in AddRelic, so a new kind needs a case here.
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

// Adds 500 + 128 + 256 = 884 items. Everything but the uuid follows from the loop indices, so the
// amount of work stays the same between runs.
void ProfileBenchFill(KyGameUserProfile& profile)
{
    KyInventory& inventory = profile.GetInventory();
    for (uint32_t i = 0; i < 500; ++i)
    {
        KyInventoryItem item;
        // Points into the local item, so the modifiers have to be written before ProfileBenchAdd
        // copies it.
        KyStatModifier* modifiers = nullptr;
        int32_t count = 3;
        // The remainder picks the kind: of 500 items, 167 are hats, 167 guns and 166 boosts.
        if (i % 3 == 0)
        {
            // The wrap at 400 causes no repeats: the indices are multiples of 3, and from 402 on
            // they become 2, 5, 8 and so on, which are not.
            item.InitHat(KyInventoryItem::kHat, i % 400);
            modifiers = item.AsHat()->modifiers;
        }
        else if (i % 3 == 1)
        {
            item.InitGun(KyInventoryItem::kGun, ("gun" + std::to_string(i % 40)).c_str());
            modifiers = &item.AsGun()->modifier;
            // A gun has a single modifier, not an array; with the default count of 3 the loop
            // below would write past it.
            count = 1;
        }
        else
        {
            item.InitKind(KyInventoryItem::kBoost);
            modifiers = item.AsBoost()->modifiers;
        }
        for (int32_t m = 0; m < count; ++m)
        {
            // For item 45 and slot 2 this is 2 * 17 + 22 = 56, so "stat56", with the value 0.45 +
            // 2 = 2.45. Slots lie 17 apart, so the stats within one item always differ, and 56 is
            // the highest index reached.
            modifiers[m].stat = ProfileBenchDesign::Stat(uint32_t(m) * 17u + i % 23u);
            modifiers[m].SetFloat(0.01f * float(i % 97) + float(m));
        }
        ProfileBenchAdd(inventory, item);
    }
    for (uint32_t i = 0; i < 128; ++i)
    {
        KyInventoryItem palette;
        // Palettes are set up through InitGun with their own kind, as they too are identified by a
        // name.
        palette.InitGun(KyInventoryItem::kPalette, ("palette" + std::to_string(i)).c_str());
        ProfileBenchAdd(inventory, palette);
    }
    for (uint32_t i = 0; i < 256; ++i)
    {
        KyInventoryItem relic;
        relic.InitRelic(KyInventoryItem::kRelic, KyHash::Compute(("relic" + std::to_string(i)).c_str()));
        relic.AsRelic()->points = i * 3;
        ProfileBenchAdd(inventory, relic);
    }
    profile.m_uuid.Create();
    profile.SetUserLabel("Benchmark");
    profile.m_currency = 4321;
    for (uint32_t i = 0; i < 40; ++i)
    {
        // Item 37, for example, goes to group 3 with state 1 + 37 % 3 = 2; the 40 items fill four
        // groups of ten, with states from 1 to 3.
        profile.GetGuideProgress().SetItemState(i / 10, i, 1 + int32_t(i % 3));
        profile.SetStoryProgressItem(("story" + std::to_string(i)).c_str(), "done");
        profile.AddInsaneBossCompletion(i);
        profile.m_shopUnlocks.hats.push_back(i);
    }
}

struct ProfileBenchFixture
{
    // The text is saved with the same flags as BM_ProfileSaveToString uses, so the reference and
    // the measured save deal with the same content. It is copied to a std::string because out ends
    // with the constructor.
    ProfileBenchFixture()
    {
        ProfileBenchFill(profile);
        KyStringFixed<0> out;
        KyGameUserProfile::SaveToString(out, &profile, 0, KyGameUserProfileXMLHandler::kSaveKeepTimes);
        text = out.CStr();
    }
    // Must stay the first member: its constructor installs the design data before the body fills
    // and saves the profile, and it is destroyed after the profile.
    ProfileBenchDesign design;
    KyGameUserProfile profile;
    std::string text;
};

// Built on the first call and shared by the four benchmarks until the process exits. Each calls it
// before starting its clock, so the fill is never timed, and the design data is installed
// whichever benchmark runs first.
ProfileBenchFixture& ProfileBenchData()
{
    static ProfileBenchFixture s_fixture;
    return s_fixture;
}

// Reference: tinyxml2 printing the same document, already built.
void BM_ProfileXmlPlainPrint(benchmark::State& state)
{
    // Parsed once outside the loop, leaving only the printing to be timed.
    tinyxml2::XMLDocument document;
    document.Parse(ProfileBenchData().text.c_str());
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // A printer appends to its buffer, so each pass needs a new one; a shared one would grow
        // from pass to pass.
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
        // A new document per pass puts its allocations and teardown into the reference as well.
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
    // One string takes the output of every pass, and its length after the loop is that of a single
    // save.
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
    // The same profile is loaded into on every pass, so from the second pass on the load meets a
    // filled profile and clearing it is part of the cost.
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
    // The filled profile was given 884 items, so a lower number means that some were not stored or
    // not read back.
    state.counters["items"] = double(profile.GetInventory().GetAllItemCount());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ProfileLoadFromBuffer);
}  // namespace
