// Colour tints, level colour tints and camera targets.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <vector>

#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/render/KyColorTransform.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/level/KyCameraTargetComponent.h"
#include "game/components/KyColorTintComponent.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyLevelColorTintComponent.h"
#include "game/level/KyLevelSectionData.h"  // brings the level library
#include "game/level/camera/KyGameplayCameraControllerV2Component.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"

namespace
{
// Fills all four channels alike, so the tests can check one index and have it stand for the rest.
KyColorTransform Tint(float m, float a)
{
    KyColorTransform t;
    for (int i = 0; i < 4; ++i)
    {
        t.m_multiply[i] = m;
        t.m_add[i] = a;
    }
    return t;
}

// Gives each test the entity environment of the base fixture plus the game's component types,
// which Make needs because it creates components through the factory by element name.
class LevelTintsTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes up before the types are registered, and TearDown undoes the two
        // steps in reverse order.
        EntityFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
    }
    void TearDown() override
    {
        KyGameComponentUtils::UnregisterComponentTypes();
        EntityFixture::TearDown();
    }
    // Builds a component the way game data does: the root element's name picks the type, ReadXml
    // fills it, and then a new entity takes it and initializes it. ReadXml has to run before
    // InitializeComponents so that initialization sees the configured values; the camera test
    // depends on this, as its first request goes out inside this call. On failure it returns null
    // and leaves the entity argument untouched, so callers assert on the result before using
    // either.
    template <class T>
    T* Make(const char* xml, KyEntity*& entity)
    {
        tinyxml2::XMLDocument document;
        EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
        KyComponentBase* made = KyComponentFactory::CreateComponent(document.RootElement()->Name());
        T* component = KyDynamicCast<T>(made);
        EXPECT_NE(component, nullptr) << document.RootElement()->Name();
        // The cast gives null both when the factory made nothing and when it made another type;
        // deleting a null pointer does nothing, so one branch serves both.
        if (component == nullptr)
        {
            delete made;
            return nullptr;
        }
        component->ReadXml(document.RootElement());
        entity = new KyEntity();
        // From here on the tests destroy just the entity and do not delete the component
        // themselves.
        entity->AddComponent(component);
        entity->InitializeComponents();
        return component;
    }
    // Sends one tint request and returns the handler's result code. The mode travels in the
    // message's result slot, which serves as an input here: 0 adds the tint, 1 removes it, 2
    // clears the list, and other values change nothing.
    static int32_t Adjust(KyEntity* entity, const KyColorTransform* tint, uint32_t mode)
    {
        KyEntityMessage message(KyHash("GraphicAdjustColor"));
        message.SetArgument<const KyColorTransform*>(tint);
        message.SetResult(mode);
        return entity->HandleMessage(message);
    }
};

TEST_F(LevelTintsTest, TintsAreKeptOnceCombinedInOrderAndClamped)
{
    KyEntity* entity = nullptr;
    KyColorTintComponent* tints = Make<KyColorTintComponent>("<colortint/>", entity);
    ASSERT_NE(tints, nullptr);
    const KyColorTransform identity;
    const KyColorTransform dim = Tint(0.5f, 0.8f);
    const KyColorTransform bright = Tint(4.0f, 0.6f);

    // Identity and null tints are both reported as handled although neither adds an entry; the
    // size check of 1 further down covers the null case too.
    EXPECT_EQ(Adjust(entity, &identity, 0), kMsgResultHandled);
    EXPECT_TRUE(tints->GetTints().empty()) << "the identity is not listed";
    EXPECT_EQ(Adjust(entity, nullptr, 0), kMsgResultHandled);
    Adjust(entity, &dim, 0);
    Adjust(entity, &dim, 0);
    ASSERT_EQ(tints->GetTints().size(), 1u) << "an equal tint is kept once";
    Adjust(entity, &bright, 0);
    // dim then bright: multiplier 0.5 x 4 = 2 -> 1; add 0.8 x 4 + 0.6 = 3.8 -> 1.
    EXPECT_EQ(tints->GetCombinedTint().m_multiply[0], 1.0f);
    EXPECT_EQ(tints->GetCombinedTint().m_add[0], 1.0f);

    // Removing dim leaves bright alone. The combined tint is worked out again from the remaining
    // entry: multiplier 4 is cut to 1, while the additive 0.6 is within range and stays.
    Adjust(entity, &dim, 1);
    ASSERT_EQ(tints->GetTints().size(), 1u);
    EXPECT_EQ(tints->GetCombinedTint().m_multiply[0], 1.0f) << "4 clamped";
    EXPECT_FLOAT_EQ(tints->GetCombinedTint().m_add[0], 0.6f);

    // Bright is still listed ahead of this one, so the additive term is 0.6 x 1 - 3 = -2.4, which
    // is cut to -1.
    const KyColorTransform negative = Tint(1.0f, -3.0f);
    Adjust(entity, &negative, 0);
    EXPECT_EQ(tints->GetCombinedTint().m_add[1], -1.0f) << "additive terms clamp at -1";

    // Mode 2 clears; a later add recomputes from what is listed then.
    Adjust(entity, nullptr, 2);
    EXPECT_TRUE(tints->GetTints().empty());
    EXPECT_TRUE(tints->GetCombinedTint().IsIdentity());
    // With the list emptied, the combined tint equals dim exactly (0.5 and 0.8, both within
    // range), so nothing of the earlier entries lingers.
    Adjust(entity, &dim, 0);
    EXPECT_EQ(tints->GetCombinedTint(), dim);
    Adjust(entity, &bright, 7);  // unknown mode: nothing
    EXPECT_EQ(tints->GetTints().size(), 1u);
}

TEST_F(LevelTintsTest, TheTintExistsOnlyWhileTheEntityIsDrawn)
{
    // The builder supplies the clip both graphics use, so the inner block destroys the entities
    // and ends the frame before Shutdown runs.
    KyClipTestBuilder clips;
    clips.Init();
    clips.Sprite(1, 1);
    clips.Export("blob", 1);
    {
        KyEntity* entity = nullptr;
        KyColorTintComponent* tints = Make<KyColorTintComponent>("<colortint/>", entity);
        ASSERT_NE(tints, nullptr);
        // This clip belongs to a different entity, so it can take on the tint just by being listed
        // through AddObjectToTint.
        auto* other = new KyEntity();
        auto* graphic = new KyGraphicComponent();
        other->AddComponent(graphic);
        graphic->SetGraphicName("blob");
        graphic->CreateGraphic();
        const KyMovieClipHandle extra = graphic->GetClipHandle();
        ASSERT_NE(extra.Get(), nullptr);
        KyEntityMessage add(KyHash("AddObjectToTint"));
        add.SetArgument(extra);
        EXPECT_EQ(entity->HandleMessage(add), kMsgResultHandled);
        // Adding and removing answer differently on repeats: a second add is not handled, while a
        // second remove still counts as handled.
        EXPECT_EQ(entity->HandleMessage(add), kMsgResultNotHandled) << "listed once";

        const KyColorTransform own = Tint(0.5f, 0.0f);
        entity->SetColorTransform(own);
        const KyColorTransform red = Tint(1.0f, 0.25f);
        Adjust(entity, &red, 0);
        // The render hooks are called by hand as a pair; the tinted colour is in force between the
        // two calls, and the null arguments are enough for this step.
        tints->PreRender(nullptr, nullptr);
        // Argument order matters: scaling red's additive 0.25 by own's 0.5 gives 0.125, whereas
        // applying red after own would give 0.25.
        const KyColorTransform drawn = KyColorTransform::Multiply(red, own);
        EXPECT_EQ(entity->GetColorTransform(), drawn);
        EXPECT_EQ(extra.Get()->GetColorTransform(), drawn);
        tints->PostRender(nullptr, nullptr);
        EXPECT_EQ(entity->GetColorTransform(), own);
        EXPECT_EQ(extra.Get()->GetColorTransform(), own) << "tinted clips end with the entity's own colour";

        KyEntityMessage remove(KyHash("RemoveObjectToTint"));
        remove.SetArgument(extra);
        EXPECT_EQ(entity->HandleMessage(remove), kMsgResultHandled);
        EXPECT_EQ(entity->HandleMessage(remove), kMsgResultHandled) << "also when absent";
        EXPECT_TRUE(tints->GetTintedObjects().empty());
        entity->Destroy();
        other->Destroy();
        EndFrame();
    }
    clips.Shutdown();
}

TEST_F(LevelTintsTest, LevelTintComesFromTheChunkSetsTintList)
{
    KyLevelLibrary library;
    KyLevelChunkSet set;
    set.name = "caves";
    // The set has a single entry, an amount of 0.25 and a colour, so 0 is its one valid index.
    set.tints.push_back({0.25f, Math::KyVector3(1.0f, 0.5f, 0.0f)});
    library.AddChunkSet(set);

    struct Case
    {
        const char* setName;
        int32_t index;
        bool identity;
    };
    // An index below the list, one just past its end and a set name the library lacks each yield
    // the identity instead of failing.
    const Case cases[] = {{"caves", -1, true}, {"caves", 1, true}, {"desert", 0, true}, {"caves", 0, false}};
    for (const Case& c : cases)
    {
        const KyColorTransform tint = KyLevelColorTintComponent::ComputeTint(&library, c.setName, c.index);
        EXPECT_EQ(tint.IsIdentity(), c.identity) << c.setName << " " << c.index;
    }
    const KyColorTransform tint = KyLevelColorTintComponent::ComputeTint(&library, "caves", 0);
    // The amount blends towards the colour: each colour multiplier is 1 - 0.25 = 0.75, and the
    // additive part is colour x amount, so 1 x 0.25 = 0.25, 0.5 x 0.25 = 0.125 and 0 x 0.25 = 0.
    // The fourth channel keeps 1 and 0, leaving it unchanged.
    EXPECT_FLOAT_EQ(tint.m_multiply[0], 0.75f);
    EXPECT_FLOAT_EQ(tint.m_multiply[2], 0.75f);
    EXPECT_FLOAT_EQ(tint.m_multiply[3], 1.0f);
    EXPECT_FLOAT_EQ(tint.m_add[0], 0.25f);
    EXPECT_FLOAT_EQ(tint.m_add[1], 0.125f);
    EXPECT_FLOAT_EQ(tint.m_add[2], 0.0f);
    EXPECT_FLOAT_EQ(tint.m_add[3], 0.0f);
}

TEST_F(LevelTintsTest, LevelTintColoursEveryGraphicWhenToldItsChunkSetOrANewIndex)
{
    KyClipTestBuilder clips;
    clips.Init();
    clips.Sprite(1, 1);
    clips.Export("rock", 1);
    {
        KyLevelLibrary library;
        KyLevelChunkSet set;
        set.name = "caves";
        set.tints.push_back({0.5f, Math::KyVector3(1.0f, 1.0f, 1.0f)});
        library.AddChunkSet(set);

        KyEntity* entity = nullptr;
        KyLevelColorTintComponent* level = Make<KyLevelColorTintComponent>(
            "<levelcolortint><levelchunksetindex>-1</levelchunksetindex></levelcolortint>", entity);
        ASSERT_NE(level, nullptr);
        // The component is given the address of a local, so the library is declared ahead of the
        // entity and stays alive until after Destroy and EndFrame.
        level->SetLevelLibrary(&library);
        auto* graphic = new KyGraphicComponent();
        entity->AddComponent(graphic);
        graphic->SetGraphicName("rock");
        graphic->CreateGraphic();
        ASSERT_NE(graphic->GetClip(), nullptr);
        // Starts the clip from a colour that is not the identity, so the identity check below
        // proves that the message really wrote to the clip.
        graphic->GetClip()->SetColorTransform(Tint(0.1f, 0.0f));

        KyEntityMessage inform(KyHash("InformChunkInfo"));
        inform.SetArgument<const char*>("caves");
        EXPECT_EQ(entity->HandleMessage(inform), kMsgResultHandled);
        EXPECT_TRUE(graphic->GetClip()->GetColorTransform().IsIdentity()) << "index -1 gives the identity";

        // SetProperty carries the property's hash as argument and the new value as text in the
        // result slot. The new index recolours the clip at once, using the set name given earlier
        // by InformChunkInfo: amount 0.5 with white gives 1 - 0.5 = 0.5 and 1 x 0.5 = 0.5.
        KyEntityMessage set0(KyHash("SetProperty"));
        set0.SetArgument(KyHash("index").GetValue());
        set0.SetResult<const char*>("0");
        EXPECT_EQ(entity->HandleMessage(set0), kMsgResultHandled);
        EXPECT_FLOAT_EQ(graphic->GetClip()->GetColorTransform().m_multiply[0], 0.5f);
        EXPECT_FLOAT_EQ(graphic->GetClip()->GetColorTransform().m_add[0], 0.5f);

        KyStringFixed<64> text;
        KyEntityMessage get(KyHash("GetProperty"));
        get.SetArgument(KyHash("index").GetValue());
        // For GetProperty the result slot holds the address of the buffer that the component fills
        // with text.
        get.SetResult(&text);
        EXPECT_EQ(level->HandleMessage(get), kMsgResultHandled);
        EXPECT_STREQ(text.CStr(), "0");
        KyEntityMessage other(KyHash("GetProperty"));
        other.SetArgument(KyHash("colour").GetValue());
        other.SetResult(&text);
        // Sent to the component itself, so the code checked is its own answer for a property it
        // does not have.
        EXPECT_EQ(level->HandleMessage(other), kMsgResultNoMatch);

        tinyxml2::XMLDocument out;
        tinyxml2::XMLElement* root = out.NewElement("components");
        out.InsertEndChild(root);
        ASSERT_TRUE(level->WriteXml(root));
        // The index written is the current one set by message, not the -1 read from the XML.
        EXPECT_STREQ(root->FirstChildElement("levelcolortint")->FirstChildElement("levelchunksetindex")->GetText(),
                     "0");
        entity->Destroy();
        EndFrame();
    }
    clips.Shutdown();
}

// Records the "RequestSetCameraTarget" messages that reach a subscriber.
struct CameraRequests
{
    struct Request
    {
        // A copy, because the message carries a pointer and the checks read the data long after
        // the message has been handled.
        KyCameraTargetData data;
        // True asks the cameras to take the target on, false asks them to drop it.
        bool add;
    };
    std::vector<Request> seen;
};

TEST_F(LevelTintsTest, CameraTargetRegistersWhileActiveAndOnlyOnChanges)
{
    CameraRequests requests;
    auto* camera = new KyEntity();
    auto* listener = new KyEntityTest::RecordingComponent("camera", 0);
    // Captures the request list by reference, so that list is declared first and must outlive the
    // listener. The id is checked because the component may receive other messages as well.
    listener->m_onMessage = [&](KyEntityMessage& message) {
        if (message.GetId() == KyHash("RequestSetCameraTarget").GetValue())
            if (const KyCameraTargetData* data = message.GetArgument<KyCameraTargetData*>())
                requests.seen.push_back({*data, message.GetResult<bool>()});
        return kMsgResultHandled;
    };
    camera->AddComponent(listener);
    // Must come before Make: the target is active in its XML and sends its first request while
    // being initialized, which a later subscriber would miss.
    Mgr()->SubscribeToMsg(camera->GetHandle(), KyHash("RequestSetCameraTarget").GetValue());

    KyEntity* entity = nullptr;
    KyCameraTargetComponent* target = Make<KyCameraTargetComponent>(
        "<cameratarget><active>1</active><maxweight>3</maxweight><localoffsety>-2.5</localoffsety>"
        "<enablelerpweight>true</enablelerpweight><enabledragplayerdetection>maybe</enabledragplayerdetection>"
        "</cameratarget>",
        entity);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(requests.seen.size(), 1u);
    EXPECT_TRUE(requests.seen[0].add);
    EXPECT_EQ(requests.seen[0].data.entity, entity->GetHandle());
    EXPECT_EQ(requests.seen[0].data.weight, 3.0f);
    EXPECT_EQ(requests.seen[0].data.offsetY, -2.5f);
    // The XML gives no drop-off distance, so this is the component's default.
    EXPECT_EQ(requests.seen[0].data.dropOffStart, 1.0f);
    EXPECT_EQ(requests.seen[0].data.latchAllowed, 1) << "unreadable text keeps the default";
    EXPECT_EQ(requests.seen[0].data.smooth, 1);
    EXPECT_EQ(requests.seen[0].data.presence, 1.0f) << "weight factor";

    KyEntityMessage activate(KyHash("CameraTarget.Activate"));
    activate.SetArgument(true);
    EXPECT_EQ(entity->HandleMessage(activate), kMsgResultHandled);
    EXPECT_EQ(requests.seen.size(), 1u) << "the current value sends nothing";

    // Properties only store; they take effect at the next request.
    KyEntityMessage set(KyHash("SetProperty"));
    set.SetArgument(KyHash("maxweight").GetValue());
    set.SetResult<const char*>("7.5");
    EXPECT_EQ(entity->HandleMessage(set), kMsgResultHandled);
    EXPECT_EQ(requests.seen.size(), 1u);
    KyStringFixed<64> text;
    KyEntityMessage get(KyHash("GetProperty"));
    get.SetArgument(KyHash("EnableLerpWeight").GetValue());
    get.SetResult(&text);
    EXPECT_EQ(target->HandleMessage(get), kMsgResultHandled);
    EXPECT_STREQ(text.CStr(), "true");
    KyEntityMessage unknown(KyHash("SetProperty"));
    unknown.SetArgument(KyHash("zoom").GetValue());
    unknown.SetResult<const char*>("1");
    EXPECT_EQ(target->HandleMessage(unknown), kMsgResultNotHandled);

    // The same message object is sent again with a new argument. Each real change of state
    // produces one request, so the count goes to 2 and then 3.
    activate.SetArgument(false);
    entity->HandleMessage(activate);
    ASSERT_EQ(requests.seen.size(), 2u);
    EXPECT_FALSE(requests.seen[1].add);
    activate.SetArgument(true);
    entity->HandleMessage(activate);
    ASSERT_EQ(requests.seen.size(), 3u);
    // The 7.5 stored earlier goes out with this request, where the first one carried 3 from the
    // XML.
    EXPECT_EQ(requests.seen[2].data.weight, 7.5f);

    tinyxml2::XMLDocument out;
    tinyxml2::XMLElement* root = out.NewElement("components");
    out.InsertEndChild(root);
    ASSERT_TRUE(target->WriteXml(root));
    const tinyxml2::XMLElement* written = root->FirstChildElement("cameratarget");
    ASSERT_NE(written, nullptr);
    EXPECT_STREQ(written->FirstChildElement("enablelerpweight")->GetText(), "true");
    // Values equal to their defaults are left out, including the drag detection flag, whose
    // element was present in the source XML but could not be read.
    EXPECT_EQ(written->FirstChildElement("dropoffstartdist"), nullptr) << "defaults are not written";
    EXPECT_EQ(written->FirstChildElement("enabledragplayerdetection"), nullptr);
    // Reads the written element back into a component with no entity, showing that the output
    // holds the changed weight of 7.5 and not the original 3.
    KyCameraTargetComponent reread;
    reread.ReadXml(written);
    EXPECT_TRUE(reread.IsLerpWeightEnabled());
    EXPECT_EQ(reread.GetMaxWeight(), 7.5f);

    entity->Destroy();
    // The target was active when destroyed, so its withdrawal arrives from Destroy itself, before
    // the frame ends.
    ASSERT_EQ(requests.seen.size(), 4u) << "removal takes the target off the cameras";
    EXPECT_FALSE(requests.seen[3].add);
    EndFrame();
}
}  // namespace
