#pragma once

#include <cstdint>

#include "engine/entity/KyAnyValue.h"
#include "game/story/KyStoryActions_Flow.h"

class KyEntity;

// Story actions that connect a story to the level's triggers and to any
// component: installing and removing trigger listeners (the story action
// manager keeps them and starts the named root action when the trigger
// fires), switching an entity's collision body, gravity scale and ground-z
// use, the arena wall's two trigger messages, and any message named in the
// story with up to two typed values.

// "installtriggerlistener": asks the manager to start a root action when the
// trigger level entity fires.
class KyInstallTriggerListenerStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    void SetLevelEntity(const KyStoryText& name) { m_levelEntity = name; }
    void SetAction(const KyStoryText& name) { m_action = name; }
    // Below 0: no time limit.
    void SetMaxTime(float seconds) { m_maxTime = seconds; }
    void SetEnableActionEntity(bool set) { m_enableActionEntity = set; }
    void SetOnlyPlayers(bool set) { m_onlyPlayers = set; }
    const KyStoryText& GetLevelEntity() const { return m_levelEntity; }
    const KyStoryText& GetAction() const { return m_action; }
    float GetMaxTime() const { return m_maxTime; }
    bool GetEnableActionEntity() const { return m_enableActionEntity; }
    bool GetOnlyPlayers() const { return m_onlyPlayers; }

private:
    void StartLevelEntity();

    KyStoryText m_levelEntity;
    KyStoryText m_action;
    float m_maxTime = -1.0f;
    bool m_enableActionEntity = false;
    bool m_onlyPlayers = false;
};

// "uninstalltriggerlistener": asks the manager to drop such a listener.
class KyUninstallTriggerListenerStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    void SetLevelEntity(const KyStoryText& name) { m_levelEntity = name; }
    void SetAction(const KyStoryText& name) { m_action = name; }
    const KyStoryText& GetLevelEntity() const { return m_levelEntity; }
    const KyStoryText& GetAction() const { return m_action; }

private:
    void StartLevelEntity();

    KyStoryText m_levelEntity;
    KyStoryText m_action;
};

// "configurecollision": applies the given settings (only those given) to the
// entity's first collision component.
class KyConfigureCollisionStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    void SetLevelEntity(const KyStoryText& name) { m_levelEntity = name; }
    void SetEntity(const KyStoryText& name) { m_entity = name; }
    void SetHasEnable(bool set) { m_hasEnable = set; }
    void SetEnable(bool enable) { m_enable = enable; }
    void SetHasGravityScale(bool set) { m_hasGravityScale = set; }
    void SetGravityScale(float scale) { m_gravityScale = scale; }
    void SetHasUseGroundZ(bool set) { m_hasUseGroundZ = set; }
    void SetUseGroundZ(bool use) { m_useGroundZ = use; }
    const KyStoryText& GetLevelEntity() const { return m_levelEntity; }
    const KyStoryText& GetEntity() const { return m_entity; }
    bool GetHasEnable() const { return m_hasEnable; }
    bool GetEnable() const { return m_enable; }
    bool GetHasGravityScale() const { return m_hasGravityScale; }
    float GetGravityScale() const { return m_gravityScale; }
    bool GetHasUseGroundZ() const { return m_hasUseGroundZ; }
    bool GetUseGroundZ() const { return m_useGroundZ; }

private:
    void Apply(KyEntity* entity) const;

    KyStoryText m_levelEntity;
    KyStoryText m_entity;
    float m_gravityScale = 0.0f;
    bool m_hasEnable = false;
    bool m_enable = false;
    bool m_hasGravityScale = false;
    bool m_hasUseGroundZ = false;
    bool m_useGroundZ = false;
};

// "entitytriggerconfirmation": sends "SendInitialTriggerConfirmation" to the
// named entity every tick until the entity exists and handles it.
class KySendEntityTriggerConfirmationStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    void Tick(float dt) override;
    KyStoryAction* Clone() const override;
    void SetEntity(const KyStoryText& name) { m_entity = name; }
    const KyStoryText& GetEntity() const { return m_entity; }

private:
    void AttemptExecute();

    KyStoryText m_entity;
};

// "sendentitytrigger": one "SendEntityTrigger" to the named entity.
class KySendEntityTriggerStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    void SetEntity(const KyStoryText& name) { m_entity = name; }
    const KyStoryText& GetEntity() const { return m_entity; }

private:
    KyStoryText m_entity;
};

// "sendmessage": the named message with up to two values, to the target
// entity or, without a target name, to the message's subscribers.
class KySendMessageStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    void Tick(float dt) override;
    KyStoryAction* Clone() const override;

    // The kinds of value a story message carries: bool, int32_t, uint32_t,
    // float or the text as a KyStringFixed<64>. The empty value stands for a
    // value not given.
    static bool IsStoryMessageValue(const KyAnyValue& value);

    void SetTarget(const KyStoryText& name) { m_target = name; }
    void SetMessage(const KyStoryText& name) { m_message = name; }
    // False, with a log line, for a value of any other kind; the value kept
    // before stays.
    bool SetParam1(const KyAnyValue& value) { return SetParam(m_param1, value); }
    bool SetParam2(const KyAnyValue& value) { return SetParam(m_param2, value); }
    const KyStoryText& GetTarget() const { return m_target; }
    const KyStoryText& GetMessage() const { return m_message; }
    const KyAnyValue& GetParam1() const { return m_param1; }
    const KyAnyValue& GetParam2() const { return m_param2; }

private:
    static bool SetParam(KyAnyValue& slot, const KyAnyValue& value);
    void AttemptExecute();

    KyStoryText m_target;
    KyStoryText m_message;
    KyAnyValue m_param1;
    KyAnyValue m_param2;
};
