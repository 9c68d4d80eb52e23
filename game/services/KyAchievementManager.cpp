/*
 * Turns gameplay messages and profile arrivals into achievement unlocks. HandleMessage and
 * OnProfileReceived reduce what happened to a user index and event bits, Queue merges these under
 * m_lock, and Update later runs the trackers whose interest mask overlaps. Evaluate asks the
 * service to unlock and feeds m_popupQueue, which Tick hands to the popup one entry at a time.
 * m_trackers owns the trackers while the popup queue holds raw pointers to them, so the queue has
 * to be emptied whenever they are destroyed.
 */
#include "game/services/KyAchievementManager.h"

#include <algorithm>

#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/online/KyMetricsPlayerStatsMessage.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/components/KyLevelQueries.h"
#include "game/services/KyAchievementNotificationMenuItem.h"
#include "game/services/KyAchievementTracker.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/services/PlatformAchievementService.h"
#include "game/profile/KyGameUserProfileManager_local.h"

namespace KyAchievementManagerMessages
{
constexpr uint32_t kDeath = KyHash::Compute("PlayerStatsDeath");
constexpr uint32_t kBulletDodged = KyHash::Compute("PlayerStatsBulletDodged");
constexpr uint32_t kDeflect = KyHash::Compute("PlayerStatsDeflectTriggered");
constexpr uint32_t kLifesteal = KyHash::Compute("PlayerStatsLifestealTriggered");
constexpr uint32_t kReplenish = KyHash::Compute("PlayerStatsReplenishLifeTriggered");
constexpr uint32_t kAbility = KyHash::Compute("InformAbilityActivated");
constexpr uint32_t kMissionComplete = KyHash::Compute("InformPendingMissionComplete");
constexpr uint32_t kLevelEnd = KyHash::Compute("LevelEnd");
constexpr uint32_t kBonusWave = KyHash::Compute("InformCompletedBonusWave");
// The constructor subscribes the receiver to these ids and HandleMessage tests for each. A new
// message needs both an entry here and a branch there; without the branch it ends as not handled.
constexpr uint32_t kSubscribed[] = {kDeath,     kBulletDodged,     kDeflect, kLifesteal, kReplenish,
                                    kAbility,   kMissionComplete,  kLevelEnd, kBonusWave};

int32_t PlayerIndexOf(const KyEntityHandle& handle)
{
    return handle.IsNull() ? -1 : KyGameEntityUtils::GetPlayerIndex(handle);
}

// The bool argument is both question and answer slot: it starts false, a subscriber may overwrite
// it, and it is read back after the send. If nobody answers, the flag stays false.
bool AskLevelFlag(KyEntityMgr* entities, const char* name)
{
    KyEntityMessage message(KyHash::Compute(name));
    message.SetArgument<bool>(false);
    entities->SendMsgToSubscribers(message);
    return message.GetArgument<bool>();
}
}  // namespace KyAchievementManagerMessages

// The service is built in the initialiser list because CreateTrackers hands it the tracker names
// at once. Listeners are registered as a static function plus this, so the destructor has to
// remove the same pairs. With a user manager that is not a KyGameUserManager, profile arrivals are
// not listened for.
KyAchievementManager::KyAchievementManager(KyGameUserManagerBase* users, KyGameSessionManagerBase* session,
                                           KyMetricsManager* metrics)
    : m_users(users), m_session(session), m_metrics(metrics),
      m_service(std::make_unique<PlatformAchievementService>())
{
    CreateTrackers();
    if (m_session != nullptr)
    {
        m_session->GetPlayerJoinedList().Add(&KyAchievementManager::OnPlayerJoinedEvent, this);
        m_session->GetPlayerLeavingList().Add(&KyAchievementManager::OnPlayerLeavingEvent, this);
    }
    if (auto* gameUsers = dynamic_cast<KyGameUserManager*>(m_users))
        gameUsers->GetProfileReceivedListeners().Add(&KyAchievementManager::OnProfileReceivedEvent, this);
    m_receiver = new KyEntityMessageReceiver<KyAchievementManager>(this);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (uint32_t id : KyAchievementManagerMessages::kSubscribed)
            entities->SubscribeToMsg(m_receiver->GetHandle(), id);
    m_popupQueue.reserve(4);
    m_requests.reserve(kMaxQueuedRequests);
}

// Defined here, where the types held by the unique_ptr members are complete; the header only
// forward-declares them. Incoming calls are cut off before the trackers and the service they would
// use are destroyed.
KyAchievementManager::~KyAchievementManager()
{
    DestroyPopup();
    if (m_receiver.Get() != nullptr)
    {
        // The receiver was made with this as its owner; that is cleared before Destroy so it no
        // longer refers to a manager that is going away.
        m_receiver->SetOwner(nullptr);
        m_receiver->Destroy();
        m_receiver = nullptr;
    }
    if (m_session != nullptr)
    {
        m_session->GetPlayerJoinedList().Remove(&KyAchievementManager::OnPlayerJoinedEvent, this);
        m_session->GetPlayerLeavingList().Remove(&KyAchievementManager::OnPlayerLeavingEvent, this);
    }
    if (auto* gameUsers = dynamic_cast<KyGameUserManager*>(m_users))
        gameUsers->GetProfileReceivedListeners().Remove(&KyAchievementManager::OnProfileReceivedEvent, this);
    m_popupQueue.clear();
    DestroyTrackers();
    m_service.reset();
}

void KyAchievementManager::DestroyPopup()
{
    if (m_popup == nullptr)
        return;
    m_popup->Destroy();
    m_popup->Release();
    m_popup = nullptr;
}

// Rebuilds the whole set: a second call first drops the old trackers and the popups still waiting.
// The service gets the platform names in tracker order, and states are later looked up by those
// same names.
void KyAchievementManager::CreateTrackers()
{
    DestroyTrackers();
    KyAchievementTrackers::CreateAll(m_trackers);
    std::vector<KyStringFixed<64>> names;
    names.reserve(m_trackers.size());
    for (const auto& tracker : m_trackers)
        names.emplace_back(tracker->GetPlatformName());
    m_service->SetAchievementNames(names);
}

void KyAchievementManager::DestroyTrackers()
{
    // Queued popups point at trackers.
    m_popupQueue.clear();
    m_trackers.clear();
}

void KyAchievementManager::SetLocalMode(bool local) { m_service->SetLocalMode(local); }
bool KyAchievementManager::IsLocalMode() const { return m_service->IsLocalMode(); }

void KyAchievementManager::CreateNotificationItem()
{
    DestroyPopup();
    m_popup = new KyAchievementNotificationMenuItem();
    m_popup->AddRef();
    const KyEngine* engine = KyEngine::GetInstance();
    const float width = engine != nullptr ? float(engine->GetGameViewWidth()) : 0.0f;
    const float height = engine != nullptr ? float(engine->GetGameViewHeight()) : 0.0f;
    m_popup->SetPosition(width / 2.0f, height / 2.0f);
    m_popup->SetVisible(false);
}

// Keeps at most one entry per userIndex, with -1 as an index of its own. Event bits are combined
// with OR: user 1 queued with 0x1 and then 0x4 is one entry with 0x5. Requests made while disabled
// are dropped, not kept for later.
void KyAchievementManager::Queue(int32_t userIndex, uint32_t eventMask)
{
    if (!m_enabled)
        return;
    KyScopedLock lock(&m_lock);
    // One entry per user: a later request for the same user adds its events.
    for (KyAchievementUpdateRequest& request : m_requests)
        if (request.userIndex == userIndex)
        {
            request.eventMask |= eventMask;
            return;
        }
    if (m_requests.size() < kMaxQueuedRequests)
    {
        m_requests.push_back({userIndex, eventMask});
        return;
    }
    // Full (users outside the seats): an all-users request covers them.
    for (KyAchievementUpdateRequest& request : m_requests)
        if (request.userIndex == -1)
        {
            request.eventMask |= eventMask;
            return;
        }
    // No all-users entry exists at this point, so the last entry is widened into one. With {7,
    // 0x1} at the back, a request {20, 0x2} leaves {-1, 0x3}: the event bits of both survive and
    // the size stays at the limit.
    m_requests.back() = {-1, m_requests.back().eventMask | eventMask};
}

void KyAchievementManager::QueueUpdate(uint32_t eventMask) { Queue(-1, eventMask); }
void KyAchievementManager::QueueEvent(int32_t userIndex, uint32_t eventMask) { Queue(userIndex, eventMask); }

size_t KyAchievementManager::GetQueuedRequestCount() const
{
    KyScopedLock lock(&m_lock);
    return m_requests.size();
}

std::vector<KyAchievementUpdateRequest> KyAchievementManager::GetQueuedRequests() const
{
    KyScopedLock lock(&m_lock);
    return m_requests;
}

void KyAchievementManager::Tick(float dt)
{
    if (!m_enabled)
        return;
    // Runs before the popup step so that an unlock made now can be shown within the same tick.
    // Without a popup item, the popup queue just keeps its entries.
    Update();
    if (m_popup == nullptr)
        return;
    m_popup->Tick(dt);
    if (m_popup->IsShowing() || m_popupQueue.empty())
        return;
    KyAchievementTracker* next = m_popupQueue.front();
    // Show returns false while busy, and the entry leaves the queue only once it is accepted, so
    // no announcement is lost. The tracker pointer is still valid because DestroyTrackers empties
    // this queue first.
    if (m_popup->Show(next->GetCodeName(), next->GetNameText(), next->GetDescriptionText(), next->GetDescription2Text()))
        m_popupQueue.erase(m_popupQueue.begin());
}

void KyAchievementManager::Render(KyRenderer* renderer, KyRenderContext* context)
{
    if (m_popup != nullptr)
        m_popup->Render(renderer, context);
}

// Gives null alike for a missing user, a missing profile and a profile that is not valid, so
// callers need a single test.
KyGameUserProfile* KyAchievementManager::LoadedProfile(const KyGameUserBase* user)
{
    KyGameUserProfile* profile = user != nullptr ? user->m_profile : nullptr;
    return profile != nullptr && profile->IsValid() ? profile : nullptr;
}

// The array must have room for kMaxEligibleUsers entries. A position in it is not a user index: if
// only users 1 and 3 qualify, they land in out[0] and out[1], which is why the index is stored
// with each.
size_t KyAchievementManager::CollectEligibleUsers(EligibleUser* out) const
{
    if (m_users == nullptr)
        return 0;
    size_t count = 0;
    const int32_t users = m_users->GetUserCount();
    for (int32_t i = 0; i < users && count < kMaxEligibleUsers; ++i)
    {
        KyGameUserBase* user = m_users->GetActiveGameUser(i);
        if (user == nullptr || !user->IsNetPlayerLocal())
            continue;
        if (KyGameUserProfile* profile = LoadedProfile(user))
            out[count++] = {user, profile, i};
    }
    return count;
}

KyAchievementManager::LevelFacts KyAchievementManager::AskLevel()
{
    LevelFacts facts;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        facts.inTutorial = KyAchievementManagerMessages::AskLevelFlag(entities, "QueryInTutorial");
        facts.inLockboxLevel = KyAchievementManagerMessages::AskLevelFlag(entities, "QueryInLockboxLevel");
    }
    facts.levelType1 = KyLevelUtils::GetLevelType() == 1;
    return facts;
}

void KyAchievementManager::Update()
{
    if (!m_enabled)
        return;
    {
        KyScopedLock lock(&m_lock);
        if (m_requests.empty())
            return;
    }
    EligibleUser users[kMaxEligibleUsers];
    const size_t count = CollectEligibleUsers(users);
    // Returns without clearing, so events that arrive before any local profile has loaded wait for
    // one.
    if (count == 0)
        return;
    const LevelFacts level = AskLevel();
    // Held until after the clear: a request from another thread waits and lands in the emptied
    // queue instead of being wiped unprocessed. Requests added since the first check are processed
    // now as well.
    KyScopedLock lock(&m_lock);
    for (const KyAchievementUpdateRequest& request : m_requests)
        ProcessRequest(request, level, users, count);
    m_requests.clear();
}

// The user index travels as the argument and the answer comes back in the result, preset to -1. So
// -1 means no answer, the same as when there is no entity manager.
int32_t KyAchievementManager::QueryPerformanceLevel(int32_t userIndex)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return -1;
    KyEntityMessage message(KyHash::Compute("QueryEffectivePerformanceLevel"));
    message.SetArgument<int32_t>(userIndex);
    message.SetResult<int32_t>(-1);
    entities->SendMsgToSubscribers(message);
    return message.GetResult<int32_t>();
}

void KyAchievementManager::ProcessRequest(const KyAchievementUpdateRequest& request, const LevelFacts& level,
                                          const EligibleUser* users, size_t userCount)
{
    const bool wantsLevel = (request.eventMask & kAchievementEventPerformanceLevel) != 0;
    if (request.userIndex >= 0)
    {
        const int32_t performance = wantsLevel ? QueryPerformanceLevel(request.userIndex) : -1;
        KyGameUserBase* user = m_users != nullptr ? m_users->GetActiveGameUser(request.userIndex) : nullptr;
        for (const auto& tracker : m_trackers)
            if ((tracker->GetInterestMask() & request.eventMask) != 0)
                Evaluate(*tracker, user, LoadedProfile(user), request.userIndex, performance, request.eventMask, level);
        return;
    }
    // Slot i belongs to users[i]. The initialiser spells out kMaxEligibleUsers values; if that
    // limit grows without it, the added slots start at 0 instead of -1.
    int32_t performance[kMaxEligibleUsers] = {-1, -1, -1, -1};
    if (wantsLevel)
        for (size_t i = 0; i < userCount; ++i)
            performance[i] = QueryPerformanceLevel(users[i].index);
    for (const auto& tracker : m_trackers)
    {
        // One shared bit is enough: for request bits 0x3, a tracker interested in 0x2 runs and one
        // interested in 0x4 is skipped. A tracker that runs is given the full request mask.
        if ((tracker->GetInterestMask() & request.eventMask) == 0)
            continue;
        for (size_t i = 0; i < userCount; ++i)
            Evaluate(*tracker, users[i].user, users[i].profile, users[i].index, performance[i], request.eventMask,
                     level);
    }
}

// Goes from state to rule to unlock. Any state other than locked ends it, and the service is asked
// to unlock only when the tracker's rule holds. The popup and the stats message follow only if the
// service accepts, so a refused unlock announces nothing and can be tried again on a later event.
void KyAchievementManager::Evaluate(KyAchievementTracker& tracker, KyGameUserBase* user, KyGameUserProfile* profile,
                                    int32_t index, int32_t performanceLevel, uint32_t eventMask, const LevelFacts& level)
{
    if (m_service->GetAchievementState(user, tracker.GetPlatformName()) != PlatformAchievementService::kStateLocked)
        return;
    if (profile == nullptr)
        return;
    KyAchievementTrackerContext context;
    context.profile = profile;
    context.metrics = m_metrics;
    context.inTutorial = level.inTutorial;
    context.inLockboxLevel = level.inLockboxLevel;
    context.levelType1 = level.levelType1;
    context.missionCompletePending = m_missionCompletePending;
    context.userIndex = index;
    context.eventMask = eventMask;
    context.performanceLevel = performanceLevel;
    if (!tracker.IsAchieved(context) || !m_service->UnlockAchievement(user, tracker.GetPlatformName()))
        return;
    // In local mode, two users who unlock the same achievement queue its tracker twice, giving one
    // popup for each.
    if (m_enabled && m_service->IsLocalMode())
        m_popupQueue.push_back(&tracker);
    KyMetricsPlayerStatsMessage::AchievementUnlocked(index, tracker.GetTitle());
}

void KyAchievementManager::GetGuideEntries(std::vector<KyAchievementGuideEntry>& out) const
{
    out.clear();
    for (const auto& tracker : m_trackers)
        out.push_back({KyStringFixed<64>(tracker->GetCodeName()), tracker->GetGuideNameId(),
                       tracker->GetGuideDescriptionId()});
}

bool KyAchievementManager::GetAchievementProgress(int32_t userIndex, const char* codeName,
                                                  KyAchievementProgress& out) const
{
    if (userIndex < 0 || m_users == nullptr || codeName == nullptr)
        return false;
    KyGameUserBase* user = m_users->GetActiveGameUser(userIndex);
    if (user == nullptr || user->m_profile == nullptr)
        return false;
    auto found = std::find_if(m_trackers.begin(), m_trackers.end(), [&](const auto& tracker)
                              { return std::string_view(tracker->GetCodeName()) == std::string_view(codeName); });
    if (found == m_trackers.end())
        return false;
    const LevelFacts level = AskLevel();
    // No request stands behind this call, so eventMask, performanceLevel and
    // missionCompletePending keep the context's defaults; a tracker's progress must not depend on
    // them.
    KyAchievementTrackerContext context;
    context.profile = user->m_profile;
    context.metrics = m_metrics;
    context.inTutorial = level.inTutorial;
    context.inLockboxLevel = level.inLockboxLevel;
    context.levelType1 = level.levelType1;
    context.userIndex = userIndex;
    out.percentage = (*found)->GetProgress(context, out.text);
    out.unlocked = m_service->GetAchievementState(user, (*found)->GetPlatformName()) ==
                   PlatformAchievementService::kStateUnlocked;
    return true;
}

// Only queues requests; evaluation waits for Update. A subscribed message counts as handled even
// when it names no player. While disabled, nothing is read, so m_missionCompletePending does not
// change either.
int32_t KyAchievementManager::HandleMessage(KyEntityMessage& message)
{
    using namespace KyAchievementManagerMessages;
    if (!m_enabled)
        return kMsgResultNotHandled;
    const uint32_t id = message.GetId();
    if (id == kDeath)
    {
        const auto* info = message.GetArgument<KyMetricsPlayerStatsMessage::tDeathInfo*>();
        if (info == nullptr)
            return kMsgResultHandled;
        const int32_t killer = PlayerIndexOf(info->killer);
        // A player who kills gets a request of their own. With a null killer and player 2 as
        // victim, killer is -1, which queues an update for every eligible user. A death that
        // involves no player queues nothing.
        if (killer >= 0 || PlayerIndexOf(info->victim) >= 0)
            QueueEvent(killer, kAchievementEventPlayerStats);
        return kMsgResultHandled;
    }
    if (id == kBulletDodged || id == kDeflect || id == kLifesteal || id == kReplenish)
    {
        const int32_t index = message.GetArgument<int32_t>();
        if (index >= 0)
            QueueEvent(index, kAchievementEventPlayerStats);
        return kMsgResultHandled;
    }
    if (id == kAbility)
    {
        KyEntityMgr* entities = KyEntityMgr::PeekInstance();
        // The relic container names its owner through a pointer; the
        // player control answers its slot through the pointer it is given.
        const KyEntityHandle* owner = message.GetPointerArgument<KyEntityHandle>();
        const KyEntityHandle user = owner != nullptr ? *owner : message.GetArgument<KyEntityHandle>();
        if (entities != nullptr && !user.IsNull())
        {
            int32_t slot = -1;
            KyEntityMessage query(KyHash::Compute("QueryUserIndex"));
            query.SetArgument<int32_t*>(&slot);
            if (entities->SendMsg(user, query) == kMsgResultHandled && slot >= 0)
                QueueEvent(slot, kAchievementEventPlayerStats);
        }
        return kMsgResultHandled;
    }
    if (id == kMissionComplete)
    {
        // Stays set until LevelEnd, so every evaluation in between sees it in its context, not
        // just those that come from this request.
        m_missionCompletePending = true;
        QueueUpdate(kAchievementEventMissionComplete);
        return kMsgResultHandled;
    }
    if (id == kLevelEnd)
    {
        m_missionCompletePending = false;
        return kMsgResultHandled;
    }
    if (id == kBonusWave)
    {
        QueueUpdate(kAchievementEventBonusWave);
        return kMsgResultHandled;
    }
    return kMsgResultNotHandled;
}

// Starts loading the user's remote achievement states on joining, since Evaluate passes over an
// achievement until its state reads locked.
void KyAchievementManager::OnPlayerJoined(KyGameUserBase* user)
{
    if (m_enabled && user != nullptr && user->IsNetPlayerLocal())
        m_service->BeginLoadRemoteAchievementsForUser(user);
}

void KyAchievementManager::OnProfileReceived(KyGameUserBase* user)
{
    auto* gameUsers = dynamic_cast<KyGameUserManager*>(m_users);
    if (!m_enabled || user == nullptr || !user->IsNetPlayerLocal())
        return;
    // The cast holds only for a KyGameUser, which the profile listener supplies; other callers
    // must pass one too. With another kind of user manager the index is -1 and nothing is queued.
    const int32_t index = gameUsers != nullptr ? gameUsers->GetGameUserIndex(static_cast<KyGameUser*>(user))
                                               : -1;
    if (index >= 0 && user->m_profile != nullptr)
        QueueEvent(index, kAchievementEventProfile);
}

void KyAchievementManager::OnPlayerJoinedEvent(void* self, KyGameUserBase* user)
{
    static_cast<KyAchievementManager*>(self)->OnPlayerJoined(user);
}

void KyAchievementManager::OnPlayerLeavingEvent(void*, KyGameUserBase*) {}

void KyAchievementManager::OnProfileReceivedEvent(void* self, KyGameUser* user)
{
    static_cast<KyAchievementManager*>(self)->OnProfileReceived(user);
}
