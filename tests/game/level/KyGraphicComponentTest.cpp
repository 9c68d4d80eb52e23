/*
 * Checks that a graphic component turns its graphic name into a movie clip only when CreateGraphic
 * runs, hangs the clip under the owning entity and gives it up when that entity is destroyed. The
 * fixture exports one sprite as "crate" and reads the shared instance table, whose count shows
 * whether a clip was left behind.
 */
#include "game/level/KyGraphicComponent.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/entity/KyEntity.h"
#include "game/KyGameComponentUtils.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"

namespace
{
class GraphicComponentTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        m_clips.Init();
        m_clips.Sprite(1, 3);
        m_clips.Export("crate", 1);
    }
    void TearDown() override
    {
        // The clip data is shut down after the base fixture, so it still exists while that
        // teardown runs.
        KyGameComponentUtils::UnregisterComponentTypes();
        EntityFixture::TearDown();
        m_clips.Shutdown();
    }
    static uint32_t LiveInstances() { return KyInstanceMovieClipReferenceTable::GetInstance()->GetCount(); }

    KyClipTestBuilder m_clips;
};

TEST_F(GraphicComponentTest, ShowsTheNamedClipUnderItsEntityUntilTheEntityGoes)
{
    auto* entity = new KyEntity();
    auto* graphic = new KyGraphicComponent();
    entity->AddComponent(graphic);
    graphic->SetGraphicName("crate");
    EXPECT_STREQ(graphic->GetGraphicName().CStr(), "crate");
    EXPECT_EQ(graphic->GetClip(), nullptr);
    graphic->CreateGraphic();
    KyMovieClipObject* clip = graphic->GetClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetParent(), entity);
    EXPECT_EQ(LiveInstances(), 1u);

    // A copy takes the name, not the clip.
    std::unique_ptr<KyComponentBase> copy(KyGraphicComponent::Clone(graphic));
    ASSERT_NE(copy, nullptr);
    auto* copied = static_cast<KyGraphicComponent*>(copy.get());
    EXPECT_STREQ(copied->GetGraphicName().CStr(), "crate");
    EXPECT_EQ(copied->GetClip(), nullptr);

    // Both pointers are read again below, so the test relies on their memory outlasting the
    // Destroy call.
    entity->Destroy();
    EXPECT_EQ(entity->GetFirstChild(), nullptr);
    EXPECT_EQ(graphic->GetClipHandle().GetId(), 0u);
    EXPECT_EQ(LiveInstances(), 0u);
}

TEST_F(GraphicComponentTest, NoClipWithoutANameAnExportOrAnEntity)
{
    auto* entity = new KyEntity();
    auto* unnamed = new KyGraphicComponent();
    auto* unknown = new KyGraphicComponent();
    unknown->SetGraphicName("barrel");
    entity->AddComponent(unnamed);
    entity->AddComponent(unknown);
    unnamed->CreateGraphic();
    unknown->CreateGraphic();
    // "crate" is exported, so the missing entity is the one thing that stops this component from
    // getting a clip.
    KyGraphicComponent loose;
    loose.SetGraphicName("crate");
    loose.CreateGraphic();
    EXPECT_EQ(unnamed->GetClip(), nullptr);
    EXPECT_EQ(unknown->GetClip(), nullptr);
    EXPECT_EQ(loose.GetClip(), nullptr);
    EXPECT_EQ(LiveInstances(), 0u);
    EXPECT_EQ(m_log.Count("Cannot find by name barrel"), 1);
    // With no clip the label query answers false, and the two animation calls only have to return
    // normally.
    EXPECT_FALSE(unknown->HasLabel("open"));
    unknown->StopAnim();
    unknown->PlayAnim("open", true);
}
}  // namespace
