/*
 * Carries out story steps on level entities: Start looks its target up by name, then messages it
 * or works on its movie clip, often through the clip's child named "guy". Facing, visibility and
 * effect steps finish inside Start. State and animation steps may leave m_done false there, and
 * Tick then checks the target again until the work is finished or has to be given up. No entity
 * pointer is kept between calls: names are looked up afresh, while the stop step keeps handles and
 * checks them before use.
 */
#include "game/story/KyStoryActions_Entity.h"

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/components/KyGraphicComponent.h"

namespace KyStoryEntityImpl
{
// An empty string counts as no name. CStr() must not return null, because its first character is
// read unchecked.
bool Named(const KyStoryText& text) { return text.CStr()[0] != '\0'; }

// The clip of the entity's first graphic component, or null.
KyMovieClipObject* FirstClip(KyEntity* entity)
{
    // Accepts a null entity so that the result of a failed lookup can be passed straight in, as
    // KyPlayAnimStoryAction::Tick does through Guy.
    const KyGraphicComponent* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    return graphic != nullptr ? graphic->GetClip() : nullptr;
}

// The "guy" child of that clip; invalid when any step is missing.
KyMovieClipRef Guy(KyEntity* entity)
{
    KyMovieClipObject* clip = FirstClip(entity);
    return clip != nullptr ? clip->GetChildByName("guy") : KyMovieClipRef();
}

// The lookup failure lines shared by the entity actions: silent without any
// name, the level entity's line when it was named, else the entity's.
void LogNotFound(const char* function, const KyStoryText& levelEntity, const KyStoryText& entity)
{
    if (Named(levelEntity))
        KyLog(kLogError, g_logChannelDefault, function, "Failed to find entity with level entity name %s",
              levelEntity.CStr());
    else if (Named(entity))
        KyLog(kLogError, g_logChannelDefault, function, "Failed to find entity %s", entity.CStr());
}

// Gives null without an entity manager as well as for an unknown name. A non-null result therefore
// proves that the manager exists, and the playstate action relies on this when it calls
// PeekInstance() without a check.
KyEntity* EntityByNameLoud(const KyStoryText& name)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    return entities != nullptr ? entities->GetEntityByName(name.CStr(), false).Get() : nullptr;
}
}  // namespace KyStoryEntityImpl

// --- playstate -----------------------------------------------------------------------

void KyPlayStateStoryAction::Start()
{
    KyEntity* entity = KyStoryEntityImpl::EntityByNameLoud(m_entity);
    if (entity == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyPlayStateStoryAction::Start", "Entity %s is not valid",
              m_entity.CStr());
        // A missing entity ends the step even when it was meant to wait, so m_done cannot stay
        // false for a target that is not there.
        m_done = true;
        return;
    }
    KyEntityMessage message{KyHash("RequestStoryState")};
    // The argument is a pointer to m_state's text, so m_state must not change while the message is
    // being handled.
    message.SetArgument<const char*>(m_state.CStr());
    KyEntityMgr::PeekInstance()->SendMsg(entity->GetHandle(), message);
    // Without the delay, sending the request is the whole step. With it, m_done stays false and
    // Tick asks for the result.
    m_done = !m_delayUntilDone;
}

void KyPlayStateStoryAction::Tick(float dt)
{
    (void)dt;
    if (m_done || !m_delayUntilDone)
        return;
    // Looked up again on each waiting tick, because the entity may have disappeared since Start.
    KyEntity* entity = KyStoryEntityImpl::EntityByNameLoud(m_entity);
    if (entity == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyPlayStateStoryAction::Tick", "Entity %s is not valid",
              m_entity.CStr());
        m_done = true;
        return;
    }
    // Stays false when nobody answers, and the step then asks again on the next tick. The message
    // holds the address of this local, so a receiver has to write its answer before SendMsg
    // returns.
    bool finished = false;
    KyEntityMessage message{KyHash("QueryStoryStateDone")};
    message.SetArgument<const char*>(m_state.CStr());
    message.SetResult<bool*>(&finished);
    KyEntityMgr::PeekInstance()->SendMsg(entity->GetHandle(), message);
    if (finished)
        m_done = true;
}

KyStoryAction* KyPlayStateStoryAction::Clone() const
{
    // Copies the settings into a new heap object that the taker must delete, as KyStoryActionList
    // does with its children.
    auto* copy = new KyPlayStateStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_entity = m_entity;
    copy->m_state = m_state;
    copy->m_delayUntilDone = m_delayUntilDone;
    return copy;
}

// --- playanim ------------------------------------------------------------------------

void KyPlayAnimStoryAction::Start()
{
    constexpr const char* kFunction = "KyPlayAnimStoryAction::Start";
    KyEntity* entity = KyStoryActionUtils::FindEntity(m_levelEntity.CStr(), m_entity.CStr());
    if (entity == nullptr)
    {
        KyStoryEntityImpl::LogNotFound(kFunction, m_levelEntity, m_entity);
        m_done = true;
        return;
    }
    KyMovieClipObject* clip = KyStoryEntityImpl::FirstClip(entity);
    // Checking the label first means that an entity without a clip, or without this label, skips
    // the jump. A step that should wait then has nothing to wait for.
    const bool waiting = clip != nullptr && clip->HasFrameLabel(m_anim.CStr());
    if (waiting)
    {
        const bool jumped = clip->GotoAndStopLabel(m_anim.CStr(), false);
        if (jumped)
        {
            // Fetched after the jump, since the frame jumped to may hold a different "guy" child.
            // One that is already playing keeps its position; only a standing one is restarted
            // from frame 1.
            KyMovieClipRef guy = clip->GetChildByName("guy");
            if (guy.IsValid() && !guy.IsPlaying())
                guy.GotoAndPlay(1);
        }
        if (KyStoryEntityImpl::Named(m_levelEntity))
            KyLog(kLogStatus, g_logChannelDefault, kFunction,
                  jumped ? "Successfully requested anim %s on level entity %s"
                         : "Made the attempt to play anim %s on level entity %s, but failed!",
                  m_anim.CStr(), m_levelEntity.CStr());
        else if (KyStoryEntityImpl::Named(m_entity))
            KyLog(kLogStatus, g_logChannelDefault, kFunction,
                  jumped ? "Successfully requestsed anim %s on entity %s"
                         : "Made the attempt to play anim %s on entity %s, but failed!",
                  m_anim.CStr(), m_entity.CStr());
    }
    if (m_delayUntilDone)
    {
        // The flag says that the label exists, not that the jump worked. After a failed jump the
        // step still stays open, and Tick decides by the state of the "guy" clip.
        m_done = !waiting;
        return;
    }
    // Reached only when the step does not wait; in the waiting case Tick itself stops the clip on
    // its last frame.
    if (m_holdLastFrame)
    {
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            const KyEntityHandle handle = entity->GetHandle();
            KyEntityMessage message{KyHash("RequestHoldAtEnd")};
            // The request goes to subscribers rather than to the entity, so the handle tells them
            // which one is meant. It is passed by address from a local and must be copied by a
            // receiver that wants to keep it.
            message.SetArgument<const KyEntityHandle*>(&handle);
            entities->SendMsgToSubscribers(message);
        }
    }
    m_done = true;
}

void KyPlayAnimStoryAction::Tick(float dt)
{
    (void)dt;
    if (!m_delayUntilDone || m_done)
        return;
    // Any missing link (entity, graphic component, clip or child) gives an invalid reference,
    // which falls through to the end and finishes the step instead of waiting on.
    KyMovieClipRef guy = KyStoryEntityImpl::Guy(KyStoryActionUtils::FindEntity(m_levelEntity.CStr(), m_entity.CStr()));
    if (guy.IsValid() && guy.IsPlaying())
    {
        // Frames count from 1, so the last frame equals the total. With 24 frames, a tick that
        // sees frame 10 returns and waits, and a tick that sees frame 24 stops the clip and
        // finishes.
        if (guy.GetCurrentFrame() == guy.GetTotalFrames())
        {
            guy.Stop();
            m_done = true;
        }
        return;
    }
    // A clip that is not playing ends the wait, whether it has run out or never started.
    m_done = true;
}

KyStoryAction* KyPlayAnimStoryAction::Clone() const
{
    auto* copy = new KyPlayAnimStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_entity = m_entity;
    copy->m_levelEntity = m_levelEntity;
    copy->m_anim = m_anim;
    copy->m_delayUntilDone = m_delayUntilDone;
    copy->m_holdLastFrame = m_holdLastFrame;
    return copy;
}

// --- stopanim ------------------------------------------------------------------------

bool KyStopAnimStoryAction::GrabAllAffectedEntities()
{
    constexpr const char* kFunction = "KyStopAnimStoryAction::GrabAllAffectedEntities";
    // Emptied first, so that a repeated call replaces the handles instead of adding them twice.
    m_affected.clear();
    if (m_all)
    {
        // Stopping all matches works by level entity name only, as several entities can share one;
        // a plain entity name is refused here.
        if (!KyStoryEntityImpl::Named(m_levelEntity))
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "%s",
                  "multiple dynamically loaded entities need to be handled");
            return false;
        }
        std::vector<KyEntityHandle> found;
        KyStoryActionUtils::FindEntitiesByLevelEntityName(m_levelEntity.CStr(), found);
        m_affected.insert(m_affected.end(), found.begin(), found.end());
        if (m_affected.empty())
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find any entity with level entity name %s",
                  m_levelEntity.CStr());
        return !m_affected.empty();
    }
    KyEntity* entity = KyStoryActionUtils::FindEntity(m_levelEntity.CStr(), m_entity.CStr());
    if (entity == nullptr)
    {
        KyStoryEntityImpl::LogNotFound(kFunction, m_levelEntity, m_entity);
        return false;
    }
    m_affected.push_back(entity->GetHandle());
    return true;
}

bool KyStopAnimStoryAction::StopEntityAnim(KyEntity* entity) const
{
    // The two modes read a clip that is not playing in opposite ways. When waiting for the last
    // frame it counts as already stopped (true); otherwise it counts as not yet started (false),
    // so Tick tries again.
    KyMovieClipRef guy = KyStoryEntityImpl::Guy(entity);
    const bool playing = guy.IsValid() && guy.IsPlaying();
    if (m_waitTillLastFrame)
    {
        if (!playing)
            return true;
        const uint16_t last = guy.GetTotalFrames();
        // With 30 frames, frame 12 gives false and the caller retries; frame 30 is parked there
        // and gives true.
        if (guy.GetCurrentFrame() != last)
            return false;
        guy.GotoFrame(last, true);
        return true;
    }
    if (!playing)
        return false;
    // The jump stops the clip; it was playing, so it plays on from there.
    guy.GotoFrame(m_stopFrame, false);
    guy.Play();
    return true;
}

bool KyStopAnimStoryAction::StopAffected() const
{
    bool all = true;
    // StopEntityAnim stands before "&& all" so that it runs for each entity that resolves, even
    // after an earlier one returned false; the other order would skip the rest. Handles that no
    // longer resolve are passed over, so a list of vanished entities counts as stopped.
    for (const KyEntityHandle& handle : m_affected)
        if (KyEntity* entity = handle.IsValid() ? handle.Get() : nullptr)
            all = StopEntityAnim(entity) && all;
    return all;
}

void KyStopAnimStoryAction::Start()
{
    // Finding nothing finishes the step at once. Only entities that were found but not all stopped
    // leave it open for Tick.
    if (GrabAllAffectedEntities() && !StopAffected())
        return;
    m_done = true;
}

void KyStopAnimStoryAction::Tick(float dt)
{
    // m_done is tested first, so a finished step does not touch the clips again.
    if (!m_done && (m_affected.empty() || StopAffected()))
        m_done = true;
    // Zero or a negative value, such as the default -1, means no time limit. With 0.5 and ticks of
    // 0.2 the timer goes to 0.3, 0.1 and -0.1, so the third tick ends the step. It then stays at
    // or below zero, and the message is logged once.
    if (m_expirationTimer > 0.0f)
    {
        m_expirationTimer -= dt;
        if (m_expirationTimer <= 0.0f)
        {
            KyLog(kLogStatus, g_logChannelDefault, "KyStopAnimStoryAction::Tick", "%s",
                  "Timer expired! Story action considered finished!");
            m_done = true;
        }
    }
}

KyStoryAction* KyStopAnimStoryAction::Clone() const
{
    auto* copy = new KyStopAnimStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_entity = m_entity;
    copy->m_levelEntity = m_levelEntity;
    // This is the time left, not the time first set, so a copy made halfway through a countdown
    // gets only the rest. The affected handles are not copied, because the copy's Start collects
    // its own.
    copy->m_expirationTimer = m_expirationTimer;
    copy->m_stopFrame = m_stopFrame;
    copy->m_all = m_all;
    copy->m_waitTillLastFrame = m_waitTillLastFrame;
    return copy;
}

// --- facing, visibility and effects ----------------------------------------------------

void KySetEntityFacingStoryAction::Start()
{
    // Set before the checks so that each early return also leaves the step finished.
    m_done = true;
    // Any other facing value, or an empty name, ends the step without a log line.
    if ((m_facing != 1 && m_facing != 2) || !KyStoryEntityImpl::Named(m_entity))
        return;
    KyEntity* entity = KyStoryActionUtils::FindEntityByName(m_entity.CStr());
    if (entity == nullptr)
        return;
    KyLog(kLogStatus, g_logChannelDefault, "KySetEntityFacingStoryAction::Start", "Setting entity %s facing to %u",
          m_entity.CStr(), unsigned(m_facing));
    KyGameEntityUtils::SetEntityFacingDirection(entity, m_facing);
}

KyStoryAction* KySetEntityFacingStoryAction::Clone() const
{
    auto* copy = new KySetEntityFacingStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_entity = m_entity;
    copy->m_facing = m_facing;
    return copy;
}

void KySetVisibleStoryAction::Start()
{
    constexpr const char* kFunction = "KySetVisibleStoryAction::Start";
    m_done = true;
    if (KyEntityMgr::PeekInstance() == nullptr)
        return;
    KyEntity* entity = KyStoryActionUtils::FindEntity(m_levelEntity.CStr(), m_entity.CStr());
    if (entity == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find level entity %s", m_levelEntity.CStr());
        return;
    }
    const bool byLevel = KyStoryEntityImpl::Named(m_levelEntity);
    const char* name = byLevel ? m_levelEntity.CStr() : m_entity.CStr();
    // With an instance name only that child clip changes and the entity's own visibility is left
    // alone. A missing clip or child is passed over without an error, although the status line has
    // already been written.
    if (KyStoryEntityImpl::Named(m_instance))
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction,
              byLevel ? "Setting visibility of level entity %s instance clip %s to %u"
                      : "Setting visibility of entity %s instance clip %s to %u",
              name, m_instance.CStr(), unsigned(m_visible));
        if (KyMovieClipObject* clip = KyStoryEntityImpl::FirstClip(entity))
        {
            KyMovieClipRef child = clip->GetChildByName(m_instance.CStr());
            if (child.IsValid())
                child.SetVisible(m_visible);
        }
        return;
    }
    KyLog(kLogStatus, g_logChannelDefault, kFunction,
          byLevel ? "Setting visibility of level entity %s to %u" : "Setting visibility of entity %s to %u", name,
          unsigned(m_visible));
    entity->SetVisible(m_visible);
}

KyStoryAction* KySetVisibleStoryAction::Clone() const
{
    auto* copy = new KySetVisibleStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_levelEntity = m_levelEntity;
    copy->m_entity = m_entity;
    copy->m_instance = m_instance;
    copy->m_visible = m_visible;
    return copy;
}

void KyPlayEffectStoryAction::Start()
{
    // The step does not follow the effect: it is finished whether or not the entity is found.
    m_done = true;
    KyEntity* entity = KyStoryActionUtils::FindEntity(m_levelEntity.CStr(), m_entity.CStr());
    if (entity == nullptr)
    {
        KyStoryEntityImpl::LogNotFound("KyPlayEffectStoryAction::Start", m_levelEntity, m_entity);
        return;
    }
    KyParticleMessageDefs::SpawnEffect(entity->GetHandle(), m_effect, "KyPlayEffectStoryAction::Start");
}

KyStoryAction* KyPlayEffectStoryAction::Clone() const
{
    auto* copy = new KyPlayEffectStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_entity = m_entity;
    copy->m_levelEntity = m_levelEntity;
    copy->m_effect = m_effect;
    return copy;
}
