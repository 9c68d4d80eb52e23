// The status, damage, invincibility, teleport, spawn and despawn story actions.
#include <map>

// Also declares the damage messages.
#include "game/actors/KyStatusEffectMessage.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/story/KyStoryActions_Damage.h"
// Templates, layers and the replication manager of a session.
#include "tests/game/pickups/KyPickupTestSupport.h"
#include "tests/game/story/KyStoryTestSupport.h"

namespace
{
// What a target heard, in order.
struct Hit
{
    // A short tag the tests compare against: "damage", "status", "invincible", "clear" or
    // "graphic". A status list with exactly one entry adds its type, as in "status:freeze".
    std::string message;
    // Its meaning depends on the tag: the damage amount, the status value or the invincibility
    // time. It stays 0 for "clear" and "graphic", which carry no number here.
    float value = 0.0f;
    // Filled from the graphic message alone; for other tags the false is just the default and
    // proves nothing.
    bool flag = false;
    KyEntityHandle attacker;
    bool bypass = false;
    Math::KyVector2 hitPoint;
};

// Runs story XML against fake targets and checks what reached them. An action can find a target by
// its registered name, through m_levelEntities or as a player, and the component that Target
// attaches files each recognised command in m_hits under the entity's handle index.
class StoryDamageActionsTest : public KyStoryTest::StoryFixture
{
protected:
    void SetUp() override
    {
        StoryFixture::SetUp();
        // The finder gets the map's address, so level entities that a test adds after SetUp are
        // still found.
        LevelFinder(&m_levelEntities);
    }

    // A target with the given health (answering "DamageQueryHealth" only
    // when answersHealth) that records the hits, status effects and
    // invincibility requests it gets. Alive while health is above 0.
    KyEntity* Target(KyEntity* entity, float health, float maxHealth, bool answersHealth = true)
    {
        auto* body = new KyEntityTest::RecordingComponent("body", 0);
        // Health and maximum are captured by value, so a recorded hit does not lower them: a
        // target made with 40 of 200 keeps reporting 40 of 200 however often it is damaged.
        body->m_onMessage = [this, entity, health, maxHealth, answersHealth](KyEntityMessage& m) -> int32_t {
            const uint32_t id = m.GetId();
            if (id == KyHash::Compute("DamageQueryHealth"))
            {
                // Leaving the query unhandled stands for an entity that exists but has no health
                // to report, which the action must tell apart from an entity it cannot find.
                if (!answersHealth)
                    return kMsgResultNotHandled;
                KyDamageMessage::SetQueryHealthAnswer(m, health, maxHealth);
                return kMsgResultHandled;
            }
            // The answer is the result code itself; no value is written into the message. A health
            // of exactly 0 counts as dead.
            if (id == KyHash::Compute("HealthIsAlive"))
                return health > 0.0f ? kMsgResultHandled : kMsgResultNotHandled;
            // Both queries have returned by now, so an empty hit list means that no command
            // arrived, even if the action asked for the health first.
            Hit hit;
            if (id == KyHash::Compute("DamageApplyDamage"))
            {
                // The values are copied out one by one because the message carries just a pointer
                // to the sender's data.
                const auto* info = m.GetPointerArgument<KyDamageMessage::tApplyDamageInfo>();
                hit.message = "damage";
                hit.value = info->damage;
                hit.attacker = info->attacker;
                hit.bypass = info->bypassDamageLimiter;
                hit.hitPoint = info->hitPoint;
            }
            else if (id == KyHash::Compute("StatusEffectApplyStatus"))
            {
                const auto* list = m.GetPointerArgument<KyApplyStatusEffectList>();
                hit.message = "status";
                // Any list that is null or does not hold exactly one entry keeps the bare tag
                // "status", so a test expecting "status:freeze" fails on it.
                if (list != nullptr && list->size() == 1)
                {
                    hit.message += ":" + std::string((*list)[0].type.CStr());
                    hit.value = (*list)[0].value;
                }
            }
            else if (id == KyHash::Compute("DamageSetInvincibility"))
            {
                hit.message = "invincible";
                hit.value = m.GetArgument<float>();
            }
            else if (id == KyHash::Compute("DamageClearInvincibility"))
                hit.message = "clear";
            else if (id == KyHash::Compute("SetAllowedToShowInvincibilityGraphic"))
            {
                hit.message = "graphic";
                hit.flag = m.GetArgument<bool>();
            }
            else
                return kMsgResultNotHandled;
            // Commands are appended in order of arrival, and tests rely on that order when they
            // index the list. The final else has already returned for ids it does not know, so
            // those leave no entry.
            m_hits[entity->GetHandle().GetIndex()].push_back(hit);
            return kMsgResultHandled;
        };
        entity->AddComponent(body);
        return entity;
    }
    // Makes a target that an <entity> element can find. The name is set before registration, since
    // the search map call is given only the handle.
    KyEntity* NamedTarget(const char* name, float health, float maxHealth, bool answersHealth = true)
    {
        KyEntity* entity = Target(new KyEntity(), health, maxHealth, answersHealth);
        entity->SetName(name);
        Mgr()->AddEntityToSearchMap(entity->GetHandle());
        return entity;
    }
    // Indexing the map creates an empty list for an entity that heard nothing, so a test can check
    // for silence without looking the key up first.
    std::vector<Hit>& HitsOf(const KyEntity* entity) { return m_hits[entity->GetHandle().GetIndex()]; }
    // Reduces the hits to their tags, so that the order of several messages can be checked in one
    // comparison.
    std::vector<std::string> MessagesOf(const KyEntity* entity)
    {
        std::vector<std::string> out;
        for (const Hit& hit : HitsOf(entity))
            out.push_back(hit.message);
        return out;
    }

    // Level entity name to entity. This lookup is separate from the search map: a door entered
    // here needs no name of its own.
    std::map<std::string, KyEntity*> m_levelEntities;
    std::map<int32_t, std::vector<Hit>> m_hits;
};

// With 40 health of 200, 50 percent asks for 100, which is not capped although it exceeds the
// health. Flat 75 is cut to 40 and flat 25 passes unchanged. When 10 percent and flat 5 are both
// given, the result is 20 and not 25, so the two are not added.
TEST_F(StoryDamageActionsTest, DamageIsAShareOfTheMaximumOrAFlatAmountCappedAtTheHealth)
{
    struct Row
    {
        const char* amounts;
        float asked;
    };
    for (const Row& row : {Row{"<percent value='50'/>", 100.0f}, Row{"<flat value='75'/>", 40.0f},
                           Row{"<flat value='25'/>", 25.0f}, Row{"<percent value='10'/><flat value='5'/>", 20.0f}})
    {
        SCOPED_TRACE(row.amounts);
        // Each row builds a new crate, and hits are keyed by handle index, so leftovers could be
        // counted for the new one if an index came back.
        m_hits.clear();
        KyEntity* crate = NamedTarget("crate", 40.0f, 200.0f);
        crate->SetPosition(3.0f, 4.0f);
        auto action = Run(std::string("<dealdamage><entity value='crate'/>") + row.amounts + "</dealdamage>");
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->IsComplete());
        ASSERT_EQ(HitsOf(crate).size(), 1u);
        const Hit& hit = HitsOf(crate)[0];
        EXPECT_FLOAT_EQ(hit.value, row.asked);
        EXPECT_EQ(hit.attacker, crate->GetHandle()) << "the target damages itself";
        EXPECT_TRUE(hit.bypass);
        EXPECT_FLOAT_EQ(hit.hitPoint.x, 3.0f);
        EXPECT_FLOAT_EQ(hit.hitPoint.y, 4.0f);
        // The old crate has to be gone before the next row registers another entity under the same
        // name; EndFrame lets the destruction finish.
        crate->Destroy();
        EndFrame();
    }
}

// Each row must complete at once, log its reason and send no damage. The second row shows that a
// missing level entity is not replaced by the valid <entity> beside it.
TEST_F(StoryDamageActionsTest, DamageIsCancelledWithAReason)
{
    // Registered like the crate, so the lookup succeeds and the cancellation comes from the
    // unanswered health query.
    KyEntity* mute = NamedTarget("mute", 40.0f, 200.0f, false);
    KyEntity* crate = NamedTarget("crate", 40.0f, 200.0f);
    struct Row
    {
        const char* xml;
        const char* log;
    };
    for (const Row& row :
         {Row{"<dealdamage><entity value='ghost'/><flat value='5'/></dealdamage>",
              "Damage cancelled! entity ghost could not be found!"},
          Row{"<dealdamage><levelentity value='ghost'/><entity "
              "value='crate'/><flat value='5'/></dealdamage>",
              "Damage cancelled! level entity ghost could not be found!"},
          Row{"<dealdamage><flat value='5'/></dealdamage>", "Damage cancelled, entity name was not specified"},
          Row{"<dealdamage><entity value='crate'/><percent value='-5'/><flat "
              "value='0'/></dealdamage>",
              "Damage cancelled! Damage was not positive."},
          // Without a health answer there is no amount to deal.
          Row{"<dealdamage><entity value='mute'/><percent "
              "value='50'/></dealdamage>",
              "Damage cancelled! entity mute did not report its health"}})
    {
        SCOPED_TRACE(row.xml);
        auto action = Run(row.xml);
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->IsComplete());
        // The log is not cleared between rows; a count of 1 still works because each row expects a
        // different text.
        EXPECT_EQ(m_log.Count(row.log), 1);
    }
    EXPECT_TRUE(HitsOf(crate).empty());
    EXPECT_TRUE(HitsOf(mute).empty());
}

// The destination is the door plus the offset: x is 10 + 1 = 11 and y is -2 + 0.5 = -1.5. Player 0
// lands on it, player 1 at 11 - 1.5 = 9.5 and player 2 at 11 + 1.5 = 12.5. Their starting places
// play no part, and y is the same for all three.
TEST_F(StoryDamageActionsTest, TeleportSpreadsThePlayersAlongX)
{
    KyEntity* first = Player(0, 1.0f);
    KyEntity* second = Player(1, 2.0f);
    KyEntity* third = Player(2, 3.0f);
    auto door = new KyEntity();
    door->SetPosition(10.0f, -2.0f);
    m_levelEntities["door"] = door;
    auto action = Run("<teleport><players/><position><levelentity "
                      "value='door'/><x>1</x><y>0.5</y></position>"
                      "</teleport>");
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->IsComplete());
    EXPECT_FLOAT_EQ(first->GetPosition().x, 11.0f);
    EXPECT_FLOAT_EQ(second->GetPosition().x, 9.5f);
    EXPECT_FLOAT_EQ(third->GetPosition().x, 12.5f);
    for (const KyEntity* player : {first, second, third})
        EXPECT_FLOAT_EQ(player->GetPosition().y, -1.5f);

    // A destination that is not found leaves the raw offset.
    KyEntity* crate = NamedTarget("crate", 1.0f, 1.0f);
    // The teleport is not cancelled: the missing level entity adds nothing, so the offset 7, 8
    // becomes the position itself. A single entity gets no sideways spread.
    Run("<teleport><entity value='crate'/><position><levelentity "
        "value='nowhere'/><x>7</x><y>8</y></position>"
        "</teleport>");
    EXPECT_FLOAT_EQ(crate->GetPosition().x, 7.0f);
    EXPECT_FLOAT_EQ(crate->GetPosition().y, 8.0f);
}

TEST_F(StoryDamageActionsTest, InvincibilityNeedsATimeOnlyForThePlayers)
{
    // Wrapping the players in Target makes them answer the alive query, which decides who receives
    // the effect; one has health 10, the other 0.
    KyEntity* alive = Target(Player(0, 0.0f), 10.0f, 10.0f);
    KyEntity* dead = Target(Player(1, 0.0f), 0.0f, 10.0f);
    // Without a time the player branch sends nothing at all, not even the graphic message, and
    // just logs.
    Run("<setinvincibility value='true'><players/></setinvincibility>");
    EXPECT_TRUE(HitsOf(alive).empty());
    EXPECT_EQ(m_log.Count("tried to apply invincibility on all players but time was invalid"), 1);
    Run("<setinvincibility "
        "value='true'><players/><time>2.5</time><showgraphic>false</showgraphic>"
        "</setinvincibility>");
    // The invincibility comes before the graphic setting, and the two indexed checks below depend
    // on that order.
    EXPECT_EQ(MessagesOf(alive), (std::vector<std::string>{"invincible", "graphic"}));
    EXPECT_FLOAT_EQ(HitsOf(alive)[0].value, 2.5f);
    EXPECT_FALSE(HitsOf(alive)[1].flag);
    EXPECT_TRUE(HitsOf(dead).empty()) << "only living players";
    EXPECT_EQ(m_log.Count("applied invincibility on all players for 2.500000 time"), 1);

    KyEntity* crate = NamedTarget("crate", 1.0f, 1.0f);
    Run("<setinvincibility value='true'><entity "
        "value='crate'/><showgraphic>false</showgraphic></setinvincibility>");
    // The XML asks for no graphic here too, but that request counts only when invincibility is
    // switched on.
    Run("<setinvincibility value='false'><entity "
        "value='crate'/><showgraphic>false</showgraphic></setinvincibility>");
    // Hits of both runs add up in one list: entries 0 and 1 come from switching on, 2 and 3 from
    // switching off.
    EXPECT_EQ(MessagesOf(crate), (std::vector<std::string>{"invincible", "graphic", "clear", "graphic"}));
    EXPECT_FLOAT_EQ(HitsOf(crate)[0].value, 0.0f) << "a single entity gets the time as given";
    EXPECT_TRUE(HitsOf(crate)[3].flag) << "clearing always allows the graphic again";
}

// The log line is no proof of delivery: it appears when the sole player is dead, and also for an
// entity name that matches nothing.
TEST_F(StoryDamageActionsTest, StatusGoesToLivingPlayersOrToTheNamedEntity)
{
    KyEntity* dead = Target(Player(0, 0.0f), 0.0f, 10.0f);
    Run("<applystatus value='burn'><players/></applystatus>");
    EXPECT_TRUE(HitsOf(dead).empty());
    EXPECT_EQ(m_log.Count("applied status burn to all alive players"), 1);

    KyEntity* crate = NamedTarget("crate", 1.0f, 1.0f);
    m_levelEntities["box"] = crate;
    // The level entity and the named entity are handled independently, so the missing ghost does
    // not stop the status from reaching the box. Damage behaves differently, where a missing level
    // entity cancels the action.
    Run("<applystatus value='freeze'><levelentity value='box'/><entity "
        "value='ghost'/></applystatus>");
    ASSERT_EQ(MessagesOf(crate), std::vector<std::string>{"status:freeze"});
    // The XML gives no amount; 1000 is what the action sends by itself.
    EXPECT_FLOAT_EQ(HitsOf(crate)[0].value, 1000.0f);
    EXPECT_EQ(m_log.Count("applied status freeze to level entity box"), 1);
    EXPECT_EQ(m_log.Count("applied status freeze to entity ghost"), 1);
}

TEST_F(StoryDamageActionsTest, SpawnOnAClientCreatesNothingAndDespawnAlwaysLogs)
{
    // No user manager: this machine is not the host.
    auto spawn = Run("<spawnentity><type value='crate'/><name "
                     "value='box'/><position x='1' y='2'/></spawnentity>");
    ASSERT_NE(spawn, nullptr);
    EXPECT_TRUE(spawn->IsComplete());
    // On a client the request logs success although no entity is made, which is why the name
    // lookup that follows is the real check.
    EXPECT_EQ(m_log.Count("Requested spawn entity of type crate and succeeded"), 1);
    EXPECT_TRUE(Mgr()->GetEntityByName("box", true).IsNull());
    // A spawn without a type is reported with a message of its own.
    Run("<spawnentity><name value='box'/></spawnentity>");
    EXPECT_EQ(m_log.Count("Requested spawn enemy, but m_entityTypeName is invalid!"), 1);

    Run("<despawnentity name='ghost'/>");
    EXPECT_EQ(m_log.Count("Requested despawn entity ghost!"), 1);
    KyEntity* crate = NamedTarget("crate", 1.0f, 1.0f);
    auto despawn = Run("<despawnentity name='crate'/>");
    EXPECT_TRUE(despawn->IsComplete());
    // The crate stops being alive as soon as the action has run, before any EndFrame.
    EXPECT_FALSE(crate->IsAlive());
    EXPECT_EQ(m_log.Count("Requested despawn entity crate!"), 1);
}
}  // namespace

TEST_F(StoryDamageActionsTest, SpawnOnTheHostCreatesNamesAndPlacesTheEntity)
{
    KyPickupTest::Templates templates;
    templates.Add("crate", "<t><entity name='crate'/></t>");
    KyPickupTest::Layers layers;
    KyGameUserManagerBase users;
    KyGameUserBase user;
    users.m_users[0] = &user;
    KyGameSessionReplicationManager replication;
    replication.SetGameUserManager(&users);
    KyGameServices& services = KyGameServices::Get();
    // The services keep plain pointers to objects local to this test, so they must be reset before
    // those objects go out of scope.
    services.m_levelTemplates = &templates;
    services.m_layerManager = &layers;
    services.m_userManager = &users;
    services.m_replicationManager = &replication;
    // Checked first because a machine that is not the host creates nothing, and the later failures
    // would then be misleading.
    ASSERT_TRUE(users.IsHost());

    Mgr()->AddNetworkIdRange("DynamicEntities", 5001, 10000);
    Run("<spawnentity><type value='crate'/><name value='box'/><z>4</z><position><x>1</x><y>2</y></position>"
        "</spawnentity>");
    EXPECT_EQ(m_log.Count("Requested spawn entity of type crate and succeeded"), 1);
    // The template calls its entity "crate", so finding it as "box" shows that the name from the
    // XML replaced the template's.
    KyEntity* box = Mgr()->GetEntityByName("box", true).Get();
    ASSERT_NE(box, nullptr) << "renamed and entered in the search map";
    EXPECT_FLOAT_EQ(box->GetPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(box->GetPosition().y, 2.0f);
    ASSERT_EQ(replication.GetEntries().size(), 1u) << "handed to replication";
    EXPECT_EQ(replication.GetEntries()[0].handle, box->GetHandle());
    const KyGenericEntityCreationData* record = replication.GetEntries()[0].data.GetGeneric();
    ASSERT_NE(record, nullptr);
    // The record keeps the template name and not the new name "box"; <z> arrives as the depth, 4.
    EXPECT_STREQ(record->templateName.CStr(), "crate");
    EXPECT_EQ(record->depth, 4);
    EXPECT_EQ(record->GetLayerIndex(), 1);

    // No template named "barrel" was added, so on the host the same request logs a failure.
    Run("<spawnentity><type value='barrel'/></spawnentity>");
    EXPECT_EQ(m_log.Count("Requested spawn entity of type barrel and failed"), 1);

    // The box is destroyed and the frame ended while the services still point at live objects; the
    // services are reset last.
    box->Destroy();
    EndFrame();
    services = KyGameServices();
}
