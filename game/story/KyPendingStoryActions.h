#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyAnyValue.h"
#include "game/story/KyStoryAction.h"

// The action classes of the entity status and enemy families
// with the parameters their story elements give them. Each declares its
// parameters once in a field list F(type, Name, default): the class gets
// SetName/GetName, and Clone copies every field. Placeholders: they complete
// in Start and do not act on the game yet.

#define KY_STORY_FIELD_DECL(Type, Name, Default) Type m_##Name = Default;
#define KY_STORY_FIELD_ACCESS(Type, Name, Default)          \
    void Set##Name(const Type& value) { m_##Name = value; } \
    const Type& Get##Name() const { return m_##Name; }
#define KY_STORY_FIELD_COPY(Type, Name, Default) copy->m_##Name = m_##Name;

#define KY_PENDING_STORY_ACTION(ClassName, FIELDS)                      \
    class ClassName : public KyStoryAction                              \
    {                                                                   \
    public:                                                             \
        void Start() override { m_done = true; }                        \
        bool IsComplete() const override { return m_done; }             \
        KyStoryAction* Clone() const override                           \
        {                                                               \
            ClassName* copy = new ClassName();                          \
            copy->CopyBaseFrom(*this);                                  \
            FIELDS(KY_STORY_FIELD_COPY)                                 \
            return copy;                                                \
        }                                                               \
        FIELDS(KY_STORY_FIELD_ACCESS)                                   \
                                                                        \
    private:                                                            \
        FIELDS(KY_STORY_FIELD_DECL)                                     \
        bool m_done = false;                                            \
    }

using KyStoryText = KyStringFixed<64>;

// --- entity ---------------------------------------------------------------------------
#define KY_STORY_APPLYSTATUS_FIELDS(F) \
    F(KyStoryText, Status, "") F(bool, Players, false) F(KyStoryText, LevelEntity, "") F(KyStoryText, Entity, "")
KY_PENDING_STORY_ACTION(KyApplyStatusStoryAction, KY_STORY_APPLYSTATUS_FIELDS);
// Percent is kept as a fraction (the element's percentage / 100).
#define KY_STORY_DEALDAMAGE_FIELDS(F) \
    F(KyStoryText, Entity, "") F(KyStoryText, LevelEntity, "") F(float, Percent, 0.0f) F(float, Flat, 0.0f)
KY_PENDING_STORY_ACTION(KyDealDamageStoryAction, KY_STORY_DEALDAMAGE_FIELDS);
#define KY_STORY_INVINCIBILITY_FIELDS(F)                                                                  \
    F(bool, Value, false) F(bool, Players, false) F(KyStoryText, LevelEntity, "") F(KyStoryText, Entity, "") \
    F(float, Time, 0.0f) F(bool, ShowGraphic, true)
KY_PENDING_STORY_ACTION(KySetInvincibilityStoryAction, KY_STORY_INVINCIBILITY_FIELDS);
// Who is moved (one of level entity, entity, players) and where: the
// destination entity (a level entity name when DestinationIsLevelEntity), its
// clip and an offset; HasDestination false when the position named none.
#define KY_STORY_TELEPORT_FIELDS(F)                                                                          \
    F(KyStoryText, LevelEntity, "") F(KyStoryText, Entity, "") F(bool, Players, false)                        \
    F(KyStoryText, Destination, "") F(bool, DestinationIsLevelEntity, false) F(bool, HasDestination, false)    \
    F(KyStoryText, InstanceClip, "") F(Math::KyVector2, Offset, Math::KyVector2())
KY_PENDING_STORY_ACTION(KyTeleportStoryAction, KY_STORY_TELEPORT_FIELDS);
#define KY_STORY_SPAWNENTITY_FIELDS(F)                                                          \
    F(KyStoryText, Type, "") F(KyStoryText, EntityName, "") F(int32_t, Layer, 1) F(int32_t, Z, 0) \
    F(Math::KyVector2, Position, Math::KyVector2())
KY_PENDING_STORY_ACTION(KySpawnEntityStoryAction, KY_STORY_SPAWNENTITY_FIELDS);
#define KY_STORY_DESPAWN_FIELDS(F) F(KyStoryText, EntityName, "")
KY_PENDING_STORY_ACTION(KyDespawnEntityStoryAction, KY_STORY_DESPAWN_FIELDS);

// --- enemies ------------------------------------------------------------------------
#define KY_STORY_VALUE_FIELDS(F) F(bool, Value, false)
KY_PENDING_STORY_ACTION(KyEnableEnemySpawningStoryAction, KY_STORY_VALUE_FIELDS);
// Position modes: 0 relative to the players, 1 absolute, 2 at a level entity, 3 at an entity.
#define KY_STORY_SPAWNCATEGORY_FIELDS(F)                                                                       \
    F(KyStoryText, Category, "") F(KyStoryText, EnemyName, "") F(int32_t, PositionMode, 0)                      \
    F(KyStoryText, PositionName, "") F(KyStoryText, PositionClip, "") F(float, X, 0.0f) F(float, Y, 0.0f)       \
    F(bool, AllowDespawn, true)
KY_PENDING_STORY_ACTION(KySpawnEnemyCategoryStoryAction, KY_STORY_SPAWNCATEGORY_FIELDS);
#define KY_STORY_RETREAT_FIELDS(F) F(KyStoryText, Entity, "") F(int32_t, Direction, 0)
KY_PENDING_STORY_ACTION(KyRetreatStoryAction, KY_STORY_RETREAT_FIELDS);
#define KY_STORY_ALLOWATTACK_FIELDS(F) F(KyStoryText, Entity, "") F(bool, Allow, true)
KY_PENDING_STORY_ACTION(KyEnableAllowEnemyAttackStoryAction, KY_STORY_ALLOWATTACK_FIELDS);
#define KY_STORY_OVERRIDETARGET_FIELDS(F) F(KyStoryText, Entity, "") F(float, X, 0.0f) F(float, Y, 0.0f)
KY_PENDING_STORY_ACTION(KyOverrideTargetPositionStoryAction, KY_STORY_OVERRIDETARGET_FIELDS);
KY_PENDING_STORY_ACTION(KyAllowDespawnStoryAction, KY_STORY_ALLOWATTACK_FIELDS);
#define KY_STORY_REQUESTATTACK_FIELDS(F) F(KyStoryText, Attacker, "") F(KyStoryText, Attack, "")
KY_PENDING_STORY_ACTION(KyRequestAttackStoryAction, KY_STORY_REQUESTATTACK_FIELDS);
