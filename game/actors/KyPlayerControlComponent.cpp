/*
 * Samples a player's pad into a packed control word, runs it through replication and sends it to
 * the owning entity. Tick picks the word: the top override first, then a fixed blocked word while
 * control is disabled, else what SampleInput reads. The post-tick broadcast does the upkeep around
 * it, refreshing the pad and the auto-shoot permission that later samples use and stepping the
 * launch pod, screen edge and pickups. Other messages enter through HandleMessage, which tries a
 * hash-sorted table shared by all instances and then the helpers in a fixed order. PostInitialize
 * registers and subscribes the owner, RemoveEntity undoes both, and the preview flag has to be set
 * before either the entity or PostInitialize arrives.
 */
#include "game/actors/KyPlayerControlComponent.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <tinyxml2.h>
#include <utility>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/input/KyDuvevGamePad.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/resource/KyGamePreferencesManager.h"
#include "engine/resource/storage/KyGamePreferences.h"
#include "engine/core/KyRandNumManager.h"
#include "game/actors/KyArmoryComponent.h"
#include "game/actors/KyCharacterComponent.h"
#include "game/data/KyGunData.h"
#include "game/actors/KyGameEntityUtils_lists.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyHealthComponent.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameplayQueries.h"
#include "game/online/KyMetricsPlayerStatsMessage.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/camera/KyGameplayCameraSettings.h"
#include "game/profile/KyPickupCollection.h"

KY_DEFINE_TYPE_RECORD(KyPlayerControlComponent, KyComponentBase::GetStaticType())

namespace KyPlayerControlLocal
{
constexpr uint32_t kMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kMsgHealthIsAlive = KyHash::Compute("HealthIsAlive");
constexpr uint32_t kMsgIsOnGround = KyHash::Compute("RequestIsOnGround");
constexpr uint32_t kMsgQueryExtracted = KyHash::Compute("QueryExtracted");
constexpr uint32_t kMsgLaunchPodActive = KyHash::Compute("PlayerLaunchPodModeActive");

// The broadcasts the owner subscribes to while it lives.
constexpr const char* kSubscriptions[] = {"FindFbiTargetEntities",
                                          "PostTick",
                                          "InformAuthPeer",
                                          "InformChangeEnableDamageNumbers",
                                          "InformChangeUserDifficultyCategory",
                                          "InformCollectedItem",
                                          "PlayerAddPickupItemToCollectedItems",
                                          "RequestEnablePlayerControl",
                                          "PushOverridePlayerControl",
                                          "PopOverridePlayerControl",
                                          "ClearOverridePlayerControl",
                                          "RequestIgnorePlayerMoveLimits",
                                          "GetInitialLootToSpawn",
                                          "InformGameplayCameraSettingsChanged"};

// The pad's actions in table order.
enum eAction : int32_t
{
    // The values count up from 0 and go straight to the pad's GetAction, so inserting or
    // reordering an entry changes which action every later name reads.
    kMoveUp,
    kMoveDown,
    kMoveLeft,
    kMoveRight,
    kDodge,
    kJump,
    kShoot,
    kAutoShoot,
    kGrenade,
    kReloadGun
};


void Subscribe(const KyEntityHandle& owner, bool subscribe)
{
    // One list serves both directions, so whatever was subscribed is also unsubscribed. Some of
    // these names, such as "InformCollectedItem" and "GetInitialLootToSpawn", have no entry in the
    // table below and are answered by later steps of HandleMessage.
    KyGameEntityUtils::SubscribeToNamedMessages(owner, kSubscriptions, std::size(kSubscriptions), subscribe);
}

// Answers null without a preferences manager and for a negative index, which includes the -1 of a
// component that has no user yet. Callers have to handle null and pick their own fallback.
KyGamePreferences* PreferencesOf(int32_t userIndex)
{
    KyGamePreferencesManager* preferences = KyGameServices::Get().m_preferences;
    return preferences != nullptr && userIndex >= 0 ? preferences->GetGameUserPreferences(userIndex) : nullptr;
}
}  // namespace KyPlayerControlLocal

using namespace KyPlayerControlLocal;

bool KyGameEntityUtils::GetUserGlowIgnoresZoom(int32_t playerIndex)
{
    const KyGamePreferences* preferences = PreferencesOf(playerIndex);
    // A player without preferences counts as not ignoring the zoom.
    return preferences != nullptr && preferences->m_glowIgnoresZoom != 0;
}

// The class's message table: (name hash, handler) sorted by hash, searched by bisection.
struct KyPlayerControlComponent::Handlers
{
    using Handler = int32_t (*)(KyPlayerControlComponent&, KyEntityMessage&);
    std::vector<std::pair<uint32_t, Handler>> table;
    // Counts real builds, not calls to Build, so it stays at 1 however many components are
    // constructed.
    int32_t builds = 0;

    static Handlers& Get()
    {
        static Handlers handlers;
        return handlers;
    }

    void Build()
    {
        // Each constructor calls Build, but only the first call finds the table empty. Without
        // this check every new component would append the whole set of handlers again.
        if (!table.empty())
            return;
        ++builds;
        table.reserve(64);
        // The handlers are captureless lambdas, so they convert to plain function pointers. The
        // int32_t casts on their returns give each one exactly the return type that Handler asks
        // for.
        Add("RequestEnablePlayerControl", [](KyPlayerControlComponent& c, KyEntityMessage& m) {
            // Ignored on a machine without authority over the owner, but still reported as handled
            // so that no later step sees the message.
            if (!c.IsOwnerAuthoritative())
                return int32_t(kMsgResultHandled);
            // Disables nest: false adds one and true takes one away, and Tick blocks input while
            // the count is above zero. After two disables, one enable leaves the count at 1 and
            // control still off.
            if (m.GetArgument<bool>())
                c.m_controlDisableCount.fetch_sub(1);
            else
                c.m_controlDisableCount.fetch_add(1);
            return int32_t(kMsgResultHandled);
        });
        Add("RequestIgnorePlayerMoveLimits", [](KyPlayerControlComponent& c, KyEntityMessage& m) {
            // Counts the opposite way to the control count above: true adds a request and false
            // withdraws one.
            if (m.GetArgument<bool>())
                c.m_ignoreMoveLimitsCount.fetch_add(1);
            else
                c.m_ignoreMoveLimitsCount.fetch_sub(1);
            return int32_t(kMsgResultHandled);
        });
        Add("PushOverridePlayerControl", [](KyPlayerControlComponent& c, KyEntityMessage& m) {
            if (c.IsOwnerAuthoritative())
                c.PushOverrideControlFlags(m.GetArgument<uint32_t>());
            return int32_t(kMsgResultHandled);
        });
        Add("PopOverridePlayerControl", [](KyPlayerControlComponent& c, KyEntityMessage&) {
            if (c.IsOwnerAuthoritative())
                c.PopOverrideControlFlags();
            return int32_t(kMsgResultHandled);
        });
        Add("ClearOverridePlayerControl", [](KyPlayerControlComponent& c, KyEntityMessage&) {
            c.ClearOverrideControlFlags();
            return int32_t(kMsgResultHandled);
        });
        Add("QueryUserIndex", [](KyPlayerControlComponent& c, KyEntityMessage& m) {
            // The answer goes through a pointer that the sender supplies. A null pointer is
            // tolerated and the message still counts as handled.
            if (auto* out = m.GetArgument<int32_t*>())
                *out = c.m_userIndex;
            return int32_t(kMsgResultHandled);
        });
        Add("QueryEnableDamageNumber", [](KyPlayerControlComponent& c, KyEntityMessage& m) {
            if (auto* out = m.GetArgument<uint8_t*>())
                *out = c.m_damageNumberPreference;
            return int32_t(kMsgResultHandled);
        });
        Add("InformChangeEnableDamageNumbers", [](KyPlayerControlComponent& c, KyEntityMessage& m) {
            // The broadcast carries the index of the user whose setting changed, so the characters
            // of other users skip it.
            if (m.GetArgument<int32_t>() == c.m_userIndex)
                c.UpdateDamageNumberPreference();
            return int32_t(kMsgResultHandled);
        });
        Add("InformChangeUserDifficultyCategory", [](KyPlayerControlComponent& c, KyEntityMessage& m) {
            if (m.GetArgument<int32_t>() == c.m_userIndex)
            {
                c.UpdateDifficultyCategory();
                // Only marks the change; HandlePostTick hands the new category to the health
                // component.
                c.m_difficultyChanged = true;
            }
            return int32_t(kMsgResultHandled);
        });
        Add("InformAuthPeer", [](KyPlayerControlComponent& c, KyEntityMessage& m) {
            const int32_t state = m.GetArgument<int32_t>();
            // A requested authority already counts as local, the same rule IsOwnerAuthoritative
            // applies. Tick uses the flag to keep the away clip hidden on a character controlled
            // here.
            c.m_locallyControlled = state == kEntityAuthorityLocal || state == kEntityAuthorityRequested;
            return int32_t(kMsgResultHandled);
        });
        Add("CharacterControlQueryRestrictExplodePush", [](KyPlayerControlComponent& c, KyEntityMessage& m) {
            m.SetFlag(KyEntityMessage::kFlagHandled);
            // The answer is true when this machine has authority over the owner. Otherwise it is
            // true only if the pusher exists, is under this machine's authority and shares a mount
            // chain with the owner, so a rider and its mount on different machines are covered
            // too.
            bool restrict = c.IsOwnerAuthoritative();
            if (!restrict)
            {
                const KyEntityHandle pusher = m.GetArgumentHandle<unsigned int>();
                const KyEntity* pushing = pusher.Get();
                restrict = pushing != nullptr &&
                           (pushing->GetAuthorityState() == kEntityAuthorityLocal ||
                            pushing->GetAuthorityState() == kEntityAuthorityRequested) &&
                           KyCharacterUtils::IsInMountChain(c.GetEntityHandle(), pusher);
            }
            m.SetResult(restrict);
            return int32_t(kMsgResultHandled);
        });
        Add("FindFbiTargetEntities", [](KyPlayerControlComponent& c, KyEntityMessage& m) {
            auto* targets = m.GetArgument<KyFbiTargetCandidateList*>();
            // The owner offers itself as a target only while it is alive, not extracted and not in
            // launch pod mode. m_extracted is the value from the latest Tick, whereas the other
            // two are asked at this moment.
            if (targets != nullptr && c.IsOwnerAlive() && !c.m_extracted)
            {
                KyEntityMessage launchPod(kMsgLaunchPodActive);
                // The result code is itself the answer: handled means that launch pod mode is
                // active, and no argument is read.
                if (c.SendMsgToEntity(launchPod) != kMsgResultHandled)
                    targets->push_back({c.GetEntityHandle(), 100});
            }
            m.SetFlag(KyEntityMessage::kFlagHandled);
            return int32_t(kMsgResultHandled);
        });
        Add("InformGameplayCameraSettingsChanged", [](KyPlayerControlComponent& c, KyEntityMessage& m) {
            // The braces fill the limits by position, so the order here has to follow the field
            // order of the limits type.
            if (const auto* settings = m.GetPointerArgument<KyGameplayCameraSettings>())
                c.m_screenEdge.m_limits = {settings->playerLimitHorizontalBuffer, settings->playerLimitTopBuffer,
                                           settings->playerLimitBottomBuffer, settings->offscreenRespawnTime,
                                           settings->offscreenDropDownTime};
            return int32_t(kMsgResultHandled);
        });
        Add("PostTick", [](KyPlayerControlComponent& c, KyEntityMessage& m) {
            // This message carries the time step as its argument and the paused flag in its result
            // slot.
            c.HandlePostTick(m.GetArgument<float>(), m.GetResult<bool>());
            return int32_t(kMsgResultHandled);
        });
        // Find bisects on the hash, so this sort has to come after the last Add. An entry added
        // after it could be missed by the lookup.
        std::sort(table.begin(), table.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    void Add(const char* name, Handler handler) { table.emplace_back(KyHash::Compute(name), handler); }

    Handler Find(uint32_t id) const
    {
        // lower_bound gives the first entry whose hash is not below the id, which may be a
        // different, larger one. The equality check turns that case, and running off the end, into
        // null.
        auto it = std::lower_bound(table.begin(), table.end(), id,
                                   [](const auto& entry, uint32_t key) { return entry.first < key; });
        return (it != table.end() && it->first == id) ? it->second : nullptr;
    }
};

KyPlayerControlComponent::KyPlayerControlComponent(int32_t priority) : KyComponentBase(priority)
{
    Handlers::Get().Build();
}

int32_t KyPlayerControlComponent::GetHandlerCount() { return int32_t(Handlers::Get().table.size()); }
int32_t KyPlayerControlComponent::GetHandlerTableBuilds() { return Handlers::Get().builds; }

// The nothrow form makes a failed allocation return null instead of throwing.
KyComponentBase* KyPlayerControlComponent::Create() { return new (std::nothrow) KyPlayerControlComponent(); }

// Copies the tuning values that ReadXml can set, plus the user index. The override stack, disable
// counts, pad and preview flag are not copied here. A new tuning field needs a line both here and
// in ReadXml, or clones would run with its default.
KyComponentBase* KyPlayerControlComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* base = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (base == nullptr)
        return nullptr;
    auto* copy = static_cast<KyPlayerControlComponent*>(base);
    const auto* from = static_cast<const KyPlayerControlComponent*>(source);
    copy->m_runThreshold = from->m_runThreshold;
    copy->m_dropDownThreshold = from->m_dropDownThreshold;
    copy->m_downShootThreshold = from->m_downShootThreshold;
    copy->m_downShootGroundThreshold = from->m_downShootGroundThreshold;
    copy->m_upShootThreshold = from->m_upShootThreshold;
    copy->m_launchPodAimTime = from->m_launchPodAimTime;
    copy->m_launchPodTravelTime = from->m_launchPodTravelTime;
    copy->m_heartPickupOnDeathTimeAllowance = from->m_heartPickupOnDeathTimeAllowance;
    copy->m_manualControlDelayTime = from->m_manualControlDelayTime;
    copy->m_userIndex = from->m_userIndex;
    return copy;
}

bool KyPlayerControlComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    // A missing element is not an error: the defaults from the class declaration stay in force.
    if (element == nullptr)
        return true;
    KySerialize::FromXMLOptional(element, "runthreshold", m_runThreshold);
    KySerialize::FromXMLOptional(element, "dropdownthreshold", m_dropDownThreshold);
    KySerialize::FromXMLOptional(element, "downshootthreshold", m_downShootThreshold);
    KySerialize::FromXMLOptional(element, "downshootgroundthreshold", m_downShootGroundThreshold);
    KySerialize::FromXMLOptional(element, "upshootthreshold", m_upShootThreshold);
    KySerialize::FromXMLOptional(element, "launchpodaimtime", m_launchPodAimTime);
    KySerialize::FromXMLOptional(element, "launchpodtraveltime", m_launchPodTravelTime);
    KySerialize::FromXMLOptional(element, "heartpickupondeathtimeallowance", m_heartPickupOnDeathTimeAllowance);
    KySerialize::FromXMLOptional(element, "manualcontroldelaytime", m_manualControlDelayTime);
    return true;
}

bool KyPlayerControlComponent::IsOwnerAuthoritative() const
{
    const KyEntity* owner = GetEntity();
    return owner != nullptr && (owner->GetAuthorityState() == kEntityAuthorityLocal ||
                                owner->GetAuthorityState() == kEntityAuthorityRequested);
}

bool KyPlayerControlComponent::IsOwnerAlive()
{
    KyEntityMessage alive(kMsgHealthIsAlive);
    alive.SetArgument(true);
    // Being alive needs both a handled reply and a true argument, so an owner on which nothing
    // answers the question counts as dead. SampleInput then yields 0 for it.
    return SendMsgToEntity(alive) == kMsgResultHandled && alive.GetArgument<bool>();
}

void KyPlayerControlComponent::PushOverrideControlFlags(uint32_t word)
{
    // The stack holds four words. A fifth push is logged and dropped, and the four stored words
    // stay as they are.
    if (m_overrideCount >= kOverrideDepth)
    {
        KyLog(kLogError, g_logChannelDefault, "KyPlayerControlComponent::PushOverrideControlFlags",
              "override control flags stack overflow");
        return;
    }
    // The shoot-block bit is forced into each stored word, so pushing 0x2 stores 0x402. The
    // sampled, paused and disabled words carry the same bit.
    m_overrideWords[m_overrideCount++] = word | kWordShootBlock;
}

void KyPlayerControlComponent::PopOverrideControlFlags()
{
    if (m_overrideCount <= 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KyPlayerControlComponent::PopOverrideControlFlags",
              "override control flags stack underflow");
        return;
    }
    // Only the count moves. The word below becomes current at the next Tick, or normal input does
    // once the count reaches 0.
    --m_overrideCount;
}

void KyPlayerControlComponent::AssignUser(int32_t userIndex)
{
    m_userIndex = userIndex;
    // When the user is assigned before the entity is set, the slot is left to PostInitialize,
    // which registers the stored index itself.
    if (!m_previewCharacter && !GetEntityHandle().IsNull())
        KyGameEntityUtils::SetPlayerCharacterSlot(GetEntityHandle(), userIndex);
    UpdateDamageNumberPreference();
    UpdateDifficultyCategory();
}

void KyPlayerControlComponent::UpdateDamageNumberPreference()
{
    // Without preferences the last known value is kept, unlike auto-shoot, which falls back to not
    // permitted.
    if (const KyGamePreferences* preferences = PreferencesOf(m_userIndex))
        m_damageNumberPreference = preferences->m_enableDamageNumbers;
}

void KyPlayerControlComponent::UpdateDifficultyCategory()
{
    m_difficultyCategory = KyGameEntityUtils::GetUserDifficultyCategory(m_userIndex);
}

void KyPlayerControlComponent::UpdateAutoShootOption()
{
    const KyGamePreferences* preferences = PreferencesOf(m_userIndex);
    const bool permitted = preferences != nullptr && preferences->m_controls.m_allowAutoShoot != 0;
    // This runs every post-tick, so returning on an unchanged value keeps a running burst alive. A
    // real change in either direction clears the toggle, timer and state, so newly granted
    // permission starts with auto-shoot off.
    if (permitted == m_autoShootPermitted)
        return;
    m_autoShootPermitted = permitted;
    m_autoShootOn = false;
    m_autoShootTimer = 0.0f;
    m_autoShootState = 0;
}

// The auto-shoot timing of the gun in hand: the current gun of the mount's
// armory when the owner rides, else of its own. Draws come from the
// non-deterministic generator, so the peers' shared stream stays in step.
KyPlayerControlComponent::AutoShootGun KyPlayerControlComponent::DrawAutoShootGun() const
{
    AutoShootGun gun;
    const KyEntityHandle mount = KyCharacterUtils::GetMount(GetEntityHandle());
    KyEntity* holder = mount.IsValid() ? mount.Get() : GetEntity();
    KyArmoryComponent* armory = holder != nullptr ? holder->GetComponent<KyArmoryComponent>() : nullptr;
    // Without an armory the defaults of AutoShootGun stand: a tap every 0.25 seconds, no cooldown
    // and no charging.
    if (armory == nullptr)
        return gun;
    const KyGun& current = armory->GetCurrentGun();
    const KyGunData& data = current.GetGunData();
    auto draw = [](const KyValueRange<float>& range) {
        return KyRandNonDetNumManager::RandomRange(KyRandomRange{range.base, range.span},
                                                   "KyPlayerControlComponent::UpdateAutoShoot");
    };
    // Interval and cooldown are drawn anew on every call, which means each tick that auto-shoot
    // runs. Only the values drawn on a tick that restarts the timer take effect.
    gun.interval = draw(data.autoshootfirerate);
    const float percent = current.Modifiers().shotsPerSecond;
    if (!data.disablefireratemodifier && percent != 0.0f)
        gun.interval *= 1.0f + percent / 100.0f;
    gun.cooldown = draw(data.autoshootfirecooldown);
    gun.chargeable = data.chargeTime > 0.0f;
    // Shots the shooter can set off later: each burst ends with a release
    // tick of its own, which the armory reads as the detonation command.
    gun.remoteDetonation = data.basicProjectile.detonate.enabled;
    return gun;
}

// Auto-shoot holds a chargeable gun's trigger for an interval at a time and
// taps any other once per interval, with the gun's cooldown between bursts.
void KyPlayerControlComponent::UpdateAutoShoot(bool& pressed, bool& held, bool& released)
{
    pressed = held = released = false;
    const AutoShootGun gun = DrawAutoShootGun();
    // After the cooldown the next burst starts; a gun whose shots detonate on
    // command waits in the release state (1) first.
    auto restart = [&]() {
        // State 2 means the burst's first step is already done, so this call ends the burst. If
        // the gun has no cooldown, the state stays 2 and the timer simply starts another interval.
        if (m_autoShootState == 2)
        {
            if (gun.cooldown > 0.0f)
            {
                m_autoShootTimer = gun.cooldown;
                m_autoShootState = gun.remoteDetonation ? 1 : 0;
            }
            else
                m_autoShootTimer = gun.interval;
            return;
        }
        m_autoShootTimer = gun.interval;
        m_autoShootState = 2;
    };
    // For a chargeable gun the first tick only arms the timer and reports nothing. The trigger
    // then reads as held from the next tick up to and including the one on which the interval
    // ends. Without a cooldown it stays held across intervals and no release is reported.
    if (gun.chargeable)
    {
        if (m_autoShootState == 2)
            held = true;
        else if (m_autoShootState == 1)
        {
            m_autoShootState = 0;
            released = true;
        }
        // This check comes after the held and released flags are set, so they still go out on
        // ticks where the timer is running.
        if (m_autoShootTimer > 0.0f)
            return;
        if (m_autoShootState != 2)
        {
            m_autoShootTimer = gun.interval;
            m_autoShootState = 2;
            return;
        }
        restart();
        return;
    }
    if (m_autoShootTimer <= 0.0f)
    {
        // A tap is press, hold and release in one tick. In SampleInput these become bits 11, 15
        // and 12, or 0x9800.
        pressed = held = released = true;
        restart();
    }
    else if (m_autoShootState == 1)
    {
        // The owed release goes out on the next tick while the cooldown is still running, and
        // dropping to 0 makes sure it is sent once.
        m_autoShootState = 0;
        released = true;
    }
}

uint32_t KyPlayerControlComponent::SampleInput()
{
    KyDuvevGamePad* pad = m_pad;
    // The first 0.1 seconds after PostInitialize are not sampled. A missing pad or a dead owner
    // also yields 0, a word without even the shoot-block bit.
    if (pad == nullptr || m_timeSinceStart <= 0.1f || !IsOwnerAlive())
        return 0;
    KyEntityMessage launchPod(kMsgLaunchPodActive);
    if (SendMsgToEntity(launchPod) == kMsgResultHandled)
        return 0;
    const KyGameplayQueries* queries = KyGameServices::Get().m_gameplayQueries;
    if (queries != nullptr && queries->IsLoadingScreenShowing())
        return 0;
    // A pause is told apart from the plain 0 above: the word has bits 10 and 21 set (0x200400),
    // and the second makes the away clip show for a character controlled elsewhere.
    if (queries != nullptr && queries->IsGamePaused())
        return kWordPaused;

    auto action = [pad](eAction a) -> const KyInputAction& { return pad->GetAction(a); };
    const float x = pad->GetLeftStick().m_x;
    const float y = pad->GetLeftStick().m_y;
    const bool up = y > m_upShootThreshold || action(kMoveUp).m_down;
    // Down is negative y on the stick. The threshold is a parameter because shooting, dropping and
    // shooting on the ground each have their own, while the digital action ignores it.
    auto down = [&](float t) { return y < -t || action(kMoveDown).m_down; };
    const bool left = x < -m_runThreshold || action(kMoveLeft).m_down;
    const bool right = x > m_runThreshold || action(kMoveRight).m_down;
    const bool downShoot = down(m_downShootThreshold);
    const bool downDrop = down(m_dropDownThreshold);

    uint32_t word = 0;
    // Bits 0-1 hold the move direction, 1 for left and 2 for right. The stick wins once it passes
    // the threshold: with 0.5, an x of 0.6 gives 2 whatever the digital actions say. Otherwise the
    // digital actions decide, and pressing both gives no movement.
    if (x > m_runThreshold || x < -m_runThreshold)
    {
        word |= x > m_runThreshold ? 2u : 1u;
        m_stickUsed = true;
    }
    else if (action(kMoveLeft).m_down != action(kMoveRight).m_down)
    {
        word |= action(kMoveLeft).m_down ? 1u : 2u;
        m_digitalUsed = true;
    }
    if (action(kDodge).m_pressed)
    {
        uint32_t side;
        // When neither or both directions are active, the dodge follows the owner's facing, and a
        // positive x scale means right. The side lands in bits 2-3, so left is 4 and right is 8.
        if (left != right)
            side = left ? 1u : 2u;
        else
        {
            const KyEntity* owner = GetEntity();
            side = (owner == nullptr || owner->GetScale().x > 0.0f) ? 2u : 1u;
        }
        word |= side << 2;
    }
    // Bits 4-5 use 1 for down and 2 for up, with nothing set when both or neither are active. Bits
    // 22-23 further on use the reverse coding, 1 for up and 2 for down, and there up wins if both
    // are active. Readers of the word must not mix the two.
    if (up != downShoot)
        word |= (downShoot ? 1u : 2u) << 4;
    if (action(kDodge).m_down)
        word |= 1u << 6;
    // Bit 7 follows the held jump button, whereas bits 8 and 9 below need the press itself. A
    // forced drop-down sets all three (0x380) without any button.
    if (m_forcedDropDown || (downDrop && action(kJump).m_down))
        word |= 1u << 7;
    if (up)
        word |= 1u << 22;
    else if (downShoot)
        word |= 2u << 22;
    // Bit 8 is a jump and bit 9 turns it into a drop. With all thresholds at 0.5, auto-shoot off
    // and no other input, y at -0.8 and jump newly pressed give 0x804790: down in bits 4, 14 and
    // 23, drop in bits 7-9 and the shoot block.
    if (action(kJump).m_pressed || m_forcedDropDown)
        word |= (1u << 8) | ((downDrop || m_forcedDropDown) ? (1u << 9) : 0u);
    if (pad->GetAction(kAutoShoot).m_pressed && m_autoShootPermitted)
    {
        // This writes to the pad itself and has to come before the shoot action is read below.
        // Otherwise a press that reports both actions would toggle auto-shoot and also count as a
        // manual shot.
        pad->GetAction(kShoot).m_pressed = false;
        m_autoShootOn = !m_autoShootOn;
    }
    // Shooting by hand while auto-shoot is on suspends it, and each tick with the trigger down
    // renews the time. With a delay of 0.5, auto-shoot resumes about half a second after the
    // trigger is let go. At the default of 0 manual shots never take over.
    if (m_autoShootOn && m_manualControlDelayTime > 0.0f && (action(kShoot).m_pressed || action(kShoot).m_down))
        m_manualOverrideTimer = m_manualControlDelayTime;
    bool pressed, held, released;
    if (m_autoShootOn && m_manualOverrideTimer <= 0.0f)
        UpdateAutoShoot(pressed, held, released);
    else
    {
        pressed = action(kShoot).m_pressed;
        held = action(kShoot).m_down;
        released = action(kShoot).m_released;
    }
    word |= kWordShootBlock | (pressed ? 1u << 11 : 0u) | (released ? 1u << 12 : 0u) | (held ? 1u << 15 : 0u);
    if (up)
        word |= 1u << 13;
    KyEntityMessage onGround(kMsgIsOnGround);
    // Only the result code matters here: handled means on the ground, which selects the separate
    // threshold for aiming down. Bit 14 can therefore differ from the down state in bits 4-5.
    const bool grounded = SendMsgToEntity(onGround) == kMsgResultHandled;
    if (down(grounded ? m_downShootGroundThreshold : m_downShootThreshold))
        word |= 1u << 14;
    if (action(kGrenade).m_pressed)
    {
        word |= 1u << 16;
        // Bits 18-19 give the throw's vertical direction in the coding of bits 4-5 and are set
        // only on the tick of the press. Bit 17 follows the held button.
        if (up != downShoot)
            word |= (downShoot ? 1u : 2u) << 18;
    }
    if (action(kGrenade).m_down)
        word |= 1u << 17;
    if (action(kReloadGun).m_pressed)
        word |= 1u << 20;
    return word;
}

// SampleInput runs only when there is no override and control is enabled, so auto-shoot makes no
// progress in the other cases, though its timers below keep running down.
void KyPlayerControlComponent::Tick(float dt)
{
    m_timeSinceStart += dt;
    m_timeSinceLastHistory += dt;
    // With this user index no word is replicated or sent and m_lastWord keeps its old value, but
    // the timers and the extraction query below still run.
    if (m_userIndex != kNoControlUser)
    {
        // The replication step records the word here or, on the machines that
        // do not control the character, answers the replayed one; override
        // and disabled words still win over what it answers.
        uint32_t word;
        if (m_overrideCount >= 1)
        {
            // ReplicateWord is called in every branch because it also advances the replication by
            // dt. Its answer is dropped here so that a replayed word cannot replace the override.
            ReplicateWord(dt, m_overrideWords[m_overrideCount - 1]);
            word = m_overrideWords[m_overrideCount - 1];
        }
        else if (m_controlDisableCount.load() > 0)
        {
            // Replication gets 0, while the local entity gets a word that holds only the
            // shoot-block bit.
            ReplicateWord(dt, 0);
            word = kWordShootBlock;
        }
        else
            word = ReplicateWord(dt, SampleInput());
        m_lastWord = word;
        KyControlCharacterMessage::SendControlWord(GetEntityHandle(), word);
        if (KyMovieClipObject* away = m_awayClip.Get())
            away->SetVisible((word & kWordAway) != 0 && !m_locallyControlled);
    }
    if (m_autoShootTimer > 0.0f)
    {
        // The countdown follows the sampling, so a timer set this tick already loses dt. An
        // interval of 0.25 with ticks of 0.0625 leaves 0.1875 after the first one, and the next
        // tap comes four ticks later.
        m_autoShootTimer -= dt;
        // After auto-shoot is switched off, the state is cleared only when the timer runs out.
        // Switching it back on earlier continues the old burst or cooldown instead of giving an
        // immediate extra shot.
        if (!m_autoShootOn && m_autoShootTimer <= 0.0f)
            m_autoShootState = 0;
    }
    if (m_manualOverrideTimer > 0.0f)
        m_manualOverrideTimer -= dt;
    KyEntityMessage extracted(kMsgQueryExtracted);
    extracted.SetArgument(false);
    m_extracted = SendMsgToEntity(extracted) == kMsgResultHandled;
}

void KyPlayerControlComponent::RefreshPad()
{
    // The pointer is cleared first, so a user who is gone, has no peer id or holds a pad of
    // another type leaves it null, and SampleInput then answers 0.
    m_pad = nullptr;
    KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    KyGameUserBase* user = users != nullptr ? users->GetActiveGameUser(m_userIndex) : nullptr;
    if (user == nullptr || user->GetPeerId() == nullptr)
        return;
    m_pad = dynamic_cast<KyDuvevGamePad*>(user->FindGamePad("DuvevGamePad"));
}

void KyPlayerControlComponent::HandlePostTick(float dt, bool paused)
{
    // The health component scales the character's maximum by its user's difficulty.
    if (m_difficultyChanged)
    {
        m_difficultyChanged = false;
        KyEntity* owner = GetEntity();
        if (auto* health = owner != nullptr ? owner->GetComponent<KyHealthComponent>() : nullptr)
            health->SetDifficulty(m_difficultyCategory);
    }
    // A pause holds back only this step of the launch pod. The screen edge, pickups, revive and
    // fall-out steps below still run.
    if (!paused)
        m_launchPod.Step(*this, dt);
    m_screenEdge.Step(*this, m_launchPod, dt);
    m_pickups.DeliverQueues(*this);
    // The allowance for picking up hearts runs down only while the owner is dead. Time spent alive
    // does not use it up.
    if (!IsOwnerAlive() && m_heartPickupTimeLeft > 0.0f)
        m_heartPickupTimeLeft -= dt;
    m_launchPod.ReviveStep(*this);
    // A test or the preview screen that set a pad of its own keeps it.
    if (KyGameServices::Get().m_userManager != nullptr)
        RefreshPad();
    m_launchPod.FallOutCheck(*this);
    UpdateAutoShootOption();
    m_launchPod.OrphanCheck(*this);
    m_pickups.ReleaseFinishedEffect(*this);
}

int32_t KyPlayerControlComponent::HandleMessage(KyEntityMessage& message)
{
    // A table entry ends the search whatever its handler returns, so a name found there never
    // reaches the helpers. The helpers mark a message that is not theirs in different ways: a
    // negative value for replication and the modifiers, kNotMine for the launch pod and pickups.
    if (Handlers::Handler handler = Handlers::Get().Find(message.GetId()))
        return handler(*this, message);
    if (const int32_t replicated = HandleReplicationMessage(message); replicated >= 0)
        return replicated;
    if (const int32_t pod = m_launchPod.HandleMessage(*this, message); pod != KyPlayerLaunchPod::kNotMine)
        return pod;
    if (const int32_t picked = m_pickups.HandleMessage(*this, message); picked != KyPlayerPickups::kNotMine)
        return picked;
    if (const int32_t modified = KyPickupCollection::HandleModifierMessage(m_pickupModifiers, message); modified >= 0)
        return modified;
    return KyComponentBase::HandleMessage(message);
}

// Has to stay in step with what HandleMessage answers: a table entry is picked up by itself, but a
// message added to one of the helpers also needs its name in the list below.
KyHandledMessageIds KyPlayerControlComponent::HandledMessages() const
{
    // HandleMessage's steps after the table, in its order.
    static constexpr uint32_t kAfterTable[] = {
        // HandleReplicationMessage (KyPlayerControlComponent_replication.cpp)
        KyHash::Compute("PlayerControl.ApplyRemoteHistory"), KyHash::Compute("Character.PredictStationary"),
        KyHash::Compute("ResetNetworkingData"), KyHash::Compute("PlayerControl.RequestRemoteExtractState"),
        KyHash::Compute("InformEnterInteractWithMenuState"), KyHash::Compute("InformExitInteractWithMenuState"),
        KyHash::Compute("PlayerControl.RequestRemoteShieldBounceState"),
        KyHash::Compute("PlayerControl.RequestRemoteVampireBiteState"),
        KyHash::Compute("PlayerControl.RequestRemoteTumble"), KyHash::Compute("InformNoReviveState"),
        // KyPlayerLaunchPod::HandleMessage
        KyHash::Compute("PlayerLaunchPodModeActive"), KyHash::Compute("PlayerForceLaunchPodModeActive"),
        KyHash::Compute("PlayerTriggerLaunchPod"), KyHash::Compute("RequestSelfRevive"),
        KyHash::Compute("QueryPlayerCanSelfRevive"),
        // KyPlayerPickups::HandleMessage (KyPlayerControlComponent_pickups.cpp)
        KyHash::Compute("InformPickupItem"), KyHash::Compute("InformHeartPickupCollided"),
        KyHash::Compute("InformSpecialItemAcquired"), KyHash::Compute("InformPickupCoin"),
        KyHash::Compute("InformPickupMothershipCoin"), KyHash::Compute("InformPickupJuice"),
        KyHash::Compute("AwardReward"), KyHash::Compute("InformCollectedItem"),
        KyHash::Compute("EntityPickedUpHeartPastCap"), KyHash::Compute("PlayerAddPickupItemToCollectedItems"),
        KyHash::Compute("PlayerControl.HasAnyHearts"),
        // KyPickupCollection::HandleModifierMessage
        KyHash::Compute("ApplyStatModifier"), KyHash::Compute("GetInitialLootToSpawn"),
        KyHash::Compute("QueryDeltaBoostChancePercent"), KyHash::Compute("QueryDeltaIntelPerPickup"),
        KyHash::Compute("GetDeltaHeartCap"), KyHash::Compute("HasNoLivesModifier")};
    // Gathered once, on the first call. The table is complete by then, because the constructor of
    // the instance being called has already built it. The static vector also keeps the returned
    // pointer valid after the call.
    static const std::vector<uint32_t> ids = [] {
        std::vector<uint32_t> all;
        for (const auto& entry : Handlers::Get().table)
            all.push_back(entry.first);
        all.insert(all.end(), std::begin(kAfterTable), std::end(kAfterTable));
        return all;
    }();
    return KyHandledMessageIds{GetStaticType(), ids.data(), uint32_t(ids.size())};
}

void KyPlayerControlComponent::SetEntity(const KyEntityHandle& handle)
{
    KyComponentBase::SetEntity(handle);
    if (!m_previewCharacter && !handle.IsNull())
        KyGameEntityUtils::RefreshPlayerCharacterHandle(handle);
}

void KyPlayerControlComponent::PostInitialize()
{
    m_timeSinceStart = 0.0f;
    // The send accumulator starts at a phase given by SendPhase instead of at zero.
    m_sendAccumulator = SendPhase();
    UpdateDamageNumberPreference();
    UpdateAutoShootOption();
    UpdateDifficultyCategory();
    m_heartPickupTimeLeft = m_heartPickupOnDeathTimeAllowance;
    // A menu's preview of an alien is no player of the game: it hears none of
    // the game's broadcasts (enemies would take it for a target, pickups and
    // control overrides would reach it, its post-tick would run the fall-out
    // and respawn rules on it).
    if (!m_previewCharacter)
    {
        Subscribe(GetEntityHandle(), true);
        // A known user takes the slot of its index. With the index still at -1 the character is
        // registered without one, and AssignUser fills the slot later.
        if (m_userIndex >= 0)
            KyGameEntityUtils::SetPlayerCharacterSlot(GetEntityHandle(), m_userIndex);
        else
            KyGameEntityUtils::RegisterPlayerCharacter(GetEntityHandle());
    }
    // Makes the first post-tick pass the starting difficulty to the health component, even though
    // no change was broadcast.
    m_difficultyChanged = true;
    KyEntity* owner = GetEntity();
    // The away clip is created only when a replication manager exists and the clip is exported.
    // Otherwise the handle stays empty and Tick skips it.
    if (owner != nullptr && KyGameEntityUtils::GetReplicationManager() != nullptr &&
        KyMovieClipHandle::IsExportedClip("duvev.status.away"))
    {
        KyMovieClipHandle::NewMovieClip(m_awayClip, "duvev.status.away");
        if (KyMovieClipObject* away = m_awayClip.Get())
        {
            // Starts hidden; from then on Tick sets the visibility with each word.
            away->SetVisible(false);
            owner->AddChild(away, 1);
        }
    }
}

void KyPlayerControlComponent::RemoveEntity()
{
    // The clip hangs on the owner as a child, so it is detached and released before the base class
    // lets go of the entity.
    if (m_awayClip.Get() != nullptr)
        m_awayClip.RemoveFromParentAndRelease();
    // Reports whether the stick and the digital actions were ever used to move. SampleInput only
    // sets these flags, so one use during the component's life is enough.
    KyMetricsPlayerStatsMessage::InformControlStyle(m_userIndex, m_stickUsed ? 1 : 0, m_digitalUsed ? 1 : 0);
    if (!GetEntityHandle().IsNull())
        KyGameEntityUtils::UnregisterPlayerCharacter(GetEntityHandle());
    // Unregistering and unsubscribing both need the owner's handle, so they come before the base
    // class's RemoveEntity. This call is also made for a preview character, which never
    // subscribed.
    Subscribe(GetEntityHandle(), false);
    KyComponentBase::RemoveEntity();
}
