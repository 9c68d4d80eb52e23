// Graphic animator, graphic adjustment, gore pieces and silhouettes.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <memory>
#include <string>

#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySmartPointer.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/level/KyLevelLayers_local.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyNullRenderContext.h"
#include "engine/resource/KyVxaPaletteLibrary.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/actors/KyGorePieceComponent.h"
#include "game/components/KyGraphicAdjustmentComponent.h"
#include "game/components/KyGraphicAnimatorComponent.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyPaletteComponent.h"
#include "game/level/KySilhouetteComponent.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"

namespace
{
// Shared set-up for these tests: it builds a small clip library, registers the component types by
// name, and offers helpers that turn an XML snippet into a component on a live entity. Tests that
// need a picture use the exported clip "body"; the others pass false for withGraphic.
class LevelLookTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        // Make creates components by their XML element name through the factory, so the types have
        // to be registered before a test body runs.
        KyGameComponentUtils::RegisterComponentTypes();
        m_clips.Init();
        m_clips.Sprite(1, 1);  // a one-frame effect
        m_clips.Sprite(3, 4);  // a four-frame decoration
        // "body" has three frames labelled idle, hit and done, so the tests below expect frame
        // numbers 1, 2 and 3 for them. It places sprite 1 twice, as "fx" and "guy", and the
        // four-frame sprite 3 as "deco".
        m_clips.Sprite(2, 3, {{1, "fx"}, {3, "deco"}, {1, "guy"}}, {"idle", "hit", "done"});
        m_clips.Export("body", 2);
    }
    void TearDown() override
    {
        // Types are unregistered while the base fixture is still up, and the clips go last, after
        // the entities that may show them.
        KyGameComponentUtils::UnregisterComponentTypes();
        EntityFixture::TearDown();
        m_clips.Shutdown();
    }
    // The XML's component on a new entity that also shows "body"; initialised.
    template <class T>
    T* Make(const char* xml, KyEntity*& entity, bool withGraphic = true)
    {
        tinyxml2::XMLDocument document;
        EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
        KyComponentBase* made = KyComponentFactory::CreateComponent(document.RootElement()->Name());
        T* component = KyDynamicCast<T>(made);
        EXPECT_NE(component, nullptr) << document.RootElement()->Name();
        if (component == nullptr)
        {
            // No entity has taken the component yet, so a wrong type must be deleted here. The
            // caller gets null and entity is left untouched, which is why each test asserts on the
            // result before using either.
            delete made;
            return nullptr;
        }
        // The XML is read before the component joins the entity, so its settings are in place when
        // InitializeComponents runs.
        component->ReadXml(document.RootElement());
        entity = new KyEntity();
        if (withGraphic)
        {
            // The graphic goes in ahead of the component under test.
            auto* graphic = new KyGraphicComponent();
            graphic->SetGraphicName("body");
            entity->AddComponent(graphic);
        }
        entity->AddComponent(component);
        entity->InitializeComponents();
        // The clip may still be missing after initialisation, so it is made here. The component
        // under test has by then been initialised without it, and a test that needs the clip calls
        // PostInitialize again.
        if (KyGraphicComponent* graphic = entity->GetComponent<KyGraphicComponent>())
            if (graphic->GetClip() == nullptr)
                graphic->CreateGraphic();
        return component;
    }
    // Sends the end-of-frame message to its subscribers by hand: the time step travels as the
    // argument and the paused flag in the result slot. No component Tick runs here, so tests call
    // Tick themselves where it matters.
    void PostTick(float dt, bool paused = false)
    {
        KyEntityMessage tick(KyHash("PostTick"));
        tick.SetArgument(dt);
        tick.SetResult(paused);
        Mgr()->SendMsgToSubscribers(tick);
    }
    // Null means either no graphic component or no clip made yet.
    static KyMovieClipObject* ClipOf(KyEntity* entity)
    {
        KyGraphicComponent* graphic = entity->GetComponent<KyGraphicComponent>();
        return graphic != nullptr ? graphic->GetClip() : nullptr;
    }

    KyClipTestBuilder m_clips;
};

TEST_F(LevelLookTest, AnimatorFirstEntryWinsAndGotoAndStopFollowsUpWhenTheWatchedClipEnds)
{
    KyEntity* entity = nullptr;
    // Entries 0 and 1 share the message Hit to show which one is taken. Entry 2 watches an
    // instance that "body" does not have, so its end behaviour must never fire.
    auto* animator = Make<KyGraphicAnimatorComponent>(
        "<graphicanimator><frames>"
        "<frame><message>Hit</message><frame>hit</frame><instance>fx</instance>"
        "<endbehavior><type>gotoandstop</type><param0>done</param0></endbehavior></frame>"
        "<frame><message>Hit</message><frame>idle</frame></frame>"
        "<frame><message>Rest</message><frame>idle</frame><instance>missing</instance>"
        "<endbehavior><type>gotoandstop</type><param0>done</param0></endbehavior></frame>"
        "</frames></graphicanimator>",
        entity);
    ASSERT_NE(animator, nullptr);
    KyMovieClipObject* clip = ClipOf(entity);
    ASSERT_NE(clip, nullptr);
    animator->PostInitialize();  // the graphic was made after the first one
    ASSERT_EQ(animator->GetEntries().size(), 3u);

    KyEntityMessage hit(KyHash("Hit"));
    EXPECT_EQ(entity->HandleMessage(hit), kMsgResultHandled);
    EXPECT_EQ(animator->GetCurrentIndex(), 0) << "the first entry for a message wins";
    // Label "hit" is frame 2; the move happens while the message is handled, before any Tick.
    EXPECT_EQ(clip->GetCurrentFrame(), 2);
    // Tick is what checks the watched clip. "fx" has a single frame, so one call is enough to jump
    // to "done", frame 3, and clear the current entry to -1.
    animator->Tick(0.016f);
    EXPECT_EQ(clip->GetCurrentFrame(), 3) << "a one-frame watched clip is at its end at once";
    EXPECT_EQ(animator->GetCurrentIndex(), -1);

    KyEntityMessage rest(KyHash("Rest"));
    entity->HandleMessage(rest);
    // Had the missing clip counted as finished, the first of these ticks would have sent the
    // graphic to "done", frame 3. Staying on frame 1 with entry 2 current proves that it does not.
    for (int i = 0; i < 3; ++i)
        animator->Tick(0.016f);
    EXPECT_EQ(animator->GetCurrentIndex(), 2) << "a missing watched clip keeps the entry current";
    EXPECT_EQ(clip->GetCurrentFrame(), 1);

    // A clone carries the run-time state as well as the settings: the current index 2 comes along
    // with the three entries. The copy never joins an entity, so the test deletes it.
    KyComponentBase* copy = KyComponentFactory::CloneComponent(animator);
    ASSERT_NE(KyDynamicCast<KyGraphicAnimatorComponent>(copy), nullptr);
    EXPECT_EQ(static_cast<KyGraphicAnimatorComponent*>(copy)->GetEntries().size(), 3u);
    EXPECT_EQ(static_cast<KyGraphicAnimatorComponent*>(copy)->GetCurrentIndex(), 2);
    delete copy;
    entity->Destroy();
    EndFrame();
}

TEST_F(LevelLookTest, AnimatorWithoutAGraphicStillTracksEntriesAndLogsUnknownEndBehaviours)
{
    KyEntity* entity = nullptr;
    auto* animator = Make<KyGraphicAnimatorComponent>(
        "<graphicanimator><frames>"
        "<frame><message>Go</message><frame>hit</frame><endbehavior><param0>x</param0></endbehavior></frame>"
        "<frame><message>Spin</message><endbehavior><type>Loop</type></endbehavior></frame>"
        "<frame><frame>idle</frame></frame>"
        "</frames></graphicanimator>",
        entity, false);
    ASSERT_NE(animator, nullptr);
    // The count of one comes from the first entry, whose endbehavior has no type. The third entry
    // has no endbehavior at all and logs nothing.
    EXPECT_EQ(m_log.Count("Unsupported end behavior type ''"), 1) << "a missing type";
    EXPECT_EQ(m_log.Count("Unsupported end behavior type 'Loop'"), 1) << "names match exactly";
    // A rejected type is stored as -1, yet the entry stays in the list and keeps its parameter.
    EXPECT_EQ(animator->GetEntries()[0].end.type, -1);
    EXPECT_STREQ(animator->GetEntries()[0].end.param.CStr(), "x");
    KyEntityMessage go(KyHash("Go"));
    // With no graphic there is no frame to go to, but the message is still handled and the entry
    // becomes current.
    EXPECT_EQ(entity->HandleMessage(go), kMsgResultHandled);
    EXPECT_EQ(animator->GetCurrentIndex(), 0);
    animator->Tick(0.016f);
    EXPECT_EQ(animator->GetCurrentIndex(), 0);
    EXPECT_EQ(animator->GetEntries()[2].message.GetValue(), 0xFFFFFFFFu) << "no message: matches nothing";
    entity->Destroy();
    EndFrame();
}

TEST_F(LevelLookTest, AdjustmentSetsUpToEightNestedClipsOnce)
{
    // The first element has no instance name and takes no slot, so "deco" lands in entry 0, "fx"
    // in 1 and "nowhere.deep" in 2.
    std::string xml = "<graphicadjustment>"
                      "<playbackclip><instanceplayback>loop</instanceplayback></playbackclip>"  // skipped
                      "<playbackclip><instancename>deco</instancename><instanceplayback>holdonframe</instanceplayback>"
                      "<frame>3</frame></playbackclip>"
                      "<playbackclip><instancename>fx</instancename><instanceplayback>randomstop</instanceplayback>"
                      "</playbackclip>"
                      "<playbackclip><instancename>nowhere.deep</instancename><instanceplayback>onetime</instanceplayback>"
                      "</playbackclip>";
    // Five more fill entries 3 to 7, which makes eight. The "ninth" element that follows is the
    // ninth with a name and finds no slot left.
    for (int i = 0; i < 5; ++i)
        xml += "<playbackclip><instancename>deco</instancename><instanceplayback>bogus</instanceplayback>"
               "</playbackclip>";
    xml += "<playbackclip><instancename>ninth</instancename><instanceplayback>loop</instanceplayback></playbackclip>"
           "</graphicadjustment>";
    KyEntity* entity = nullptr;
    KyGraphicAdjustmentComponent* adjustment = Make<KyGraphicAdjustmentComponent>(xml.c_str(), entity);
    ASSERT_NE(adjustment, nullptr);
    EXPECT_STREQ(adjustment->GetEntry(0).path.CStr(), "deco");
    // Modes are stored as numbers: loop is 0, holdonframe 3 and randomstop 4.
    EXPECT_EQ(adjustment->GetEntry(0).playMode, 3);
    EXPECT_EQ(adjustment->GetEntry(0).frame, 3);
    EXPECT_EQ(adjustment->GetEntry(1).playMode, 4);
    EXPECT_EQ(adjustment->GetEntry(1).frame, 1) << "absent frame reads 1";
    EXPECT_EQ(adjustment->GetEntry(3).playMode, 0) << "an unknown mode name gives loop";
    EXPECT_STREQ(adjustment->GetEntry(7).path.CStr(), "deco") << "the ninth element is ignored";
    // Property names end in the entry index, 0 to 7, so "frame8" is refused.
    EXPECT_FALSE(adjustment->SetProperty("frame8", "2"));

    KyMovieClipObject* clip = ClipOf(entity);
    ASSERT_NE(clip, nullptr);
    // Apply only the first two entries: the later "deco" entries would move it again.
    auto* two = new KyGraphicAdjustmentComponent();
    // The same settings can be given through SetProperty, one name per field with the entry index
    // at the end. Entry 2 names a path that "body" lacks, and applying it must do no harm.
    two->SetProperty("instancename0", "deco");
    two->SetProperty("instanceplayback0", "holdonframe");
    two->SetProperty("frame0", "3");
    two->SetProperty("instancename1", "fx");
    two->SetProperty("instanceplayback1", "randomstop");
    two->SetProperty("instancename2", "nowhere.deep");
    two->SetProperty("instanceplayback2", "onetime");
    entity->AddComponent(two);
    KyRandNonDetNumManager* random = KyRandNonDetNumManager::GetInstance();
    // The generator is shared, so the test compares its draw count before and after instead of
    // expecting a fixed number.
    const uint32_t draws = random->GetDrawCount();
    two->PostInitialize();
    EXPECT_EQ(random->GetDrawCount(), draws) << "a one-frame clip goes to frame 1 without a draw";
    EXPECT_EQ(clip->GetChildByName("deco").GetCurrentFrame(), 3);
    EXPECT_FALSE(clip->GetChildByName("deco").IsPlaying());
    EXPECT_EQ(clip->GetChildByName("fx").GetCurrentFrame(), 1);
    // The adjustment is applied once, in PostInitialize, so the component needs no ticks
    // afterwards.
    EXPECT_FALSE(two->IsTickEnabled());
    entity->Destroy();
    EndFrame();
}

TEST_F(LevelLookTest, GorePiecesFaceEitherWayAndExpireOnTheNextUnpausedPostTick)
{
    // Facing is random, so the test takes 40 pieces and accepts 9 to 31 mirrored ones. A mirrored
    // piece has a negative x scale, here -2, while y stays 3.
    int mirrored = 0;
    constexpr int kPieces = 40;
    KyGorePieceComponent::SpawnInfo info;
    info.scale = Math::KyVector2(2.0f, 3.0f);
    for (int i = 0; i < kPieces; ++i)
    {
        KyEntity* entity = nullptr;
        auto* piece = Make<KyGorePieceComponent>(
            "<gorepiece><randomfacing>true</randomfacing><lifetime>1</lifetime></gorepiece>", entity, false);
        ASSERT_NE(piece, nullptr);
        piece->Configure(info);
        EXPECT_EQ(std::abs(entity->GetScale().x), 2.0f);
        EXPECT_EQ(entity->GetScale().y, 3.0f);
        mirrored += entity->GetScale().x < 0.0f ? 1 : 0;
        entity->Destroy();
        EndFrame();
    }
    EXPECT_GT(mirrored, kPieces / 5);
    EXPECT_LT(mirrored, kPieces - kPieces / 5);

    // Offsets of exactly 0 do not teleport; the look reaches the own entity.
    KyEntity* entity = nullptr;
    auto* piece = Make<KyGorePieceComponent>(
        "<gorepiece><posoffset><x>0</x><y>0</y></posoffset><lifetime>0.5</lifetime>"
        "<rotation><min>-10</min><max>10</max></rotation></gorepiece>",
        entity, false);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->GetRotation().m_base, -10.0f);
    // The range is kept as a base and a spread: min -10 and max 10 give -10 and 20.
    EXPECT_EQ(piece->GetRotation().m_spread, 20.0f);
    int teleports = 0;
    int palettes = 0;
    // The recorder counts messages sent to the entity and answers not handled, so it does not
    // claim them. It must be added before Configure, which sends them.
    auto* watcher = new KyEntityTest::RecordingComponent("watch", 5);
    watcher->m_onMessage = [&](KyEntityMessage& message) {
        teleports += message.GetId() == KyHash("InformTeleport").GetValue() ? 1 : 0;
        palettes += message.GetId() == KyHash("SetPalette").GetValue() ? 1 : 0;
        return kMsgResultNotHandled;
    };
    entity->AddComponent(watcher);
    // info still carries the scale from the loop above. Each palette pair produces one SetPalette
    // message, hence the count of two below.
    info.palettes = {{1, 2}, {3, 4}};
    piece->Configure(info);
    EXPECT_EQ(teleports, 0);
    EXPECT_EQ(palettes, 2);

    // The entity may be gone after the last PostTick, so from here on its life is checked through
    // the handle and not the raw pointer.
    const KyEntityHandle handle = entity->GetHandle();
    // Tick adds up the age and PostTick does the removal. With a lifetime of 0.5, the first 0.3 is
    // not enough; the second makes 0.6 and marks the piece expired, but the entity lives on until
    // an unpaused PostTick.
    piece->Tick(0.3f);
    PostTick(0.3f);
    EXPECT_FALSE(piece->IsExpired());
    piece->Tick(0.3f);
    EXPECT_TRUE(piece->IsExpired());
    PostTick(0.016f, true);
    EXPECT_TRUE(handle.Get() != nullptr && handle.Get()->IsAlive()) << "a paused tick removes nothing";
    PostTick(0.016f);
    EXPECT_TRUE(handle.Get() == nullptr || !handle.Get()->IsAlive());
    EndFrame();

    KyEntity* moved = nullptr;
    auto* offset = Make<KyGorePieceComponent>("<gorepiece><posoffset><x>4</x><y>0</y></posoffset></gorepiece>",
                                              moved, false);
    ASSERT_NE(offset, nullptr);
    // The offset is added to the position the entity has when Configure runs: 1 + 4 gives 5 in x,
    // and y stays 2.
    moved->SetPosition(1.0f, 2.0f);
    offset->Configure(info);
    EXPECT_EQ(moved->GetPosition().x, 5.0f);
    EXPECT_EQ(moved->GetPosition().y, 2.0f);
    moved->Destroy();
    EndFrame();
}

TEST_F(LevelLookTest, SilhouetteReadsAlphaAndColourInThatOrder)
{
    struct Case
    {
        const char* xml;
        float alpha;
        float add[4];
    };
    // Alpha is a percentage, and -5 falls back to 0.5. With a colour given, add[3] holds alpha in
    // whole 255ths: 0.5 gives 127.5, cut to 127, and 0.8 gives 204. The leading 12 in the second
    // colour has no effect. Without a colour, all four add values stay 0.
    const Case cases[] = {
        {"<silhouette><color>FF8000</color><alpha>-5</alpha></silhouette>", 0.5f,
         {1.0f, 128.0f / 255.0f, 0.0f, 127.0f / 255.0f}},
        {"<silhouette><color>0x12FF8000</color><alpha>80</alpha></silhouette>", 0.8f,
         {1.0f, 128.0f / 255.0f, 0.0f, 204.0f / 255.0f}},
        {"<silhouette><alpha>80</alpha></silhouette>", 0.8f, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        KyEntity* entity = nullptr;
        auto* silhouette = Make<KySilhouetteComponent>(c.xml, entity, false);
        ASSERT_NE(silhouette, nullptr);
        EXPECT_FLOAT_EQ(silhouette->GetAlpha(), c.alpha) << c.xml;
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(silhouette->GetColor().m_add[i], c.add[i]) << c.xml << " " << i;
            // A zero multiply drops the picture's own colours, so only the added colour is left.
            EXPECT_EQ(silhouette->GetColor().m_multiply[i], 0.0f);
        }
        entity->Destroy();
        EndFrame();
    }

    KyEntity* entity = nullptr;
    auto* clips = Make<KySilhouetteComponent>(
        "<silhouette><graphicname>look</graphicname><includeclip><instanceclip>arm.hand</instanceclip></includeclip>"
        "<excludeclips><exclude><exportclip>gun</exportclip></exclude><exclude/></excludeclips></silhouette>",
        entity, false);
    ASSERT_NE(clips, nullptr);
    EXPECT_STREQ(clips->GetGraphicName().CStr(), "look");
    EXPECT_STREQ(clips->GetIncludeClip().name.CStr(), "arm.hand");
    EXPECT_FALSE(clips->GetIncludeClip().exported);
    // The empty exclude element names no clip and is skipped, leaving one entry from two elements.
    ASSERT_EQ(clips->GetExcludeClips().size(), 1u);
    EXPECT_TRUE(clips->GetExcludeClips()[0].exported);
    tinyxml2::XMLDocument empty;
    empty.Parse("<silhouette><excludeclips/></silhouette>");
    clips->ReadXml(empty.RootElement());
    EXPECT_TRUE(clips->GetExcludeClips().empty()) << "an empty list replaces the old one";
    entity->Destroy();
    EndFrame();
}

TEST_F(LevelLookTest, SilhouetteTakesTheAliensPrimaryColourAndRegistersOnceUnderLayerOne)
{
    KyVxaPaletteLibrary library;
    auto group = std::make_unique<KyVxaPaletteGroup>("duvev");
    auto palette = std::make_unique<KyVxaPalette>("green");
    const float other[4] = {0.9f, 0.9f, 0.9f, 1.0f};
    const float primary[4] = {0.1f, 0.6f, 0.3f, 1.0f};
    palette->AddColor(other);
    palette->AddColor(primary);
    group->AddPalette(std::move(palette));
    // The tag points at index 1, the second colour added, so the test fails if the first colour is
    // taken instead.
    group->SetTags({{KyHash("Primary Color").GetValue(), 1}});
    ASSERT_TRUE(library.AddPaletteGroup(std::move(group)));
    KyPaletteComponent::SetPaletteLibrary(&library);

    KySmartPointer<KyLayer> layer(new KyLayer(1));
    layer->SetMultipassCapacity(4);
    KySilhouetteComponent::SetMultipassLayer(layer.Get());

    KyEntity* entity = nullptr;
    auto* silhouette = Make<KySilhouetteComponent>("<silhouette><alpha>40</alpha></silhouette>", entity, false);
    ASSERT_NE(silhouette, nullptr);
    // Make leaves the entity without a parent, so initialisation finds no layer to register under.
    EXPECT_FALSE(silhouette->IsRegistered()) << "not under layer 1 yet";

    KyInformPaletteMessage::tInfo info{entity->GetHandle(), {KyHash("human").GetValue(), KyHash("green").GetValue()}};
    KyEntityMessage inform(KyHash("InformPalette"));
    // The message holds a pointer to info, so changing the group hash below is enough to send the
    // same message again with a matching group.
    inform.SetArgument<const KyInformPaletteMessage::tInfo*>(&info);
    EXPECT_EQ(entity->HandleMessage(inform), kMsgResultHandled);
    EXPECT_EQ(silhouette->GetColor().m_add[1], 0.0f) << "other groups are ignored";
    info.palette.groupHash = KyHash("duvev").GetValue();
    entity->HandleMessage(inform);
    EXPECT_FLOAT_EQ(silhouette->GetColor().m_add[0], 0.1f);
    EXPECT_FLOAT_EQ(silhouette->GetColor().m_add[1], 0.6f);
    EXPECT_FLOAT_EQ(silhouette->GetColor().m_add[2], 0.3f);
    EXPECT_EQ(silhouette->GetColor().m_add[3], 0.0f);
    // A colour taken from the palette keeps alpha in the multiply part, 40 percent as 0.4, and
    // add[3] stays 0. This differs from a colour given in XML, where alpha sits in add[3].
    EXPECT_FLOAT_EQ(silhouette->GetColor().m_multiply[3], 0.4f);
    EXPECT_EQ(silhouette->GetColor().m_multiply[0], 0.0f);

    KyEntityMessage off(KyHash("Sihouette.SetActive"));
    off.SetArgument(false);
    // Switching off works before registration too, and the later registration must not undo it.
    entity->HandleMessage(off);
    EXPECT_NE(entity->GetEntityFlags() & KyEntity::kFlagRenderPass1Disabled, 0);

    ASSERT_TRUE(layer->AddChild(entity, 0));
    PostTick(0.016f);
    EXPECT_TRUE(silhouette->IsRegistered()) << "registration is retried on PostTick";
    // Once registered, the entity is no longer drawn in pass 0; pass 1 stays off until the
    // component is made active again.
    EXPECT_NE(entity->GetEntityFlags() & KyEntity::kFlagRenderPass0Disabled, 0);
    EXPECT_NE(entity->GetEntityFlags() & KyEntity::kFlagRenderPass1Disabled, 0) << "still inactive";
    off.SetArgument(true);
    entity->HandleMessage(off);
    EXPECT_EQ(entity->GetEntityFlags() & KyEntity::kFlagRenderPass1Disabled, 0);

    // Pass 1 pushes the silhouette colour over what is in force, and pops it again.
    KyNullRenderContext context;
    const int32_t depth = context.GetColorTransformDepth();
    // The last argument is the pass. Each push in pass 1 needs its matching PostRenderPass, or the
    // colour would stay in force for whatever is drawn next.
    silhouette->PreRenderPass(nullptr, &context, 1, 1);
    EXPECT_EQ(context.GetColorTransformDepth(), depth + 1);
    EXPECT_FLOAT_EQ(context.GetColorTransform().m_add[1], 0.6f);
    silhouette->PostRenderPass(nullptr, &context, 1, 1);
    EXPECT_EQ(context.GetColorTransformDepth(), depth);
    silhouette->PreRenderPass(nullptr, &context, 1, 0);
    EXPECT_EQ(context.GetColorTransformDepth(), depth) << "pass 0 draws as usual";

    layer->RemoveChild(entity);
    entity->Destroy();
    EndFrame();
    // False means there was nothing left to take out, so the entity's removal had already ended
    // its multipass registration.
    EXPECT_FALSE(layer->RemoveMultipassObject(entity)) << "removal left the multipass drawing";
    // Both pointers are static and refer to locals of this test, so they are cleared before the
    // layer and library go out of scope.
    KySilhouetteComponent::SetMultipassLayer(nullptr);
    KyPaletteComponent::SetPaletteLibrary(nullptr);
}
}  // namespace
