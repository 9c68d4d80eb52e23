/*
 * Keeps a list of story actions that it owns: Add refuses null, CloneFrom appends clones, and the
 * destructor deletes them all.
 */
#include "game/story/KyPendingStoryActions.h"

KyStoryActionList::~KyStoryActionList()
{
    for (KyStoryAction* action : m_actions)
        delete action;
}

bool KyStoryActionList::Add(KyStoryAction* action)
{
    if (action == nullptr)
        return false;
    m_actions.push_back(action);
    return true;
}

void KyStoryActionList::CloneFrom(const KyStoryActionList& other)
{
    for (const KyStoryAction* action : other.m_actions)
        Add(action->Clone());
}
