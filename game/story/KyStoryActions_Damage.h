#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"
#include "game/story/KyStoryActions_Flow.h"

class KyEntity;

// Story actions that change an entity's condition, place or existence: a
// status effect, damage, invincibility, a teleport, a new entity from a
// template and the removal of a named one. All of them finish in Start. The
// target is found by its level entity name, else by its entity name; the
// "players" forms go through the player characters in registry order.

// "applystatus": one status effect on an entity or on every living player.
class KyApplyStatusStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    void SetEntity(const KyStoryText& name) { m_entity = name; }
    void SetLevelEntity(const KyStoryText& name) { m_levelEntity = name; }
    void SetStatus(const KyStoryText& status) { m_status = status; }
    void SetPlayers(bool players) { m_players = players; }
    const KyStoryText& GetEntity() const { return m_entity; }
    const KyStoryText& GetLevelEntity() const { return m_levelEntity; }
    const KyStoryText& GetStatus() const { return m_status; }
    bool GetPlayers() const { return m_players; }

private:
    KyStoryText m_entity;
    KyStoryText m_levelEntity;
    KyStoryText m_status;
    bool m_players = false;
};

// "dealdamage": a share of the target's maximum health (percent, kept as a
// fraction) or a flat amount no larger than its current health.
class KyDealDamageStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    // Finds the target, asks its health and sends the hit; logs and sends
    // nothing when the target is missing, the damage is not positive or the
    // target does not tell its health.
    void DealDamage() const;
    void SetEntity(const KyStoryText& name) { m_entity = name; }
    void SetLevelEntity(const KyStoryText& name) { m_levelEntity = name; }
    void SetPercent(float fraction) { m_percent = fraction; }
    void SetFlat(float amount) { m_flat = amount; }
    const KyStoryText& GetEntity() const { return m_entity; }
    const KyStoryText& GetLevelEntity() const { return m_levelEntity; }
    float GetPercent() const { return m_percent; }
    float GetFlat() const { return m_flat; }

private:
    KyStoryText m_entity;
    KyStoryText m_levelEntity;
    float m_percent = 0.0f;
    float m_flat = 0.0f;
};

// "setinvincibility": sets (for a time) or clears invincibility, and whether
// its graphic shows.
class KySetInvincibilityStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    void SetEntity(const KyStoryText& name) { m_entity = name; }
    void SetLevelEntity(const KyStoryText& name) { m_levelEntity = name; }
    void SetTime(float seconds) { m_time = seconds; }
    void SetPlayers(bool players) { m_players = players; }
    void SetShowGraphic(bool show) { m_showGraphic = show; }
    void SetValue(bool set) { m_value = set; }
    const KyStoryText& GetEntity() const { return m_entity; }
    const KyStoryText& GetLevelEntity() const { return m_levelEntity; }
    float GetTime() const { return m_time; }
    bool GetPlayers() const { return m_players; }
    bool GetShowGraphic() const { return m_showGraphic; }
    bool GetValue() const { return m_value; }

private:
    // The messages for one entity (value true with the time as given).
    void Apply(KyEntity* target) const;

    KyStoryText m_entity;
    KyStoryText m_levelEntity;
    float m_time = 0.0f;
    bool m_players = false;
    bool m_showGraphic = true;
    bool m_value = false;
};

// "teleport": moves an entity, or every player character (spread along x),
// to a destination entity's position (and its child clip) plus an offset;
// to the offset alone when the destination is not found.
class KyTeleportStoryAction : public KyInstantStoryAction
{
public:
    // The extra x of the i-th player character in registry order.
    static constexpr float kPlayerOffsets[4] = {0.0f, -1.5f, 1.5f, 3.0f};

    void Start() override;
    KyStoryAction* Clone() const override;
    // Where the target goes (before the players' spread).
    Math::KyVector2 GetTargetPosition() const;
    void SetEntity(const KyStoryText& name) { m_entity = name; }
    void SetLevelEntity(const KyStoryText& name) { m_levelEntity = name; }
    void SetPlayers(bool players) { m_players = players; }
    // The destination: a level entity name when DestinationIsLevelEntity.
    void SetDestination(const KyStoryText& name) { m_destination = name; }
    void SetDestinationIsLevelEntity(bool level) { m_destinationIsLevelEntity = level; }
    void SetHasDestination(bool has) { m_hasDestination = has; }
    void SetInstanceClip(const KyStoryText& path) { m_instanceClip = path; }
    void SetOffset(const Math::KyVector2& offset) { m_offset = offset; }
    const KyStoryText& GetEntity() const { return m_entity; }
    const KyStoryText& GetLevelEntity() const { return m_levelEntity; }
    bool GetPlayers() const { return m_players; }
    const KyStoryText& GetDestination() const { return m_destination; }
    bool GetDestinationIsLevelEntity() const { return m_destinationIsLevelEntity; }
    bool GetHasDestination() const { return m_hasDestination; }
    const KyStoryText& GetInstanceClip() const { return m_instanceClip; }
    const Math::KyVector2& GetOffset() const { return m_offset; }

private:
    KyStoryText m_entity;
    KyStoryText m_levelEntity;
    KyStoryText m_destination;
    KyStoryText m_instanceClip;
    Math::KyVector2 m_offset;
    bool m_players = false;
    bool m_destinationIsLevelEntity = false;
    bool m_hasDestination = false;
};

// "spawnentity": creates an entity from a template on the host, names it and
// hands it to replication; other machines get it from there.
class KySpawnEntityStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    // True on success, which a machine that is not the host always has.
    bool SpawnEntity() const;
    void SetType(const KyStoryText& name) { m_entityTypeName = name; }
    void SetEntityName(const KyStoryText& name) { m_entityName = name; }
    void SetLayer(int32_t layer) { m_layer = layer; }
    void SetZ(int32_t z) { m_z = z; }
    void SetPosition(const Math::KyVector2& position) { m_position = position; }
    const KyStoryText& GetType() const { return m_entityTypeName; }
    const KyStoryText& GetEntityName() const { return m_entityName; }
    int32_t GetLayer() const { return m_layer; }
    int32_t GetZ() const { return m_z; }
    const Math::KyVector2& GetPosition() const { return m_position; }

private:
    KyStoryText m_entityTypeName;
    KyStoryText m_entityName;
    Math::KyVector2 m_position;
    int32_t m_layer = 1;
    int32_t m_z = 0;
};

// "despawnentity": destroys the entity registered under the name.
class KyDespawnEntityStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    void SetEntityName(const KyStoryText& name) { m_entityName = name; }
    const KyStoryText& GetEntityName() const { return m_entityName; }

private:
    KyStoryText m_entityName;
};
