/*
 * Generates a family of story action classes from field lists. A field list is a macro that takes
 * another macro F and applies it to each of its (type, name, default) triples, so
 * KY_PENDING_STORY_ACTION can expand one list three times: for the accessors, for the copying in
 * Clone and for the members. Adding a triple to a list therefore changes all three together, and
 * no Clone has to be edited by hand.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyAnyValue.h"
#include "game/story/KyStoryAction.h"

// The action classes of the media and trigger families
// with the parameters their story elements give them. Each declares its
// parameters once in a field list F(type, Name, default): the class gets
// SetName/GetName, and Clone copies every field. Placeholders: they complete
// in Start and do not act on the game yet.

#define KY_STORY_FIELD_DECL(Type, Name, Default) Type m_##Name = Default;
// Sound, for example, becomes SetSound and GetSound over m_Sound. The getter returns a reference
// into the action, so it must not be kept longer than the action lives.
#define KY_STORY_FIELD_ACCESS(Type, Name, Default)          \
    void Set##Name(const Type& value) { m_##Name = value; } \
    const Type& Get##Name() const { return m_##Name; }
// Works only inside Clone, where a local named copy exists; being a member of the same class,
// Clone may write the copy's private fields.
#define KY_STORY_FIELD_COPY(Type, Name, Default) copy->m_##Name = m_##Name;

// Clone leaves m_done out, as it is in no field list, so a clone of an action that has already run
// starts incomplete and can run again. The clone is a plain new object that the caller must take
// over. The expansion ends without a semicolon, which each use supplies. A type or default with a
// comma outside parentheses would be split into two macro arguments.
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

// --- media --------------------------------------------------------------------------
#define KY_STORY_SOUNDBANK_FIELDS(F) F(KyStoryText, Sound, "") F(KyStoryText, Entity, "") F(KyStoryText, Instance, "")
// Each default is placed after an equals sign in the member's declaration, so the field's type
// must convert implicitly from it, as KyStoryText does from "".
KY_PENDING_STORY_ACTION(KyPlaySoundBankStoryAction, KY_STORY_SOUNDBANK_FIELDS);
#define KY_STORY_STOPSOUND_FIELDS(F) F(KyStoryText, Instance, "")
KY_PENDING_STORY_ACTION(KyStopSoundStoryAction, KY_STORY_STOPSOUND_FIELDS);
#define KY_STORY_AUDIOPARAM_FIELDS(F)                                                                       \
    F(bool, Cue, false) F(bool, Music, false) F(bool, Persistent, false) F(KyStoryText, Instance, "")          \
    F(KyStoryText, Param, "") F(float, Value, 0.0f)
// The list mixes types freely, since each triple carries its own: SetCue takes a bool, SetParam a
// KyStoryText and SetValue a float.
KY_PENDING_STORY_ACTION(KySetAudioParameterStoryAction, KY_STORY_AUDIOPARAM_FIELDS);
#define KY_STORY_AMBIENTPARAM_FIELDS(F) F(KyStoryText, Param, "") F(float, Value, 0.0f)
KY_PENDING_STORY_ACTION(KySetAmbientSoundParamStoryAction, KY_STORY_AMBIENTPARAM_FIELDS);
#define KY_STORY_PLAYVIDEO_FIELDS(F)                                                                          \
    F(KyStoryText, Video, "") F(bool, DelayUntilDone, false) F(bool, StopSounds, true) F(bool, EnableCancel, true) \
    F(bool, EnableRichPresence, true) F(int32_t, EndBehavior, 2) F(int32_t, EndTransition, -1)                     \
    F(float, CreditsOverlay, -1.0f) F(KyStoryText, FirstFrameAction, "")
// Three of the switches start true and the numbers start at 2, -1 and -1.0f, so code that fills
// this action needs to call setters only for values that differ from these.
KY_PENDING_STORY_ACTION(KyPlayVideoStoryAction, KY_STORY_PLAYVIDEO_FIELDS);
#define KY_STORY_WEATHER_FIELDS(F) F(bool, Value, false) F(KyStoryText, Id, "")
KY_PENDING_STORY_ACTION(KySetWeatherActiveStoryAction, KY_STORY_WEATHER_FIELDS);

// --- triggers and messages -------------------------------------------------------------
// Each setting applies only when its Has flag is set.
#define KY_STORY_COLLISION_FIELDS(F)                                                                         \
    F(KyStoryText, LevelEntity, "") F(KyStoryText, Entity, "") F(bool, HasEnable, false) F(bool, Enable, false) \
    F(bool, HasGravityScale, false) F(float, GravityScale, 0.0f) F(bool, HasUseGroundZ, false)                  \
    F(bool, UseGroundZ, false)
// No setter raises a Has flag by itself: after SetGravityScale(0.0f) alone, HasGravityScale is
// still false. Set both, or a given 0 looks the same as a value that was left out.
KY_PENDING_STORY_ACTION(KyConfigureCollisionStoryAction, KY_STORY_COLLISION_FIELDS);
#define KY_STORY_INSTALLLISTENER_FIELDS(F)                                                             \
    F(KyStoryText, LevelEntity, "") F(KyStoryText, Action, "") F(float, MaxTime, -1.0f)                 \
    F(bool, OnlyPlayers, false) F(bool, EnableActionEntity, false)
KY_PENDING_STORY_ACTION(KyInstallTriggerListenerStoryAction, KY_STORY_INSTALLLISTENER_FIELDS);
#define KY_STORY_UNINSTALLLISTENER_FIELDS(F) F(KyStoryText, LevelEntity, "") F(KyStoryText, Action, "")
KY_PENDING_STORY_ACTION(KyUninstallTriggerListenerStoryAction, KY_STORY_UNINSTALLLISTENER_FIELDS);
#define KY_STORY_ENTITYNAME_FIELDS(F) F(KyStoryText, Entity, "")
// This class and the next share one field list, so a field added there appears in both, though
// they remain unrelated types.
KY_PENDING_STORY_ACTION(KySendEntityTriggerConfirmationStoryAction, KY_STORY_ENTITYNAME_FIELDS);
KY_PENDING_STORY_ACTION(KySendEntityTriggerStoryAction, KY_STORY_ENTITYNAME_FIELDS);
// The arguments hold bool, int32_t, uint32_t, float or the text (a
// KyStringFixed<64>) as the element typed them; empty when not given.
#define KY_STORY_SENDMESSAGE_FIELDS(F) \
    F(KyStoryText, Target, "") F(KyStoryText, Message, "") F(KyAnyValue, Param1, KyAnyValue()) F(KyAnyValue, Param2, KyAnyValue())
KY_PENDING_STORY_ACTION(KySendMessageStoryAction, KY_STORY_SENDMESSAGE_FIELDS);
