/*
 * Runs the story steps that branch, store progress and drive the level's flow. Each action does
 * its work in Start and sets m_done there, so none needs a Tick. Branching steps read a value or a
 * clip's state and start one of two child lists, handing their own context on to the children. The
 * others write to profiles, call the loading screen or send messages, mostly to whoever
 * subscribes, and do not wait for an outcome.
 */
#include "game/story/KyStoryActions_Flow.h"

#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/online/IKyGameFlow.h"
#include "game/components/KyGraphicComponent.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"

namespace KyStoryFlowImpl
{
void Broadcast(const char* name)
{
    // Does nothing without an entity manager. The message carries only its hashed name, so
    // requests that need an argument build their own message instead.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message{KyHash(name)};
        entities->SendMsgToSubscribers(message);
    }
}
}  // namespace KyStoryFlowImpl

// --- the child lists ---------------------------------------------------------------

KyStoryActionList::~KyStoryActionList()
{
    // The list owns its actions. An action must therefore sit in one list only, and only once, or
    // it would be deleted twice.
    for (KyStoryAction* action : m_actions)
        delete action;
}

bool KyStoryActionList::Add(KyStoryAction* action)
{
    // Null is refused here, which lets the other methods use the stored pointers unchecked. On
    // false nothing was stored.
    if (action == nullptr)
        return false;
    m_actions.push_back(action);
    return true;
}

void KyStoryActionList::CloneFrom(const KyStoryActionList& other)
{
    // Makes deep copies, since two lists sharing an action would both delete it. The copies are
    // appended to what is already here, and other must be a different list, because Add grows the
    // vector.
    for (const KyStoryAction* action : other.m_actions)
        Add(action->Clone());
}

void KyStoryActionList::StartAll(KyStoryActionContext* context) const
{
    for (KyStoryAction* action : m_actions)
    {
        // The context has to be set before Start, because Start may read it: the exit vote takes
        // its entity from there, and branching steps pass it to their own children. Children are
        // started in list order, without waiting for one to finish before the next.
        action->SetContext(context);
        action->Start();
    }
}

// --- branching ---------------------------------------------------------------------

void KyCompareStoryActionBase::RunBranch(const char* value, const char* expected) const
{
    // A null value means that nothing was found or answered, and it counts as not equal. The
    // comparison is exact, so "Done" against "done" starts the not-equal list.
    if (value != nullptr && std::strcmp(value, expected) == 0)
        m_equal.StartAll(GetContext());
    else
        m_notEqual.StartAll(GetContext());
}

void KyCompareStoryProgressionStoryAction::Start()
{
    // Only the host's profile decides; without a host the not-equal list runs.
    const char* value = KyGameUserProfileUtils::FindHostStoryProgressValue(m_progression.CStr());
    RunBranch(value, m_value.CStr());
    m_done = true;
}

KyStoryAction* KyCompareStoryProgressionStoryAction::Clone() const
{
    auto* copy = new KyCompareStoryProgressionStoryAction();
    // Brings over what the comparing actions share; only the fields of this class are left to
    // copy.
    copy->CopyCompareFrom(*this);
    copy->m_progression = m_progression;
    copy->m_value = m_value;
    return copy;
}

void KyCompareStateStoryAction::Start()
{
    m_done = true;
    KyEntity* entity = KyStoryActionUtils::FindEntity(m_levelEntity.CStr(), m_entity.CStr());
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // Without the entity neither list runs. This differs from an entity that gives no answer,
    // which starts the not-equal list.
    if (entity == nullptr || entities == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyCompareStateStoryAction::Start",
              "Failed to find entity (level entity name=%s, entity name=%s)", m_levelEntity.CStr(), m_entity.CStr());
        return;
    }
    // Remains null when no receiver fills it in. The address of this local goes into the message,
    // so the answer must be there when SendMsg returns, just before RunBranch reads it.
    const char* state = nullptr;
    KyEntityMessage message{KyHash("QueryStoryState")};
    message.SetResult<const char**>(&state);
    entities->SendMsg(entity->GetHandle(), message);
    RunBranch(state, m_state.CStr());
}

KyStoryAction* KyCompareStateStoryAction::Clone() const
{
    auto* copy = new KyCompareStateStoryAction();
    copy->CopyCompareFrom(*this);
    copy->m_entity = m_entity;
    copy->m_levelEntity = m_levelEntity;
    copy->m_state = m_state;
    return copy;
}

void KyTestAnimStoryAction::Start()
{
    m_done = true;
    KyEntity* entity = KyStoryActionUtils::FindEntityByLevelEntityName(m_levelEntity.CStr());
    // A missing entity starts neither list, while an entity without a graphic, a clip or a "guy"
    // child counts as not playing and starts that list.
    if (entity == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyTestAnimStoryAction::Start", "Failed to find level entity %s",
              m_levelEntity.CStr());
        return;
    }
    // Only the first graphic component is examined.
    const KyGraphicComponent* graphic = entity->GetComponent<KyGraphicComponent>();
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    bool playing = false;
    if (clip != nullptr)
    {
        const KyMovieClipRef guy = clip->GetChildByName("guy");
        playing = guy.IsValid() && guy.IsPlaying();
    }
    (playing ? m_playing : m_notPlaying).StartAll(GetContext());
}

KyStoryAction* KyTestAnimStoryAction::Clone() const
{
    auto* copy = new KyTestAnimStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_levelEntity = m_levelEntity;
    // Both lists are cloned child by child, so that the copy and the original can be deleted
    // independently.
    copy->m_playing.CloneFrom(m_playing);
    copy->m_notPlaying.CloneFrom(m_notPlaying);
    return copy;
}

// --- progression, root actions and votes -------------------------------------------

void KySetStoryProgressionStoryAction::Start()
{
    // Every active user's profile is written (and marked changed so it is
    // saved and sent to the peers); only the host's is ever read back.
    KyGameUserProfileUtils::SetStoryProgressItemForAllUsers(m_progression.CStr(), m_value.CStr());
    m_done = true;
}

KyStoryAction* KySetStoryProgressionStoryAction::Clone() const
{
    auto* copy = new KySetStoryProgressionStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_progression = m_progression;
    copy->m_value = m_value;
    return copy;
}

void KyStartRootActionStoryAction::Start()
{
    m_done = true;
    // An empty name is reported and nothing is sent.
    if (m_rootAction.CStr()[0] == '\0')
    {
        KyLog(kLogError, g_logChannelDefault, "KyStartRootActionStoryAction::Start", "%s", "Invalid action");
        return;
    }
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message{KyHash("RequestStoryAction")};
        message.SetArgument<const char*>(m_rootAction.CStr());
        // The result slot carries an empty entity handle along with the name, so the request names
        // no entity.
        message.SetResult<KyEntityHandle>(KyEntityHandle());
        entities->SendMsgToSubscribers(message);
    }
}

KyStoryAction* KyStartRootActionStoryAction::Clone() const
{
    auto* copy = new KyStartRootActionStoryAction();
    copy->CopyRootNameFrom(*this);
    return copy;
}

void KySetExitVoteStoryAction::Start()
{
    m_done = true;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    // The vote belongs to the entity that the context names. Without a context the handle stays
    // invalid, and the check below ends the step with an error and no message.
    const KyEntityHandle entity = GetContext() != nullptr ? GetContext()->actionEntity : KyEntityHandle();
    if (!entity.IsValid())
    {
        KyLog(kLogError, g_logChannelDefault, "KySetExitVoteStoryAction::Start", "%s",
              "Failed to set exit vote because action does not have a valid entity");
        return;
    }
    KyLog(kLogStatus, g_logChannelDefault, "KySetExitVoteStoryAction::Start", "Setting exit vote to %u",
          unsigned(m_vote));
    KyEntityMessage message{KyHash("SetExitVote")};
    message.SetArgument<const KyEntityHandle*>(&entity);
    // The result slot carries the vote to the receivers here; nothing is read back from it. The
    // entity travels as the address of a local, which is valid only until Start returns.
    message.SetResult<bool>(m_vote);
    entities->SendMsgToSubscribers(message);
}

KyStoryAction* KySetExitVoteStoryAction::Clone() const
{
    auto* copy = new KySetExitVoteStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_vote = m_vote;
    return copy;
}

// --- level flow --------------------------------------------------------------------

void KyClearExitVotesStoryAction::Start()
{
    KyLog(kLogStatus, g_logChannelDefault, "KyClearExitVotesStoryAction::Start", "%s", "");
    KyStoryFlowImpl::Broadcast("RequestClearExitVotes");
    m_done = true;
}

KyStoryAction* KyClearExitVotesStoryAction::Clone() const
{
    auto* copy = new KyClearExitVotesStoryAction();
    copy->CopyInstantFrom(*this);
    return copy;
}

void KyTriggerEndLevelStoryAction::Start()
{
    m_done = true;
    if (KyEntityMgr::PeekInstance() == nullptr)
        return;
    // The player characters get their message before the subscribers hear that the level is
    // ending. Both are only requests, and the step is finished without waiting for the players to
    // leave.
    KyGameEntityUtils::SendToPlayerCharacters(KyEntityMessage{KyHash("Extract")});
    KyStoryFlowImpl::Broadcast("InformEndLevelStoryAction");
    KyLog(kLogStatus, g_logChannelDefault, "KyTriggerEndLevelStoryAction::Start", "%s",
          "Requested trigger end level by extracting all players!");
}

KyStoryAction* KyTriggerEndLevelStoryAction::Clone() const
{
    auto* copy = new KyTriggerEndLevelStoryAction();
    copy->CopyInstantFrom(*this);
    return copy;
}

void KyAdvanceLevelSectionStoryAction::Start()
{
    KyLog(kLogStatus, g_logChannelDefault, "KyAdvanceLevelSectionStoryAction::Start", "%s", "");
    KyStoryFlowImpl::Broadcast("RequestAdvanceToNextLevelSection");
    m_done = true;
}

KyStoryAction* KyAdvanceLevelSectionStoryAction::Clone() const
{
    auto* copy = new KyAdvanceLevelSectionStoryAction();
    copy->CopyInstantFrom(*this);
    return copy;
}

void KyResumeTransitionStoryAction::Start()
{
    IKyGameFlow* game = IKyGameFlow::Peek();
    KyGameLoadingScreen* loading = game != nullptr ? game->GetLoadingScreen() : nullptr;
    // Without a game flow or a loading screen, or when the screen is not showing, there is no
    // transition to move on and the step simply finishes.
    if (loading != nullptr && loading->IsShowing())
        loading->UpdateTransition();
    m_done = true;
}

KyStoryAction* KyResumeTransitionStoryAction::Clone() const
{
    auto* copy = new KyResumeTransitionStoryAction();
    copy->CopyInstantFrom(*this);
    return copy;
}
