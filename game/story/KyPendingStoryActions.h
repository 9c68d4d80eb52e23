#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyAnyValue.h"
#include "game/story/KyStoryAction.h"

// The action classes of the entity, media, enemy and trigger families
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

// --- media --------------------------------------------------------------------------
#define KY_STORY_SOUNDBANK_FIELDS(F) F(KyStoryText, Sound, "") F(KyStoryText, Entity, "") F(KyStoryText, Instance, "")
KY_PENDING_STORY_ACTION(KyPlaySoundBankStoryAction, KY_STORY_SOUNDBANK_FIELDS);
#define KY_STORY_STOPSOUND_FIELDS(F) F(KyStoryText, Instance, "")
KY_PENDING_STORY_ACTION(KyStopSoundStoryAction, KY_STORY_STOPSOUND_FIELDS);
#define KY_STORY_AUDIOPARAM_FIELDS(F)                                                                       \
    F(bool, Cue, false) F(bool, Music, false) F(bool, Persistent, false) F(KyStoryText, Instance, "")          \
    F(KyStoryText, Param, "") F(float, Value, 0.0f)
KY_PENDING_STORY_ACTION(KySetAudioParameterStoryAction, KY_STORY_AUDIOPARAM_FIELDS);
#define KY_STORY_AMBIENTPARAM_FIELDS(F) F(KyStoryText, Param, "") F(float, Value, 0.0f)
KY_PENDING_STORY_ACTION(KySetAmbientSoundParamStoryAction, KY_STORY_AMBIENTPARAM_FIELDS);
#define KY_STORY_PLAYVIDEO_FIELDS(F)                                                                          \
    F(KyStoryText, Video, "") F(bool, DelayUntilDone, false) F(bool, StopSounds, true) F(bool, EnableCancel, true) \
    F(bool, EnableRichPresence, true) F(int32_t, EndBehavior, 2) F(int32_t, EndTransition, -1)                     \
    F(float, CreditsOverlay, -1.0f) F(KyStoryText, FirstFrameAction, "")
KY_PENDING_STORY_ACTION(KyPlayVideoStoryAction, KY_STORY_PLAYVIDEO_FIELDS);
#define KY_STORY_WEATHER_FIELDS(F) F(bool, Value, false) F(KyStoryText, Id, "")
KY_PENDING_STORY_ACTION(KySetWeatherActiveStoryAction, KY_STORY_WEATHER_FIELDS);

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

// --- triggers and messages -------------------------------------------------------------
// Each setting applies only when its Has flag is set.
#define KY_STORY_COLLISION_FIELDS(F)                                                                         \
    F(KyStoryText, LevelEntity, "") F(KyStoryText, Entity, "") F(bool, HasEnable, false) F(bool, Enable, false) \
    F(bool, HasGravityScale, false) F(float, GravityScale, 0.0f) F(bool, HasUseGroundZ, false)                  \
    F(bool, UseGroundZ, false)
KY_PENDING_STORY_ACTION(KyConfigureCollisionStoryAction, KY_STORY_COLLISION_FIELDS);
#define KY_STORY_INSTALLLISTENER_FIELDS(F)                                                             \
    F(KyStoryText, LevelEntity, "") F(KyStoryText, Action, "") F(float, MaxTime, -1.0f)                 \
    F(bool, OnlyPlayers, false) F(bool, EnableActionEntity, false)
KY_PENDING_STORY_ACTION(KyInstallTriggerListenerStoryAction, KY_STORY_INSTALLLISTENER_FIELDS);
#define KY_STORY_UNINSTALLLISTENER_FIELDS(F) F(KyStoryText, LevelEntity, "") F(KyStoryText, Action, "")
KY_PENDING_STORY_ACTION(KyUninstallTriggerListenerStoryAction, KY_STORY_UNINSTALLLISTENER_FIELDS);
#define KY_STORY_ENTITYNAME_FIELDS(F) F(KyStoryText, Entity, "")
KY_PENDING_STORY_ACTION(KySendEntityTriggerConfirmationStoryAction, KY_STORY_ENTITYNAME_FIELDS);
KY_PENDING_STORY_ACTION(KySendEntityTriggerStoryAction, KY_STORY_ENTITYNAME_FIELDS);
// The arguments hold bool, int32_t, uint32_t, float or the text (a
// KyStringFixed<64>) as the element typed them; empty when not given.
#define KY_STORY_SENDMESSAGE_FIELDS(F) \
    F(KyStoryText, Target, "") F(KyStoryText, Message, "") F(KyAnyValue, Param1, KyAnyValue()) F(KyAnyValue, Param2, KyAnyValue())
KY_PENDING_STORY_ACTION(KySendMessageStoryAction, KY_STORY_SENDMESSAGE_FIELDS);
