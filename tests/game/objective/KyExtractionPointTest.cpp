#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/anim/KyVxaReader.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/objective/KyDefendObjectiveKinds_local.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/level/KyInsertBeamComponent.h"
#include "game/level/KyLevelUtils.h"
#include "game/level/KyWraparoundComponent.h"
#include "game/online/KyCurrentLevelRange.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/objective/KyExtractComponent.h"
#include "game/data/KyGameObjectiveDataTypes.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/level/KyLevelTestSupport.h"
#include "engine/input/KyGameUserBase.h"
#include "game/online/KyGameServices.h"
#include "tests/game/objective/KyObjectiveTestSupport.h"

namespace
{
uint32_t ExtractHash(const char* name) { return KyHash::Compute(name); }

std::string ReadExtractData(const std::string& relative)
{
    std::ifstream file(std::string(KY_SOURCE_DIR) + "/data/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A player character that answers whether it is extracted or dead for good
// and counts the "Extract" messages it gets.
struct BeamPlayer
{
    explicit BeamPlayer(float x, bool extracted = false, bool dead = false)
        : entity(new KyEntity()), extracted(extracted), dead(dead)
    {
        auto* answers = new KyEntityTest::RecordingComponent("answers", 0);
        answers->m_onMessage = [this](KyEntityMessage& message) {
            if (message.GetId() == ExtractHash("Extract"))
                ++extracts;
            else if (message.GetId() == ExtractHash("InformExitedExtractBeam"))
                ++exits;
            else if (message.GetId() == ExtractHash("QueryExtracted") && message.GetArgument<bool*>() != nullptr)
                *message.GetArgument<bool*>() = this->extracted;
            else if (message.GetId() == ExtractHash("QueryInDeathNoReviveState") &&
                     message.GetArgument<bool*>() != nullptr)
                *message.GetArgument<bool*>() = this->dead;
            return int32_t(kMsgResultNotHandled);
        };
        entity->AddComponent(answers);
        entity->SetPosition(x, 0.0f);
        KyGameEntityUtils::RegisterPlayerCharacter(entity->GetHandle());
    }
    ~BeamPlayer() { entity->Destroy(); }
    KySmartPointer<KyEntity> entity;
    bool extracted;
    bool dead;
    int32_t extracts = 0;
    int32_t exits = 0;
};

class ExtractionPointTest : public KyObjectiveTest::ObjectiveFixture
{
protected:
    void SetUp() override
    {
        ObjectiveFixture::SetUp();
        MakeBeam();
    }
    void MakeBeam()
    {
        if (m_beam.Get() != nullptr)
            m_beam->Destroy();
        m_beam = KySmartPointer<KyEntity>(new KyEntity());
        m_extract = new KyExtractComponent();
        m_extract->SetSources(true, nullptr, &m_table);
        m_beam->AddComponent(m_extract);
        m_beam->InitializeComponents();
    }
    void TearDown() override
    {
        m_players.clear();
        KyGameEntityUtils::ClearPlayerCharacters();
        if (m_beam.Get() != nullptr)
            m_beam->Destroy();
        m_beam = KySmartPointer<KyEntity>();
        ObjectiveFixture::TearDown();
    }
    BeamPlayer& AddPlayer(float x, bool extracted = false, bool dead = false)
    {
        m_players.push_back(std::make_unique<BeamPlayer>(x, extracted, dead));
        return *m_players.back();
    }
    void Tick(float dt) { m_extract->HandlePostTickMessage(dt, false); }

    // No objective configuration was read; the global settings' majority table.
    KyExtractComponent::MajorityTable m_table;
    KySmartPointer<KyEntity> m_beam;
    KyExtractComponent* m_extract = nullptr;
    std::vector<std::unique_ptr<BeamPlayer>> m_players;
};

TEST_F(ExtractionPointTest, WithoutConfiguredValuesAPlayerExtractsAfterExactlyThreeSeconds)
{
    // Standing exactly the default half-width (5) from the beam counts as inside.
    BeamPlayer& edge = AddPlayer(5.0f);
    BeamPlayer& outside = AddPlayer(5.25f);
    Tick(0.0f);  // steps in
    EXPECT_EQ(m_extract->GetPlayersInBeam(), 1);
    Tick(2.0f);
    EXPECT_EQ(edge.extracts, 0);
    Tick(1.0f);
    EXPECT_EQ(edge.extracts, 1);
    EXPECT_EQ(outside.extracts, 0);
}

TEST_F(ExtractionPointTest, ThePointsOnTheBeamBoxBorderAreInside)
{
    Math::KyAABB box;
    box.m_minX = -2.0f;
    box.m_maxX = 2.0f;
    box.m_minY = -12.0f;
    box.m_maxY = 0.0f;
    box.m_valid = true;
    m_extract->SetBeamBox(box);
    AddPlayer(2.0f);
    AddPlayer(-2.0f);
    AddPlayer(2.5f);
    Tick(0.0f);
    EXPECT_EQ(m_extract->GetPlayersInBeam(), 2);
    EXPECT_TRUE(KyExtractComponent::IsInsideExtractZone(Math::KyVector2(2.0f, 0.0f)));
}

TEST_F(ExtractionPointTest, AMajorityOfPlayersOutStartsTheShortestMatchingTimer)
{
    struct Case
    {
        std::vector<KyGlobalSettingsDefs::AutoExtractEntry> rows;
        float timer;
    } cases[] = {
        {{{2, 1, 10.0f}}, 10.0f},
        {{{2, 0, 20.0f}, {2, 1, 8.0f}}, 8.0f},
        {{{2, 1, 8.0f}, {2, 0, 20.0f}}, 8.0f},
        {{{3, 1, 8.0f}}, 0.0f},  // the player dead for good does not count
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.timer);
        m_table = c.rows;
        MakeBeam();
        m_players.clear();
        KyGameEntityUtils::ClearPlayerCharacters();
        AddPlayer(40.0f, false, true);  // dead for good
        AddPlayer(40.0f, true);         // extracted, out of the beam
        AddPlayer(40.0f);
        KyCapturingLogListener log;
        Tick(0.1f);
        EXPECT_EQ(m_extract->GetDeadPlayers(), 1);
        EXPECT_EQ(m_extract->GetPlayersExtracted(), 1u);
        EXPECT_FLOAT_EQ(m_extract->GetMajorityTimer(), c.timer);
        EXPECT_EQ(log.Count("Setting majority autoextract timer to") > 0, c.timer > 0.0f);
    }
}

TEST_F(ExtractionPointTest, TheMajorityTimerRunsOutIntoAutoExtractWhichExtractsAnywhere)
{
    m_table = {{2, 1, 10.0f}};
    AddPlayer(40.0f, false, true);
    AddPlayer(40.0f, true);
    BeamPlayer& last = AddPlayer(40.0f);
    Tick(0.1f);
    ASSERT_FLOAT_EQ(m_extract->GetMajorityTimer(), 10.0f);
    Tick(10.0f);
    EXPECT_TRUE(m_extract->IsAutoExtract());
    Tick(0.0f);  // counted in the beam wherever it stands
    Tick(3.0f);
    EXPECT_EQ(last.extracts, 1);
}

TEST_F(ExtractionPointTest, OnACheckpointLevelOnlyAutoExtractCounts)
{
    KyObjectiveTest::Listener level;
    level.m_onMessage = [](KyEntityMessage& message) {
        message.SetArgument<bool>(true);
        return int32_t(kMsgResultHandled);
    };
    level.Listen("RequestIsCheckpointLevel");
    MakeBeam();
    EXPECT_FALSE(m_extract->IsBeamExtractionEnabled());
    BeamPlayer& player = AddPlayer(0.0f);
    Tick(0.0f);
    Tick(5.0f);
    EXPECT_EQ(player.extracts, 0);
    KyEntityMessage autoExtract(ExtractHash("SetAutoExtractEnabled"));
    Mgr()->SendMsgToSubscribers(autoExtract);
    Tick(0.0f);
    Tick(3.0f);
    EXPECT_EQ(player.extracts, 1);
}

// The game going between objectives (game mode 3, as the game-mode director
// announces it: the new mode first, the one before it second) takes an
// ordinary level's beam away at the next tick. A checkpoint level's beam is
// spawned for the auto-extract just as its last arena is won, right before
// that change: it stays, and the auto-extract then takes the player out.
TEST_F(ExtractionPointTest, GoingBetweenObjectivesKeepsOnlyACheckpointLevelsBeam)
{
    for (const bool checkpoint : {false, true})
    {
        SCOPED_TRACE(checkpoint ? "checkpoint level" : "ordinary level");
        KyObjectiveTest::Listener level;
        level.m_onMessage = [checkpoint](KyEntityMessage& message) {
            message.SetArgument<bool>(checkpoint);
            return int32_t(kMsgResultHandled);
        };
        level.Listen("RequestIsCheckpointLevel");
        MakeBeam();
        BeamPlayer& player = AddPlayer(30.0f);
        auto broadcastTick = [this](float dt) {
            KyEntityMessage tick(ExtractHash("PostTick"));
            tick.SetArgument(dt);
            tick.SetResult(false);
            Mgr()->SendMsgToSubscribers(tick);
        };
        KyEntityMessage between(ExtractHash("GameModeChanged"));
        between.SetArgument<uint32_t>(3);
        between.SetResult<uint32_t>(2);
        Mgr()->SendMsgToSubscribers(between);
        broadcastTick(0.0f);
        if (!checkpoint)
        {
            EXPECT_EQ(KyExtractComponent::GetCurrent(), nullptr);
            m_beam = KySmartPointer<KyEntity>();
            m_players.clear();
            KyGameEntityUtils::ClearPlayerCharacters();
            continue;
        }
        ASSERT_EQ(KyExtractComponent::GetCurrent(), m_extract);
        KyEntityMessage autoExtract(ExtractHash("SetAutoExtractEnabled"));
        Mgr()->SendMsgToSubscribers(autoExtract);
        broadcastTick(0.0f);  // counted in the beam wherever it stands
        broadcastTick(3.0f);
        EXPECT_EQ(player.extracts, 1);
    }
}

// A level whose last objective ends in an auto-extract (a bonus level's last
// wave) spawns the beam and then goes between objectives before the
// auto-extract starts: while the tracker has one counting down, the change
// keeps the beam, and the auto-extract takes the player out. Without one
// coming the beam goes.
TEST_F(ExtractionPointTest, GoingBetweenObjectivesKeepsTheBeamAnAutoExtractIsComingTo)
{
    for (const bool coming : {true, false})
    {
        SCOPED_TRACE(coming ? "an auto-extract counting down" : "no auto-extract");
        KyObjectiveTest::Listener tracker;
        tracker.m_onMessage = [coming](KyEntityMessage& message) {
            if (bool* answer = message.GetArgument<bool*>())
                *answer = coming;
            return int32_t(kMsgResultHandled);
        };
        tracker.Listen("QueryAutoExtractInProgress");
        MakeBeam();
        ASSERT_TRUE(m_extract->IsBeamExtractionEnabled());
        BeamPlayer& player = AddPlayer(30.0f);
        auto broadcastTick = [this](float dt) {
            KyEntityMessage tick(ExtractHash("PostTick"));
            tick.SetArgument(dt);
            tick.SetResult(false);
            Mgr()->SendMsgToSubscribers(tick);
        };
        KyEntityMessage between(ExtractHash("GameModeChanged"));
        between.SetArgument<uint32_t>(3);
        between.SetResult<uint32_t>(2);
        Mgr()->SendMsgToSubscribers(between);
        broadcastTick(0.0f);
        if (!coming)
        {
            EXPECT_EQ(KyExtractComponent::GetCurrent(), nullptr);
            m_beam = KySmartPointer<KyEntity>();
            m_players.clear();
            KyGameEntityUtils::ClearPlayerCharacters();
            continue;
        }
        ASSERT_EQ(KyExtractComponent::GetCurrent(), m_extract);
        KyEntityMessage autoExtract(ExtractHash("SetAutoExtractEnabled"));
        Mgr()->SendMsgToSubscribers(autoExtract);
        broadcastTick(0.0f);
        broadcastTick(3.0f);
        EXPECT_EQ(player.extracts, 1);
        m_players.clear();
        KyGameEntityUtils::ClearPlayerCharacters();
    }
}

TEST_F(ExtractionPointTest, OnlyTheCurrentPointClearsTheReference)
{
    EXPECT_EQ(KyExtractComponent::GetCurrent(), m_extract);
    KySmartPointer<KyEntity> newer(new KyEntity());
    auto* current = new KyExtractComponent();
    newer->AddComponent(current);
    newer->InitializeComponents();
    EXPECT_EQ(KyExtractComponent::GetCurrent(), current);
    m_beam->Destroy();
    m_beam = KySmartPointer<KyEntity>();
    EXPECT_EQ(KyExtractComponent::GetCurrent(), current);
    newer->Destroy();
    EXPECT_EQ(KyExtractComponent::GetCurrent(), nullptr);
}

TEST_F(ExtractionPointTest, TheBeamClipShipsInPixelsAndTheTemplateDrawsIt)
{
    const std::string vxa = ReadExtractData("anim/extract/extract.vxa");
    ASSERT_FALSE(vxa.empty());
    KyMemoryInputStream stream(vxa.data(), uint32_t(vxa.size()));
    KyVxaReader reader(stream);
    KyVxaFileData data;
    ASSERT_TRUE(reader.ReadFile(data)) << reader.GetError();
    EXPECT_NE(vxa.find("extractbeam"), std::string::npos);
    // 96 pixels to the world unit: the beam's light (shape 1) is one unit
    // square, scaled to 4 x 12 units by its placement.
    bool light = false;
    for (const auto& shape : data.m_shapes)
        if ((shape->m_characterId & 0xFFFFu) == 1u)
        {
            light = true;
            EXPECT_NEAR(shape->m_bounds.m_right - shape->m_bounds.m_left, 96.0f, 1.0f);
        }
    EXPECT_TRUE(light);
    const std::string source = ReadExtractData("anim/extract/extract.anim.txt");
    for (const char* marker : {" left ", " right "})
        EXPECT_NE(source.find(marker), std::string::npos) << marker;
    const std::string item = ReadExtractData("design/item/extract.xml");
    EXPECT_NE(item.find("<asset>extractbeam</asset>"), std::string::npos);
    EXPECT_NE(item.find("<extract serial="), std::string::npos);
    // The shipped beam draws its front clip, which the animation exports.
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(item.c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* element =
        document.FirstChildElement("entitytemplate")->FirstChildElement("entity")->FirstChildElement("extract");
    ASSERT_NE(element, nullptr);
    KyExtractComponent read;
    read.ReadXml(element);
    EXPECT_STREQ(read.GetFrontClipName().CStr(), "extractbeamfront");
    EXPECT_EQ(read.GetBeamDepth(), -5);
    bool exported = false;
    for (const auto& [id, name] : data.m_exportNames)
        exported = exported || std::string(name.CStr()) == read.GetFrontClipName().CStr();
    EXPECT_TRUE(exported);
}

// The front clip stands 20 in front of the beam at the beam's place, follows
// a teleport at once and the beam's visibility at the next tick, is copied by
// a clone and goes with the beam.
TEST_F(ExtractionPointTest, TheFrontClipFollowsTheBeamAndGoesWithIt)
{
    KyLevelTest::ChunkGraphics graphics;
    const std::string clipName = graphics.BoxClip(1.0f, 1.0f);
    const std::string xml = "<extract><entityz>7</entityz><frontclip>" + clipName + "</frontclip></extract>";
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);

    KySmartPointer<KyEntity> beam(new KyEntity());
    beam->SetPosition(10.0f, 3.0f);
    auto* extract = new KyExtractComponent();
    extract->SetSources(true, nullptr, &m_table);
    extract->ReadXml(document.FirstChildElement("extract"));
    KyComponentFactory::RegisterCreateFunction(KyExtractComponent::kTypeName, &KyExtractComponent::Create);
    std::unique_ptr<KyComponentBase> clone(KyExtractComponent::Clone(extract));
    KyComponentFactory::Shutdown();
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(static_cast<KyExtractComponent*>(clone.get())->GetFrontClipName().CStr(), clipName.c_str());
    beam->AddComponent(extract);
    beam->InitializeComponents();
    KyMovieClipObject* front = extract->GetFrontClip();
    ASSERT_NE(front, nullptr);
    EXPECT_TRUE(front->IsVisible());
    EXPECT_FLOAT_EQ(front->GetPosition().x, 10.0f);
    EXPECT_FLOAT_EQ(front->GetPosition().y, 3.0f);

    extract->HandlePostTickMessage(0.1f, false);
    EXPECT_EQ(front->GetDepth(), 27) << "the beam's depth 7, plus 20";

    beam->Teleport(Math::KyVector2(20.0f, 5.0f), true);
    EXPECT_FLOAT_EQ(front->GetPosition().x, 20.0f);
    EXPECT_FLOAT_EQ(front->GetPosition().y, 5.0f);

    KyEntityMessage hide(ExtractHash("InformUserData"));
    hide.SetArgument<bool>(true);
    KyEntityMgr::GetInstance()->SendMsg(beam->GetHandle(), hide);
    extract->HandlePostTickMessage(0.1f, false);
    EXPECT_FALSE(front->IsVisible()) << "hidden with the beam";

    beam->Destroy();
    EXPECT_EQ(extract->GetFrontClip(), nullptr) << "released with the beam";
    KyEntityMgr::GetInstance()->ReleasePendingEntities();
}

TEST_F(ExtractionPointTest, TheInsertBeamShipsBesideTheExtractBeamWithItsTopMarker)
{
    const std::string vxa = ReadExtractData("anim/extract/extract.vxa");
    KyMemoryInputStream stream(vxa.data(), uint32_t(vxa.size()));
    KyVxaReader reader(stream);
    KyVxaFileData data;
    ASSERT_TRUE(reader.ReadFile(data)) << reader.GetError();
    std::vector<std::string> exports;
    for (const auto& [id, name] : data.m_exportNames)
        exports.push_back(name.CStr());
    std::sort(exports.begin(), exports.end());
    EXPECT_EQ(exports, (std::vector<std::string>{"extractbeam", "extractbeamfront", "insertbeam"}));
    // The beam slides down from its "top" marker.
    EXPECT_NE(vxa.find("top"), std::string::npos);
    const std::string item = ReadExtractData("design/item/insertbeam.xml");
    EXPECT_NE(item.find("<entitytemplate name=\"insertbeam\">"), std::string::npos);
    EXPECT_NE(item.find("<asset>insertbeam</asset>"), std::string::npos);
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(item.c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* beam =
        document.FirstChildElement("entitytemplate")->FirstChildElement("entity")->FirstChildElement("insertbeam");
    ASSERT_NE(beam, nullptr);
    KySmartPointer<KyEntity> owner(new KyEntity());
    auto* copy = new KyInsertBeamComponent();
    copy->ReadXml(beam);
    owner->AddComponent(copy);
    // Shone for 1.5 s, retracting over the next 0.5 s.
    copy->Start();
    copy->Step(1.49f);
    EXPECT_EQ(copy->GetPhase(), KyInsertBeamComponent::kPhaseBeaming);
    copy->Step(0.02f);
    EXPECT_EQ(copy->GetPhase(), KyInsertBeamComponent::kPhaseRetracting);
    owner->Destroy();
}

// The beam box comes from the beam's clip: a beam drawn as a 4 x 12 box with
// its corner at the entity's origin stands from x 10 to 14.
TEST_F(ExtractionPointTest, TheBeamBoxComesFromTheClipAndItsBorderIsInside)
{
    m_beam->Destroy();
    m_beam = KySmartPointer<KyEntity>();
    {
        KyLevelTest::ChunkGraphics graphics;
        KySmartPointer<KyEntity> beam(new KyEntity());
        beam->SetPosition(10.0f, 0.0f);
        graphics.AddBox(beam.Get(), 4.0f, 12.0f);
        auto* extract = new KyExtractComponent();
        extract->SetSources(true, nullptr, &m_table);
        beam->AddComponent(extract);
        beam->InitializeComponents();
        BeamPlayer& border = AddPlayer(14.0f);
        BeamPlayer& outside = AddPlayer(14.25f);
        extract->HandlePostTickMessage(0.1f, false);
        ASSERT_TRUE(extract->GetBeamBox().m_valid);
        EXPECT_NEAR(extract->GetBeamBox().m_minX, 10.0f, 1e-3f);
        EXPECT_NEAR(extract->GetBeamBox().m_maxX, 14.0f, 1e-3f);
        EXPECT_TRUE(KyExtractComponent::IsInsideExtractZone(Math::KyVector2(12.0f, 6.0f)));
        // The box, not the 5-unit fallback, decides (14.25 is within 5 of 10).
        EXPECT_EQ(extract->GetPlayersInBeam(), 1);
        (void)border;
        (void)outside;
        m_players.clear();
        beam->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
    }
}

// A leaving user's player gives up its slot in the beam, without exit messages.
TEST_F(ExtractionPointTest, ALeavingUserFreesItsPlayersSlot)
{
    KyGameUserManagerBase users;
    KyGameUserBase leaver;
    users.m_users[1] = &leaver;
    KyGameServices::Get().m_userManager = &users;
    BeamPlayer& player = AddPlayer(0.0f);
    auto* index = new KyEntityTest::RecordingComponent("index", 1);
    index->m_onMessage = [](KyEntityMessage& message) {
        if (message.GetId() == ExtractHash("QueryUserIndex"))
            *message.GetArgument<int32_t*>() = 1;
        return int32_t(kMsgResultNotHandled);
    };
    player.entity->AddComponent(index);
    Tick(0.1f);
    auto inBeam = [&] {
        bool answer = false;
        KyEntityHandle handle = player.entity->GetHandle();
        KyEntityMessage query(ExtractHash("QueryPlayerInExtractBeam"));
        query.SetArgument<const KyEntityHandle*>(&handle);
        query.SetResult<bool*>(&answer);
        m_beam->HandleMessage(query);
        return answer;
    };
    ASSERT_TRUE(inBeam());
    KyEntityMessage leaving(ExtractHash("InformUserLeaving"));
    leaving.SetArgument<const KyGameUserBase*>(&leaver);
    EXPECT_EQ(m_beam->HandleMessage(leaving), kMsgResultHandled);
    EXPECT_FALSE(inBeam());
    KyGameServices::Get().m_userManager = nullptr;
    users.m_users[1] = nullptr;
}

// A level torn down after its extraction may remove its players before the
// beam: the beam's own teardown then tells only the players still there that
// they left it.
TEST_F(ExtractionPointTest, TheBeamsTeardownTellsOnlyThePlayersStillThere)
{
    BeamPlayer& gone = AddPlayer(0.0f);
    BeamPlayer& staying = AddPlayer(1.0f);
    Tick(0.1f);
    ASSERT_EQ(m_extract->GetPlayersInBeam(), 2);
    gone.entity->Destroy();
    KyCapturingLogListener log;
    m_beam->Destroy();
    m_beam = KySmartPointer<KyEntity>();
    EXPECT_EQ(staying.exits, 1);
    EXPECT_EQ(gone.exits, 0);
    EXPECT_EQ(log.Count("called on Removed Entity"), 0);
}

// Every frame the compass points at a visible beam (group 3, off screen only)
// and lets go of it once the beam is hidden or gone.
TEST_F(ExtractionPointTest, TheCompassFollowsTheBeamWhileItIsShown)
{
    std::vector<KyUpdateCompassMessage::UpdateCompassData> seen;
    KyObjectiveTest::Listener compass;
    compass.Listen("UpdateCompass");
    compass.m_onMessage = [&](KyEntityMessage& message) {
        if (const auto* data = message.GetPointerArgument<KyUpdateCompassMessage::UpdateCompassData>())
            seen.push_back(*data);
        return int32_t(kMsgResultHandled);
    };
    m_beam->SetPosition(7.0f, 2.0f);
    m_extract->Tick(0.016f);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].list, 3);
    EXPECT_TRUE(seen[0].active);
    EXPECT_EQ(seen[0].visibilityMode, int32_t(KyUpdateCompassMessage::kVisibilityOffScreen));
    EXPECT_FLOAT_EQ(seen[0].target.x, 7.0f);
    m_beam->SetVisible(false);
    m_extract->Tick(0.016f);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[1].active);
    m_beam->Destroy();
    m_beam = KySmartPointer<KyEntity>();
    ASSERT_EQ(seen.size(), 3u) << "the beam's teardown hides it";
    EXPECT_FALSE(seen[2].active);
}

// The street's ring of chunks is laid around the camera: the shipped beam
// goes round with it, as the ground it stands on does, and the compass's
// arrow follows it there; a beam left behind at its old place would stand
// off the street, while the arrow led to its image where nothing is.
TEST_F(ExtractionPointTest, TheShippedBeamGoesRoundWithTheStreetsRing)
{
    const std::string item = ReadExtractData("design/item/extract.xml");
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(item.c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* element =
        document.FirstChildElement("entitytemplate")->FirstChildElement("entity")->FirstChildElement("wraparound");
    ASSERT_NE(element, nullptr) << "the beam does not go round with the ring";
    auto* wrap = new KyWraparoundComponent();
    ASSERT_TRUE(wrap->ReadXml(element));
    EXPECT_TRUE(wrap->DetectsHorizontal());
    m_beam->AddComponent(wrap);

    KyCameraOrthographic camera;
    camera.SetPosition(-24.0f, 0.0f);
    KyObjectiveTest::Listener cameras;
    cameras.Listen("QueryActiveCamera");
    std::vector<float> arrows;
    cameras.Listen("UpdateCompass");
    cameras.m_onMessage = [&](KyEntityMessage& message) {
        if (message.GetId() == ExtractHash("QueryActiveCamera"))
        {
            if (auto** out = message.GetResult<KyCameraOrthographic**>())
                *out = &camera;
        }
        else if (const auto* data = message.GetPointerArgument<KyUpdateCompassMessage::UpdateCompassData>())
            arrows.push_back(data->target.x);
        return int32_t(kMsgResultHandled);
    };
    // One repetition is 48 wide; the ring lies from -48 to 0 around the
    // camera, so the beam spawned at 12.1 (when the ring lay further right)
    // now belongs 48 to the left, and the other way round.
    KyLevelRange range;
    range.m_left = -48.0f;
    range.m_right = 0.0f;
    range.m_width = 48.0f;
    range.m_top = -20.0f;
    range.m_bottom = 20.0f;
    KyLevelUtils::SetCurrentLevelRange(&range);
    const struct
    {
        float at;
        float expected;
    } cases[] = {{12.1f, -35.9f}, {-60.0f, -12.0f}, {-7.9f, -7.9f}};
    for (const auto& c : cases)
    {
        m_beam->SetPosition(c.at, 7.0f);
        ASSERT_TRUE(wrap->Wrap());
        m_extract->Tick(0.016f);
        EXPECT_NEAR(m_beam->GetPosition().x, c.expected, 1e-4f) << c.at;
        EXPECT_FLOAT_EQ(m_beam->GetPosition().y, 7.0f) << c.at;
        ASSERT_FALSE(arrows.empty());
        EXPECT_NEAR(arrows.back(), c.expected, 1e-4f) << "the arrow leads to the beam";
    }
    KyLevelUtils::SetCurrentLevelRange(nullptr);
    m_beam->Destroy();  // its teardown hides its arrow while the listener is there
    m_beam = KySmartPointer<KyEntity>();
}
}  // namespace
