// The level HUD's messages: what the rest of the game reports to it and the
// questions it answers about where its counters are on screen.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "engine/core/KyUuid.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyInformHudMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/mission/hud/KyLevelHudComponent.h"
#include "game/mission/hud/KyLevelHudComponent_local.h"
#include "game/profile/KyInformScoreMessage.h"
#include "game/data/KyMissionData.h"

using namespace KyLevelHudLocal;

namespace
{
// Every message the HUD entity subscribes to for this component, in order.
const char* const kHudMessageNames[] = {
    "GetObjectiveTextPosFromAssassinationHud", "InformPercentageAssassinationComplete", "UpdateStatsHealthChange",
    "UpdateStatsDeath", "InformScore", "InformProgress", "InformGrenade", "InformGrenadePushEmpty", "InformGunAmmo",
    "InformPalette", "InformLaunchPodAim", "ApplyLevelModifier", "InformObjectiveCreated", "InformBeginObjective",
    "PauseTick", "PostTick", "HudDisplayReload", "InformNumCompleteObjectives",
    "InformNumObjectivesBeforeExtractEnabled", "InformCollectedItem", "RequestUpdateCollectedItems",
    "InformCharacterEnteredDeathNoRevive", "InformPercentageIntelAcquired", "GameModeChanged",
    "QueryIntelHudPosition", "QueryLootHudPosition", "QueryHeartHudPosition", "QueryCoinHudPosition", "QueryHudCoins",
    "InformLevelLoaded", "InformPlayerExtractBeamActive", "InformAggressionLevel", "InformAggressionLevelChange",
    "InformHordeSpawn", "SetMultiplayerDeltaRequiredObjectives", "InformPendingFailLevel", "CancelPendingFailLevel",
    "InformPendingVictoryBonusLevel", "QueryGameOverAnimComplete", "QueryBonusVictoryAnimComplete",
    "InformPendingMissionComplete", "CancelPendingMissionComplete", "QueryMissionComplteAnimComplete",
    "InformAdvanceToLevelSection", "LevelStart", "InformCurrency", "postKillDefenseModUpdated",
    "ridingRegenModUpdated", "postKillMoveModUpdated", "deltaCritChancePerHitModUpdated",
    "coinPickupDeltaAttackModUpdated", "DodgeBulletRegenModUpdated", "RequestHideObjectiveHud",
    "QueryNumHudObjectiveIcons", "InformUserJoined", "InformRelicChanged", "AllIntelPapersGathered",
    "PushHidePlayerCompasses", "PushHideHud", "PushHideBeginLevelPrompt", "PopHidePlayerCompasses", "PopHideHud",
    "PopHideBeginLevelPrompt", "ForceShowPlayerHuds", "SetLetterboxVisible", "QueryShowScoreMultiplier",
    "OnLevelTypeChanged", "RequestUpdateCollectedHearts", "InformJoinError", "TriggerRoundCountdown",
    "HasInitialFallEnded", "IntelPaperLeftPlayerBody", "IntelPaperReceivedByFaxMachine",
    "AllIntelSubmittedToMothership", "AllIntelSubmittedToFaxMachine", "IsAggressionMeterVisible",
    "ShowExtractReminder", "InformLostItemCollectionChange", "SetHiddenUserHuds"};
// Subscribe walks this table, so a message added to one of the handlers also needs its name here
// before the entity is subscribed to it. The count has to be raised in the same change, or the
// build stops at this assert.
static_assert(std::size(kHudMessageNames) == 79);

// Being constexpr, the hash can stand as a case label in the switches below. Two names in one
// switch that hashed alike would be rejected by the compiler as duplicate labels, so such a clash
// cannot go unnoticed there.
constexpr uint32_t H(const char* name) { return KyHash::Compute(name); }

// What HandleQuery and HandleNotice answer for a message that is not theirs.
constexpr int32_t kHudNotMine = -1;

using Hide = KyLevelHudComponent::HideCounter;
// The counters "PushHideHud" and "PopHideHud" change.
constexpr Hide kHideHudCounters[] = {
    KyLevelHudComponent::kHideIntel,     KyLevelHudComponent::kHidePanels,         KyLevelHudComponent::kHideHorde,
    KyLevelHudComponent::kHideAggression, KyLevelHudComponent::kHideObjectiveIcons, KyLevelHudComponent::kHideLoot,
    KyLevelHudComponent::kHideTimer,     KyLevelHudComponent::kHideIntro,          KyLevelHudComponent::kHideScore,
    KyLevelHudComponent::kHideModifiers, KyLevelHudComponent::kHideMultiplier,     KyLevelHudComponent::kHideCurrency};
// "usetutorialhud": everything but the compasses.
constexpr Hide kTutorialCounters[] = {
    KyLevelHudComponent::kHideIntel,       KyLevelHudComponent::kHidePanels,
    KyLevelHudComponent::kHideHorde,       KyLevelHudComponent::kHideAggression,
    KyLevelHudComponent::kHideObjectiveIcons, KyLevelHudComponent::kHideLoot,
    KyLevelHudComponent::kHideTimer,       KyLevelHudComponent::kHideBeginPrompt,
    KyLevelHudComponent::kHideBonusPrompt, KyLevelHudComponent::kHideIntro,
    KyLevelHudComponent::kHideScore,       KyLevelHudComponent::kHideModifiers,
    KyLevelHudComponent::kHideMultiplier,  KyLevelHudComponent::kHideCurrency};
// "usehqdoorhud".
constexpr Hide kHqDoorCounters[] = {KyLevelHudComponent::kHideIntel, KyLevelHudComponent::kHideAggression,
                                    KyLevelHudComponent::kHideLoot,  KyLevelHudComponent::kHideTimer,
                                    KyLevelHudComponent::kHideIntro, KyLevelHudComponent::kHideCurrency};
// "uselockboxlevelhud": everything but the panels and the compasses.
constexpr Hide kLockboxCounters[] = {
    KyLevelHudComponent::kHideIntel,       KyLevelHudComponent::kHideHorde,
    KyLevelHudComponent::kHideAggression,  KyLevelHudComponent::kHideObjectiveIcons,
    KyLevelHudComponent::kHideLoot,        KyLevelHudComponent::kHideTimer,
    KyLevelHudComponent::kHideBeginPrompt, KyLevelHudComponent::kHideBonusPrompt,
    KyLevelHudComponent::kHideIntro,       KyLevelHudComponent::kHideScore,
    KyLevelHudComponent::kHideModifiers,   KyLevelHudComponent::kHideMultiplier,
    KyLevelHudComponent::kHideCurrency};

// Pairs a level modifier's name with the string FindModifierText gives back for it. Rows are
// compared by the hash of the name and the first match wins, so their order matters only if two
// names share a hash.
struct ModifierText
{
    const char* name;
    const char* text;
};
const ModifierText kModifierTexts[] = {
    {"armored", "ksiHUDLevelModArmorCommon"},
    {"buff", ""},
    {"swarm", "ksiHUDLevelModSwarms"},
    {"special", "ksiHUDLevelModBetterLootDrops"},
    {"misc", ""},
    {"none", ""},
    {"spawnshocktrooper", "ksiHUDLevelModFlameSwarms"},
    {"spawnjetpack", "ksiHUDLevelModJetpackSwarms"},
    {"spawnelectrobot", "ksiHUDLevelModElectrobotSwarms"},
    {"spawngrunt", "ksiHUDLevelModAgentSwarms"},
    {"spawnbeambot", "ksiHUDLevelModBeambotSwarms"},
    {"spawnbulldogzer", "ksiHUDLevelModBulldogzerSwarms"},
    {"spawnfrogbot", "ksiHUDLevelModFrogbotSwarms"},
    {"spawnsniper", "ksiHUDLevelModSniperSwarms"},
    {"spawnmissile", "ksiHUDLevelModMissileSwarms"},
    {"spawnuzi", "ksiHUDLevelModUziSwarms"},
    {"2xcoins", "ksiHUDLevelMod2xCoins"},
    {"fire", "ksiHUDLevelModHazardFire"},
    {"landmine", "ksiHUDLevelModHazardLandmine"},
    {"bombard", "ksiHUDLevelModHazardBombardment"},
    {"laserspin", "ksiHUDLevelModHazardSpinners"},
    {"ladder", "ksiHUDLevelModHazardLadders"},
    {"turret", "ksiHUDLevelModHazardTurrets"},
    {"airmine", "ksiHUDLevelModHazardAirmines"},
    {"gas", "ksiHUDLevelModHazardGas"},
    {"crabwalker", "ksiHUDLevelModCrabwalkerSwarms"},
    {"mothershipcoin", "ksiHUDLevelModMothershipMemory"},
    {"spawnbigcrab", "ksiHUDLevelModBigCrabSwarms"},
    {"spawninchworm", "ksiHUDLevelModInchwormSwarms"},
    {"spawnskyvan", "ksiHUDLevelModSkyvanSwarms"},
    {"spawnbounder", "ksiHUDLevelModHazardBounder"},
    {"spawnsweeper", "ksiHUDLevelModSweeperSwarms"},
    {"spikebot", "ksiHUDLevelModHazardSpikebot"},
};
// Keeps the row count deliberate: a row added or dropped without changing this number stops the
// build.
static_assert(std::size(kModifierTexts) == 33);

// A banner is done when it is not shown or stands on its last frame.
bool BannerDone(const KyMovieClipHandle& handle)
{
    // The order of the tests matters: a missing node ends the expression before it is
    // dereferenced. A missing or inactive banner counts as done, so an asker that waits for the
    // animation is not held up by one that is not running. With 40 frames, frame 39 is still
    // running and frame 40 is done.
    const KyMovieClipObject* node = handle.Get();
    return node == nullptr || !node->IsActive() || node->GetCurrentFrame() >= node->GetFrameCount();
}


// Writes through the pointer the asker put in the message. If GetArgument yields null nothing is
// written, yet the position queries still answer kMsgResultHandled, so the result does not prove
// that a position was delivered.
void SetVector(KyEntityMessage& message, const Math::KyVector2& value)
{
    if (Math::KyVector2* out = message.GetArgument<Math::KyVector2*>())
        *out = value;
}
}  // namespace

// Finds the row by a linear scan that hashes each row's name on each call. A null name and an
// unknown name give the same answer, so a caller cannot tell them apart. The returned pointer is
// to a string literal: it stays valid for the whole run and must not be freed.
const char* KyLevelHudComponent::FindModifierText(const char* modifierName)
{
    if (modifierName == nullptr)
        return "";
    const uint32_t hash = KyHash::Compute(modifierName);
    for (const ModifierText& row : kModifierTexts)
        if (KyHash::Compute(row.name) == hash)
            return row.text;
    return "";
}

// Both directions walk the same table, so unsubscribing takes back exactly the names that
// subscribing added. Without an entity manager nothing happens and nothing is remembered for a
// later try.
void KyLevelHudComponent::Subscribe(bool subscribe)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    for (const char* name : kHudMessageNames)
    {
        if (subscribe)
            entities->SubscribeToMsg(GetEntityHandle(), KyHash::Compute(name));
        else
            entities->UnSubscribeToMsg(GetEntityHandle(), KyHash::Compute(name));
    }
}

// Hiding is counted, not switched: a group is hidden while its count is above 0, so two pushes
// from different sources need two pops before it shows again. Callers pass 1 to push and -1 to
// pop, with count giving the length of the counters array.
void KyLevelHudComponent::AddHide(const HideCounter* counters, int32_t count, int32_t delta)
{
    // The counts saturate: an unmatched pop or push never wraps a group into the opposite state.
    for (int32_t i = 0; i < count; ++i)
    {
        // The sum is made in 32 bits and clamped before it is narrowed to the signed byte. From
        // 127 a push gives 128 and is stored as 127; from 0 a pop gives -1 and is stored as 0.
        int8_t& value = m_hide[counters[i]];
        value = int8_t(std::clamp(int32_t(value) + delta, 0, 127));
    }
}

// Applies or takes back one level modifier. The result does not say whether the HUD acted: the
// three preset HUD kinds and "hideaggressionhud" return kMsgResultHandled, while the rest return
// kMsgResultNotHandled even after they changed a counter, a flag or an icon.
int32_t KyLevelHudComponent::ApplyLevelModifier(KyEntityMessage& message)
{
    const KyLevelModifier* modifier = message.GetArgument<const KyLevelModifier*>();
    if (modifier == nullptr)
        return kMsgResultNotHandled;
    // Here the message's result slot carries input: true when the modifier is applied, false when
    // it is removed. The derived delta pushes on applying and pops on removal, which keeps the
    // hide counts balanced as long as each removal follows its own apply.
    const bool applied = message.GetResult<bool>();
    const int32_t delta = applied ? 1 : -1;
    // An instance name, when there is one, takes precedence over the parameter text as the name
    // handed to AddModifierIcon.
    const char* name = modifier->instanceName.CStr()[0] != 0 ? modifier->instanceName.CStr() : modifier->paramText.CStr();
    const uint32_t kind = modifier->statId;
    if (kind == H("usetutorialhud") || kind == H("usehqdoorhud") || kind == H("uselockboxlevelhud"))
    {
        if (kind == H("usetutorialhud"))
            AddHide(kTutorialCounters, int32_t(std::size(kTutorialCounters)), delta);
        else if (kind == H("usehqdoorhud"))
            AddHide(kHqDoorCounters, int32_t(std::size(kHqDoorCounters)), delta);
        else
            AddHide(kLockboxCounters, int32_t(std::size(kLockboxCounters)), delta);
        // All three counter sets contain kHideCurrency, so whether the currency shows may just
        // have changed and its display is marked for a refresh. The lock is the one InformCurrency
        // also holds when it sets this flag.
        KyScopedLock lock(m_lock);
        m_currencyDirty = true;
        return kMsgResultHandled;
    }
    if (kind == H("hideaggressionhud"))
    {
        // Removing the modifier takes back what applying it added.
        const Hide counter = kHideAggression;
        AddHide(&counter, 1, delta);
        return kMsgResultHandled;
    }
    if (kind == H("disableintel"))
    {
        const Hide counter = kHideIntel;
        AddHide(&counter, 1, delta);
        if (applied)
            AddModifierIcon(name);
        return kMsgResultNotHandled;
    }
    if (kind == H("dropspecialitem"))
    {
        // Removing the modifier ends the special drop it announced.
        m_dropSpecialItem = applied;
        if (applied)
            AddModifierIcon(name);
        return kMsgResultNotHandled;
    }
    if (kind == H("setleveltype"))
    {
        // The flag limits the switch to the first checkpoint modifier. A repeat would otherwise
        // send each objective icon back to its first frame through SetObjectiveIconsToExtract.
        if (std::strcmp(modifier->paramText.CStr(), "checkpoint") == 0 && !m_checkpointLevel)
        {
            SetObjectiveIconsToExtract(true);
            m_checkpointLevel = true;
        }
        if (applied)
            AddModifierIcon(name);
        return kMsgResultNotHandled;
    }
    if (kind == H("hidebeginlevelprompt"))
    {
        const Hide counter = kHideBeginPrompt;
        AddHide(&counter, 1, delta);
        if (applied)
            AddModifierIcon(name);
        return kMsgResultNotHandled;
    }
    // Kinds with no rule of their own above end here: applying one adds its icon and changes no
    // hide counter.
    if (applied)
        AddModifierIcon(name);
    return kMsgResultNotHandled;
}

// Moves the icon group to frame 2 for a checkpoint level and frame 1 otherwise, then resets the
// icons it finds. The argument affects just the group's frame: the "extract" and "treasure"
// children get the same frames either way.
void KyLevelHudComponent::SetObjectiveIconsToExtract(bool checkpoint)
{
    KyMovieClipRef icons = Child(m_objectiveBarClip.Get(), "objectiveicons");
    icons.GotoFrame(checkpoint ? 2 : 1, true);
    char name[16];
    for (uint32_t i = 0; i < 10; ++i)
    {
        std::snprintf(name, sizeof(name), "obj%u", i);
        KyMovieClipRef icon = icons.GetChild(name);
        // Gaps in the numbering are allowed, so a missing icon does not end the search.
        if (icon.IsEmpty())
            continue;
        icon.GotoFrame(1, true);
        icon.GetChild("extract").GotoFrame(2, true);
        icon.GetChild("treasure").GotoFrame(1, true);
        // Records the highest index found plus one, not the number of icons: with obj0, obj1 and
        // obj3 present the result is 4. The old value takes part in the maximum, so this method
        // can raise the figure but not lower it.
        m_numObjectiveIcons = std::max(m_numObjectiveIcons, i + 1);
    }
}

// Offers the message to five handlers in turn and stops at the first whose answer is not
// kHudNotMine. An id listed in two of them therefore reaches the earlier one alone, and the base
// class sees just what all five passed on. A handler must not use -1 as a real result, since that
// would send the message further down the chain.
int32_t KyLevelHudComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    const int32_t query = HandleQuery(message, id);
    if (query != kHudNotMine)
        return query;
    const int32_t panel = HandlePanelMessage(message, id);
    if (panel != kHudNotMine)
        return panel;
    const int32_t display = HandleDisplayMessage(message, id);
    if (display != kHudNotMine)
        return display;
    const int32_t intro = HandleIntroMessage(message, id);
    if (intro != kHudNotMine)
        return intro;
    const int32_t notice = HandleNotice(message, id);
    if (notice != kHudNotMine)
        return notice;
    return KyComponentBase::HandleMessage(message);
}

// The questions: answers go into the caller's values. kHudNotMine: not a question.
int32_t KyLevelHudComponent::HandleQuery(KyEntityMessage& message, uint32_t id)
{
    switch (id)
    {
    // The figure comes from m_shownCurrency, not from m_currency, where InformCurrency stores the
    // latest total. The two can differ while the counter has yet to take over a new total.
    case H("QueryHudCoins"):
    {
        // The coins the top bar's counter shows, into the asker's figure.
        uint64_t* shown = message.GetArgument<uint64_t*>();
        if (shown == nullptr)
            return kMsgResultNotHandled;
        KyScopedLock lock(m_lock);
        *shown = m_shownCurrency;
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    }
    case H("QueryCoinHudPosition"):
    {
        // Without the bar the answer is the top left corner, (0, 0), not a failure, so the asker
        // gets a usable value either way.
        KyMovieClipObject* bar = m_objectiveBarClip.Get();
        SetVector(message, bar != nullptr ? ScreenPosition(m_queryNames.Path(bar, {kQueryCurrencyName, kQueryOnesName}))
                                          : Math::KyVector2(0.0f, 0.0f));
        return kMsgResultHandled;
    }
    case H("QueryLootHudPosition"):
    {
        // The index comes in through the result slot while the argument holds the pointer for the
        // answer. Because it is read as unsigned, a negative index turns into a huge one and takes
        // the branch for indexes outside the kept names.
        const uint32_t loot = message.GetResult<uint32_t>();
        KyMovieClipObject* bar = m_objectiveBarClip.Get();
        KyMovieClipRef locator;
        if (bar != nullptr && loot < uint32_t(kQueryLootCount))
            locator = m_queryNames.Path(bar, {kQueryLootFirstName + int32_t(loot), kQueryLocatorName});
        else
        {
            // Sixteen characters hold the longest possible name: "loot4294967295" takes 14 and the
            // terminator one more.
            char name[16];
            std::snprintf(name, sizeof(name), "loot%u", loot);
            locator = Child(bar, name).GetChild("locator");
        }
        // A missing locator gives the middle of the bottom edge, (640, 720) in a 1280 x 720 view.
        SetVector(message, locator.IsValid() ? ScreenPosition(locator)
                                             : Math::KyVector2(ScreenWidth() * 0.5f, ScreenHeight()));
        return kMsgResultHandled;
    }
    case H("QueryIntelHudPosition"):
    {
        // Outside mode 1 the answer lies 100 pixels above the top edge, so whatever is sent to it
        // leaves the view: (640, -100) at 1280 x 720. In mode 1 without the clip it is a quarter
        // of the way down instead, (640, 180).
        if (m_intelMode != 1)
            SetVector(message, Math::KyVector2(ScreenWidth() * 0.5f, -100.0f));
        else if (KyMovieClipObject* intel = m_intelClip.Get())
        {
            const char* meters[] = {"meter", "meter1", "meter2", "meter3"};
            // The cap at 3 keeps the index inside the four names: no completed objective picks
            // "meter", one picks "meter1", and five still pick "meter3". If the chosen meter has
            // no "mag", the clip's own position is the answer.
            KyMovieClipRef mag = Child(intel, meters[std::min<uint32_t>(m_completedObjectives, 3)]).GetChild("mag");
            const Math::KyVector3& at = intel->GetPosition();
            SetVector(message, mag.IsValid() ? ScreenPosition(mag) : Math::KyVector2(at.x, at.y));
        }
        else
            SetVector(message, Math::KyVector2(ScreenWidth() * 0.5f, ScreenHeight() * 0.25f));
        return kMsgResultHandled;
    }
    case H("QueryHeartHudPosition"):
    {
        // Writes exactly the caller's count of entries.
        Math::KyVector2* entries = message.GetArgument<Math::KyVector2*>();
        // The argument points at the caller's array and the result slot holds its length, so the
        // caller must own that many entries. They are first all set to the middle of the bottom
        // edge, then overwritten where a panel has a locator; an entry without a player thus still
        // holds a defined position.
        const uint32_t count = message.GetResult<uint32_t>();
        for (uint32_t i = 0; entries != nullptr && i < count; ++i)
            entries[i] = Math::KyVector2(ScreenWidth() * 0.5f, ScreenHeight());
        KyScopedLock lock(m_lock);
        // Entry i belongs to panel slot i, which need not be player i, because AssignPanel hands
        // out the first free slot. The loop ends at the smaller of the caller's count and
        // kPanelCount.
        for (uint32_t i = 0; entries != nullptr && i < count && i < uint32_t(kPanelCount); ++i)
        {
            KyMovieClipObject* hud = m_panels[i].m_hudClip.Get();
            using P = KyLevelHudPlayerPanel;
            KyMovieClipRef locator;
            if (hud != nullptr)
                locator = m_panels[i].m_childNames.Path(
                    hud, {P::kPanelHudName, P::kPanelLifeName, P::kPanelLocatorName});
            if (m_panels[i].m_player >= 0 && locator.IsValid())
                entries[i] = ScreenPosition(locator);
        }
        return kMsgResultHandled;
    }
    case H("QueryNumHudObjectiveIcons"):
        if (uint32_t* out = message.GetArgument<uint32_t*>())
            *out = m_numObjectiveIcons;
        return kMsgResultHandled;
    case H("QueryShowScoreMultiplier"):
        if (bool* out = message.GetArgument<bool*>())
            *out = m_hide[kHideMultiplier] <= 0;
        return kMsgResultHandled;
    case H("HasInitialFallEnded"):
        // Unlike the queries that write through a pointer, this one puts its answer into the
        // message itself, so the sender reads it back from the argument.
        message.SetArgument(!m_initialFall);
        return kMsgResultHandled;
    case H("IsAggressionMeterVisible"):
    {
        const bool visible = m_hide[kHideAggression] <= 0;
        message.SetArgument(visible);
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // The answer is also the result: 1 when visible, 0 otherwise.
        return visible ? 1 : 0;
    }
    case H("QueryGameOverAnimComplete"):
    case H("QueryBonusVictoryAnimComplete"):
    case H("QueryMissionComplteAnimComplete"):
    {
        // The first two ids are tested and the third is what remains, so another id added to these
        // labels needs a test of its own or it would get the mission complete banner. The spelling
        // of each name is part of its hash and must match the entry in kHudMessageNames.
        const KyMovieClipHandle& banner = id == H("QueryGameOverAnimComplete")       ? m_gameOverClip
                                          : id == H("QueryBonusVictoryAnimComplete") ? m_bonusVictoryClip
                                                                                     : m_missionCompleteClip;
        if (bool* out = message.GetArgument<bool*>())
            *out = BannerDone(banner);
        return kMsgResultHandled;
    }
    case H("GetObjectiveTextPosFromAssassinationHud"):
    {
        // Outside wave mode the reference stays empty and the asker's value is left untouched,
        // though the message still counts as handled. The answer is a world position, whereas the
        // HUD position queries above give screen pixels.
        KyMovieClipRef text = m_waveMode ? Child(m_waveProgressClip.Get(), "lefttext") : KyMovieClipRef();
        if (Math::KyVector3* out = message.GetArgument<Math::KyVector3*>(); out != nullptr && text.IsValid())
            text.GetWorldPosition(*out);
        return kMsgResultHandled;
    }
    default:
        return kHudNotMine;
    }
}

// The notices: what the game tells the HUD. kHudNotMine: not a notice handled here.
int32_t KyLevelHudComponent::HandleNotice(KyEntityMessage& message, uint32_t id)
{
    switch (id)
    {
    case H("PostTick"):
        return OnPostTick(message.GetArgument<float>(), message.GetResult<bool>()) ? kMsgResultHandled
                                                                                   : kMsgResultNotHandled;
    case H("PauseTick"):
        // While paused, this handler advances the objective bar alone; the panels and their
        // flashes are moved by TickPanels, which is not called here.
        if (KyMovieClipObject* bar = m_objectiveBarClip.Get())
            bar->Tick(message.GetArgument<float>());
        return kMsgResultHandled;
    case H("InformScore"):
    {
        const KyInformScoreMessage::tInformScoreInfo* info = KyInformScoreMessage::GetScoreInfo(message);
        if (info == nullptr)
            return kMsgResultNotHandled;
        message.SetFlag(KyEntityMessage::kFlagHandled);
        KyScopedLock lock(m_lock);
        // The score arrives in two 32-bit halves. The high one is widened before the shift, since
        // shifting a 32-bit value by 32 is undefined: high 1 and low 5 give 4294967301.
        SetScore(uint64_t(info->totalHigh) << 32 | info->totalLow);
        SetMultiplier(info->multiplier, info->decayFraction);
        return kMsgResultHandled;
    }
    case H("InformCurrency"):
    {
        // The currency tracker sends its total as a const pointer.
        const uint64_t* value = message.GetPointerArgument<uint64_t>();
        if (value == nullptr)
            return kMsgResultNotHandled;
        KyScopedLock lock(m_lock);
        m_currency = *value;
        m_currencyDirty = true;
        return kMsgResultHandled;
    }
    case H("InformPalette"):
    {
        // The palette component sends the record itself; other senders may point at one.
        const KyInformPaletteMessage::tInfo* info = message.Argument().Cast<KyInformPaletteMessage::tInfo>();
        if (info == nullptr)
            info = message.GetPointerArgument<KyInformPaletteMessage::tInfo>();
        if (info == nullptr)
            return kMsgResultNotHandled;
        message.SetFlag(KyEntityMessage::kFlagHandled);
        KyScopedLock lock(m_lock);
        // RenderPanels skips a panel whose palette is not valid, so this is the notice that lets a
        // new player's panel appear. If the player has no panel yet, FindPanel gives null and the
        // palette is dropped.
        if (KyLevelHudPlayerPanel* panel = FindPanel(info->entity))
            panel->m_palette = KyHash::FromValue(info->palette.paletteHash);
        return kMsgResultHandled;
    }
    case H("LevelStart"):
    {
        // The run-level state sends the started-during-join flag as a byte;
        // a start record carries it as its first byte.
        const uint8_t* data = message.GetArgument<uint8_t*>();
        const uint8_t joined = data != nullptr ? data[0] : message.GetArgument<uint8_t>();
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // A normal start resets the play time and sets bit 0 of the timer flags. A start during a
        // join keeps the time and clears bit 0 unless bit 1 is set: flags of 1 become 0, while
        // flags of 3 stay 3.
        if (joined == 0)
        {
            m_playTime = 0.0f;
            m_timerFlags |= 1;
        }
        else if ((m_timerFlags & 2) == 0)
            m_timerFlags &= uint8_t(~1u);
        KyScopedLock lock(m_lock);
        m_levelStarted = true;
        return kMsgResultHandled;
    }
    case H("InformLevelLoaded"):
        m_initialFall = true;
        m_musicDelay = 0.0f;
        m_relicIconsDirty = true;
        CheckBeginLevelPrompt();
        CheckBonusWavePrompt();
        UpdateModifierIcons(Child(m_objectiveBarClip.Get(), "modifiers"));
        return kMsgResultHandled;
    // Moving on to a new section repeats part of the level-loaded work. The music delay, the relic
    // icons and the bonus wave prompt are left as they were.
    case H("InformAdvanceToLevelSection"):
        m_initialFall = true;
        CheckBeginLevelPrompt();
        UpdateModifierIcons(Child(m_objectiveBarClip.Get(), "modifiers"));
        return kMsgResultHandled;
    case H("ApplyLevelModifier"):
        return ApplyLevelModifier(message);
    case H("PushHideHud"):
    case H("PopHideHud"):
    {
        // The compasses and the two prompt counters are not in this set and keep their own counts.
        // Since the set includes kHideCurrency, the currency display is marked for a refresh
        // afterwards.
        AddHide(kHideHudCounters, int32_t(std::size(kHideHudCounters)), id == H("PushHideHud") ? 1 : -1);
        KyScopedLock lock(m_lock);
        m_currencyDirty = true;
        return kMsgResultHandled;
    }
    case H("PushHidePlayerCompasses"):
    case H("PopHidePlayerCompasses"):
    {
        const Hide counter = kHideCompasses;
        AddHide(&counter, 1, id == H("PushHidePlayerCompasses") ? 1 : -1);
        return kMsgResultHandled;
    }
    case H("PushHideBeginLevelPrompt"):
    case H("PopHideBeginLevelPrompt"):
    {
        const Hide counter = kHideBeginPrompt;
        AddHide(&counter, 1, id == H("PushHideBeginLevelPrompt") ? 1 : -1);
        return kMsgResultHandled;
    }
    case H("ForceShowPlayerHuds"):
        // Sets the count to 0 instead of popping once, so it overrides however many pushes are
        // outstanding. After two pushes and this message, the two late pops leave the count at 0,
        // because AddHide does not go below it.
        m_hide[kHidePanels] = 0;
        return kMsgResultHandled;
    case H("RequestHideObjectiveHud"):
    {
        const Hide counter = kHideObjectiveIcons;
        AddHide(&counter, 1, 1);
        return kMsgResultHandled;
    }
    case H("SetLetterboxVisible"):
        m_letterboxTarget = message.GetArgument<bool>() ? 1.0f : 0.0f;
        return kMsgResultHandled;
    case H("SetHiddenUserHuds"):
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        KyScopedLock lock(m_lock);
        // The value replaces the whole mask, so a sender has to include each user that should stay
        // hidden. Bit i stands for player index i, as BuildMarkers reads it: a value of 5 hides
        // players 0 and 2.
        m_hiddenUsers = message.GetArgument<uint32_t>();
        return kMsgResultHandled;
    }
    case H("InformPercentageIntelAcquired"):
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        KyScopedLock lock(m_lock);
        const float fraction = message.GetArgument<float>();
        // The check comes first because std::clamp would let a NaN through. A value that is not
        // finite leaves the last good fraction in place; 1.2 is stored as 1.
        if (std::isfinite(fraction))
            m_intelFraction = std::clamp(fraction, 0.0f, 1.0f);
        return kMsgResultHandled;
    }
    case H("InformPlayerExtractBeamActive"):
        message.SetFlag(KyEntityMessage::kFlagHandled);
        m_extractBeamActive = message.GetArgument<bool>();
        return kMsgResultHandled;
    case H("InformCharacterEnteredDeathNoRevive"):
    case H("RequestUpdateCollectedHearts"):
    {
        KyScopedLock lock(m_lock);
        m_livesDirty = true;
        return kMsgResultHandled;
    }
    case H("InformUserJoined"):
    case H("InformRelicChanged"):
        // UpdatePanels picks this flag up on its next run and has UpdateRelicIcons ask the players
        // for their relics again, so several notices in between cost one round of questions.
        m_relicIconsDirty = true;
        return kMsgResultHandled;
    case H("InformJoinError"):
        m_joinErrorPending = true;
        return kMsgResultHandled;
    case H("IntelPaperLeftPlayerBody"):
        // The two limits are those of a signed byte and stop the count from wrapping. It may pass
        // below 0, so a paper reported as received before it was reported as dropped still cancels
        // out.
        if (m_droppedIntelPapers < 127)
            ++m_droppedIntelPapers;
        return kMsgResultHandled;
    case H("IntelPaperReceivedByFaxMachine"):
        if (m_droppedIntelPapers > -128)
            --m_droppedIntelPapers;
        return kMsgResultHandled;
    case H("AllIntelSubmittedToMothership"):
    case H("AllIntelSubmittedToFaxMachine"):
        message.SetFlag(KyEntityMessage::kFlagHandled);
        m_intelOutstanding = false;
        return kMsgResultHandled;
    case H("InformLostItemCollectionChange"):
    {
        // The level manager sends its list of lost item ids.
        const std::vector<KyUuid>* lost = message.GetPointerArgument<std::vector<KyUuid>>();
        message.SetFlag(KyEntityMessage::kFlagHandled);
        KyScopedLock lock(m_lock);
        // The list is copied under the lock, so the sender's vector need not outlive the message.
        // Without a list the old ids are dropped instead of being kept.
        if (lost != nullptr)
            m_lostItems = *lost;
        else
            m_lostItems.clear();
        m_livesDirty = true;
        return kMsgResultHandled;
    }
    case H("InformCollectedItem"):
    case H("RequestUpdateCollectedItems"):
    {
        KyScopedLock lock(m_lock);
        m_livesDirty = true;
        return kMsgResultHandled;
    }
    default:
        // Tells HandleMessage to go on; as this is the last of the five handlers, the base class
        // is next.
        return kHudNotMine;
    }
}
