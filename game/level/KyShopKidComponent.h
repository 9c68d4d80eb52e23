#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KySmartPointer.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/render/KyMovieClipRef.h"

class KyDisplayNodeObject;
class KyStateStack;

// "shopkid": the shopkeeper behind the in-level shop's front desk. Greets when
// the level starts, idles while turning its head towards the side where most
// player characters stand, and reacts to purchases and rerolls of the shop
// with short animations (the frame labels of "sketch.kid.frontdesk").
class KyShopKidComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "shopkid";
    static constexpr const char* kStateEnter = "StateEnter";
    static constexpr const char* kStateIdle = "StateIdle";
    static constexpr const char* kStateHello = "StateHello";
    static constexpr const char* kStatePurchase = "StatePurchase";
    static constexpr const char* kStateReroll = "StateReroll";

    explicit KyShopKidComponent(int32_t priority = 0);
    ~KyShopKidComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool WriteXml(tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // Jumps "sketch.kid.frontdesk" to the label and restarts the kid clips.
    void PlayAnim(const char* label);
    // "sketch.kid.frontdesk.kid" stands on its last frame.
    bool IsAnimFinished() const;
    // -1 when more player characters stand left of the desk, 1 when more
    // stand right, 0 when as many (or none).
    int32_t GetPlayerSide() const;
    void ChangeState(const char* name);
    const char* GetStateName() const;
    // A node kept at the desk position every tick (none by default).
    void SetFollower(KyDisplayNodeObject* node);
    float GetDeskX() const { return m_deskX; }
    float GetDeskY() const { return m_deskY; }

    // The kid's states; each keeps the component.
    class StateBase : public KyBaseEmptyState
    {
    public:
        explicit StateBase(KyShopKidComponent* kid) : m_kid(kid) {}

    protected:
        KyShopKidComponent* m_kid;
        float m_timer = 0.0f;
    };
    class StateEnter;
    class StateIdle;
    class StateHello;
    class StatePurchase;
    class StateReroll;

private:
    KyMovieClipRef m_root;
    std::unique_ptr<KyStateStack> m_states;  // made with the component, so never null
    float m_deskX = 0.0f;
    float m_deskY = 0.0f;
    KySmartPointer<KyDisplayNodeObject> m_follower;
};
