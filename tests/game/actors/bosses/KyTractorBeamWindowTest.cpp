// A tractor beam with a target window, built from an entity template, holding
// the shipped player's alien on a level of platforms: the window catches the
// rising alien and keeps it bobbing between its floor and its ceiling, lets it
// jump and steer where a windowless beam does not, says that it holds it, and
// narrows the push walls to the window. Its XML reads and writes back.
#include "tests/game/actors/KyPlayerPlayTestSupport.h"

#include <algorithm>
#include <memory>

#include "engine/core/KyAABB.h"
#include "engine/entity/messages/KyTractorBeamMessage.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/actors/bosses/KyTractorBeamComponent.h"

using namespace KyPlayerPlayTestLocal;

namespace
{
using Beam = KyTractorBeamComponent;

// The beam stands on the platform and points up; its end lies 7 units above
// it, so that the target point (50 % of the way) lies 3.5 above the platform.
// The window spans one unit above and one below its centre.
constexpr float kTargetY = kPlatformY - 3.5f;
constexpr float kWindowFloor = 1.0f;
constexpr float kWindowCeiling = -1.0f;
const char* const kWindow = "<targetwindow><floorheight>1</floorheight><ceilingheight>-1</ceilingheight>"
                            "<springconstant>60</springconstant><maxpush>-5</maxpush><gravity>10</gravity>"
                            "<draggravity>30</draggravity><dragdistance>1</dragdistance></targetwindow>";

std::string BeamTemplate(const std::string& window)
{
    return "<entitytemplate name='windowbeam'><entity>"
           "<collision serial='1'><body/><shapes><shape><volumetype>trigger</volumetype><sensor>true</sensor>"
           "<category>triggervolume</category><mask>playercollide</mask><type>box</type>"
           "<halfextent><x>2</x><y>5</y></halfextent><center><x>0</x><y>-5</y></center></shape></shapes></collision>"
           "<tractorbeam serial='3'><pullamount>3</pullamount><ramptime>0.5</ramptime><bobhalfdistance>0.25</bobhalfdistance>" +
           window +
           "<beamstart><method>entityoffset</method><dir><x>0</x><y>-1</y></dir></beamstart>"
           "<beamend><method>entityoffset</method><relativeoffset><x>0</x><y>7</y></relativeoffset></beamend>"
           "</tractorbeam></entity></entitytemplate>";
}

class TractorBeamWindowTest : public PlayerPlayTest
{
protected:
    void SetUp() override
    {
        PlayerPlayTest::SetUp();
        Register<KyTractorBeamComponent>(KyTractorBeamComponent::kTypeName);
    }
    // A beam from its template on the platform under the alien, in the mode.
    Beam* MakeBeam(const std::string& window, int32_t mode, float x = 0.0f)
    {
        auto* beamTemplate = new KyEntityTemplate("windowbeam");
        m_templates.emplace_back(beamTemplate);
        const std::string xml = BeamTemplate(window);
        beamTemplate->CopyData(xml.data(), xml.size());
        EXPECT_TRUE(beamTemplate->HasPrototype());
        auto* entity = new KyEntity();
        m_entities.push_back(entity->GetHandle());
        EXPECT_TRUE(beamTemplate->PopulateEntity(entity));
        entity->SetPosition(x, kPlatformY);
        entity->InitializeComponents();
        Beam* beam = entity->GetComponent<Beam>();
        Send(beam, "SetTargetedBeamPercentage", 50.0f);
        Send(beam, "SetTargetedBeamMaxSpeed", 6.0f);
        KyEntityMessage setMode(KyHash::Compute("SetBeamMode"));
        setMode.SetArgument(mode);
        beam->HandleMessage(setMode);
        return beam;
    }
    static void Send(Beam* beam, const char* name, float value)
    {
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument(value);
        beam->HandleMessage(message);
    }
    // The beam switched off; whether the alien it let go lands and idles.
    bool SwitchOffUntilIdle(Beam* beam)
    {
        KyEntityMessage off(KyHash::Compute("EnableTractorBeam"));
        off.SetArgument(false);
        beam->HandleMessage(off);
        return RunUntil("idle", 240);
    }
    static void Remove(Beam* beam)
    {
        beam->GetEntity()->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
    }
    float PlayerY() const { return m_player->GetWorldPosition().y; }

    std::vector<std::unique_ptr<KyEntityTemplate>> m_templates;
};
}  // namespace

// Lifted off the platform, the alien is caught once it comes within twice the
// floor height of the window's centre (one settle notice), and from then on it
// falls through the window under the window's gravity and is sprung back up
// below its floor: it bobs, and never leaves the window by more than the
// spring lets it.
TEST_F(TractorBeamWindowTest, TheWindowCatchesTheRisingAlienAndKeepsItBobbingAroundItsFloor)
{
    KyEntity* listener = Build("");
    auto* recorder = new RecorderComponent();
    listener->AddComponent(recorder);
    KyEntityMgr::GetInstance()->SubscribeToMsg(listener->GetHandle(), KyHash::Compute("OnSettledInfluencedEntity"));
    Beam* beam = MakeBeam(kWindow, Beam::kTargeted);
    ASSERT_TRUE(beam->HasTargetWindow());
    Frame();
    ASSERT_TRUE(beam->IsInfluenced(m_player->GetHandle())) << "the trigger volume takes the alien in";
    EXPECT_FALSE(Collision()->m_gravityEnabled);
    EXPECT_FALSE(Collision()->m_forcedMoveLock) << "a windowed beam leaves the targeted alien its own moves";

    const Beam::InfluencedEntity* node = nullptr;
    for (int i = 0; i < 180 && (node == nullptr || !node->settled); ++i)
    {
        Frame();
        node = beam->FindInfluenced(m_player->GetHandle());
    }
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->settled) << "caught by the window";
    EXPECT_LT(PlayerY(), kTargetY + 2.0f * kWindowFloor + 0.2f);
    EXPECT_EQ(Top(), "heavytractorbeaminfluence");

    float lowest = PlayerY(), highest = PlayerY();
    int crossings = 0;  // passes down through the window's floor
    bool below = PlayerY() > kTargetY + kWindowFloor;
    for (int i = 0; i < 300; ++i)
    {
        Frame();
        ASSERT_EQ(beam->FindInfluenced(m_player->GetHandle()), node) << i;
        lowest = std::max(lowest, PlayerY());
        highest = std::min(highest, PlayerY());
        const bool nowBelow = PlayerY() > kTargetY + kWindowFloor;
        crossings += nowBelow && !below ? 1 : 0;
        below = nowBelow;
    }
    EXPECT_GE(crossings, 2) << "it bobs: down through the floor and sprung back up, more than once";
    EXPECT_LT(lowest, kTargetY + kWindowFloor + 1.0f) << "the spring holds it near the floor";
    EXPECT_GT(highest, kTargetY + kWindowCeiling) << "it never rises above the ceiling";
    EXPECT_LT(highest, kTargetY + kWindowFloor) << "it rises back into the window";
    EXPECT_EQ(recorder->Count("OnSettledInfluencedEntity"), 1);
}

// What the beams answer about the alien they hold (and about nobody else), by
// mode, with and without a window; and what the held alien can then do: jump
// and steer inside the targeted window, neither under a windowless targeted
// beam.
TEST_F(TractorBeamWindowTest, TheWindowDecidesWhetherTheHeldAlienMayJumpAndSteerAndWhetherItIsTargeted)
{
    struct Case
    {
        bool window;
        int32_t mode;
        bool jump, steer, targeted, forcedMove;
    };
    const Case cases[] = {
        {false, Beam::kConstantPull, true, true, false, false},
        {false, Beam::kTargeted, false, false, false, true},
        {false, Beam::kFinalSqueeze, true, false, false, false},
        {true, Beam::kConstantPull, false, true, false, true},
        {true, Beam::kTargeted, true, true, true, false},
        {true, Beam::kFinalSqueeze, true, false, true, false},
    };
    const KyEntityHandle stranger(m_player->GetHandle().GetIndex() + 1, 900);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.window ? "window" : "no window") + ", mode " + std::to_string(c.mode));
        Beam* beam = MakeBeam(c.window ? kWindow : "", c.mode);
        KyTriggerMessage::Send(beam->GetEntityHandle(), m_player->GetHandle(), m_player->GetHandle(),
                               KyTriggerMessage::kFlagEntered);
        const KyEntityHandle player = m_player->GetHandle();
        EXPECT_EQ(KyTractorBeamMessage::InfluencedByTractorBeam(player), beam->GetEntityHandle());
        EXPECT_EQ(KyTractorBeamMessage::AllowJump(player), c.jump);
        EXPECT_EQ(KyTractorBeamMessage::AllowHorizontalMovement(player), c.steer);
        EXPECT_EQ(KyTractorBeamMessage::TargetedByTargetWindowBeam(player), c.targeted);
        EXPECT_EQ(m_machine->IsHeldByTargetWindowBeam(), c.targeted);
        EXPECT_EQ(Collision()->m_forcedMoveLock, c.forcedMove);
        EXPECT_TRUE(KyTractorBeamMessage::AllowJump(stranger));
        EXPECT_TRUE(KyTractorBeamMessage::AllowHorizontalMovement(stranger));
        EXPECT_FALSE(KyTractorBeamMessage::TargetedByTargetWindowBeam(stranger));
        KyTriggerMessage::Send(beam->GetEntityHandle(), m_player->GetHandle(), m_player->GetHandle(),
                               KyTriggerMessage::kFlagLeft);
        Remove(beam);
    }

    // The alien held in the air, then the jump button and a push to the right.
    for (const bool window : {true, false})
    {
        SCOPED_TRACE(window ? "window" : "no window");
        Beam* beam = MakeBeam(window ? kWindow : "", Beam::kTargeted, m_player->GetPosition().x);
        ASSERT_TRUE(RunUntil("heavytractorbeaminfluence", 120));
        for (int i = 0; i < 60; ++i)
            Frame();
        ASSERT_EQ(Top(), "heavytractorbeaminfluence");
        const float x = m_player->GetPosition().x;
        Press(kJump);
        Frame();
        EXPECT_EQ(Top(), window ? "jump" : "heavytractorbeaminfluence");
        Release();
        Press(kMoveRight);
        for (int i = 0; i < 20; ++i)
        {
            m_pad.GetAction(kMoveRight).m_down = true;
            Frame();
        }
        Release();
        if (window)
            EXPECT_GT(m_player->GetPosition().x, x + 0.2f) << "steers inside the window";
        else
            EXPECT_NEAR(m_player->GetPosition().x, x, 0.05f) << "held in place";
        ASSERT_TRUE(SwitchOffUntilIdle(beam));
        Remove(beam);
    }
}

// A jump notice (as the alien's jump sends it to the beam that holds it) stops
// a window's downward bob, so that the jump is not pulled back; a windowless
// beam instead turns an upward bob into a small downward one.
TEST_F(TractorBeamWindowTest, AJumpNoticeStopsTheWindowsDownwardBobAndTurnsAWindowlessUpwardBobDown)
{
    const std::string window = std::string(kWindow).replace(std::string(kWindow).find("</targetwindow>"),
                                                            std::string("</targetwindow>").size(),
                                                            "<minpull>12</minpull></targetwindow>");
    for (const bool withWindow : {true, false})
    {
        SCOPED_TRACE(withWindow ? "window" : "no window");
        Beam* beam = MakeBeam(withWindow ? window : "", Beam::kTargeted, m_player->GetPosition().x);
        const Beam::InfluencedEntity* node = nullptr;
        // The bob speed the notice changes: downward in the window, upward without one.
        auto due = [&] {
            return node != nullptr && node->settled &&
                   (withWindow ? node->verticalSpeed > 0.0f : node->verticalSpeed < 0.0f);
        };
        for (int i = 0; i < 600 && !due(); ++i)
        {
            Frame();
            node = beam->FindInfluenced(m_player->GetHandle());
        }
        ASSERT_TRUE(due());
        KyTractorBeamMessage::NotifyJump(m_player->GetHandle());
        EXPECT_FLOAT_EQ(node->verticalSpeed, withWindow ? 0.0f : 0.25f * 0.5f);
        ASSERT_TRUE(SwitchOffUntilIdle(beam));
        Remove(beam);
    }
}

// "QueryPushWalls" with its flag set narrows the box's top and bottom to the
// window of a targeted beam; without the flag, in another mode, or without a
// window the box stays as it was.
TEST_F(TractorBeamWindowTest, AFlaggedPushWallQueryIsNarrowedToTheTargetedWindow)
{
    struct Case
    {
        bool window;
        int32_t mode;
        bool flag;
        float minY, maxY;
    };
    const Case cases[] = {
        {true, Beam::kTargeted, true, kTargetY + kWindowCeiling, kTargetY + kWindowFloor},
        {true, Beam::kTargeted, false, -50.0f, 50.0f},
        {true, Beam::kConstantPull, true, -50.0f, 50.0f},
        {true, Beam::kFinalSqueeze, true, -50.0f, 50.0f},
        {false, Beam::kTargeted, true, -50.0f, 50.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.window ? "window" : "no window") + ", mode " + std::to_string(c.mode) +
                     (c.flag ? ", flagged" : ""));
        Beam* beam = MakeBeam(c.window ? kWindow : "", c.mode);
        Math::KyAABB box(-30.0f, -50.0f, 30.0f, 50.0f);
        KyEntityMessage query(KyHash::Compute("QueryPushWalls"));
        query.SetArgument<Math::KyAABB*>(&box);
        query.SetResult(c.flag);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(query);
        EXPECT_FLOAT_EQ(box.m_minY, c.minY);
        EXPECT_FLOAT_EQ(box.m_maxY, c.maxY);
        EXPECT_FLOAT_EQ(box.m_minX, -30.0f);
        EXPECT_FLOAT_EQ(box.m_maxX, 30.0f);
        // A box already inside the window keeps its own edges.
        Math::KyAABB inner(-1.0f, kTargetY - 0.5f, 1.0f, kTargetY + 0.5f);
        query.SetArgument<Math::KyAABB*>(&inner);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(query);
        EXPECT_FLOAT_EQ(inner.m_minY, kTargetY - 0.5f);
        EXPECT_FLOAT_EQ(inner.m_maxY, kTargetY + 0.5f);
        Remove(beam);
    }
}

// The nine window values read from the template (its clone included) and
// written back, each only when it is not 0; a beam without the element writes
// none.
TEST_F(TractorBeamWindowTest, TheWindowsNineValuesReadFromTheTemplateAndWriteBackWhenNotZero)
{
    struct Field
    {
        const char* name;
        float Beam::TargetWindowData::*member;
        float value;
    };
    const Field fields[] = {
        {"centeroffsety", &Beam::TargetWindowData::centerOffsetY, -0.5f},
        {"floorheight", &Beam::TargetWindowData::floorHeight, 1.25f},
        {"ceilingheight", &Beam::TargetWindowData::ceilingHeight, -1.5f},
        {"springconstant", &Beam::TargetWindowData::springConstant, 60.0f},
        {"maxpush", &Beam::TargetWindowData::maxPush, -5.0f},
        {"minpull", &Beam::TargetWindowData::minPull, 0.0f},  // 0: read as 0, not written
        {"gravity", &Beam::TargetWindowData::gravity, 10.0f},
        {"draggravity", &Beam::TargetWindowData::dragGravity, 30.0f},
        {"dragdistance", &Beam::TargetWindowData::dragDistance, 2.5f},
    };
    std::string window = "<targetwindow>";
    for (const Field& f : fields)
        window += "<" + std::string(f.name) + ">" + std::to_string(f.value) + "</" + f.name + ">";
    window += "</targetwindow>";
    Beam* beam = MakeBeam(window, Beam::kTargeted);
    ASSERT_TRUE(beam->HasTargetWindow());

    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = document.NewElement("entity");
    document.InsertEndChild(root);
    ASSERT_TRUE(beam->WriteXml(root));
    const tinyxml2::XMLElement* own = root->FirstChildElement("tractorbeam");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->UnsignedAttribute("serial"), 3u);
    EXPECT_FLOAT_EQ(own->FirstChildElement("pullamount")->FloatText(), 3.0f);
    EXPECT_FLOAT_EQ(own->FirstChildElement("ramptime")->FloatText(), 0.5f);
    EXPECT_FLOAT_EQ(own->FirstChildElement("bobhalfdistance")->FloatText(), 0.25f);
    EXPECT_EQ(own->FirstChildElement("beamstart"), nullptr);
    const tinyxml2::XMLElement* written = own->FirstChildElement("targetwindow");
    ASSERT_NE(written, nullptr);
    int children = 0;
    for (const tinyxml2::XMLElement* e = written->FirstChildElement(); e != nullptr; e = e->NextSiblingElement())
        ++children;
    EXPECT_EQ(children, 8);

    // Read back: the same nine values.
    Beam reread;
    ASSERT_TRUE(reread.ReadXml(own));
    for (const Field& f : fields)
    {
        SCOPED_TRACE(f.name);
        EXPECT_FLOAT_EQ(beam->GetSettings().targetWindow.*f.member, f.value);
        EXPECT_FLOAT_EQ(reread.GetSettings().targetWindow.*f.member, f.value);
        const tinyxml2::XMLElement* e = written->FirstChildElement(f.name);
        if (f.value == 0.0f)
            EXPECT_EQ(e, nullptr);
        else
            ASSERT_NE(e, nullptr);
    }
    EXPECT_TRUE(reread.HasTargetWindow());

    // No window: nothing of it written, and the reader finds none.
    Beam* plain = MakeBeam("", Beam::kTargeted, 5.0f);
    tinyxml2::XMLElement* second = document.NewElement("entity");
    document.InsertEndChild(second);
    ASSERT_TRUE(plain->WriteXml(second));
    ASSERT_NE(second->FirstChildElement("tractorbeam"), nullptr);
    EXPECT_EQ(second->FirstChildElement("tractorbeam")->FirstChildElement("targetwindow"), nullptr);
    Beam rereadPlain;
    ASSERT_TRUE(rereadPlain.ReadXml(second->FirstChildElement("tractorbeam")));
    EXPECT_FALSE(rereadPlain.HasTargetWindow());
}
