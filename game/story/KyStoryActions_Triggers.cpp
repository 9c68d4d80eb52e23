/*
 * Turns story steps into entity messages and collision settings. The two listener actions resolve
 * the trigger by its level entity name, pack its handle with the run's action entity and the
 * action name into a record, and broadcast that record to the message's subscribers. The remaining
 * actions address one entity by name, except that a message without a target is broadcast too.
 * Nearly all make a single attempt inside Start and finish whatever comes of it; the trigger
 * confirmation alone stays open and tries again from Tick.
 */
#include "game/story/KyStoryActions_Triggers.h"

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/level/KyLevelCollision_local.h"
#include "game/story/KyStoryActionDataTypes.h"

namespace
{
constexpr const char* kInvalidLevelEntityName = "Invalid level entity name";

// The action entity of the run the action belongs to; the null handle for a
// global run or an action without a run.
KyEntityHandle RunActionEntity(const KyStoryAction& action)
{
    const KyStoryActionContext* context = action.GetContext();
    return context != nullptr ? context->actionEntity : KyEntityHandle();
}
}  // namespace

// --- installtriggerlistener ------------------------------------------------------------

void KyInstallTriggerListenerStoryAction::Start()
{
    if (m_levelEntity.IsEmpty())
    {
        KyLog(kLogError, g_logChannelDefault, "KyInstallTriggerListenerStoryAction::Start", "%s",
              kInvalidLevelEntityName);
        m_done = true;
        return;
    }
    StartLevelEntity();
}

void KyInstallTriggerListenerStoryAction::StartLevelEntity()
{
    constexpr const char* kFunction = "KyInstallTriggerListenerStoryAction::StartLevelEntity";
    // Set first, so that every return below completes the action. A trigger that does not exist
    // yet is logged and not looked for again.
    m_done = true;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // Start has already turned away an empty name, so when called from there this error means that
    // the entity manager is missing.
    if (entities == nullptr || m_levelEntity.IsEmpty())
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "%s", kInvalidLevelEntityName);
        return;
    }
    KyEntity* trigger = KyStoryActionUtils::FindEntityByLevelEntityName(m_levelEntity.CStr());
    if (trigger == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find level entity %s", m_levelEntity.CStr());
        return;
    }
    // The message holds only a pointer to this local record, which ends with the method. A
    // subscriber that needs the data after the broadcast must copy it.
    KyStoryActionDataTypes::InstallStoryActionTriggerListenerData record;
    record.triggerEntity = trigger->GetHandle();
    // A global run gives the null handle here, which is how a subscriber can tell a global
    // listener from one bound to an entity.
    record.actionEntity = RunActionEntity(*this);
    record.action = m_action;
    record.maxTime = m_maxTime;
    record.enableActionEntity = m_enableActionEntity ? 1 : 0;
    record.onlyPlayers = m_onlyPlayers ? 1 : 0;
    KyEntityMessage message{KyHash("InstallStoryActionTriggerListener")};
    message.SetArgument<const KyStoryActionDataTypes::InstallStoryActionTriggerListenerData*>(&record);
    entities->SendMsgToSubscribers(message);
    // Index 0 counts as no action entity and selects the global wording; a handle with index 17 is
    // logged as "action entity 17". The line confirms the broadcast only, since no result of it is
    // examined.
    if (record.actionEntity.GetIndex() != 0)
        KyLog(kLogStatus, g_logChannelDefault, kFunction,
              "Broadcast message to install entity story action trigger listener for trigger level entity %s and "
              "action entity %u",
              m_levelEntity.CStr(), unsigned(record.actionEntity.GetIndex()));
    else
        KyLog(kLogStatus, g_logChannelDefault, kFunction,
              "Broadcast message to install global story action trigger listener for level entity %s",
              m_levelEntity.CStr());
}

KyStoryAction* KyInstallTriggerListenerStoryAction::Clone() const
{
    // Own fields are copied one by one after the base part; a field left out would silently fall
    // back to its default in the clone, for instance -1 for the time limit.
    auto* copy = new KyInstallTriggerListenerStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_levelEntity = m_levelEntity;
    copy->m_action = m_action;
    copy->m_maxTime = m_maxTime;
    copy->m_enableActionEntity = m_enableActionEntity;
    copy->m_onlyPlayers = m_onlyPlayers;
    return copy;
}

// --- uninstalltriggerlistener ----------------------------------------------------------

void KyUninstallTriggerListenerStoryAction::Start()
{
    if (m_levelEntity.IsEmpty())
    {
        KyLog(kLogError, g_logChannelDefault, "KyUninstallTriggerListenerStoryAction::Start", "%s",
              kInvalidLevelEntityName);
        m_done = true;
        return;
    }
    StartLevelEntity();
}

void KyUninstallTriggerListenerStoryAction::StartLevelEntity()
{
    constexpr const char* kFunction = "KyUninstallTriggerListenerStoryAction::StartLevelEntity";
    m_done = true;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // Ends without a log line, unlike the install action, which reports an error at this point.
    if (entities == nullptr)
        return;
    KyEntity* trigger = KyStoryActionUtils::FindEntityByLevelEntityName(m_levelEntity.CStr());
    if (trigger == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find level entity %s", m_levelEntity.CStr());
        return;
    }
    // Holds the same trigger, action entity and action name as the install record, without the
    // time limit and the flags. The action entity comes from the current run, so an uninstall
    // started by a run with another action entity describes a different listener.
    KyStoryActionDataTypes::UninstallStoryActionTriggerListenerData record;
    record.triggerEntity = trigger->GetHandle();
    record.actionEntity = RunActionEntity(*this);
    record.action = m_action;
    KyEntityMessage message{KyHash("UninstallStoryActionTriggerListener")};
    message.SetArgument<const KyStoryActionDataTypes::UninstallStoryActionTriggerListenerData*>(&record);
    entities->SendMsgToSubscribers(message);
    if (record.actionEntity.GetIndex() != 0)
        KyLog(kLogStatus, g_logChannelDefault, kFunction,
              "Broadcast message to uninstall entity story action trigger listener for trigger level entity %s and "
              "action entity %u",
              m_levelEntity.CStr(), unsigned(record.actionEntity.GetIndex()));
    else
        KyLog(kLogStatus, g_logChannelDefault, kFunction,
              "Broadcast message to uninstall global story action trigger listener for level entity %s",
              m_levelEntity.CStr());
}

KyStoryAction* KyUninstallTriggerListenerStoryAction::Clone() const
{
    auto* copy = new KyUninstallTriggerListenerStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_levelEntity = m_levelEntity;
    copy->m_action = m_action;
    return copy;
}

// --- configurecollision ----------------------------------------------------------------

void KyConfigureCollisionStoryAction::Start()
{
    // Set before the lookups, so that a missing entity ends the action just as a successful change
    // does.
    m_done = true;
    if (!m_levelEntity.IsEmpty())
    {
        // A level entity name decides alone; the entity name is then ignored.
        KyEntity* entity = KyStoryActionUtils::FindEntityByLevelEntityName(m_levelEntity.CStr());
        if (entity == nullptr)
            KyLog(kLogError, g_logChannelDefault, "KyConfigureCollisionStoryAction::StartLevelEntity",
                  "Failed to find level entity %s", m_levelEntity.CStr());
        else
            Apply(entity);
        return;
    }
    if (m_entity.IsEmpty())
    {
        KyLog(kLogError, g_logChannelDefault, "KyConfigureCollisionStoryAction::Start", "%s", "Unspecified entity");
        return;
    }
    // This branch ends quietly without an entity manager; the failure log below is kept for a name
    // that was looked up and not found.
    if (KyEntityMgr::PeekInstance() == nullptr)
        return;
    KyEntity* entity = KyStoryActionUtils::FindEntityByName(m_entity.CStr());
    if (entity == nullptr)
        KyLog(kLogError, g_logChannelDefault, "KyConfigureCollisionStoryAction::StartEntity", "Failed to find entity %s",
              m_entity.CStr());
    else
        Apply(entity);
}

// Expects a non-null entity; Start checks that before both calls. The three settings are
// independent, and one whose has-flag is false keeps its current value on the entity. Without a
// collision component nothing is applied, not even the gravity message, although that goes to the
// entity itself.
void KyConfigureCollisionStoryAction::Apply(KyEntity* entity) const
{
    constexpr const char* kFunction = "KyConfigureCollisionStoryAction::Apply";
    KyComponentCollision* collision = entity->GetComponent<KyComponentCollision>();
    if (collision == nullptr)
        return;
    // Used for the logs only, and chosen in the same order as the lookup in Start, so the name
    // printed is the one that found the entity.
    const char* name = !m_levelEntity.IsEmpty() ? m_levelEntity.CStr() : m_entity.CStr();
    // The has-flag separates "not given" from "given as false": has true with enable false
    // switches the body off, while has false leaves it alone.
    if (m_hasEnable)
    {
        collision->GetInterface().SetBodyActive(m_enable);
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Set collision for %s to %u", name, unsigned(m_enable));
    }
    if (m_hasGravityScale)
    {
        // Straight to the entity's own dispatch, not through the entity manager.
        KyEntityMessage message{KyHash("ChangeGravityPercent")};
        // Both slots carry input: the argument says which gravity scale slot to change, and the
        // result slot brings the new value.
        message.SetArgument<KyCollisionComponentGravityScaleSlot>(kGravityScaleSlot0);
        message.SetResult<float>(m_gravityScale);
        entity->HandleMessage(message);
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Set gravity scale for %s to %f", name,
              double(m_gravityScale));
    }
    if (m_hasUseGroundZ)
    {
        collision->SetUseGroundZ(m_useGroundZ);
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Set usegroundz for %s to %u", name, unsigned(m_useGroundZ));
    }
}

KyStoryAction* KyConfigureCollisionStoryAction::Clone() const
{
    // Each has-flag must travel with its value. Copying m_enable without m_hasEnable would turn
    // the clone's setting into no change at all.
    auto* copy = new KyConfigureCollisionStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_levelEntity = m_levelEntity;
    copy->m_entity = m_entity;
    copy->m_gravityScale = m_gravityScale;
    copy->m_hasEnable = m_hasEnable;
    copy->m_enable = m_enable;
    copy->m_hasGravityScale = m_hasGravityScale;
    copy->m_hasUseGroundZ = m_hasUseGroundZ;
    copy->m_useGroundZ = m_useGroundZ;
    return copy;
}

// --- entitytriggerconfirmation and sendentitytrigger -----------------------------------

namespace
{
// The message (no values) sent at once to the entity registered under the
// name (quiet lookup); the delivery result, kMsgResultUnresolved without one.
int32_t SendToNamedEntity(const KyStoryText& name, const char* messageName)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    KyEntity* entity = KyStoryActionUtils::FindEntityByName(name.CStr());
    if (entities == nullptr || entity == nullptr)
        return kMsgResultUnresolved;
    // The name is a parameter here, so it is hashed through KyHash::Compute, as in the sendmessage
    // action, where the name comes from the story.
    KyEntityMessage message{KyHash::Compute(messageName)};
    return entities->SendMsg(entity->GetHandle(), message);
}
}  // namespace

void KySendEntityTriggerConfirmationStoryAction::Start()
{
    // An empty name completes at once instead of entering the retry loop, which has no time limit
    // of its own.
    if (m_entity.IsEmpty())
    {
        m_done = true;
        return;
    }
    AttemptExecute();
}

void KySendEntityTriggerConfirmationStoryAction::Tick(float dt)
{
    (void)dt;
    // Once an attempt was handled, no further message goes out, even if Tick is called again.
    if (!m_done)
        AttemptExecute();
}

void KySendEntityTriggerConfirmationStoryAction::AttemptExecute()
{
    // Only a handled result ends the action; a missing manager, a missing entity and an entity
    // that does not handle the message all leave it open. If the entity first appears before the
    // third tick and handles the message, Start and two ticks fail, the third tick succeeds, and
    // the sending stops.
    m_done = SendToNamedEntity(m_entity, "SendInitialTriggerConfirmation") == kMsgResultHandled;
}

KyStoryAction* KySendEntityTriggerConfirmationStoryAction::Clone() const
{
    auto* copy = new KySendEntityTriggerConfirmationStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_entity = m_entity;
    return copy;
}

void KySendEntityTriggerStoryAction::Start()
{
    // One attempt; a missing entity is not reported.
    if (!m_entity.IsEmpty())
        SendToNamedEntity(m_entity, "SendEntityTrigger");
    // The delivery result is dropped, so the action completes whether or not the entity took the
    // message.
    m_done = true;
}

KyStoryAction* KySendEntityTriggerStoryAction::Clone() const
{
    auto* copy = new KySendEntityTriggerStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_entity = m_entity;
    return copy;
}

// --- sendmessage -----------------------------------------------------------------------

bool KySendMessageStoryAction::IsStoryMessageValue(const KyAnyValue& value)
{
    // A new kind of value has to be added to this list before SetParam1 or SetParam2 will take it.
    return value.IsEmpty() || value.Holds<bool>() || value.Holds<int32_t>() || value.Holds<uint32_t>() ||
           value.Holds<float>() || value.Holds<KyStringFixed<64>>();
}

bool KySendMessageStoryAction::SetParam(KyAnyValue& slot, const KyAnyValue& value)
{
    // Checked before the assignment, so a refused value leaves the slot untouched.
    if (!IsStoryMessageValue(value))
    {
        KyLog(kLogError, g_logChannelDefault, "KySendMessageStoryAction::SetParam",
              "Refused a message value of %u bytes that is no bool, int, uint, float or text", unsigned(value.GetSize()));
        return false;
    }
    // The empty value passes the check as well, so setting it clears a parameter given earlier.
    slot = value;
    return true;
}

void KySendMessageStoryAction::Start()
{
    AttemptExecute();
    // Done after a single attempt, whatever became of it: a missing manager or target does not
    // lead to another try.
    m_done = true;
}

void KySendMessageStoryAction::Tick(float dt)
{
    (void)dt;
    // After Start this guard returns every time. The send below runs only if Tick is called while
    // m_done is still false.
    if (m_done)
        return;
    AttemptExecute();
    m_done = true;
}

void KySendMessageStoryAction::AttemptExecute()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    KyEntityMessage message(KyHash::Compute(m_message.CStr()));
    // The two values go into the argument and result slots with the types they were set with, so
    // the story must give the kinds that the receiver of this message reads.
    message.Argument() = m_param1;
    message.Result() = m_param2;
    if (m_target.IsEmpty())
    {
        entities->SendMsgToSubscribers(message);
        return;
    }
    KyEntity* target = KyStoryActionUtils::FindEntityByName(m_target.CStr());
    // The message is dropped with a warning; it does not fall back to the subscribers.
    if (target == nullptr)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KySendMessageStoryAction::AttemptExecute",
              "attempted to send a message to %s, but couldn't find entity!", m_target.CStr());
        return;
    }
    entities->SendMsg(target->GetHandle(), message);
}

KyStoryAction* KySendMessageStoryAction::Clone() const
{
    // The parameters are assigned directly, without SetParam, because those of the source already
    // passed its check.
    auto* copy = new KySendMessageStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_target = m_target;
    copy->m_message = m_message;
    copy->m_param1 = m_param1;
    copy->m_param2 = m_param2;
    return copy;
}
