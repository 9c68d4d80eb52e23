/*
 * Turns scripted HUD switches and level modifiers into messages sent while Start runs. The three
 * HUD actions pass their one flag through a shared broadcast helper, while the modifier action
 * fills a short-lived record and sends it as an apply or a remove. Every Start here sets the done
 * flag before it returns, whether or not a receiver reacted.
 */
#include "game/story/KyStoryActions_Hud.h"

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/data/KyLevelModifierDataManager.h"

namespace KyStoryHudImpl
{
// The name is hashed into the message id, so it must match the subscribers' name exactly. Without
// an entity manager nothing is sent, and the callers still log and complete.
void BroadcastFlag(const char* name, bool value)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message{KyHash(name)};
        message.SetArgument<bool>(value);
        entities->SendMsgToSubscribers(message);
    }
}
}  // namespace KyStoryHudImpl

void KyEnablePlayerCompassesStoryAction::Start()
{
    KyStoryHudImpl::BroadcastFlag("EnableStoryActionPlayerCompasses", m_value);
    m_done = true;
    KyLog(kLogStatus, g_logChannelDefault, "KyEnablePlayerCompassesStoryAction::Start",
          "Broadcast message to set player compasses enabled to %u", unsigned(m_value));
}

KyStoryAction* KyEnablePlayerCompassesStoryAction::Clone() const
{
    auto* copy = new KyEnablePlayerCompassesStoryAction();
    // The done flag is copied along with the value, so a clone of an action that already ran
    // reports complete at once.
    copy->CopyFlagFrom(*this);
    return copy;
}

void KyShowCinematicHudStoryAction::Start()
{
    // Always both, in this order: the HUD goes before the letterbox comes.
    KyStoryHudImpl::BroadcastFlag("SetStoryActionHudVisible", !m_value);
    KyStoryHudImpl::BroadcastFlag("SetLetterboxVisible", m_value);
    m_done = true;
    KyLog(kLogStatus, g_logChannelDefault, "KyShowCinematicHudStoryAction::Start",
          "Broadcast message to set hud visible to %u and set letterbox visible to %u", unsigned(!m_value),
          unsigned(m_value));
}

KyStoryAction* KyShowCinematicHudStoryAction::Clone() const
{
    auto* copy = new KyShowCinematicHudStoryAction();
    copy->CopyFlagFrom(*this);
    return copy;
}

void KyEnableBeginLevelPromptStoryAction::Start()
{
    KyStoryHudImpl::BroadcastFlag("EnableStoryActionBeginLevelPrompt", m_value);
    m_done = true;
    KyLog(kLogStatus, g_logChannelDefault, "KyEnableBeginLevelPromptStoryAction::Start",
          "Broadcast message to set begin level prompt enabled to %u", unsigned(m_value));
}

KyStoryAction* KyEnableBeginLevelPromptStoryAction::Clone() const
{
    auto* copy = new KyEnableBeginLevelPromptStoryAction();
    copy->CopyFlagFrom(*this);
    return copy;
}

void KyLevelModifierStoryAction::SetModifier(const char* name, const char* typeValue, bool apply)
{
    m_modifierId = KyHash::Compute(name);
    // Null becomes empty text, so Start can hand the text on without a check.
    m_typeValue = typeValue != nullptr ? typeValue : "";
    m_apply = apply;
}

void KyLevelModifierStoryAction::Start()
{
    // An action without a modifier sends nothing but still completes, so it cannot hold up
    // whatever waits on it.
    if (m_modifierId != kNoModifier)
    {
        // The record lives only for the send.
        KyLevelModifier modifier;
        modifier.statId = m_modifierId;
        modifier.paramText = m_typeValue;
        if (m_apply)
            KyLevelModifier::SendApply(modifier);
        else
            KyLevelModifier::SendRemove(modifier);
    }
    m_done = true;
}

KyStoryAction* KyLevelModifierStoryAction::Clone() const
{
    auto* copy = new KyLevelModifierStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_modifierId = m_modifierId;
    copy->m_typeValue = m_typeValue;
    copy->m_apply = m_apply;
    return copy;
}
