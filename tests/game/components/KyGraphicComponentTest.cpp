/*
 * Exercises a component that turns a clip name and settings into a movie clip hung under its
 * entity. Small clips built in memory stand behind the names, and most tests read an entity from
 * an XML body, then look at the clip that results. Settings are changed directly, by hashed
 * property name or through entity messages, and the checks tell apart changes that move the clip
 * from those that create it anew. Registration of the component types must precede the reading of
 * XML. The last test adds an engine and renderer to follow the silhouette stencil setting.
 */
#include "game/components/KyGraphicComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyEntity.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderer.h"
#include "engine/render/KyStencilState.h"
#include "game/flow/KyGameComponentUtils.h"
#include "tests/engine/core/KyEngineTestSupport.h"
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
        // Reading XML makes the component from its tag, so the types have to be registered before
        // a test builds an entity.
        KyGameComponentUtils::RegisterComponentTypes();
        m_clips.Init();
        m_clips.Sprite(1, 3);
        m_clips.Export("crate", 1);
        // Five frames, with "open" on frame 3 and "shut" on frame 5; the empty strings are frames
        // without a label. Later frame checks rest on these places.
        m_clips.Sprite(2, 5, {}, {"", "", "open", "", "shut"});
        m_clips.Export("door", 2);
        m_clips.Sprite(3, 1, {}, {"one"});
        m_clips.Export("dot", 3);
        // Holds sprite 3 as a nested clip named "hand" at (3, 4), which the world position test
        // adds to the entity's own position.
        m_clips.Sprite(4, 1, {{3, "hand", 3.0f, 4.0f}});
        m_clips.Export("arm", 4);
    }
    void TearDown() override
    {
        KyGameComponentUtils::UnregisterComponentTypes();
        EntityFixture::TearDown();
        m_clips.Shutdown();
    }
    // Counts entries in the shared instance table, which shows whether a clip was really released
    // and not merely forgotten by the component.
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
    // Setting the name creates nothing; the clip appears only with CreateGraphic.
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

    entity->Destroy();
    EXPECT_EQ(entity->GetFirstChild(), nullptr);
    // The handle is emptied and the table entry released by Destroy itself, with no tick in
    // between.
    EXPECT_EQ(graphic->GetClipHandle().GetId(), 0u);
    EXPECT_EQ(LiveInstances(), 0u);
}

TEST_F(GraphicComponentTest, NoClipWithoutANameAnExportOrAnEntity)
{
    // Three separate reasons for no clip: "unnamed" has an entity but no name, "unknown" has a
    // name that is not exported, and "loose" has a good name but no entity.
    auto* entity = new KyEntity();
    auto* unnamed = new KyGraphicComponent();
    auto* unknown = new KyGraphicComponent();
    unknown->SetGraphicName("barrel");
    entity->AddComponent(unnamed);
    entity->AddComponent(unknown);
    unnamed->CreateGraphic();
    unknown->CreateGraphic();
    KyGraphicComponent loose;
    loose.SetGraphicName("crate");
    loose.CreateGraphic();
    EXPECT_EQ(unnamed->GetClip(), nullptr);
    EXPECT_EQ(unknown->GetClip(), nullptr);
    EXPECT_EQ(loose.GetClip(), nullptr);
    EXPECT_EQ(LiveInstances(), 0u);
    // The component never logs: an unknown export simply gives no graphic.
    EXPECT_EQ(m_log.Count("Cannot find by name barrel"), 0);
    // Label and animation calls must be harmless on a component without a clip.
    EXPECT_FALSE(unknown->HasLabel("open"));
    unknown->StopAnim();
    unknown->PlayAnim("open", true);
}

// An entity with one graphic read from the given XML body, initialised.
struct GraphicEntity
{
    explicit GraphicEntity(const std::string& body)
    {
        // The body goes inside the graphic element, so tests write only the settings. Reading it
        // also creates the clip; no test calls CreateGraphic on such an entity.
        const std::string text = "<entity><graphic serial=\"1\">" + body + "</graphic></entity>";
        document.Parse(text.c_str());
        entity = new KyEntity();
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(entity->ReadXml(document.RootElement()));
        // A plain pointer into the entity, usable only as long as the entity holds the component.
        graphic = entity->GetComponent<KyGraphicComponent>();
    }
    ~GraphicEntity() { entity->Destroy(); }
    std::string Get(const char* name) const
    {
        KyStringFixed<64> out;
        return graphic->GetProperty(KyHash::Compute(name), out) ? out.CStr() : "<none>";
    }

    tinyxml2::XMLDocument document;
    KySmartPointer<KyEntity> entity;
    KyGraphicComponent* graphic = nullptr;
};

TEST_F(GraphicComponentTest, PlayModesByExactName)
{
    struct Case
    {
        const char* name;
        int32_t mode;
    };
    // An inexact name, such as "Loop" or one with a trailing space, falls back to 0, the same mode
    // as "loop".
    const Case cases[] = {{"loop", 0},         {"onetime", 1},    {"holdlastframe", 2}, {"holdonframe", 3},
                          {"randomstop", 4},   {"randomplay", 5}, {"Loop", 0},          {"randomstop ", 0},
                          {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(KyGraphicComponent::ParsePlayMode(c.name), c.mode) << c.name;
    // Without "playback" a graphic plays "randomstop".
    GraphicEntity plain("<asset>door</asset>");
    // A missing element and an unknown name differ: the first gives 4, the second 0.
    EXPECT_EQ(plain.graphic->GetPlayMode(), 4);
    EXPECT_EQ(plain.Get("playback"), "randomstop");
}

TEST_F(GraphicComponentTest, StartFrameByLabelFrameOrChance)
{
    // A label wins over frame digits set after it.
    GraphicEntity held("<asset>door</asset><playback>holdonframe</playback><frame>shut</frame>");
    ASSERT_NE(held.graphic->GetClip(), nullptr);
    EXPECT_EQ(held.graphic->GetClip()->GetCurrentFrame(), 5);
    // The call reports success although the clip stays on frame 5 and the property still reads
    // "shut".
    EXPECT_TRUE(held.graphic->SetProperty(KyHash::Compute("frame"), "2"));
    EXPECT_EQ(held.graphic->GetClip()->GetCurrentFrame(), 5);
    EXPECT_EQ(held.Get("frame"), "shut");
    EXPECT_TRUE(held.graphic->IsOnLabel("shut"));

    GraphicEntity numbered("<asset>door</asset><playback>holdonframe</playback><frame>3</frame>");
    EXPECT_EQ(numbered.graphic->GetClip()->GetCurrentFrame(), 3);
    EXPECT_EQ(numbered.Get("frame"), "3");

    // One frame: frame 1 and no draw.
    KyRandNonDetNumManager* random = KyRandNonDetNumManager::GetInstance();
    // The generator is shared and its count keeps running, so only the difference from this value
    // means anything.
    const uint32_t draws = random->GetDrawCount();
    GraphicEntity single("<asset>dot</asset><playback>randomstop</playback>");
    ASSERT_NE(single.graphic->GetClip(), nullptr);
    EXPECT_EQ(single.graphic->GetClip()->GetCurrentFrame(), 1);
    EXPECT_EQ(random->GetDrawCount(), draws);
    GraphicEntity several("<asset>door</asset>");
    // Five frames under the default mode cost exactly one draw. The result is not predictable, so
    // only its range, 1 to 5, is checked.
    EXPECT_EQ(random->GetDrawCount(), draws + 1);
    EXPECT_GE(several.graphic->GetClip()->GetCurrentFrame(), 1);
    EXPECT_LE(several.graphic->GetClip()->GetCurrentFrame(), 5);
}

TEST_F(GraphicComponentTest, PropertiesMoveOrRecreateTheClip)
{
    // The nested transform elements are reached later by joined names: x inside transform is the
    // property "transformx".
    GraphicEntity e("<asset>door</asset><playback>holdonframe</playback><frame>1</frame>"
                    "<transform><x>4</x><scaley>2</scaley></transform><z>3</z>"
                    "<recursivestop>TRUE</recursivestop><occluder>false</occluder>");
    KyMovieClipObject* clip = e.graphic->GetClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ(clip->GetPosition().x, 4.0f);
    EXPECT_EQ(clip->GetDepth(), 3);
    // The value is matched with its case, so "TRUE" reads as false.
    EXPECT_EQ(e.Get("recursivestop"), "false");
    EXPECT_EQ(e.Get("transformscaley"), "2.000000");
    // "occluder" can be set but not read back.
    EXPECT_EQ(e.Get("occluder"), "<none>");
    // Capitals in a property name make no difference here, unlike those in a value. The body
    // leaves this one out, so true is its default.
    EXPECT_EQ(e.Get("WORLDSPACE"), "true");

    // The same x does nothing; another x moves the clip, which keeps its frame.
    clip->GotoAndStop(4, false);
    EXPECT_TRUE(e.graphic->SetProperty(KyHash::Compute("transformx"), "4"));
    EXPECT_TRUE(e.graphic->SetProperty(KyHash::Compute("transformx"), "9.5"));
    EXPECT_EQ(e.graphic->GetClip()->GetCurrentFrame(), 4);
    EXPECT_FLOAT_EQ(e.graphic->GetClip()->GetPosition().x, 9.5f);
    // "z" re-creates even when unchanged: the new clip starts on its frame again.
    EXPECT_TRUE(e.graphic->SetProperty(KyHash::Compute("z"), "3"));
    EXPECT_EQ(e.graphic->GetClip()->GetCurrentFrame(), 1);
    // The new clip is placed from the stored settings, so the earlier move to 9.5 is not lost.
    EXPECT_FLOAT_EQ(e.graphic->GetClip()->GetPosition().x, 9.5f);
    EXPECT_FALSE(e.graphic->SetProperty(KyHash::Compute("colour"), "red"));

    // Through messages, and an unknown asset leaves no graphic.
    KyEntityMessage set(KyHash::Compute("SetProperty"));
    // The argument holds the property's hash, and the result slot carries the new value in. For
    // "GetProperty" the same slot holds a pointer to the string to fill.
    set.SetArgument<uint32_t>(KyHash::Compute("asset"));
    set.SetResult<const char*>("barrel");
    EXPECT_EQ(e.entity->HandleMessage(set), kMsgResultHandled);
    EXPECT_EQ(e.graphic->GetClip(), nullptr);
    KyStringFixed<64> asset;
    KyEntityMessage get(KyHash::Compute("GetProperty"));
    get.SetArgument<uint32_t>(KyHash::Compute("asset"));
    get.SetResult<KyStringFixed<64>*>(&asset);
    EXPECT_EQ(e.entity->HandleMessage(get), kMsgResultHandled);
    // The name is stored even though it gave no clip.
    EXPECT_STREQ(asset.CStr(), "barrel");
}

TEST_F(GraphicComponentTest, PlayAnimTellsTheEntityAtOnce)
{
    GraphicEntity e("<asset>door</asset><playback>holdonframe</playback><frame>open</frame>");
    int changes = 0;
    auto* recorder = new KyEntityTest::RecordingComponent("r", 0);
    recorder->m_onMessage = [&](KyEntityMessage& m) {
        if (m.GetId() == KyHash::Compute("AnimationChanged"))
            ++changes;
        // Answering "not handled" keeps the recorder a mere listener.
        return int32_t(kMsgResultNotHandled);
    };
    e.entity->AddComponent(recorder);
    e.graphic->PlayAnim("shut", false);
    // No tick lies between the call and this check, so the message must be sent from within
    // PlayAnim.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(e.graphic->IsOnLabel("shut"));
    EXPECT_FALSE(e.graphic->IsOnLabel("open"));
}

TEST_F(GraphicComponentTest, WritesWhatDiffersAndClonesTheSettings)
{
    GraphicEntity e("<asset>door</asset><frame>open</frame><playback>loop</playback><z>2</z>"
                    "<instanceclip>inner</instanceclip>");
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = document.NewElement("entity");
    document.InsertEndChild(root);
    ASSERT_TRUE(e.graphic->WriteXml(root));
    // Compact output has no line breaks or indents, which allows comparison with one exact string.
    tinyxml2::XMLPrinter printer(nullptr, true);
    root->FirstChildElement("graphic")->Accept(&printer);
    // The elements come in the writer's own order, not that of the body: playback follows frame,
    // and z comes last. Settings left at their defaults, such as worldspace and occluder, are
    // absent, while the transform is written in full.
    EXPECT_STREQ(printer.CStr(), "<graphic serial=\"1\"><asset>door</asset><frame>open</frame><playback>loop</playback>"
                                 "<instanceclip>inner</instanceclip><transform><x>0.000000</x><y>0.000000</y>"
                                 "<scalex>1.000000</scalex><scaley>1.000000</scaley><rotation>0.000000</rotation>"
                                 "</transform><z>2</z></graphic>");

    std::unique_ptr<KyComponentBase> copy(KyGraphicComponent::Clone(e.graphic));
    ASSERT_NE(copy, nullptr);
    auto* cloned = static_cast<KyGraphicComponent*>(copy.get());
    EXPECT_EQ(cloned->GetPlayMode(), 0);
    EXPECT_EQ(cloned->GetClipDepth(), 2);
    EXPECT_EQ(cloned->GetClip(), nullptr);
    KyEntityTest::RecordingComponent other("x", 0);
    // Clone checks the type of its source and gives null for a foreign component.
    EXPECT_EQ(KyGraphicComponent::Clone(&other), nullptr);
}

TEST_F(GraphicComponentTest, NestedClipWorldPositionByInstanceName)
{
    GraphicEntity e("<asset>arm</asset><playback>holdonframe</playback><frame>1</frame>");
    e.entity->SetPosition(10.0f, 20.0f);
    e.entity->UpdateTransform();
    // Starting from -1 shows whether the answer was written at all.
    Math::KyVector3 position(-1.0f, -1.0f, -1.0f);
    KyEntityMessage found(KyHash::Compute("GetNestedClipWorldPos"));
    found.SetArgument<KyStringFixed<64>>(KyStringFixed<64>("hand"));
    found.SetResult<Math::KyVector3*>(&position);
    EXPECT_EQ(e.graphic->HandleMessage(found), kMsgResultHandled);
    // Entity position plus place in the clip: 10 + 3 = 13 and 20 + 4 = 24.
    EXPECT_FLOAT_EQ(position.x, 13.0f);
    EXPECT_FLOAT_EQ(position.y, 24.0f);

    // A name no nested clip bears leaves the answer alone and the message unhandled.
    position = Math::KyVector3(-1.0f, -1.0f, -1.0f);
    KyEntityMessage missing(KyHash::Compute("GetNestedClipWorldPos"));
    missing.SetArgument<KyStringFixed<64>>(KyStringFixed<64>("foot"));
    missing.SetResult<Math::KyVector3*>(&position);
    // A clip without such a child gives "no match"; a component with no clip at all, as below,
    // gives "not handled".
    EXPECT_EQ(e.graphic->HandleMessage(missing), kMsgResultNoMatch);
    EXPECT_FLOAT_EQ(position.x, -1.0f);
    KyGraphicComponent loose;
    EXPECT_EQ(loose.HandleMessage(missing), kMsgResultNotHandled);
}
}  // namespace

namespace
{
// An engine that is the engine instance while it lives, with a renderer.
class StencilEngine : public KyTestEngine
{
public:
    StencilEngine() { s_instance = this; }
};
}  // namespace

TEST_F(GraphicComponentTest, WorldSpaceAndSilhouetteReachTheClip)
{
    auto worldUnits = [](const GraphicEntity& e) {
        return (e.graphic->GetClip()->GetClipFlags() & KyMovieClipObject::kClipWorldUnits) != 0;
    };
    // The outer GetClip returns the clip object and the inner one its clip, whose stencil state is
    // -1 unless the component sets it. Both lambdas need a graphic that has a clip.
    auto stencil = [](const GraphicEntity& e) { return e.graphic->GetClip()->GetClip()->m_stencilState; };
    {
        // No renderer: a non-occluder keeps the clip's own stencil setting.
        GraphicEntity plain("<asset>crate</asset><occluder>false</occluder>");
        ASSERT_NE(plain.graphic->GetClip(), nullptr);
        EXPECT_TRUE(worldUnits(plain));
        EXPECT_EQ(stencil(plain), -1);
        GraphicEntity screen("<asset>crate</asset><worldspace>false</worldspace>");
        EXPECT_FALSE(worldUnits(screen));
        // Switching the flag re-creates the clip with it.
        EXPECT_TRUE(screen.graphic->SetProperty(KyHash::Compute("WorldSpace"), "true"));
        EXPECT_TRUE(worldUnits(screen));
    }
    StencilEngine engine;
    KyRenderer renderer;
    engine.SetRenderer(&renderer);
    // A renderer alone is not enough: the index stays -1 until the silhouette state is registered.
    EXPECT_EQ(KyGraphicComponent::GetSilhouetteStencilIndex(), -1);
    KyStencilState other;
    // Both states have the same content, so only the name's hash can pick the right one out of the
    // two.
    renderer.RegisterStencilState(KyHash::Compute("kStencilSilhouetteClear"), other);
    const int32_t index = renderer.RegisterStencilState(KyHash::Compute("kStencilSilhouetteObject"), other);
    ASSERT_GE(index, 0);
    EXPECT_EQ(KyGraphicComponent::GetSilhouetteStencilIndex(), index);
    {
        // The inner scope ends these entities before the renderer is taken from the engine.
        GraphicEntity hidden("<asset>crate</asset><occluder>false</occluder>");
        EXPECT_EQ(stencil(hidden), index);
        GraphicEntity occluding("<asset>crate</asset>");
        EXPECT_EQ(stencil(occluding), -1);
        // Changing the flag reaches the stencil setting at once, without reading the entity again.
        EXPECT_TRUE(occluding.graphic->SetProperty(KyHash::Compute("occluder"), "false"));
        EXPECT_EQ(stencil(occluding), index);
    }
    // Locals die in reverse order, the renderer before the engine, so the engine must let go of
    // its pointer first.
    engine.SetRenderer(nullptr);
}
