// A player alien whose graphic is one clip holding its animations as frame
// labels (no "guy" child), as the shipped player's clip does; for the tests of
// the states that play those labels.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/entity/KyEntity.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyCharacterStateMachineComponent.h"
#include "game/actors/KyCharacterStates.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/components/KyGraphicComponent.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"
#include "tests/game/actors/KyPlayerCharacterTestSupport.h"

namespace KyPlayerCharacterTest
{
class PoseClipFixture : public PlayerFixture
{
protected:
    using Machine = KyCharacterStateMachineComponent;

    void SetUp() override
    {
        PlayerFixture::SetUp();
        m_clips.Init();
    }
    void TearDown() override
    {
        if (m_alien != nullptr)
            m_alien->Destroy();
        EndFrame();
        PlayerFixture::TearDown();
        m_clips.Shutdown();
    }
    // A character whose one clip has a frame per entry, labelled by it (an
    // empty entry is an unlabelled frame), with the children placed in it and
    // the state machine read from that XML.
    void Build(const std::vector<std::string>& labels, const std::vector<KyClipTestBuilder::Placed>& children = {},
               const char* machineXml = "<charstatemachine></charstatemachine>")
    {
        m_clips.Sprite(100, uint16_t(labels.size()), children, labels);
        m_clips.Export("poses", 100);
        m_alien = new KyEntity();
        auto* graphic = new KyGraphicComponent();
        graphic->SetGraphicName("poses");
        m_alien->AddComponent(graphic);
        graphic->CreateGraphic();
        m_alien->AddComponent(new KyMovementStatsComponent());
        m_machine = new Machine();
        ReadFrom(*m_machine, machineXml);
        m_alien->AddComponent(m_machine);
        m_recorder = new RecorderComponent();
        m_alien->AddComponent(m_recorder);
        m_alien->InitializeComponents();
        m_node = graphic->GetClip();
    }

    KyClipTestBuilder m_clips;
    KyEntity* m_alien = nullptr;
    Machine* m_machine = nullptr;
    RecorderComponent* m_recorder = nullptr;
    KyMovieClipObject* m_node = nullptr;
};
}  // namespace KyPlayerCharacterTest
