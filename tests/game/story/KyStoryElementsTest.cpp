// The elements of the HUD, entity, media, enemy and trigger families: the
// parameters each class is given, the defaults and the refusals.
#include "game/level/KyStoryAction.h"
#include "game/story/KyStoryActions_Damage.h"
#include "game/story/KyStoryActions_Enemy.h"
#include "game/story/KyStoryActions_Entity.h"
#include "game/story/KyStoryActions_Hud.h"
#include "game/story/KyStoryActions_Media.h"
#include "game/story/KyStoryActions_Players.h"
#include "game/story/KyStoryActions_Triggers.h"
#include "tests/game/story/KyStoryTestSupport.h"

namespace
{
// Adds typed parsing to the shared fixture. Parse builds an action from one XML element or returns
// null when the element is refused, and m_log holds the lines logged on the way, so a test can
// check both the refusal and its reason.
class StoryElementsTest : public KyStoryTest::StoryFixture
{
protected:
    // Returns null in two cases: the element was refused, or it built an action of another class.
    // An ASSERT_NE on the result therefore also proves that the element name maps to class T.
    template <class T>
    std::unique_ptr<T> As(const std::string& xml)
    {
        std::unique_ptr<KyStoryAction> action = Parse(xml);
        // A dynamic_cast of a null pointer gives null, so a refused element needs no check of its
        // own. An action of the wrong class is still owned by the local pointer here and is freed
        // on return.
        if (dynamic_cast<T*>(action.get()) == nullptr)
            return nullptr;
        // Ownership is released only after the cast has been proved, so there is no path on which
        // the action is left without an owner.
        return std::unique_ptr<T>(static_cast<T*>(action.release()));
    }
};

TEST_F(StoryElementsTest, TeleportNamesExactlyOneMoverAndNeedsAPosition)
{
    struct Row
    {
        const char* xml;
        const char* log;
    };
    // The first row names two movers and the second none. The third shows that an empty name
    // counts as no mover, with the same message as the second. The last has a mover but no
    // position element.
    for (const Row& row :
         {Row{"<teleport><players/><entity value='a'/><position/></teleport>",
              "Only one of (entity, levelentity, or players) must be specified"},
          Row{"<teleport><position/></teleport>", "level entity name, entity name, or 'players' is required"},
          Row{"<teleport><entity value=''/><position/></teleport>", "level entity name, entity name, or 'players' is required"},
          Row{"<teleport><players/></teleport>", "position entry is required"}})
    {
        SCOPED_TRACE(row.xml);
        EXPECT_EQ(Parse(row.xml), nullptr);
        EXPECT_EQ(m_log.Count(row.log), 1);
        // The log outlives each row. The second and third rows expect the same message exactly
        // once, so without this clear the third would count 2.
        m_log.m_lines.clear();
    }
    // The position names two destinations, but the one with an empty value is passed over together
    // with its clip 'x', so "door" and "a.b" remain. The offset is read from child text: x gives
    // 2, and y, which is not a number, gives 0 without refusing the element.
    auto teleport = As<KyTeleportStoryAction>("<teleport><levelentity value='crate'/><position>"
                                              "<levelentity value='door' instanceclip='a.b'/>"
                                              "<entity value='' instanceclip='x'/><x>2</x><y>bad</y></position></teleport>");
    ASSERT_NE(teleport, nullptr);
    EXPECT_STREQ(teleport->GetDestination().CStr(), "door");
    EXPECT_TRUE(teleport->GetDestinationIsLevelEntity());
    EXPECT_STREQ(teleport->GetInstanceClip().CStr(), "a.b");
    EXPECT_EQ(teleport->GetOffset().x, 2.0f);
    EXPECT_EQ(teleport->GetOffset().y, 0.0f);
    // An empty position is not the same as a missing one. The last row above is refused for
    // lacking the element, while this one is built, reports no destination and logs a line.
    auto nowhere = As<KyTeleportStoryAction>("<teleport><players/><position/></teleport>");
    ASSERT_NE(nowhere, nullptr) << "built without a destination";
    EXPECT_FALSE(nowhere->GetHasDestination());
    // The log was last cleared in the loop, so a count of 1 also shows that the crate teleport,
    // which has a destination, did not log this.
    EXPECT_EQ(m_log.Count("Position was not specified"), 1);
}

TEST_F(StoryElementsTest, EnemyElementsKeepTheirDefaults)
{
    // Without a value attribute the allow flag is true. The next two cases show that the word 'no'
    // leaves it true as well, and that 'false' turns it off.
    auto attack = As<KyEnableAllowEnemyAttackStoryAction>("<enableallowenemyattack><entity value='boss'/>"
                                                          "</enableallowenemyattack>");
    ASSERT_NE(attack, nullptr);
    EXPECT_TRUE(attack->GetAllow());
    EXPECT_TRUE(As<KyEnableAllowEnemyAttackStoryAction>(
                    "<enableallowenemyattack value='no'><entity value='b'/></enableallowenemyattack>")
                    ->GetAllow());
    EXPECT_FALSE(As<KyEnableAllowEnemyAttackStoryAction>(
                     "<enableallowenemyattack value='false'><entity value='b'/></enableallowenemyattack>")
                     ->GetAllow());
    // The flag has a default but the entity has none, so an element without an entity is refused.
    EXPECT_EQ(Parse("<enableallowenemyattack/>"), nullptr);

    // Both position sources are given. The level entity decides the mode (2) and the name, but it
    // carries no clip, so the clip 'hand' still comes from the other element. The coordinates are
    // value attributes here, not child text as in the teleport, and an unreadable one again
    // becomes 0.
    auto spawn = As<KySpawnEnemyCategoryStoryAction>(
        "<spawnenemycategory><entity value='grunts'/><levelentitypos value='gate'/>"
        "<entitypos value='other' positionclip='hand'/><x value='1.5'/><y value='oops'/></spawnenemycategory>");
    ASSERT_NE(spawn, nullptr);
    EXPECT_EQ(spawn->GetPositionMode(), 2);
    EXPECT_STREQ(spawn->GetPositionName().CStr(), "gate");
    EXPECT_STREQ(spawn->GetPositionClip().CStr(), "hand");
    EXPECT_EQ(spawn->GetX(), 1.5f);
    EXPECT_EQ(spawn->GetY(), 0.0f);
    // The XML does not mention despawning, so this is the default.
    EXPECT_TRUE(spawn->GetAllowDespawn());
    // The scheme word is stored as a number, and 'left' becomes direction 2.
    auto retreat = As<KyRetreatStoryAction>("<retreat><entity value='e'/><scheme value='left'/></retreat>");
    EXPECT_EQ(retreat->GetDirection(), 2);
}

TEST_F(StoryElementsTest, MediaElementsReadTransitionsAndAudioRules)
{
    // An unknown transition word does not refuse the video. It is stored as -1. The other three
    // getters show what is kept when their elements are absent: sounds are stopped, the end
    // behavior is 2 and the credits overlay is -1.
    auto video = As<KyPlayVideoStoryAction>("<playvideo value='intro'><endtransition value='sideways'/></playvideo>");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->GetEndTransition(), -1);
    EXPECT_TRUE(video->GetStopSounds());
    EXPECT_EQ(video->GetEndBehavior(), 2);
    EXPECT_EQ(video->GetCreditsOverlay(), -1.0f);
    // Each setting here differs from the value seen on the first video, so a reader that ignored
    // one of these elements would fail: the transition goes from -1 to 3, the end behavior from 2
    // to 1, and the sounds flag from true to false.
    auto credits = As<KyPlayVideoStoryAction>("<playvideo value='end'><endtransition value='creditsfade'/>"
                                              "<endbehavior value='loop'/><stopsounds value='false'/></playvideo>");
    EXPECT_EQ(credits->GetEndTransition(), 3);
    EXPECT_EQ(credits->GetEndBehavior(), 1);
    EXPECT_FALSE(credits->GetStopSounds());
    EXPECT_EQ(Parse("<playvideo/>"), nullptr);
    // The two videos above have names, so only the bare element may have logged this.
    EXPECT_EQ(m_log.Count("Invalid video name"), 1);

    // An instance is needed unless music is true, and a param is needed unless cue is true. The
    // first element uses the cue exception and the second the music exception. The two refused
    // ones below each miss one requirement with no exception to cover it.
    EXPECT_NE(Parse("<setaudioparameter cue='true' instance='a'/>"), nullptr);
    EXPECT_NE(Parse("<setaudioparameter music='true' param='p'/>"), nullptr);
    EXPECT_EQ(Parse("<setaudioparameter param='p'/>"), nullptr);
    EXPECT_EQ(m_log.Count("setaudioparameter instance attribute is empty"), 1);
    EXPECT_EQ(Parse("<setaudioparameter instance='a'/>"), nullptr);
    EXPECT_EQ(m_log.Count("setaudioparameter needs a param attribute unless cue is true"), 1);
    EXPECT_EQ(Parse("<setweatheractive value='true'/>"), nullptr);
    EXPECT_EQ(m_log.Count("setweatheractive action requires id to be specified"), 1);
}

TEST_F(StoryElementsTest, EntityAndTriggerElementsReadPresenceAndAppliedSettings)
{
    auto stop = As<KyStopAnimStoryAction>("<stopanim><levelentity value='door' all='false'/></stopanim>");
    ASSERT_NE(stop, nullptr);
    // The value given is 'false' and the flag is still true, so level data cannot switch it off by
    // value. It has to leave the attribute out.
    EXPECT_TRUE(stop->GetAll()) << "the attribute's presence alone counts";
    // With no frame or timer in the XML, the stop frame is 1 and the timer is -1.
    EXPECT_EQ(stop->GetStopFrame(), 1u);
    EXPECT_EQ(stop->GetExpirationTimer(), -1.0f);
    EXPECT_EQ(Parse("<stopanim/>"), nullptr);
    EXPECT_EQ(m_log.Count("playanim action requires a level entity or entity name"), 1);

    // Presence and value are kept apart. An enable element without a value is reported as present
    // with the value false, while gravity scale and ground z, which are absent, are reported as
    // not given at all.
    auto collision = As<KyConfigureCollisionStoryAction>("<configurecollision><entity value='e'/><enable/>"
                                                         "</configurecollision>");
    ASSERT_NE(collision, nullptr);
    EXPECT_TRUE(collision->GetHasEnable());
    EXPECT_FALSE(collision->GetEnable());
    EXPECT_FALSE(collision->GetHasGravityScale());
    EXPECT_FALSE(collision->GetHasUseGroundZ());

    // Without a layer element the layer is 1, and 'layerhud' below selects 3. The z of 7 is read
    // from child text.
    auto spawn = As<KySpawnEntityStoryAction>("<spawnentity><type value='crate'/></spawnentity>");
    EXPECT_EQ(spawn->GetLayer(), 1);
    auto hud = As<KySpawnEntityStoryAction>("<spawnentity><layer value='layerhud'/><z>7</z></spawnentity>");
    EXPECT_EQ(hud->GetLayer(), 3);
    EXPECT_EQ(hud->GetZ(), 7);

    // The element asks for the action entity, but the maxtime next to it overrides that request.
    // The second listener differs only in having no maxtime: there the flag is kept and the time
    // reads -1.
    auto timed = As<KyInstallTriggerListenerStoryAction>(
        "<installtriggerlistener><levelentity value='t'/><action value='Go'/><maxtime value='2'/>"
        "<enableactionentity value='true'/></installtriggerlistener>");
    ASSERT_NE(timed, nullptr);
    EXPECT_FALSE(timed->GetEnableActionEntity()) << "timed listeners never pass the entering entity";
    auto open = As<KyInstallTriggerListenerStoryAction>(
        "<installtriggerlistener><levelentity value='t'/><action value='Go'/>"
        "<enableactionentity value='true'/></installtriggerlistener>");
    EXPECT_TRUE(open->GetEnableActionEntity());
    EXPECT_EQ(open->GetMaxTime(), -1.0f);
    // A listener without an action to start is refused, even though its trigger is named.
    EXPECT_EQ(Parse("<installtriggerlistener><levelentity value='t'/></installtriggerlistener>"), nullptr);

    // The type attribute picks the stored type. 'int' gives an int32_t of -3, and a param with no
    // type is kept as a KyStringFixed<64>. Cast is checked against null before each read, so a
    // wrong type fails the test instead of being dereferenced.
    auto send = As<KySendMessageStoryAction>("<sendmessage value='door'><message value='Open'/>"
                                             "<param1 type='int'><value>-3</value></param1><param2><value>hi</value>"
                                             "</param2></sendmessage>");
    ASSERT_NE(send, nullptr);
    ASSERT_NE(send->GetParam1().Cast<int32_t>(), nullptr);
    EXPECT_EQ(*send->GetParam1().Cast<int32_t>(), -3);
    ASSERT_NE(send->GetParam2().Cast<KyStringFixed<64>>(), nullptr);
    EXPECT_STREQ(send->GetParam2().Cast<KyStringFixed<64>>()->CStr(), "hi");
    // Clone hands over a raw pointer that the caller must delete, hence the unique_ptr.
    std::unique_ptr<KyStoryAction> copy(send->Clone());
    EXPECT_STREQ(static_cast<KySendMessageStoryAction*>(copy.get())->GetMessage().CStr(), "Open");
}
TEST_F(StoryElementsTest, BranchingAndLevelFlowElementsKeepTheirListsAndNames)
{
    // The equal branch has three children, and the unknown one is dropped without refusing the
    // branch or the whole element, which leaves two. The notequal branch is filled separately and
    // keeps its one child.
    auto compare = As<KyCompareStoryProgressionStoryAction>(
        "<comparestoryprogression name='act' value='2'><equal><debug text='a'/><bogus/><delay value='1'/></equal>"
        "<notequal><debug text='b'/></notequal></comparestoryprogression>");
    ASSERT_NE(compare, nullptr);
    EXPECT_STREQ(compare->GetName(), "act") << "the progression name also names the action";
    EXPECT_EQ(compare->GetEqual().GetActions().size(), 2u);
    EXPECT_EQ(compare->GetNotEqual().GetActions().size(), 1u);
    std::unique_ptr<KyStoryAction> copy(compare->Clone());
    auto* cloned = static_cast<KyCompareStoryProgressionStoryAction*>(copy.get());
    // The size is asserted first because the next line indexes both lists. Equal sizes with
    // different pointers show that the copy has children of its own, so destroying one action
    // cannot take the other's children with it.
    ASSERT_EQ(cloned->GetEqual().GetActions().size(), 2u);
    EXPECT_NE(cloned->GetEqual().GetActions()[0], compare->GetEqual().GetActions()[0]) << "children are cloned";

    struct Row
    {
        const char* xml;
        const char* log;
    };
    // An empty value is refused like a missing one, as the rows for startrootaction, testanim and
    // activatearmory show. The two setstoryprogression rows each leave out one of its two
    // attributes, and the message tells which.
    for (const Row& row : {Row{"<startrootaction value=''/>", "startrootaction needs to specify value"},
                           Row{"<startplayeraction/>", "startplayeraction needs to specify value"},
                           Row{"<setstoryprogression value='1'/>", "Invalid progression name"},
                           Row{"<setstoryprogression name='a'/>", "Invalid progression value"},
                           Row{"<comparestate/>", "Invalid progression value"},
                           Row{"<testanim><levelentity value=''/></testanim>", "testanim action requires a level entity name"},
                           Row{"<setexitvote/>", "Action requires value attribute"},
                           Row{"<activatearmory><entity value=''/></activatearmory>",
                               "activatearmory must specify an level entity"},
                           Row{"<teleportplayers/>", "position entry is required"}})
    {
        SCOPED_TRACE(row.xml);
        EXPECT_EQ(Parse(row.xml), nullptr);
        EXPECT_EQ(m_log.Count(row.log), 1);
        // Two rows in a row expect "Invalid progression value" once each, so lines must not carry
        // over from one to the next.
        m_log.m_lines.clear();
    }
    // The other side of the refusals: the first four elements need nothing but their name, and the
    // last two are accepted once their one required value is filled in.
    for (const char* xml : {"<clearexitvotes/>", "<endlevel/>", "<advancelevelsection/>", "<resumetransition/>",
                            "<startrootaction value='Next'/>", "<storeallplayerpositions><variableprefix value='p'/>"
                                                                "</storeallplayerpositions>"})
        EXPECT_NE(Parse(xml), nullptr) << xml;
    // The prefix element is present but has no value, and that is not enough.
    EXPECT_EQ(Parse("<storeallplayerpositions><variableprefix/></storeallplayerpositions>"), nullptr);

    auto armory = As<KyActivateArmoryStoryAction>("<activatearmory><entity value='box'/><grenade/></activatearmory>");
    ASSERT_NE(armory, nullptr);
    EXPECT_TRUE(armory->GetHasGrenade()) << "an empty grenade child still counts as named";
    // Both targets carry a clip, unlike in the spawn test, where the level entity had none and the
    // other element's clip was used.
    auto teleport = As<KyTeleportPlayersStoryAction>(
        "<teleportplayers><position><levelentity value='l' instanceclip='lc'/><entity value='e' instanceclip='ec'/>"
        "</position></teleportplayers>");
    ASSERT_NE(teleport, nullptr);
    EXPECT_STREQ(teleport->GetInstanceClip().CStr(), "lc") << "the level entity's clip wins";
}
}  // namespace
