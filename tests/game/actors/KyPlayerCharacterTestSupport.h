/*
 * Supplies the shared tools of the player character tests. RecorderComponent sits on an entity and
 * keeps what reaches it, while the free functions build a message and hand it straight to one
 * component, bypassing the entity and its manager. PlayerFixture wraps each test in a clean
 * registry.
 */
#pragma once

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace KyPlayerCharacterTest
{
// The gameplay pad's actions in its table order.
enum PadAction
{
    // The values serve directly as indices for the pad's GetAction, from 0 up to 9, so inserting
    // or moving one shifts those after it: kShoot must stay 6.
    kMoveUp,
    kMoveDown,
    kMoveLeft,
    kMoveRight,
    kDodge,
    kJump,
    kShoot,
    kAutoShoot,
    kGrenade,
    kReloadGun
};

// A component that records the messages its entity receives and answers the
// ones it is told to (by name) as handled.
class RecorderComponent : public KyComponentBase
{
public:
    RecorderComponent() : KyComponentBase(100) {}
    const char* GetTypeName() const override { return "recorder"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        // Recorded before the answer is chosen, so unanswered messages count too. It is a copy
        // made on arrival: later changes to the message do not show, and a pointer argument still
        // refers to the sender's data.
        m_received.push_back(message);
        for (uint32_t id : m_answer)
            if (id == message.GetId())
                return kMsgResultHandled;
        return KyComponentBase::HandleMessage(message);
    }
    void Answer(const char* name) { m_answer.push_back(KyHash::Compute(name)); }
    void Forget(const char* name)
    {
        const uint32_t id = KyHash::Compute(name);
        // Removes every entry of that id, so one Forget undoes repeated Answer calls.
        m_answer.erase(std::remove(m_answer.begin(), m_answer.end(), id), m_answer.end());
    }
    // The messages of that name in arrival order.
    std::vector<KyEntityMessage> Named(const char* name) const
    {
        std::vector<KyEntityMessage> found;
        for (const KyEntityMessage& m : m_received)
            if (m.GetId() == KyHash::Compute(name))
                found.push_back(m);
        return found;
    }
    int Count(const char* name) const { return int(Named(name).size()); }

    std::vector<KyEntityMessage> m_received;
    std::vector<uint32_t> m_answer;
};

inline KyStatModifier Stat(const char* name, float value)
{
    KyStatModifier modifier;
    modifier.stat = KyHash::Compute(name);
    modifier.SetFloat(value);
    return modifier;
}

// Differs from Stat in the setter alone, which stores the value as an integer and not as a float.
inline KyStatModifier IntStat(const char* name, int32_t value)
{
    KyStatModifier modifier;
    modifier.stat = KyHash::Compute(name);
    modifier.SetInt(value);
    return modifier;
}

// Sends "ApplyStatModifier" to one component; its answer.
inline int32_t ApplyStat(KyComponentBase& component, const KyStatModifier& modifier, bool apply)
{
    KyEntityMessage message(KyHash::Compute("ApplyStatModifier"));
    // The argument is a pointer to the caller's modifier, so the receiver may rely on it only
    // during the call. The result slot carries the apply flag in, before any answer exists.
    message.SetArgument<const KyStatModifier*>(&modifier);
    message.SetResult(apply);
    return component.HandleMessage(message);
}

inline int32_t PostTick(KyComponentBase& component, float dt, bool paused = false)
{
    KyEntityMessage message(KyHash::Compute("PostTick"));
    message.SetArgument(dt);
    message.SetResult(paused);
    return component.HandleMessage(message);
}

// Reads a component from XML text ("<type>...</type>").
template <class T>
void ReadFrom(T& component, const std::string& xml)
{
    tinyxml2::XMLDocument document;
    // On a parse error this leaves the helper with the component unread, but the calling test runs
    // on, as a gtest assertion returns from its own function only.
    ASSERT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    component.ReadXml(document.RootElement());
}

// An entity manager and an empty player registry for every test.
class PlayerFixture : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameEntityUtils::ClearPlayerCharacters();
    }
    void TearDown() override
    {
        // Cleared before the base tear-down, while the entity manager is still there.
        KyGameEntityUtils::ClearPlayerCharacters();
        EntityFixture::TearDown();
    }
};
}  // namespace KyPlayerCharacterTest
