// The small per-entity components: lifetime and the visual helpers.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/flow/KyGameComponentUtils.h"
#include "engine/entity/messages/KyStickyItemMessage.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyNullRenderContext.h"
#include "game/level/KyAttachToCameraComponent.h"
#include "game/components/KyDissolveComponent.h"
#include "game/components/KyEphemeralComponent.h"
#include "game/components/KyLifetimeComponent.h"
#include "game/level/KyParallaxComponent.h"
#include "game/level/KyScissorComponent.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/camera/KyActiveCameraStub.h"

namespace
{
// Builds components the way level data does, from an XML element, and drives them with the
// messages or direct calls they react to.
class VisualComponentsTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        // The factory finds a component type by its element name, so the types have to be
        // registered before Make is called.
        KyGameComponentUtils::RegisterComponentTypes();
    }
    // A component of the XML's type, read from it and put on a new entity.
    template <class T>
    T* Make(const char* xml, KyEntity*& entity)
    {
        tinyxml2::XMLDocument document;
        EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
        // The name of the root element selects the type, so the XML and T have to agree.
        KyComponentBase* made = KyComponentFactory::CreateComponent(document.RootElement()->Name());
        T* component = KyDynamicCast<T>(made);
        EXPECT_NE(component, nullptr) << document.RootElement()->Name();
        if (component == nullptr)
        {
            // The component belongs to no entity yet, so it is deleted here. The entity argument
            // keeps its old value in this case.
            delete made;
            return nullptr;
        }
        // The order matters: settings are read first, so the component already has them when it is
        // added and initialized.
        component->ReadXml(document.RootElement());
        entity = new KyEntity();
        entity->AddComponent(component);
        entity->InitializeComponents();
        return component;
    }
    // The time step travels as the message argument and the paused flag as its result. Only
    // components that subscribed to PostTick see it.
    void PostTick(float dt, bool paused = false)
    {
        KyEntityMessage tick(KyHash("PostTick"));
        tick.SetArgument(dt);
        tick.SetResult(paused);
        Mgr()->SendMsgToSubscribers(tick);
    }
};

// Four ticks of 0.5 make 2.0 of the 2.5 allowed. The paused tick of 5.0 would end the lifetime if
// it counted, so the entity being alive after it proves that it does not. The next 0.5 reaches
// 2.5.
TEST_F(VisualComponentsTest, ALifetimeRemovesItsEntityAfterUnpausedTicksOnly)
{
    KyEntity* entity = nullptr;
    KyLifeTimeComponent* lifetime = Make<KyLifeTimeComponent>("<lifetime><lifetime>2.5</lifetime></lifetime>", entity);
    ASSERT_NE(lifetime, nullptr);
    // The handle is taken up front because the entity pointer may dangle once the lifetime runs
    // out. The handle resolves to null instead.
    const KyEntityHandle handle = entity->GetHandle();
    for (int i = 0; i < 4; ++i)
        PostTick(0.5f);
    PostTick(5.0f, true);  // paused time does not count
    EXPECT_TRUE(handle.Get() != nullptr && handle.Get()->IsAlive());
    PostTick(0.5f);
    // Right after the tick the entity may be gone or merely marked dead; both are accepted. After
    // EndFrame it must be gone.
    EXPECT_TRUE(handle.Get() == nullptr || !handle.Get()->IsAlive());
    EndFrame();
    EXPECT_EQ(handle.Get(), nullptr);

    KyLifeTimeComponent blank;
    tinyxml2::XMLDocument out;
    tinyxml2::XMLElement* root = out.NewElement("components");
    out.InsertEndChild(root);
    ASSERT_TRUE(blank.WriteXml(root));
    // The outer lifetime element is the component and the inner one its value, so only the inner
    // one is absent.
    EXPECT_EQ(root->FirstChildElement("lifetime")->FirstChildElement("lifetime"), nullptr) << "0 is not written";
}

TEST_F(VisualComponentsTest, DestroyEphemeralRemovesOnlyTheMarkedEntities)
{
    KyEntity* marked = nullptr;
    ASSERT_NE(Make<KyEphemeralComponent>("<ephemeral/>", marked), nullptr);
    auto* plain = new KyEntity();
    const KyEntityHandle markedHandle = marked->GetHandle();
    KyEphemeralMessage::DestroyEphemeral();
    // The removal is checked after the end of the frame, when the handle of a destroyed entity no
    // longer resolves.
    EndFrame();
    EXPECT_EQ(markedHandle.Get(), nullptr);
    EXPECT_TRUE(plain->IsAlive());
}

TEST_F(VisualComponentsTest, ParallaxShiftsAgainstTheCameraByAtMostFourUnits)
{
    KyActiveCameraStub stub;
    KyCameraOrthographic camera;
    camera.SetPosition(-10.0f, 0.0f);
    stub.Set(&camera);
    KyEntity* entity = nullptr;
    KyParallaxComponent* parallax =
        Make<KyParallaxComponent>("<parallax><movescalex>0.5</movescalex><movescaley>0.1</movescaley></parallax>", entity);
    ASSERT_NE(parallax, nullptr);
    // The offset is the scale times the distance from the camera to the base: 0.5 x (0 - -10) = 5,
    // cut to 4. With the camera at 2 it is 0.5 x (0 - 2) = -1.
    parallax->Tick(0.016f);
    EXPECT_EQ(parallax->GetOffsetX(), 4.0f) << "5 clamped to 4";
    EXPECT_EQ(entity->GetPosition().x, 4.0f);
    camera.SetPosition(2.0f, 0.0f);
    parallax->Tick(0.016f);
    EXPECT_EQ(parallax->GetOffsetX(), -1.0f);

    // A teleport keeps the offset and moves the base with the entity.
    entity->SetPosition(20.0f, 0.0f);
    KyEntityMessage teleport(KyHash("InformTeleport"));
    // The offset at this moment is -1, so the new base is 20 - -1 = 21. The next offset would be
    // 0.5 x (21 - 2) = 9.5 and is cut to 4 again.
    entity->HandleMessage(teleport);
    EXPECT_EQ(parallax->GetBaseX(), 21.0f);
    EXPECT_EQ(parallax->GetOffsetX(), 4.0f) << "recomputed from the new base";

    KyEntityMessage set(KyHash("SetProperty"));
    set.SetArgument(KyHash::Compute("movescalex"));
    // The property value is passed as text and parsed by the component. A scale of 0 removes the
    // shift on the next tick.
    set.SetResult<const char*>("0");
    EXPECT_EQ(entity->HandleMessage(set), kMsgResultHandled);
    parallax->Tick(0.016f);
    EXPECT_EQ(parallax->GetOffsetX(), 0.0f);
}

TEST_F(VisualComponentsTest, DissolveRampsToItsTargetAndDrawsWithTheDissolveTypeBelowOne)
{
    KyEntity* entity = nullptr;
    KyDissolveComponent* dissolve = Make<KyDissolveComponent>("<dissolve/>", entity);
    ASSERT_NE(dissolve, nullptr);
    // Going from 1 to 0 in 2 seconds gives the rate -0.5, so four ticks of 0.5 arrive exactly at
    // the target.
    KyRequestDissolveMessageDefs::Send(entity->GetHandle(), entity->GetHandle(), 0.0f, 2.0f);
    EXPECT_EQ(dissolve->GetRate(), -0.5f);
    for (int i = 0; i < 4; ++i)
        dissolve->Tick(0.5f);
    EXPECT_EQ(dissolve->GetCurrent(), 0.0f);
    dissolve->Tick(0.5f);
    EXPECT_EQ(dissolve->GetCurrent(), 0.0f) << "stays";

    KyNullRenderContext context;
    // PreRender swaps the render type and PostRender puts the old one back, so the two have to be
    // called as a pair or later drawing would keep the dissolve type.
    const uint8_t before = context.GetRenderType();
    dissolve->PreRender(nullptr, &context);
    EXPECT_EQ(context.GetRenderType(), KyDissolveComponent::kRenderType);
    dissolve->PostRender(nullptr, &context);
    EXPECT_EQ(context.GetRenderType(), before);

    // Upwards while the rate still points down: snaps on the next tick.
    dissolve->Request(0.5f, 1.0f);
    // No Tick runs between this request and the check, so the value is set inside Request itself.
    dissolve->Request(1.0f, 0.0f);
    EXPECT_EQ(dissolve->GetCurrent(), 1.0f) << "duration 0 jumps at once";
    dissolve->PreRender(nullptr, &context);
    EXPECT_EQ(context.GetRenderType(), before) << "whole: drawn normally";
    dissolve->PostRender(nullptr, &context);
}

TEST_F(VisualComponentsTest, AttachToCameraAcceptsOnlyItsVerticalAnchorsAndNeedsACameraAndLevel)
{
    KyEntity* entity = nullptr;
    KyAttachToCameraComponent* attach = Make<KyAttachToCameraComponent>(
        "<attachtocamera><entityz>7</entityz><horizontalmode>anchorminx</horizontalmode>"
        "<verticalmode>anchormaxy</verticalmode></attachtocamera>",
        entity);
    ASSERT_NE(attach, nullptr);
    // "anchorminx" is not accepted as a horizontal mode and leaves 0, while the vertical mode and
    // the depth from the same XML are still read.
    EXPECT_EQ(attach->GetHorizontalMode(), 0);
    EXPECT_EQ(attach->GetVerticalMode(), KyAttachToCameraComponent::kModeAnchorMaxY);
    EXPECT_EQ(attach->GetDepth(), 7);
    // The tick arrives with neither camera nor level present and has to pass without effect.
    PostTick(0.016f);
    EXPECT_EQ(attach->Follow(), 0) << "no camera, no level";

    KyEntity* other = nullptr;
    KyAttachToCameraComponent* minY =
        Make<KyAttachToCameraComponent>("<attachtocamera><verticalmode>anchorminy</verticalmode></attachtocamera>", other);
    EXPECT_EQ(minY->GetVerticalMode(), KyAttachToCameraComponent::kModeAnchorMinY);
}

TEST_F(VisualComponentsTest, AScissorWithoutARectangleLeavesTheScissorStackAlone)
{
    KyScissorComponent scissor;
    KyNullRenderContext context;
    scissor.PreRender(nullptr, &context);
    EXPECT_EQ(context.GetScissorState().m_enable, 0);
    // PreRender enabled nothing, so there is nothing to undo here either. Undoing regardless would
    // upset the state of an enclosing scissor.
    scissor.PostRender(nullptr, &context);
    scissor.SetRect(KyBounds2D{0.0f, 0.0f, 1.0f, 1.0f, true});
    // Once a rectangle is set, the pass callbacks enable the scissor and take it back in the same
    // paired way.
    scissor.PreRenderPass(nullptr, &context, 1, 0);
    EXPECT_EQ(context.GetScissorState().m_enable, 1);
    scissor.PostRenderPass(nullptr, &context, 1, 0);
    EXPECT_EQ(context.GetScissorState().m_enable, 0);
}
}  // namespace
