#pragma once

// Shared fixture of the story tests: a fresh entity manager with the game's
// component types, entities that record the messages they hear, and XML
// helpers for single story elements.

#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
// The player control class.
#include "game/actors/KyPlayerControlComponent.h"
#include "game/level/KyStoryAction.h"
#include "game/story/KyStoryActionFactory.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace KyStoryTest
{
// One message as a recorder saw it.
struct Heard
{
    std::string name;
    int32_t receiver = 0;
    KyEntityHandle source;
    KyEntityHandle other;
    uint8_t flag = 0;
    std::string text;
    KyEntityHandle handle;
};

class StoryFixture : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
    }
    void TearDown() override
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        KyGameComponentUtils::UnregisterComponentTypes();
        EntityFixture::TearDown();
    }

    // An entity whose recorder notes every message named in names (and,
    // with subscribe, subscribes to them).
    KyEntity* Recorder(std::initializer_list<const char*> names, bool subscribe)
    {
        auto* entity = new KyEntity();
        auto* recorder = new KyEntityTest::RecordingComponent("r", 10);
        std::vector<std::string> list(names.begin(), names.end());
        const int32_t index = entity->GetHandle().GetIndex();
        recorder->m_onMessage = [this, list, index](KyEntityMessage& m) -> int32_t {
            for (const std::string& name : list)
            {
                if (m.GetId() != KyHash::Compute(name.c_str()))
                    continue;
                Heard heard;
                heard.name = name;
                heard.receiver = index;
                if (name == "Trigger")
                {
                    const auto* data = m.GetPointerArgument<KyTriggerMessageDefs::MessageData>();
                    if (data != nullptr)
                    {
                        heard.source = data->source;
                        heard.other = data->other;
                        heard.flag = data->flag;
                    }
                }
                if (const char* const* text = m.Argument().Cast<const char*>(); text != nullptr && *text != nullptr)
                    heard.text = *text;
                if (const KyEntityHandle* handle = m.Result().Cast<KyEntityHandle>())
                    heard.handle = *handle;
                m_heard.push_back(heard);
                return kMsgResultHandled;
            }
            return kMsgResultNotHandled;
        };
        entity->AddComponent(recorder);
        if (subscribe)
            for (const char* name : names)
                Mgr()->SubscribeToMsg(entity->GetHandle(), KyHash::Compute(name));
        return entity;
    }

    // A player character entity of the slot at the position.
    KyEntity* Player(int32_t slot, float x = 0.0f)
    {
        auto* entity = new KyEntity();
        auto* control = new KyPlayerControlComponent();
        control->SetPlayerIndex(slot);
        entity->AddComponent(control);
        entity->SetPosition(x, 0.0f);
        KyGameEntityUtils::RegisterPlayerCharacter(entity->GetHandle());
        KyGameEntityUtils::SetPlayerCharacterSlot(entity->GetHandle(), slot);
        return entity;
    }

    // A level that answers "FindEntityByLevelEntityName" from the table,
    // read at each question (so entities added later are found).
    void LevelFinder(const std::map<std::string, KyEntity*>* table)
    {
        auto* level = new KyEntity();
        auto* finder = new KyEntityTest::RecordingComponent("finder", 0);
        finder->m_onMessage = [table](KyEntityMessage& m) -> int32_t {
            if (m.GetId() != KyHash::Compute("FindEntityByLevelEntityName"))
                return kMsgResultNotHandled;
            const auto found = table->find(m.GetArgument<const char*>());
            m.SetResult<KyEntity*>(found != table->end() ? found->second : nullptr);
            return kMsgResultHandled;
        };
        level->AddComponent(finder);
        Mgr()->SubscribeToMsg(level->GetHandle(), KyHash::Compute("FindEntityByLevelEntityName"));
    }

    // The action built from one element written as text.
    std::unique_ptr<KyStoryAction> Parse(const std::string& xml)
    {
        tinyxml2::XMLDocument document;
        if (document.Parse(xml.c_str()) != tinyxml2::XML_SUCCESS)
            return nullptr;
        return std::unique_ptr<KyStoryAction>(KyStoryActionFactory::CreateFromXML(document.RootElement()));
    }

    // The action of one element, cloned, given the context (when not null)
    // and started, as the story action manager starts a run.
    std::unique_ptr<KyStoryAction> Run(const std::string& xml, KyStoryActionContext* context = nullptr)
    {
        auto parsed = Parse(xml);
        if (parsed == nullptr)
            return nullptr;
        std::unique_ptr<KyStoryAction> clone(parsed->Clone());
        if (context != nullptr)
            clone->SetContext(context);
        clone->Start();
        return clone;
    }

    std::vector<Heard> Named(const std::string& name) const
    {
        std::vector<Heard> out;
        for (const Heard& heard : m_heard)
            if (heard.name == name)
                out.push_back(heard);
        return out;
    }

    std::vector<Heard> m_heard;
    std::map<std::string, KyEntity*> m_levelEntities;
};
}  // namespace KyStoryTest
