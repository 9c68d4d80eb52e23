/*
 * Runs one objective from creation to destruction. CreateObjective turns a template id into an
 * instance held in m_current, ActivateObjective starts it and announces it, Tick drives it, and
 * DestroyCurrentObjective takes it down together with its override soundtrack. The manager hears
 * level messages through a receiver entity that it subscribes when it is constructed. m_lock
 * guards the running objective and the progress lists, and several methods call each other while
 * they hold it, so it has to stay re-entrant. The snapshot methods write and read progress and
 * objective state as matching byte sequences.
 */
#include "game/objective/KyGameObjectiveManager.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "game/objective/KyCarryObjectGameObjectiveInstance.h"
#include "game/objective/KyDefendObjectiveKinds.h"
#include "game/data/KyGameObjectiveDataManager.h"
#include "game/objective/KyKillEnemiesGameObjectiveInstance.h"
#include "game/objective/KyKillEnemyGroupGameObjectiveInstance.h"
#include "game/objective/KyKillWaveGameObjectiveInstance.h"
#include "game/objective/KyPickUpObjectsGameObjectiveInstance.h"
#include "game/data/KyGameObjectiveTemplates.h"
#include "game/objective/KyExtractComponent.h"
#include "game/objective/KyGameObjectiveManager_local.h"
#include "game/actors/KyObjectiveHooks.h"
#include "game/online/KyGameRichPresenceManager.h"
#include "game/objective/KyObjectiveLevel_local.h"
#include "game/objective/KyObjectiveQueries.h"
#include "game/online/KyGameServices.h"

using namespace KyObjectiveManagerLocal;

namespace
{
// The map lives inside the function so that it is built on first use. A kind registered from
// another file's static initializer therefore finds it ready, whatever order those initializers
// run in.
std::map<uint32_t, KyGameObjectiveManager::KindFactory>& ManagerKinds()
{
    static std::map<uint32_t, KyGameObjectiveManager::KindFactory> kinds;
    return kinds;
}

// Appends the id unless the list holds it or is full.
// The ten objective kinds a template may name by its "type".
constexpr uint32_t kManagerKindTypes[] = {
    KyHash::Compute("killenemies"),    KyHash::Compute("carryobject"),     KyHash::Compute("pickupobjects"),
    KyHash::Compute("killenemygroup"), KyHash::Compute("killwave"),        KyHash::Compute("survival"),
    KyHash::Compute("defendobject"),   KyHash::Compute("defendcharacter"), KyHash::Compute("destroyprop"),
    KyHash::Compute("obtainenemyitem"),
};

// The running objective of the template's kind: the registered one, else the
// kind's own; null for a type that is none of the ten kinds.
KyGameObjectiveInstance* ManagerMakeObjective(const KyGameObjectiveTemplate& objectiveTemplate,
                                              const KyGameObjectiveDataTypes::KyObjectiveConfig& config, float delta)
{
    const uint32_t type = objectiveTemplate.GetParams().typeHash;
    const auto kind = ManagerKinds().find(type);
    // A registered factory wins over the built-in kinds, so registering a built-in type replaces
    // it. A null factory counts as not registered and falls through to the tests below.
    if (kind != ManagerKinds().end() && kind->second != nullptr)
        return kind->second(objectiveTemplate, config, delta);
    if (type == KyHash::Compute("killenemies"))
        return KyKillEnemiesGameObjectiveInstance::Create(objectiveTemplate, config, delta);
    if (type == KyHash::Compute("carryobject"))
        return KyCarryObjectGameObjectiveInstance::Create(objectiveTemplate, config, delta);
    if (type == KyHash::Compute("pickupobjects"))
        return KyPickupObjectsGameObjectiveInstance::Create(objectiveTemplate, config, delta);
    if (type == KyHash::Compute("killwave"))
        return KyKillWaveGameObjectiveInstance::Create(objectiveTemplate, config, delta);
    if (type == KyHash::Compute("killenemygroup"))
        return KyKillEnemyGroupGameObjectiveInstance::Create(objectiveTemplate, config, delta);
    // Make is asked before the table check. When it returns null the type may still be one of the
    // ten, and the lines below decide that.
    if (KyGameObjectiveInstance* made = KyDefendObjectiveKinds::Make(objectiveTemplate, config, delta))
        return made;
    if (std::find(std::begin(kManagerKindTypes), std::end(kManagerKindTypes), type) == std::end(kManagerKindTypes))
        return nullptr;
    // Reached by a listed type that no branch above has built, such as "survival" when Make
    // returns null for it. Such an objective runs on the base class alone.
    return new KyGameObjectiveInstance(objectiveTemplate);
}

// Works on a plain vector with a linear search, which is enough for the small capacities used
// here. A full list drops the new id without any report.
void ManagerAddUnique(std::vector<uint32_t>& list, uint32_t id, uint32_t capacity)
{
    if (list.size() < capacity && std::find(list.begin(), list.end(), id) == list.end())
        list.push_back(id);
}

void ManagerWriteList(KyOutputStream& stream, const std::vector<uint32_t>& list)
{
    // The count travels as one byte, so a list must hold at most 255 ids. kMaxUsedTemplates (64)
    // and kMaxCompleted (8) stay well below that.
    stream.WriteU8(uint8_t(list.size()));
    for (uint32_t id : list)
        stream.WriteU32(id);
}

// Reads a counted list, keeping at most capacity ids (the rest are read and dropped).
void ManagerReadList(KyInputStream& stream, std::vector<uint32_t>& list, uint32_t capacity)
{
    list.clear();
    const uint32_t count = stream.ReadU8();
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t id = stream.ReadU32();
        // Ids over the capacity still have to be taken from the stream, or the next list would
        // start in the middle of this one. With a count of 10 and a capacity of 8, ten ids are
        // read and the first eight are kept.
        if (list.size() < capacity)
            list.push_back(id);
    }
}
}  // namespace

void KyDefendObjectiveKinds::PlayVictoryExplosion(float x, float y)
{
    // The caller gives a ground position only; the height is fixed at 0.
    const float position[3] = {x, y, 0.0f};
    KyGameObjectiveManager::PlayVictoryExplosion(position);
}

// Registering a type again replaces its earlier factory, because the map holds one factory per
// hash.
void KyGameObjectiveManager::RegisterKind(uint32_t typeHash, KindFactory factory) { ManagerKinds()[typeHash] = factory; }
void KyGameObjectiveManager::UnregisterKind(uint32_t typeHash) { ManagerKinds().erase(typeHash); }

// m_store ends up non-null whether or not a store is passed in, and the other methods use it
// without a check. m_ownedStore is filled only when the manager made the store itself, which is
// how the destructor knows whether to clear it.
KyGameObjectiveManager::KyGameObjectiveManager(KyGameUserManagerBase* users, KyGameObjectiveDataManager* store)
    : m_userManager(users)
{
    if (store == nullptr)
    {
        m_ownedStore = std::make_unique<KyGameObjectiveDataManager>();
        store = m_ownedStore.get();
    }
    m_store = store;
    m_receiver = new KyEntityMessageReceiver<KyGameObjectiveManager>(this);
    // This reference is held until the Release in the destructor, so the receiver object outlives
    // its own Destroy call there.
    m_receiver->AddRef();
    // Needs the receiver made above, because the subscriptions are stored against its entity
    // handle.
    Subscribe(true);
    // The hits the actors deal reach the game's objective manager.
    KyObjectiveHooks::g_hitHandler = [](KyEntityMessage& message)
    {
        // The handler captures nothing and looks the manager up at each hit. A hit that arrives
        // while the services hold no manager is dropped.
        if (KyGameObjectiveManager* objectives = KyGameServices::Get().m_objectiveManager)
            objectives->HandleMessage(message);
    };
}

// The order matters: new objectives are refused first, then messages are cut off, then the running
// objective goes, and only then are the templates it was made from cleared. A store passed in by
// the caller is left untouched.
KyGameObjectiveManager::~KyGameObjectiveManager()
{
    m_enabled = 0;
    Subscribe(false);
    DestroyCurrentObjective();
    if (m_ownedStore != nullptr)
    {
        m_ownedStore->SetObjectiveLoadPending(true);
        m_ownedStore->SetPlaylistLoadPending(true);
        m_ownedStore->ClearTemplates();
        m_ownedStore->ClearPlaylists();
    }
    // The receiver can outlive the manager through other references, so it must forget its owner
    // before it is destroyed and released.
    m_receiver->SetOwner(nullptr);
    // At shutdown the entity manager may already be gone. Destroy is skipped then, but the
    // manager's own reference is still given back.
    if (KyEntityMgr::PeekInstance() != nullptr)
        m_receiver->Destroy();
    m_receiver->Release();
    m_receiver = nullptr;
}

// Walks the same name list in both directions, so whatever was subscribed is also unsubscribed.
// Does nothing without an entity manager or a valid receiver handle.
void KyGameObjectiveManager::Subscribe(bool subscribe)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || !m_receiver->GetHandle().IsValid())
        return;
    for (const char* name : kManagerSubscriptions)
    {
        if (subscribe)
            entities->SubscribeToMsg(m_receiver->GetHandle(), KyHash::Compute(name));
        else
            entities->UnSubscribeToMsg(m_receiver->GetHandle(), KyHash::Compute(name));
    }
}

KyEntityHandle KyGameObjectiveManager::GetReceiverHandle() const { return m_receiver->GetHandle(); }

void KyGameObjectiveManager::SetTemplatesLoadPending()
{
    m_store->SetObjectiveLoadPending(true);
    m_store->SetPlaylistLoadPending(true);
}

// Ends the pending state that SetTemplatesLoadPending began, then gathers the names of all
// templates into one list without duplicates, in the order they are first met. The list is rebuilt
// from scratch, so a second call doesn't double it.
void KyGameObjectiveManager::CollectPreloadTemplateNames()
{
    m_store->SetObjectiveLoadPending(false);
    m_store->SetPlaylistLoadPending(false);
    m_preloadNames.clear();
    std::vector<KyStringFixed<64>> names;
    for (uint32_t i = 0; i < m_store->GetTemplateCount(); ++i)
    {
        names.clear();
        m_store->GetTemplate(i)->CollectPreloadTemplateNames(names);
        for (const KyStringFixed<64>& name : names)
            if (std::find(m_preloadNames.begin(), m_preloadNames.end(), name) == m_preloadNames.end())
                m_preloadNames.push_back(name);
    }
}

// Builds the objective but doesn't start it; ActivateObjective does that. Returns false while the
// manager is disabled, which is its state after construction, or for an unknown id, and in both
// cases the current objective stays. If no instance can be made for the template's type, the old
// objective has already been destroyed and none is left.
bool KyGameObjectiveManager::CreateObjective(uint32_t templateId, float timeDeltaPercent)
{
    const KyGameObjectiveTemplate* objectiveTemplate = m_store->FindTemplate(templateId);
    if (m_enabled == 0 || objectiveTemplate == nullptr)
        return false;
    KyScopedLock lock(m_lock);
    DestroyCurrentLocked();
    // The level's standing time change and the caller's own are added together. A standing 25 and
    // a caller's 5 give the factory 30.
    const float delta = GetObjectiveTimeDelta() + timeDeltaPercent;
    std::unique_ptr<KyGameObjectiveInstance> objective(ManagerMakeObjective(*objectiveTemplate, m_store->GetConfig(), delta));
    if (objective == nullptr)
        return false;
    objective->SetUserManager(m_userManager);
    // Points are drawn again while any of them lies in an extract zone, at most five times. If the
    // fifth set still touches a zone it is kept, so a crowded level can't hang the loop. An
    // objective without points leaves at once.
    for (int32_t i = 0; i < kMaxInterestPointCalculations; ++i)
    {
        objective->CalculateInterestPoints();
        const auto& points = objective->GetInterestPoints();
        if (points.empty())
            break;
        const bool inZone = std::any_of(points.begin(), points.end(), [](const KyInterestPoint& point) {
            return KyExtractComponent::IsInsideExtractZone(Math::KyVector2(point.x, point.y));
        });
        if (!inZone)
            break;
    }
    KyLog(kLogStatus, g_logChannelDefault, "KyGameObjectiveManager::CreateObjective", "Created objective %s",
          objectiveTemplate->GetId());
    // Stored only after the points are settled, so m_current never holds a half-prepared
    // objective. m_currentTemplateId must change with it, because ActivateObjective looks the
    // template up by that id.
    m_current = std::move(objective);
    m_currentTemplateId = templateId;
    ManagerAddUnique(m_usedTemplates, templateId, kMaxUsedTemplates);
    return true;
}

// Expects a CreateObjective before it. Returns false when there is no objective or its template is
// no longer in the store.
bool KyGameObjectiveManager::ActivateObjective()
{
    const KyGameObjectiveTemplate* objectiveTemplate = m_store->FindTemplate(m_currentTemplateId);
    if (m_current == nullptr || objectiveTemplate == nullptr)
        return false;
    KyLog(kLogStatus, g_logChannelDefault, "KyGameObjectiveManager::ActivateObjective", "Activating current objective!");
    // The listener goes in before the start, so that an objective that ends during
    // BeginAndActivate still reports to OnEndObjective.
    m_current->AddEndListener(&KyGameObjectiveManager::OnEndObjective, this);
    KyGameObjectiveInstance* objective = m_current.get();
    objective->BeginAndActivate();
    ManagerBroadcast(kManagerMsgInformBeginObjective);
    const KyStringFixed<64>& soundtrack = objectiveTemplate->GetParams().soundtrack;
    if (soundtrack.Length() > 0)
        AddOverrideSoundtrack(soundtrack.CStr());
    // Remembered so that DestroyCurrentObjective knows whether an override has to be removed. An
    // empty name is stored too and clears the one before.
    m_overrideSoundtrack = soundtrack;
    PushObjectiveRichPresence();
    return true;
}

// Saves the situation and text shown so far, then replaces them with the objective's. One level of
// saving is kept, so a second push is refused: it would overwrite the saved values with the first
// objective's own.
void KyGameObjectiveManager::PushObjectiveRichPresence()
{
    if (m_current == nullptr)
        return;
    const KyGameObjectiveTemplate* objectiveTemplate = m_store->FindTemplate(m_current->GetIdHash());
    if (objectiveTemplate == nullptr || objectiveTemplate->GetParams().richPresenceId.Length() == 0)
        return;
    if (m_richPresencePushed != 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameObjectiveManager::PushObjectiveRichPresence",
              "Pushing multiple objective rich presence is not supported");
        return;
    }
    // -1 and an empty text stand for "nothing saved". They remain when no presence manager is set,
    // although the push still counts as done.
    m_savedPresenceKey = -1;
    m_savedPresenceText.Clear();
    if (m_richPresence != nullptr)
    {
        m_savedPresenceKey = m_richPresence->GetSituation();
        m_savedPresenceText = m_richPresence->GetName();
        m_richPresence->SetSituation(kManagerRichPresenceObjective, objectiveTemplate->GetParams().richPresenceId.CStr());
    }
    m_richPresencePushed = 1;
}

// The result tells whether a boss message was broadcast. False means there is no objective, no
// template for it, or a template that doesn't ask for the incoming boss display.
bool KyGameObjectiveManager::RequestPreObjectiveAnimation()
{
    if (m_current == nullptr)
        return false;
    const KyGameObjectiveTemplate* objectiveTemplate = m_store->FindTemplate(m_current->GetIdHash());
    if (objectiveTemplate == nullptr || !objectiveTemplate->GetParams().showIncomingBossUi)
        return false;
    if (m_bossPreviewEnabled != 0)
    {
        ManagerBroadcast(kManagerMsgPreviewBossIncoming);
        KyLog(kLogStatus, g_logChannelDefault, "KyGameObjectiveManager::RequestPreObjectiveAnimation",
              "Requesting preview boss animation");
    }
    else
    {
        ManagerBroadcast(kManagerMsgShowIncomingBoss);
        KyLog(kLogStatus, g_logChannelDefault, "KyGameObjectiveManager::RequestPreObjectiveAnimation",
              "Requesting Incoming Boss animation");
    }
    return true;
}

// Acts on an active objective only, so one that hasn't begun, or has already ended, keeps its
// result. FailCurrentObjective follows the same rule.
void KyGameObjectiveManager::SucceedCurrentObjective()
{
    KyScopedLock lock(m_lock);
    if (m_current != nullptr && m_current->GetResult() == KyGameObjectiveInstance::kResultActive)
        m_current->Succeed();
}

void KyGameObjectiveManager::FailCurrentObjective()
{
    KyScopedLock lock(m_lock);
    if (m_current != nullptr && m_current->GetResult() == KyGameObjectiveInstance::kResultActive)
        m_current->Fail();
}

// The caller must hold m_lock. An active objective is cancelled before it is freed, so it leaves
// the active state while it still exists; one that was merely created, or has ended, is freed
// directly.
void KyGameObjectiveManager::DestroyCurrentLocked()
{
    if (m_current == nullptr)
        return;
    if (m_current->GetResult() == KyGameObjectiveInstance::kResultActive)
        m_current->Cancel();
    m_current.reset();
}

// Can be called with no objective running: the soundtrack check, the broadcast and the tick reset
// still take place.
void KyGameObjectiveManager::DestroyCurrentObjective()
{
    {
        KyScopedLock lock(m_lock);
        DestroyCurrentLocked();
        if (m_overrideSoundtrack.Length() > 0)
        {
            // The remembered name is cleared even without an entity manager, so a later call
            // doesn't try to remove the same override again.
            if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            {
                KyEntityMessage message(kManagerMsgRemoveOverrideSoundtrack);
                message.SetArgument<int32_t>(kLevelOverrideSoundtrackSlot0);
                entities->SendMsgToSubscribers(message);
            }
            m_overrideSoundtrack.Clear();
        }
    }
    // Sent after the inner block has released its hold on m_lock, and after m_current is empty, so
    // a subscriber that asks for the current objective finds none.
    ManagerBroadcast(kManagerMsgInformDestroyCurrentObjective);
    m_allowTick = 0;
}

// Amounts are handed over record by record. When no objective is active the whole list is dropped,
// not kept for the next one.
void KyGameObjectiveManager::SetContributions(const std::vector<KyObjectiveContribution>& contributions)
{
    KyScopedLock lock(m_lock);
    if (m_current == nullptr || m_current->GetResult() != KyGameObjectiveInstance::kResultActive)
        return;
    for (const KyObjectiveContribution& record : contributions)
        m_current->SetContribution(record.handle, record.amount);
}

void KyGameObjectiveManager::Tick(float dt)
{
    KyScopedLock lock(m_lock);
    // m_allowTick holds time back for the manager and the objective alike. DestroyCurrentObjective
    // resets it, so a new objective doesn't tick until it is allowed again.
    if (m_current == nullptr || m_allowTick == 0)
        return;
    m_current->SetAllowTick(1);
    m_current->Tick(dt);
}

// -1 means no objective at all, which keeps that case apart from an objective that exists but
// hasn't started.
int32_t KyGameObjectiveManager::GetCurrentObjectiveResult()
{
    KyScopedLock lock(m_lock);
    return m_current != nullptr ? m_current->GetResult() : -1;
}

// Gives an id while the objective is created or active. Once it has ended the result is null, even
// though the instance may still be there.
const char* KyGameObjectiveManager::GetCurrentObjectiveId()
{
    KyScopedLock lock(m_lock);
    if (m_current == nullptr)
        return nullptr;
    const int32_t result = m_current->GetResult();
    return result == KyGameObjectiveInstance::kResultCreated || result == KyGameObjectiveInstance::kResultActive
               ? m_current->GetId().CStr()
               : nullptr;
}

bool KyGameObjectiveManager::HasObjectiveTemplates() const
{
    // Templates to start: the installed playlist chose some.
    return m_store->GetTemplateCount() > 0 && !(m_randomPool.empty() && m_sequence.empty());
}

// Looks the template up by the running objective's own id hash, while
// IsCurrentTemplateIncomingBossShown uses the id last given to CreateObjective or read from a
// progress snapshot.
bool KyGameObjectiveManager::IsCurrentObjectiveIncomingBossShown() const
{
    const KyGameObjectiveTemplate* objectiveTemplate =
        m_current != nullptr ? m_store->FindTemplate(m_current->GetIdHash()) : nullptr;
    return objectiveTemplate != nullptr && objectiveTemplate->GetParams().showIncomingBossUi;
}

bool KyGameObjectiveManager::IsCurrentTemplateIncomingBossShown() const
{
    const KyGameObjectiveTemplate* objectiveTemplate =
        m_current != nullptr ? m_store->FindTemplate(m_currentTemplateId) : nullptr;
    return objectiveTemplate != nullptr && objectiveTemplate->GetParams().showIncomingBossUi;
}

void KyGameObjectiveManager::GetTrackedEntities(std::vector<uint32_t>& networkIds)
{
    // Cleared first, so the caller gets an empty list and not its old contents when nothing is
    // running.
    networkIds.clear();
    KyScopedLock lock(m_lock);
    if (m_current != nullptr)
        m_current->GetTrackedEntities(networkIds);
}

const KyGameObjectiveDataTypes::KyObjectiveConfig* KyGameObjectiveManager::GetObjectiveConfig() const
{
    return &m_store->GetConfig();
}

// Picks one change, not the sum. The sign of the first entry decides the direction and the
// strongest entry in that direction wins: {10, 25, -5} gives 25, and {-10, 5, -30} gives -30. An
// empty list gives 0.
float KyGameObjectiveManager::GetObjectiveTimeDelta() const
{
    if (m_objectiveTimeDeltas.empty())
        return 0.0f;
    float result = 0.0f;
    const bool positive = m_objectiveTimeDeltas.front() > 0.0f;
    for (float delta : m_objectiveTimeDeltas)
        result = positive ? std::max(result, delta) : std::min(result, delta);
    return result;
}

// ReadProgressSnapshot must take the fields in this same order and width, since nothing in the
// stream marks them. The three counters travel as single bytes.
void KyGameObjectiveManager::WriteProgressSnapshot(KyOutputStream& stream)
{
    KyScopedLock lock(m_lock);
    stream.WriteU32(m_currentTemplateId);
    stream.WriteU8(uint8_t(m_sequenceIndex));
    stream.WriteU8(uint8_t(m_rotatingIndex));
    stream.WriteU8(uint8_t(m_objectivesCompleted));
    ManagerWriteList(stream, m_usedTemplates);
    ManagerWriteList(stream, m_completedThisLevel);
    ManagerWriteList(stream, m_completedEarlier);
}

void KyGameObjectiveManager::ReadProgressSnapshot(KyInputStream& stream)
{
    KyScopedLock lock(m_lock);
    m_currentTemplateId = stream.ReadU32();
    m_sequenceIndex = stream.ReadU8();
    m_rotatingIndex = stream.ReadU8();
    m_objectivesCompleted = stream.ReadU8();
    // A peer's counts are not trusted: each list keeps at most its capacity.
    ManagerReadList(stream, m_usedTemplates, kMaxUsedTemplates);
    ManagerReadList(stream, m_completedThisLevel, kMaxCompleted);
    ManagerReadList(stream, m_completedEarlier, kMaxCompleted);
}

void KyGameObjectiveManager::WriteObjectiveSnapshot(KyOutputStream& stream, uint32_t flags)
{
    KyScopedLock lock(m_lock);
    if (m_current == nullptr)
    {
        // 255 stands in the place of the result byte to say that no objective follows, so no real
        // result may use that value.
        stream.WriteU8(kNoObjectiveSnapshot);
        return;
    }
    stream.WriteU8(uint8_t(m_current->GetResult()));
    m_current->ToSnapshot(stream, flags);
}

void KyGameObjectiveManager::ReadObjectiveSnapshot(KyInputStream& stream)
{
    KyScopedLock lock(m_lock);
    const uint8_t result = stream.ReadU8();
    if (m_current == nullptr)
        return;
    // The sender's objective already runs while the local one was only created. It is started here
    // first, so that the end listener, the begin broadcast and the soundtrack are in place before
    // the received state is applied.
    if (result == KyGameObjectiveInstance::kResultActive &&
        m_current->GetResult() == KyGameObjectiveInstance::kResultCreated)
        ActivateObjective();
    m_current->FromSnapshot(result, stream);
}

bool KyObjectiveQueries::HasCurrentObjective()
{
    const KyGameObjectiveManager* objectives = KyGameServices::Get().m_objectiveManager;
    return objectives != nullptr && objectives->GetCurrentObjective() != nullptr;
}

// Returns a copy, so the caller can keep it while the manager's list changes. Without a manager
// the list is empty.
std::vector<uint32_t> KyObjectiveQueries::GetCompletedObjectives()
{
    KyGameObjectiveManager* objectives = KyGameServices::Get().m_objectiveManager;
    return objectives != nullptr ? objectives->GetCompletedObjectives() : std::vector<uint32_t>();
}
