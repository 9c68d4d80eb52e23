// The objective manager's messages: level frame, queries, level modifiers,
// and the end of an objective.
#include <algorithm>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameObjectiveDataManager.h"
#include "game/data/KyGameObjectiveTemplates.h"
#include "game/objective/KyGameObjectiveInstance.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "game/objective/KyKillWaveGameObjectiveInstance_local.h"
#include "game/online/KyGameServices.h"
#include "game/objective/KyGameObjectiveManager_local.h"
#include "game/objective/KyObjectiveLevel_local.h"
#include "game/online/KyObjectiveMessages.h"
#include "game/objective/KyObjectiveServices.h"
#include "game/online/KyGameRichPresenceManager.h"

using namespace KyObjectiveManagerLocal;

namespace
{
// Ids that HandleMessage compares against. Each text must match the name in kManagerSubscriptions,
// or its branch is never taken and the message falls through to the current objective.
constexpr uint32_t kMessagesQueryDisplay = KyHash::Compute("QueryObjectiveDisplay");
constexpr uint32_t kMessagesLevelEnd = KyHash::Compute("LevelEnd");
constexpr uint32_t kMessagesLevelStart = KyHash::Compute("LevelStart");
constexpr uint32_t kMessagesBeginLevelLoad = KyHash::Compute("InformBeginLevelLoad");
constexpr uint32_t kMessagesSetPlaylist = KyHash::Compute("SetObjectivePlaylist");
constexpr uint32_t kMessagesSetBlacklist = KyHash::Compute("SetEnemyCategoryBlacklist");
constexpr uint32_t kMessagesHudIcons = KyHash::Compute("InformNumHudObjectiveIcons");
constexpr uint32_t kMessagesApplyModifier = KyHash::Compute("ApplyLevelModifier");
constexpr uint32_t kMessagesBeforeExtract = KyHash::Compute("InformNumObjectivesBeforeExtractEnabled");
constexpr uint32_t kMessagesBonusSlots = KyHash::Compute("SetBonusLevelDeltaEnemySlotRequirementMessage");
constexpr uint32_t kMessagesQueryBossPreview = KyHash::Compute("QueryIsBossPreviewObjectiveEnabled");
constexpr uint32_t kMessagesAllowTick = KyHash::Compute("AllowObjectiveToTick");
constexpr uint32_t kMessagesQueryMiniboss = KyHash::Compute("QueryCurrentLevelMinibossObjective");

// Stat ids for HandleApplyLevelModifierMessage, compared with the statId of the incoming modifier.
// The texts are hashed in lower case, unlike the message names above.
constexpr uint32_t kModifierDeltaTime = KyHash::Compute("deltaobjectivetimepercent");
constexpr uint32_t kModifierMiniboss = KyHash::Compute("enableminiboss");
constexpr uint32_t kModifierBossPreview = KyHash::Compute("enablebosspreview");
constexpr uint32_t kModifierOverridePlaylist = KyHash::Compute("overrideobjectiveplaylist");
constexpr uint32_t kModifierPrune = KyHash::Compute("pruneobjective");

constexpr const char* kMessagesShopTemplate = "shopkid";
}  // namespace

// Compares the id with one known message after another and returns at the first match. LevelStart
// and LevelEnd reach the current objective from inside their handlers. A subscribed message with
// no branch here, such as PostTick, goes to the current objective at the bottom.
int32_t KyGameObjectiveManager::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kMessagesQueryDisplay)
    {
        auto* display = message.GetArgument<KyGameObjectiveDataTypes::KyObjectiveDisplayData*>();
        if (display == nullptr)
            return kMsgResultHandled;
        // HandleLevelEnd destroys the objective under this same lock, so m_current can't go away
        // between the test and the FillDisplayData call.
        KyScopedLock lock(m_lock);
        if (m_current != nullptr)
            m_current->FillDisplayData(*display);
        else
        {
            // With no objective running, every field written here gets an empty value, so the
            // caller doesn't go on showing what its struct held before. A displayStyle of -1 marks
            // that there is nothing to display.
            display->displayStyle = -1;
            display->label.Clear();
            display->hasValue = 0;
            display->valueFlag = 0;
            display->value = 0.0f;
            display->ratio = 0.0f;
            display->progress = 0.0f;
        }
        return kMsgResultHandled;
    }
    if (id == kMessagesLevelEnd)
    {
        HandleLevelEnd(message);
        return kMsgResultHandled;
    }
    if (id == kMessagesLevelStart)
    {
        HandleLevelStart(message);
        return kMsgResultHandled;
    }
    if (id == kMessagesBeginLevelLoad)
    {
        HandleBeginLevelLoad();
        return kMsgResultHandled;
    }
    if (id == kMessagesSetPlaylist)
        return HandleSetObjectivePlaylistMessage(message);
    if (id == kMessagesSetBlacklist)
    {
        // The list is copied, so the sender may free its own afterwards. A null list is a valid
        // request and empties the blacklist.
        if (const auto* list = message.GetArgument<const std::vector<uint32_t>*>())
            m_categoryBlacklist = *list;
        else
            m_categoryBlacklist.clear();
        return kMsgResultHandled;
    }
    if (id == kMessagesHudIcons)
    {
        m_hudObjectiveIconCount = message.GetArgument<int32_t>();
        return kMsgResultHandled;
    }
    if (id == kMessagesApplyModifier)
    {
        // The argument carries the modifier, and the result slot is used as an input: true applies
        // the modifier, false takes it away again.
        const KyLevelModifier* modifier = message.GetArgument<const KyLevelModifier*>();
        return modifier != nullptr ? HandleApplyLevelModifierMessage(*modifier, message.GetResult<bool>())
                                   : int32_t(kMsgResultNotHandled);
    }
    if (id == kMessagesBeforeExtract)
    {
        // Stored as one less than the number sent: 3 is kept as 2, and 1 as 0. Code that reads
        // m_objectivesBeforeExtract has to allow for this.
        m_objectivesBeforeExtract = message.GetArgument<int32_t>() - 1;
        return kMsgResultHandled;
    }
    if (id == kMessagesBonusSlots)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        m_bonusLevelDeltaEnemySlotRequirement = message.GetArgument<float>();
        return kMsgResultHandled;
    }
    if (id == kMessagesQueryBossPreview)
    {
        if (uint8_t* out = message.GetArgument<uint8_t*>())
            *out = m_bossPreviewEnabled;
        return kMsgResultHandled;
    }
    if (id == kMessagesAllowTick)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        m_allowTick = message.GetArgument<bool>() ? 1 : 0;
        return kMsgResultHandled;
    }
    if (id == kMessagesQueryMiniboss)
    {
        // While the manager is not enabled, that is before LevelStart and after LevelEnd, the
        // caller's string stays as it was although the message counts as handled. A caller should
        // therefore pass in an empty string.
        if (m_enabled != 0)
            if (auto* out = message.GetArgument<KyStringFixed<64>*>())
                *out = m_bossObjectiveId;
        return kMsgResultHandled;
    }
    // Whatever was not matched above is left to the running objective, and its answer becomes the
    // manager's. With no objective the message is reported as not handled.
    KyScopedLock lock(m_lock);
    return m_current != nullptr ? m_current->HandleMessage(message) : int32_t(kMsgResultNotHandled);
}

// Starts the level's bookkeeping afresh. The lock is held to the end, through both broadcasts, so
// no other thread that takes it sees half-reset lists.
void KyGameObjectiveManager::HandleLevelStart(KyEntityMessage& message)
{
    KyScopedLock lock(m_lock);
    // The objective gets the message before the lists and counters below are reset, so it still
    // finds the manager's earlier state.
    if (m_current != nullptr)
        m_current->HandleMessage(message);
    m_currentTemplateId = KyHash::kInvalid;
    m_usedTemplates.clear();
    m_completedThisLevel.clear();
    m_completedEarlier.clear();
    std::vector<uint32_t> previous;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        // Subscribers get a pointer to the local vector and have to fill it during the send,
        // because the loop below reads it at once and it dies with this method.
        KyEntityMessage query(kManagerMsgQueryPreviousCompleted);
        query.SetArgument<std::vector<uint32_t>*>(&previous);
        entities->SendMsgToSubscribers(query);
    }
    // Ids beyond kMaxCompleted are dropped in the order received, so the first ones win.
    for (uint32_t completed : previous)
        if (m_completedEarlier.size() < kMaxCompleted)
            m_completedEarlier.push_back(completed);
    // The HUD is hidden when the playlist has fewer entries than the HUD has icons: 2 entries with
    // 3 icons send the request, 3 with 3 do not. An empty sequence never sends it.
    if (!m_sequence.empty() && int32_t(m_sequence.size()) < m_hudObjectiveIconCount)
        ManagerBroadcast(kManagerMsgRequestHideObjectiveHud);
    m_objectivesCompleted = 0;
    m_enabled = 1;
}

void KyGameObjectiveManager::HandleLevelEnd(KyEntityMessage& message)
{
    // Raised before the objective is destroyed, because OnEndObjective restores the saved rich
    // presence only at depth 0. An objective that ends during this call leaves the presence alone.
    ++m_levelEndDepth;
    {
        KyScopedLock lock(m_lock);
        // Has to come before DestroyCurrentObjective, or the objective would never hear of the
        // level's end.
        if (m_current != nullptr)
            m_current->HandleMessage(message);
        DestroyCurrentObjective();
        // Cleared only after the objective is destroyed: OnEndObjective reads the award events and
        // the boss preview flag to fill its record, so clearing them earlier would lose them for
        // an objective that ends here.
        m_awardEvents.clear();
        m_bossObjectiveId.Clear();
        m_bossPreviewEnabled = 0;
        m_playlistOverride.Clear();
        m_pruneList.clear();
        m_enabled = 0;
    }
    --m_levelEndDepth;
}

// Resets what belongs to one level's playlist and refills the random pool from the template store.
// Time deltas from earlier modifiers are dropped too, so those for the new level have to be
// applied after this message.
void KyGameObjectiveManager::HandleBeginLevelLoad()
{
    KyScopedLock lock(m_lock);
    m_randomPool.clear();
    // Takes templates in store order until the pool is full; those past kMaxRandomPool can't be
    // drawn from it. The pool keeps hashes of the ids, not the texts.
    for (uint32_t i = 0; i < m_store->GetTemplateCount() && m_randomPool.size() < kMaxRandomPool; ++i)
        m_randomPool.push_back(KyHash::Compute(m_store->GetTemplateId(i)));
    // An empty sequence has a meaning of its own: OnEndObjective then reports that more objectives
    // follow, whatever the index is.
    m_sequence.clear();
    m_advanceOnFail = 0;
    m_loop = 0;
    m_playlistName.Clear();
    m_objectiveTimeDeltas.clear();
}

// Applies or removes one modifier, chosen by its stat id. Time deltas and pruned ids are lists, so
// several modifiers can be active side by side; the boss id and the playlist override hold one
// value, and the latest one applied replaces the one before.
int32_t KyGameObjectiveManager::HandleApplyLevelModifierMessage(const KyLevelModifier& modifier, bool apply)
{
    const uint32_t stat = modifier.statId;
    if (stat == kModifierDeltaTime)
    {
        KyGameDesignData* data = KyGameDesignData::PeekInstance();
        const KyLevelModifierDataManager* store = data != nullptr ? data->GetLevelModifierDataManager() : nullptr;
        const KyLevelModifierMetadata* metadata = store != nullptr ? store->FindLevelModifierMetadata(stat) : nullptr;
        if (metadata == nullptr)
            return 0;
        // The float member of amountValue is read only when the metadata declares the amount a
        // float. Other amount types change nothing but still count as handled.
        if (metadata->amountType == kLevelModifierParamFloat)
        {
            if (apply)
                m_objectiveTimeDeltas.push_back(modifier.amountValue.f);
            else
            {
                // Removal finds the delta by exact float comparison, which works because the same
                // modifier value was stored unchanged. One entry goes per call: removing 0.1 from
                // {0.1, 0.2, 0.1} leaves {0.2, 0.1}.
                const auto found =
                    std::find(m_objectiveTimeDeltas.begin(), m_objectiveTimeDeltas.end(), modifier.amountValue.f);
                if (found != m_objectiveTimeDeltas.end())
                    m_objectiveTimeDeltas.erase(found);
            }
        }
        return kMsgResultHandled;
    }
    if (stat == kModifierMiniboss)
    {
        m_bossObjectiveId = apply ? modifier.amountText : KyStringFixed<64>();
        return kMsgResultHandled;
    }
    if (stat == kModifierBossPreview)
    {
        m_bossObjectiveId = apply ? modifier.amountText : KyStringFixed<64>();
        // An applied modifier with an empty text leaves the preview off, since there is no boss to
        // preview. Removing always turns it off.
        m_bossPreviewEnabled = apply && m_bossObjectiveId.Length() > 0 ? 1 : 0;
        return kMsgResultHandled;
    }
    if (stat == kModifierOverridePlaylist)
    {
        // Removing the modifier takes its override away.
        if (apply)
            m_playlistOverride = modifier.paramText;
        else if (m_playlistOverride == modifier.paramText)
            m_playlistOverride.Clear();
        return kMsgResultHandled;
    }
    if (stat == kModifierPrune)
    {
        // Removing the modifier takes its id off the prune list again.
        const uint32_t id = KyHash::Compute(modifier.paramText.CStr());
        // Two modifiers may prune the same objective, and the id is then listed twice. Each
        // removal takes off one entry, so the id stays pruned until both are gone.
        if (apply)
            m_pruneList.push_back(id);
        else
        {
            const auto found = std::find(m_pruneList.begin(), m_pruneList.end(), id);
            if (found != m_pruneList.end())
                m_pruneList.erase(found);
        }
        return kMsgResultHandled;
    }
    // Stats that mean nothing to the manager are reported as handled too; only a null modifier
    // gives "not handled", back in HandleMessage.
    return kMsgResultHandled;
}

// Sends the soundtrack as a pointer in the message's result slot, with the slot number as the
// argument. The struct lives on this stack frame, so a receiver that needs it later must copy it.
void KyGameObjectiveManager::AddOverrideSoundtrack(const char* name)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    KyLevelOverrideSoundtrack soundtrack;
    soundtrack.name = name;
    soundtrack.mode = 0;
    KyEntityMessage message(kManagerMsgAddOverrideSoundtrack);
    message.SetArgument<int32_t>(kLevelOverrideSoundtrackSlot0);
    message.SetResult<const KyLevelOverrideSoundtrack*>(&soundtrack);
    entities->SendMsgToSubscribers(message);
}

void KyGameObjectiveManager::PlayVictoryExplosion(const float (&position)[3])
{
    KyObjectiveServices& services = KyObjectiveServices::Get();
    float cx = 0.0f, cy = 0.0f, minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    float x = position[0], y = position[1];
    // With an active camera the effect goes to the middle of the visible area instead of the given
    // point: bounds of 0 to 40 give x = 20. The depth still comes from position[2].
    if (services.getActiveCameraView(cx, cy, minX, maxX, minY, maxY))
    {
        x = (minX + maxX) * 0.5f;
        y = (minY + maxY) * 0.5f;
    }
    services.spawnParticleEffect("post.victory.explosion", x, y, position[2]);
    services.playSoundByName("sb_grenade_explode");
    // Effect and sound don't depend on the entity manager; only the kill message is left out when
    // there is none.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(kManagerMsgHealthKillAllEnemies);
        message.SetArgument<bool>(false);
        entities->SendMsgToSubscribers(message);
    }
}

// Spawns the shop on the host only, then sets it up with two messages. A failed objective still
// gets a shop, but one told not to dispense.
void KyGameObjectiveManager::SpawnLevelShop(const float (&position)[3], uint32_t paletteHandle, bool failed)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (m_userManager == nullptr || !m_userManager->IsHost() || entities == nullptr)
        return;
    KyEntityMessage query(kManagerMsgQueryCanAddLevelShop);
    // The argument doubles as the answer. It starts as false, so the shop is spawned only if some
    // subscriber sets it to true.
    query.SetArgument<bool>(false);
    entities->SendMsgToSubscribers(query);
    if (!query.GetArgument<bool>())
        return;
    // The entity is needed right away, because the palette and dispense messages are addressed to
    // its handle. Depth is fixed at 0, and position[2] is not used.
    KyEntity* shop =
        KyRequestSpawnEntityImmediateMessageDefs::Send(kMessagesShopTemplate, position[0], position[1], 0.0f);
    if (shop == nullptr)
        return;
    KyEntityMessage palette(kManagerMsgSetPalette);
    palette.SetArgument<uint32_t>(paletteHandle);
    entities->SendMsg(shop->GetHandle(), palette);
    KyEntityMessage dispense(kManagerMsgSetEnableDispense);
    dispense.SetArgument<bool>(!failed);
    entities->SendMsg(shop->GetHandle(), dispense);
}

// Callback for an objective's end; context must be the manager itself. It restores rich presence,
// builds the end record and sends it, then handles the shop and the success effects, and lets
// AdvanceOnEnd move on last.
void KyGameObjectiveManager::OnEndObjective(void* context, KyGameObjectiveInstance* objective)
{
    auto* manager = static_cast<KyGameObjectiveManager*>(context);
    // Done before the null checks below, so the presence is restored even without an objective.
    // The flag is cleared even when a level end skips the restore, so the saved text can't come
    // back later.
    if (manager->m_richPresencePushed != 0)
    {
        if (manager->m_levelEndDepth == 0 && manager->m_richPresence != nullptr)
            manager->m_richPresence->SetSituation(manager->m_savedPresenceKey, manager->m_savedPresenceText.CStr());
        manager->m_richPresencePushed = 0;
    }
    if (objective == nullptr || manager->m_store == nullptr)
        return;
    KyScopedLock lock(manager->m_lock);
    const KyGameObjectiveTemplate* objectiveTemplate = manager->m_store->FindTemplate(objective->GetIdHash());
    KyInformEndObjectiveMessageData record;
    std::vector<KyObjectiveContribution> contributions;
    objective->GetContributions(contributions);
    record.result = objective->GetResult();
    record.objectiveId = objective->GetId();
    std::copy(objective->GetEndPosition(), objective->GetEndPosition() + 3, record.position);
    // The record only points to the local contributions vector, so both are valid just while the
    // message is being sent.
    record.contributions = &contributions;
    // The count of completed objectives is the index: with 2 completed, the third event is used. A
    // negative count or one past the list leaves the record's default event.
    if (manager->m_objectivesCompleted >= 0 && size_t(manager->m_objectivesCompleted) < manager->m_awardEvents.size())
        record.awardEvent = manager->m_awardEvents[size_t(manager->m_objectivesCompleted)];
    // Without a template these fields keep their defaults, and the end of the objective is still
    // reported.
    if (objectiveTemplate != nullptr)
    {
        const auto& params = objectiveTemplate->GetParams();
        record.scoreEvent = params.scoreEventHash;
        record.performanceScore = params.performanceScore;
        record.minHeartsOnCompletion = params.minHeartsOnCompletion;
        record.autoExtract = params.autoExtract ? 1 : 0;
        record.isBoss = params.isBoss ? 1 : 0;
        record.bossPreview = manager->m_bossPreviewEnabled != 0 && params.isBoss ? 1 : 0;
        record.finalBoss = params.isBoss && params.finalBoss ? 1 : 0;
        record.playEndAnimation = params.playObjectiveEndAnim ? 1 : 0;
    }
    // More objectives follow when there is no fixed sequence, when it loops, or when an entry is
    // left. With 3 entries, index 1 gives 2 < 3, so true; index 2 gives 3 < 3, so false unless
    // looping.
    if (manager->m_store->GetTemplateCount() > 0)
        record.moreObjectives = manager->m_sequence.empty() || manager->m_loop != 0 ||
                                manager->m_sequenceIndex + 1 < int32_t(manager->m_sequence.size());
    if (record.autoExtract != 0)
        KyLog(kLogStatus, g_logChannelDefault, "KyGameObjectiveManager::OnEndObjective",
              "Ending objective %s with autoextract=true", record.objectiveId.CStr());
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(kManagerMsgInformEndCurrentObjective);
        message.SetArgument<const KyInformEndObjectiveMessageData*>(&record);
        entities->SendMsgToSubscribers(message);
    }
    if (objectiveTemplate != nullptr && objectiveTemplate->GetParams().spawnLevelShopOnComplete)
    {
        float position[3] = {0.0f, 0.0f, 0.0f};
        uint32_t palette = 0;
        // The shop goes to the compass target if there is one, otherwise to the camera position,
        // and to the origin if neither is available.
        if (!objective->GetCompassTarget(position, palette))
        {
            float cx = 0.0f, cy = 0.0f, minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
            if (KyObjectiveServices::Get().getActiveCameraView(cx, cy, minX, maxX, minY, maxY))
            {
                position[0] = cx;
                position[1] = cy;
            }
        }
        manager->SpawnLevelShop(position, palette, record.result == KyGameObjectiveInstance::kResultFailed);
    }
    if (record.result == KyGameObjectiveInstance::kResultSucceeded)
    {
        ManagerBroadcast(kManagerMsgObjectiveCompleteImmediate);
        if (objectiveTemplate != nullptr && objectiveTemplate->GetParams().createVictoryExplosion)
        {
            if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            {
                // The pause goes out before PlayVictoryExplosion sends its kill message, so
                // subscribers hear of it first.
                KyEntityMessage pause(kManagerMsgInformPauseMultiplierDecay);
                pause.SetArgument<int32_t>(1);
                entities->SendMsgToSubscribers(pause);
            }
            PlayVictoryExplosion(record.position);
        }
    }
    // Comes last because the record above is built from the sequence index and the completed count
    // as they stood while this objective was running.
    manager->AdvanceOnEnd(record.result, objective->GetIdHash());
}

// Without an objective manager the requirement is 1.0, so kill wave code always gets a number to
// work with.
float KyKillWaveLocal::EnemySlotRequirement()
{
    const KyGameObjectiveManager* manager = KyGameServices::Get().m_objectiveManager;
    return manager != nullptr ? manager->GetEnemySlotRequirement() : 1.0f;
}
