#pragma once

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityTemplate.h"
#include "engine/entity/KyMemoryBufferOutputStream.h"
#include "engine/anim/KyMemoryInputStream.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyLayerManager.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameplayQueries.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/data/KyGameDesignData.h"
#include "game/level/KyLevelUtils.h"
#include "game/online/KyGameSessionReplicationManager.h"
#include "game/level/KyPickupUtils.h"
#include "game/profile/KyGameUserProfileSession_local.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace KyPickupTest
{
// Entity templates by name, built from XML text.
class Templates : public KyEntityTemplateSource
{
public:
    // Adding a name again replaces its template and destroys the old one, so a pointer that
    // FindTemplate returned earlier for that name is no longer usable.
    void Add(const char* name, const std::string& text)
    {
        auto entityTemplate = std::make_unique<KyEntityTemplate>(name);
        entityTemplate->CopyData(text.c_str(), text.size());
        m_templates[name] = std::move(entityTemplate);
    }
    KyEntityTemplate* FindTemplate(const char* name) override
    {
        // Counted before the search, so lookups of unknown names count too.
        ++m_lookups[name];
        auto it = m_templates.find(name);
        return it != m_templates.end() ? it->second.get() : nullptr;
    }
    int Lookups(const char* name) const
    {
        auto it = m_lookups.find(name);
        return it != m_lookups.end() ? it->second : 0;
    }
    std::map<std::string, std::unique_ptr<KyEntityTemplate>> m_templates;
    std::map<std::string, int> m_lookups;
};

// A snapshot written into a buffer and read back.
struct Snapshot
{
    // Declared ahead of the stream that writes into it. A test's snapshot has to fit in these 256
    // bytes.
    uint8_t bytes[256] = {};
    KyMemoryBufferOutputStream out{bytes, sizeof(bytes)};
    // Reads just what was written, less drop bytes from the end, to imitate a truncated record.
    // The subtraction is unsigned, so drop must not exceed the written length.
    KyMemoryInputStream Reader(uint32_t drop = 0) const { return KyMemoryInputStream(bytes, out.GetLength() - drop); }
};

// Three screen layers that take every node.
class Layers : public KyLayerManager
{
public:
    int32_t GetLayerCount() const override { return 3; }
    // Reports success without storing the node, so nothing is drawn or kept.
    bool AddToLayer(int32_t, KyDisplayNodeObject*, int32_t) override { return true; }
};

// The player's health answer comes from this list: listed means dead.
class Queries : public KyGameplayQueries
{
public:
    bool IsListedDead(const KyEntityHandle& handle) const
    {
        // Handles are matched by index alone.
        for (const KyEntityHandle& dead : m_dead)
            if (dead.GetIndex() == handle.GetIndex())
                return true;
        return false;
    }
    uint32_t GetPlayMode() const override { return 0; }
    std::vector<KyEntityHandle> m_dead;
};

// A fresh entity world with the game's components registered, one player
// character, a rider-answering mount and a message recorder, default global
// settings (cool-down 0.75 s) and the level play time at 0.
class Fixture : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        // Must come before CreateComponent below, which finds "playercontrol" among the registered
        // types.
        KyGameComponentUtils::RegisterComponentTypes();
        KyLevelUtils::SetGlobalSettings(m_settingsSource.GetGlobalSettings());  // defaults: cool-down 0.75 s
        KyPickupUtils::SetLevelPlayTime(0.0f);
        // Starts each test from the same seed, so random results do not depend on which tests ran
        // before.
        KyRandNumManager::GetInstance()->Reseed(KyRandNumManager::kInitialSeed);
        KyGameServices& services = KyGameServices::Get();
        // The services hold bare pointers to members of this fixture. TearDown replaces the whole
        // structure to drop them.
        services.m_levelTemplates = &m_templates;
        services.m_userManager = &m_users;
        services.m_gameplayQueries = &m_queries;
        services.m_layerManager = &m_layers;
        Mgr()->AddNetworkIdRange("DynamicEntities", 5001, 10000);

        m_player = new KyEntity();
        m_player->AddComponent(KyComponentFactory::CreateComponent("playercontrol"));
        m_playerRecorder = new KyEntityTest::RecordingComponent("player", 50);
        m_playerRecorder->m_onMessage = [this](KyEntityMessage& m) {
            // Stored before the answer is chosen, so health queries appear in the record as well.
            // Messages other than the health query are answered "not handled", which leaves them
            // to the player's other components.
            m_playerMessages.push_back(m.GetId());
            // The health component's answer: alive unless listed dead.
            if (m.GetId() == KyHash::Compute("HealthIsAlive"))
            {
                // Looked up at each query, so a test can kill or revive the player midway by
                // editing m_queries.m_dead.
                m.SetArgument(!m_queries.IsListedDead(m_player->GetHandle()));
                return kMsgResultHandled;
            }
            return kMsgResultNotHandled;
        };
        m_player->AddComponent(m_playerRecorder);
        KyGameEntityUtils::RegisterPlayerCharacter(m_player->GetHandle());

        m_mount = MakeEntity();
        auto* mount = new KyEntityTest::RecordingComponent("mount", 0);
        mount->m_onMessage = [this](KyEntityMessage& m) {
            // The asker passes a pointer to its own handle and the mount writes the rider into it.
            // With m_rider left at its default, the query is still handled but names nobody.
            if (m.GetId() == KyHash::Compute("GetDuvevRider"))
                if (auto* out = m.GetArgument<KyEntityHandle*>())
                    *out = m_rider;
            return kMsgResultHandled;
        };
        m_mount->AddComponent(mount);

        m_listener = MakeEntity();
        auto* listener = new KyEntityTest::RecordingComponent("listener", 0);
        listener->m_onMessage = [this](KyEntityMessage& m) -> int32_t {
            m_heard.push_back(m.GetId());
            // Tested at each message, so a test may set or replace the callback after SetUp. The
            // id is already recorded by then, whatever the callback returns.
            if (m_onHeard)
                return m_onHeard(m);
            return kMsgResultHandled;
        };
        m_listener->AddComponent(listener);
    }
    void TearDown() override
    {
        // The users belong to m_gameUsers, which is declared after m_users and therefore destroyed
        // before it. Clearing the entries keeps m_users from holding freed pointers.
        for (auto*& user : m_users.m_users)
            user = nullptr;
        KyGameEntityUtils::ClearPlayerCharacters();
        KyLevelUtils::SetGlobalSettings(nullptr);
        KyGameServices::Get() = KyGameServices();
        // Undoes the registration made in SetUp, so that the next test can register the types
        // afresh.
        KyComponentFactory::Shutdown();
        EntityFixture::TearDown();
    }

    // Two current users of the game's user manager, each with a valid game profile.
    void AddUsersWithProfiles()
    {
        // The fixture keeps ownership of users and profiles; the manager and each user only get
        // bare pointers. SetUp does not call this, so a test without the call has no users.
        for (int i = 0; i < 2; ++i)
        {
            m_gameUsers[i] = std::make_unique<KyGameUserBase>();
            m_profiles[i] = std::make_unique<KyGameUserProfile>();
            m_profiles[i]->SetValid(true);
            m_gameUsers[i]->m_profile = m_profiles[i].get();
            m_users.m_users[i] = m_gameUsers[i].get();
        }
    }
    KyEntity* MakeEntity()
    {
        auto* entity = new KyEntity();
        return entity;
    }
    // The listener records just what reaches it, so a broadcast has to be subscribed to here
    // before it is sent, or Heard stays at 0.
    void Listen(const char* name) { Mgr()->SubscribeToMsg(m_listener->GetHandle(), KyHash::Compute(name)); }
    int Heard(const char* name) const
    {
        int count = 0;
        for (uint32_t id : m_heard)
            count += id == KyHash::Compute(name) ? 1 : 0;
        return count;
    }
    int PlayerHeard(const char* name) const
    {
        int count = 0;
        for (uint32_t id : m_playerMessages)
            count += id == KyHash::Compute(name) ? 1 : 0;
        return count;
    }
    // A component read from XML on a new entity, initialised.
    template <class T>
    T* Make(const char* xml, KyEntity*& entity)
    {
        // The document dies when this method returns, so the component has to take what it needs
        // during ReadXml. Reading comes before InitializeComponents, so initialisation sees the
        // values from the XML.
        tinyxml2::XMLDocument doc;
        doc.Parse(xml);
        auto* component = new T();
        component->ReadXml(doc.RootElement());
        component->SetSerial(1);
        entity = new KyEntity();
        entity->AddComponent(component);
        entity->InitializeComponents();
        return component;
    }
    int32_t Touch(KyEntity* pickup, const KyEntityHandle& toucher, uint8_t flag = KyTriggerMessage::kFlagEntered)
    {
        return KyTriggerMessage::Send(pickup->GetHandle(), pickup->GetHandle(), toucher, flag);
    }
    // The component's own answer (the entity folds refusals into "not handled").
    int32_t TouchDirect(KyComponentBase* component, const KyEntityHandle& toucher,
                        uint8_t flag = KyTriggerMessage::kFlagEntered)
    {
        // The message carries a pointer to this local. That works because HandleMessage is called
        // directly and returns before data goes out of scope.
        KyTriggerMessageDefs::MessageData data{component->GetEntityHandle(), toucher, flag};
        KyEntityMessage message(KyHash::Compute("Trigger"));
        message.SetArgument(static_cast<const KyTriggerMessageDefs::MessageData*>(&data));
        return component->HandleMessage(message);
    }
    void PostTick(bool paused)
    {
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(1.0f / 60.0f);
        // The pause state travels in the message's result, while the argument holds the time step
        // of a sixtieth of a second.
        tick.SetResult(paused);
        Mgr()->SendMsgToSubscribers(tick);
        // Ends the frame as well, so a test can check straight after PostTick whether an entity is
        // gone.
        EndFrame();
    }

    KyGameDesignData m_settingsSource;
    Templates m_templates;
    Queries m_queries;
    Layers m_layers;
    KyGameUserManagerBase m_users;
    std::unique_ptr<KyGameUserBase> m_gameUsers[2];
    std::unique_ptr<KyGameUserProfile> m_profiles[2];
    KyEntity* m_player = nullptr;
    KyEntityTest::RecordingComponent* m_playerRecorder = nullptr;
    std::vector<uint32_t> m_playerMessages;
    KyEntity* m_mount = nullptr;
    // The mount's answer to the rider query. It names nobody until a test assigns it.
    KyEntityHandle m_rider;
    KyEntity* m_listener = nullptr;
    std::vector<uint32_t> m_heard;
    // Optional answer of the listener; while it is empty, messages are answered as handled.
    std::function<int32_t(KyEntityMessage&)> m_onHeard;
};
}  // namespace KyPickupTest
