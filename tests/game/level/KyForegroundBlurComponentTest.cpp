/*
 * Tests the component that hides an entity's normal drawing while the foreground blur is on, and
 * its dealings with the post-process manager. The manager attaches it to entities in front of a
 * marker depth and switches it on and off by message when the blur amount leaves or returns to 0.
 * On each tick the component lists its entity with the manager, and around the drawing it pushes
 * and pops a colour transform with alpha 0. The push in PreRender and the pop in PostRender have
 * to match, or the transform stack of the whole frame shifts.
 */
#include "game/level/KyForegroundBlurComponent.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <vector>

#include "engine/entity/KyComponentFactory.h"
#include "engine/render/KyGamePostProcessManager.h"
#include "engine/render/KyNullRenderContext.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/components/KyGameLayerManager.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
const uint32_t kMsgSetForegroundBlurEnabled = KyHash::Compute("SetForegroundBlurEnabled");

// The game's component types, a game post-process manager without a renderer
// (the list and the messages need none) and the game's layers.
class ForegroundBlurComponentTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        // The layers come first because the post-process manager is built on them. InstallOn has
        // to follow before an entity can be given the component.
        m_layers.Initialize();
        m_post = std::make_unique<KyGamePostProcessManager>(nullptr, &m_layers);
        KyForegroundBlurComponent::InstallOn(*m_post);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp, so the manager is gone before the component
        // types and the entity system it works with.
        m_post.reset();
        KyGameComponentUtils::UnregisterComponentTypes();
        EntityFixture::TearDown();
    }
    KyEntity* MakeEntity(int32_t depth)
    {
        KyEntity* entity = new KyEntity();
        entity->SetDepth(depth);
        return entity;
    }
    // An entity of depth 900 with the component, as the manager attaches it.
    KyForegroundBlurComponent* Attach(KyEntity*& entity)
    {
        entity = MakeEntity(900);
        EXPECT_TRUE(m_post->AttachForegroundBlurComponent(entity));
        return entity->GetComponent<KyForegroundBlurComponent>();
    }

    KyGameLayerManager m_layers{nullptr};
    std::unique_ptr<KyGamePostProcessManager> m_post;
};

TEST_F(ForegroundBlurComponentTest, TheManagerAttachesItInFrontOfTheMarkerAndItFollowsTheBlur)
{
    KyEntity* behind = MakeEntity(800);
    // Depth 800 is refused and 900 accepted. A refusal must not leave a component behind.
    EXPECT_FALSE(m_post->AttachForegroundBlurComponent(behind));
    EXPECT_EQ(behind->GetComponent<KyForegroundBlurComponent>(), nullptr);

    KyEntity* entity = nullptr;
    KyForegroundBlurComponent* component = Attach(entity);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->GetPostProcessManager(), m_post.get());
    EXPECT_FALSE(component->IsEnabled()) << "attached while the blur amount is 0";
    EXPECT_TRUE(Mgr()->IsSubscribed(entity->GetHandle(), kMsgSetForegroundBlurEnabled));

    // Another subscriber sees the announcements themselves.
    KyEntity* listener = MakeEntity(0);
    auto* recorder = new KyEntityTest::RecordingComponent("r", 0);
    std::vector<bool> heard;
    recorder->m_onMessage = [&heard](KyEntityMessage& message) {
        if (message.GetId() == kMsgSetForegroundBlurEnabled)
            heard.push_back(message.GetArgument<bool>());
        return kMsgResultHandled;
    };
    listener->AddComponent(recorder);
    Mgr()->SubscribeToMsg(listener->GetHandle(), kMsgSetForegroundBlurEnabled);

    // Three changes but two announcements: 0 to 5 sends true, 5 to 7 sends nothing as the blur
    // stays on, and 7 to 0 sends false.
    m_post->SetBlurAmount(5.0f);
    EXPECT_TRUE(component->IsEnabled());
    m_post->SetBlurAmount(7.0f);
    EXPECT_TRUE(component->IsEnabled());
    m_post->SetBlurAmount(0.0f);
    EXPECT_FALSE(component->IsEnabled());
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));

    // Attached while blurred: enabled from the start.
    m_post->SetBlurAmount(2.0f);
    KyEntity* later = nullptr;
    // The announcement went out before this entity subscribed, so the state has to be taken from
    // the current amount when attaching.
    EXPECT_TRUE(Attach(later)->IsEnabled());
}

TEST_F(ForegroundBlurComponentTest, ItsMessageSetsTheFlagAndOthersGoToTheBase)
{
    KyEntity* entity = nullptr;
    KyForegroundBlurComponent* component = Attach(entity);
    // The flag starts out false, so each value in this order is a real change. The loop ends on
    // true, which the unrelated message below must leave alone.
    for (bool value : {true, false, true})
    {
        KyEntityMessage message(kMsgSetForegroundBlurEnabled);
        message.SetArgument(value);
        EXPECT_EQ(Mgr()->SendMsg(entity->GetHandle(), message), kMsgResultHandled);
        EXPECT_EQ(component->IsEnabled(), value);
    }
    KyEntityMessage other(KyHash::Compute("SomethingElse"));
    EXPECT_EQ(component->HandleMessage(other), kMsgResultNotHandled);
    EXPECT_TRUE(component->IsEnabled());
}

TEST_F(ForegroundBlurComponentTest, EveryTickListsTheEntityWhetherBlurredOrNot)
{
    KyEntity* entity = nullptr;
    Attach(entity);
    entity->Tick(1.0f / 60.0f);
    entity->Tick(1.0f / 60.0f);
    // The same entity is listed twice after two ticks: the list does not drop duplicates and has
    // to be emptied for each frame. The blur amount is 0 here, so listing does not depend on the
    // flag.
    EXPECT_EQ(m_post->GetForegroundBlurRegistrationCount(), 2u);
    m_post->ClearForegroundBlurEntities();
    EXPECT_EQ(m_post->GetForegroundBlurRegistrationCount(), 0u);

    // Without a post-process manager (no game manager either) a tick lists nothing.
    KyEntity* loose = MakeEntity(900);
    auto* component = static_cast<KyForegroundBlurComponent*>(KyForegroundBlurComponent::Create());
    loose->AddComponent(component);
    // Called by hand because this entity did not go through the manager. The lookup finds no
    // manager, and the tick has to cope with null.
    component->PostInitialize();
    EXPECT_EQ(component->GetPostProcessManager(), nullptr);
    loose->Tick(1.0f / 60.0f);
    EXPECT_EQ(m_post->GetForegroundBlurRegistrationCount(), 0u);
}

TEST_F(ForegroundBlurComponentTest, TheNormalDrawingIsHiddenOnlyWhileEnabledAndNotDrawingForTheBlur)
{
    KyEntity* entity = nullptr;
    KyForegroundBlurComponent* component = Attach(entity);
    KyNullRenderContext context;
    // A transform already in force, with red at 0.5, shows whether the component multiplies its
    // own onto it or replaces it.
    KyColorTransform half;
    half.m_multiply[0] = 0.5f;
    ASSERT_TRUE(context.PushColorTransform(half, true));
    const int32_t base = context.GetColorTransformDepth();

    struct Case
    {
        bool enabled;
        bool drawingForBlur;
        bool hidden;
    };
    // Of the four combinations only "enabled and not drawing for the blur" hides the entity. The
    // blur pass must still see it, or there would be nothing to blur.
    for (const Case& c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false},
                          Case{false, true, false}})
    {
        component->SetEnabled(c.enabled);
        component->SetDrawingForBlur(c.drawingForBlur);
        component->PreRender(nullptr, &context);
        EXPECT_EQ(context.GetColorTransformDepth(), base + (c.hidden ? 1 : 0)) << c.enabled << c.drawingForBlur;
        // Index 3 is alpha: 0 makes the drawing invisible, while red keeps its 0.5.
        EXPECT_FLOAT_EQ(context.GetColorTransform().m_multiply[3], c.hidden ? 0.0f : 1.0f);
        EXPECT_FLOAT_EQ(context.GetColorTransform().m_multiply[0], 0.5f) << "combined with the transform in force";
        component->PostRender(nullptr, &context);
        EXPECT_EQ(context.GetColorTransformDepth(), base);
    }

    // On a full stack nothing is pushed, so nothing may be popped.
    component->SetEnabled(true);
    component->SetDrawingForBlur(false);
    // The push returns false once the stack is full, which ends the loop.
    while (context.PushColorTransform(KyColorTransform::Identity(), false))
    {
    }
    const int32_t full = context.GetColorTransformDepth();
    component->PreRender(nullptr, &context);
    component->PostRender(nullptr, &context);
    // PostRender has to go by whether the push succeeded and not by the flags alone. Otherwise it
    // would remove a transform pushed by someone else, and the depth would be one less than full.
    EXPECT_EQ(context.GetColorTransformDepth(), full);
}

TEST_F(ForegroundBlurComponentTest, ItIsNotReadFromXmlAndCopiesOnlyTheBaseFields)
{
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse("<foregroundblur name=\"fg\"/>"), tinyxml2::XML_SUCCESS);
    KyForegroundBlurComponent component;
    // Reading reports success even though it logs an error, so the return value alone does not
    // tell that the XML should not contain this component.
    EXPECT_TRUE(component.ReadXml(document.RootElement()));
    bool logged = false;
    for (const auto& line : m_log.m_lines)
        logged |= line.level == kLogError && line.function == "KyForegroundBlurComponent::FromXml" &&
                  line.text == "Component foregroundblur is not expected to be serialized from xml";
    EXPECT_TRUE(logged);

    KyEntity* entity = nullptr;
    KyForegroundBlurComponent* attached = Attach(entity);
    attached->SetName("front");
    std::unique_ptr<KyComponentBase> copy(KyComponentFactory::CloneComponent(attached));
    auto* clone = KyDynamicCast<KyForegroundBlurComponent>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName().CStr(), "front");
    // The original is disabled, as it was attached with a blur amount of 0. The clone being
    // enabled shows that the flag has its default value and was not copied.
    EXPECT_TRUE(clone->IsEnabled());
    EXPECT_EQ(clone->GetPostProcessManager(), nullptr);
}

TEST_F(ForegroundBlurComponentTest, RemovingItUnsubscribesTheEntity)
{
    KyEntity* entity = nullptr;
    KyForegroundBlurComponent* component = Attach(entity);
    // Checked before the removal too, so that the later "not subscribed" really comes from
    // removing the component.
    ASSERT_TRUE(Mgr()->IsSubscribed(entity->GetHandle(), kMsgSetForegroundBlurEnabled));
    entity->RemoveComponent(component);
    EXPECT_FALSE(Mgr()->IsSubscribed(entity->GetHandle(), kMsgSetForegroundBlurEnabled));
    m_post->SetBlurAmount(3.0f);  // reaches nobody
}
}  // namespace
