#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "game/level/KyStoryAction.h"

// The flow family's branching and level-flow actions: tests that pick one of
// two lists of children, the story progression kept in the players'
// profiles, exit votes and the requests that end or advance the level. All
// of them complete inside Start.

using KyStoryText = KyStringFixed<64>;

// The entity an action works on, named by its entity name or by the name of
// its level entity.
class KyStoryEntityTarget
{
public:
    void SetEntity(const KyStoryText& name) { m_entity = name; }
    void SetLevelEntity(const KyStoryText& name) { m_levelEntity = name; }
    const KyStoryText& GetEntity() const { return m_entity; }
    const KyStoryText& GetLevelEntity() const { return m_levelEntity; }

protected:
    KyStoryText m_entity;
    KyStoryText m_levelEntity;
};

// A story progression of the players' profiles and a value of it.
class KyStoryProgressionValue
{
public:
    void SetProgression(const KyStoryText& name) { m_progression = name; }
    void SetValue(const KyStoryText& value) { m_value = value; }
    const KyStoryText& GetProgression() const { return m_progression; }
    const KyStoryText& GetValue() const { return m_value; }

protected:
    KyStoryText m_progression;
    KyStoryText m_value;
};

// An owned list of child actions of a branching action.
class KyStoryActionList
{
public:
    KyStoryActionList() = default;
    ~KyStoryActionList();
    KyStoryActionList(const KyStoryActionList&) = delete;
    KyStoryActionList& operator=(const KyStoryActionList&) = delete;
    // Takes ownership; refuses null.
    bool Add(KyStoryAction* action);
    // Appends clones of every action of other (a null clone is skipped).
    void CloneFrom(const KyStoryActionList& other);
    const std::vector<KyStoryAction*>& GetActions() const { return m_actions; }
    // Gives every child the context and starts it. The children are never
    // ticked: only what they do in Start takes effect.
    void StartAll(KyStoryActionContext* context) const;

private:
    std::vector<KyStoryAction*> m_actions;
};

// The base of the actions that finish in Start: IsComplete answers the done flag.
class KyInstantStoryAction : public KyStoryAction
{
public:
    bool IsComplete() const override { return m_done; }

protected:
    void CopyInstantFrom(const KyInstantStoryAction& other)
    {
        CopyBaseFrom(other);
        m_done = other.m_done;
    }
    bool m_done = false;
};

// The comparing actions: one list runs when the compared texts are equal,
// the other when they are not.
class KyCompareStoryActionBase : public KyInstantStoryAction
{
public:
    bool AddEqualAction(KyStoryAction* action) { return m_equal.Add(action); }
    bool AddNotEqualAction(KyStoryAction* action) { return m_notEqual.Add(action); }
    KyStoryActionList& GetEqual() { return m_equal; }
    KyStoryActionList& GetNotEqual() { return m_notEqual; }

protected:
    void CopyCompareFrom(const KyCompareStoryActionBase& other)
    {
        CopyInstantFrom(other);
        m_equal.CloneFrom(other.m_equal);
        m_notEqual.CloneFrom(other.m_notEqual);
    }
    // Starts the equal list when value is not null and equals expected byte for byte.
    void RunBranch(const char* value, const char* expected) const;

private:
    KyStoryActionList m_equal;
    KyStoryActionList m_notEqual;
};

// "comparestoryprogression": the host's progression value against a text.
class KyCompareStoryProgressionStoryAction : public KyCompareStoryActionBase, public KyStoryProgressionValue
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
};

// "comparestate": an entity's current story state against a state name.
class KyCompareStateStoryAction : public KyCompareStoryActionBase, public KyStoryEntityTarget
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    void SetState(const KyStoryText& state) { m_state = state; }
    const KyStoryText& GetState() const { return m_state; }

private:
    KyStoryText m_state;
};

// "testanim": whether the "guy" clip of a level entity is playing.
class KyTestAnimStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    void SetLevelEntity(const KyStoryText& name) { m_levelEntity = name; }
    const KyStoryText& GetLevelEntity() const { return m_levelEntity; }
    bool AddPlayingAction(KyStoryAction* action) { return m_playing.Add(action); }
    bool AddNotPlayingAction(KyStoryAction* action) { return m_notPlaying.Add(action); }
    KyStoryActionList& GetPlaying() { return m_playing; }
    KyStoryActionList& GetNotPlaying() { return m_notPlaying; }

private:
    KyStoryText m_levelEntity;
    KyStoryActionList m_playing;
    KyStoryActionList m_notPlaying;
};

// "setstoryprogression": writes the value into every active user's profile.
class KySetStoryProgressionStoryAction : public KyInstantStoryAction, public KyStoryProgressionValue
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
};

// The actions that name a root action to start.
class KyRootNameStoryActionBase : public KyInstantStoryAction
{
public:
    void SetRootAction(const KyStoryText& name) { m_rootAction = name; }
    const KyStoryText& GetRootAction() const { return m_rootAction; }

protected:
    void CopyRootNameFrom(const KyRootNameStoryActionBase& other)
    {
        CopyInstantFrom(other);
        m_rootAction = other.m_rootAction;
    }
    KyStoryText m_rootAction;
};

// "startrootaction": asks the level to start a root action without an action entity.
class KyStartRootActionStoryAction : public KyRootNameStoryActionBase
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
};

// An action whose only parameter is one flag (the HUD switches).
class KyFlagStoryActionBase : public KyInstantStoryAction
{
public:
    void SetValue(bool value) { m_value = value; }
    bool GetValue() const { return m_value; }

protected:
    void CopyFlagFrom(const KyFlagStoryActionBase& other)
    {
        CopyInstantFrom(other);
        m_value = other.m_value;
    }
    bool m_value = false;
};

// "setexitvote": the action entity's vote to leave the level.
class KySetExitVoteStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    void SetVote(bool vote) { m_vote = vote; }
    bool GetVote() const { return m_vote; }

private:
    bool m_vote = false;
};

// "clearexitvotes", "endlevel", "advancelevelsection", "resumetransition".
class KyClearExitVotesStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
};

class KyTriggerEndLevelStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
};

class KyAdvanceLevelSectionStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
};

class KyResumeTransitionStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
};
