#pragma once

#include <cstdint>

#include "game/story/KyStoryActions_Flow.h"

// Story actions that act on every player at once or on an armed level
// entity: remembering the players' formation relative to an entity (in the
// running root action's variables "<prefix>.p<i>") and putting it back
// relative to another, starting a root action once per player, and firing an
// armory. All complete inside Start.

// "storeallplayerpositions"
class KyStoreAllPlayerPositionsStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    void SetVariablePrefix(const KyStoryText& text) { m_prefix = text; }
    void SetRelativeEntity(const KyStoryText& text) { m_relativeEntity = text; }
    void SetRelativeLevelEntity(const KyStoryText& text) { m_relativeLevelEntity = text; }
    void SetInvisClipReference(const KyStoryText& text) { m_clip = text; }
    const KyStoryText& GetVariablePrefix() const { return m_prefix; }
    const KyStoryText& GetRelativeEntity() const { return m_relativeEntity; }
    const KyStoryText& GetRelativeLevelEntity() const { return m_relativeLevelEntity; }
    const KyStoryText& GetInvisClipReference() const { return m_clip; }

private:
    KyStoryText m_prefix;
    KyStoryText m_relativeEntity;
    KyStoryText m_relativeLevelEntity;
    KyStoryText m_clip;
};

// "teleportplayers"
class KyTeleportPlayersStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    void SetVariablePrefix(const KyStoryText& text) { m_prefix = text; }
    void SetEntity(const KyStoryText& text) { m_entity = text; }
    void SetLevelEntity(const KyStoryText& text) { m_levelEntity = text; }
    void SetInstanceClip(const KyStoryText& text) { m_clip = text; }
    const KyStoryText& GetVariablePrefix() const { return m_prefix; }
    const KyStoryText& GetEntity() const { return m_entity; }
    const KyStoryText& GetLevelEntity() const { return m_levelEntity; }
    const KyStoryText& GetInstanceClip() const { return m_clip; }

private:
    KyStoryText m_prefix;
    KyStoryText m_entity;
    KyStoryText m_levelEntity;
    KyStoryText m_clip;
};

// "startplayeraction": one run of a root action per player.
class KyStartPlayerActionStoryAction : public KyRootNameStoryActionBase
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
};

// "activatearmory": an armed level entity throws a grenade.
class KyActivateArmoryStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    void SetEntity(const KyStoryText& name) { m_entity = name; }
    void SetGrenade(const KyStoryText& name) { m_grenade = name; }
    void SetHasGrenade(bool has) { m_hasGrenade = has ? 1 : 0; }
    const KyStoryText& GetEntity() const { return m_entity; }
    const KyStoryText& GetGrenade() const { return m_grenade; }
    bool GetHasGrenade() const { return m_hasGrenade != 0; }

private:
    KyStoryText m_entity;
    KyStoryText m_grenade;
    int32_t m_hasGrenade = 0;
};
