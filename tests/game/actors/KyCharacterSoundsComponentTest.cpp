// The character's sound set against a fake sound emitter that answers each
// "RequestPlaySound" with the next handle (or none) and records the requests.
#include "game/actors/KyCharacterSoundsComponent.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/online/KySoundMessage.h"
#include "game/data/KyVoiceLibrary.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyGenericCharacterTestSupport.h"

namespace
{
// Puts the sounds component on an entity beside a recording emitter, so that what it asks for ends
// up in m_played and m_stopped. A test first calls Make() with the XML children it needs, then
// drives m_sounds through Send(), Tag() or direct calls and compares the two lists.
class CharacterSoundsTest : public KyEntityTest::EntityFixture
{
protected:
    KyCharacterSoundsComponent* Make(const std::string& children)
    {
        m_entity = new KyEntity();
        auto* emitter = new KyEntityTest::RecordingComponent("emitter", 0);
        emitter->m_onMessage = [this](KyEntityMessage& message) {
            if (message.GetId() == KyHash::Compute("RequestPlaySound"))
            {
                const auto* info = message.GetArgument<const KySoundMessage::tSoundInfo*>();
                // The suffixes come in a fixed order, loop before tracked, so an expected string
                // must read "hum+loop+tracked".
                m_played.push_back(std::string(info->name.CStr()) + (info->playOption ? "+loop" : "") +
                                   (info->tracked ? "+tracked" : ""));
                // The request is already recorded when it is refused, which lets a test count
                // failed attempts.
                if (!m_emitterWorks)
                    return int32_t(kMsgResultNotHandled);
                // The slot is the length of m_played, so refused requests use up numbers too:
                // after three refusals the first accepted sound gets slot 4.
                KySoundMessage::SetPlayHandleResult(KySoundPlayHandle{int32_t(m_played.size()), 1}, message);
                return int32_t(kMsgResultHandled);
            }
            if (message.GetId() == KyHash::Compute("RequestStopSound"))
                m_stopped.push_back(message.GetArgument<const KySoundPlayHandle*>()->m_slot);
            return int32_t(kMsgResultNotHandled);
        };
        m_entity->AddComponent(emitter);
        m_sounds = new KyCharacterSoundsComponent();
        tinyxml2::XMLDocument document;
        const std::string xml = "<charactersounds>" + children + "</charactersounds>";
        EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
        m_sounds->ReadXml(document.RootElement());
        m_entity->AddComponent(m_sounds);
        m_entity->InitializeComponents();
        return m_sounds;
    }
    int32_t Send(const char* name)
    {
        KyEntityMessage message(KyHash::Compute(name));
        return m_sounds->HandleMessage(message);
    }
    // The tag's id travels as a hash in the argument, while the start or stop flag sits in the
    // message's result.
    void Tag(const char* id, bool start)
    {
        KyEntityMessage message(KyHash::Compute("PlaySoundTag"));
        message.SetArgument(static_cast<unsigned int>(KyHash::Compute(id)));
        message.SetResult(start);
        m_sounds->HandleMessage(message);
    }

    KyEntity* m_entity = nullptr;
    KyCharacterSoundsComponent* m_sounds = nullptr;
    std::vector<std::string> m_played;
    std::vector<int32_t> m_stopped;
    bool m_emitterWorks = true;
};

// Three records over two ids. The second "fire" names another sound and has no looping flag, so a
// test can tell which of the two was kept.
const char* const kTags = "<soundtag><sound>burn</sound><id>fire</id><looping>true</looping></soundtag>"
                          "<soundtag><sound>zap</sound><id>shock</id></soundtag>"
                          "<soundtag><sound>other</sound><id>fire</id></soundtag>";
}  // namespace

TEST_F(CharacterSoundsTest, ALoopingTagNeedsAsManyStopsAsStarts)
{
    Make(kTags);
    Tag("fire", false);  // never started: nothing
    Tag("fire", true);
    Tag("fire", true);
    EXPECT_EQ(m_played, (std::vector<std::string>{"burn+loop"}));  // the first tag of an id wins
    // Two starts are open here, so the first stop leaves one and requests nothing. The second stop
    // closes the last one and stops slot 1, the handle given to "burn".
    Tag("fire", false);
    EXPECT_TRUE(m_stopped.empty());
    Tag("fire", false);
    EXPECT_EQ(m_stopped, (std::vector<int32_t>{1}));
    // With no start left open, a further stop must not send a second stop request for the same
    // handle.
    Tag("fire", false);
    EXPECT_EQ(m_stopped.size(), 1u);

    // A one-shot tag plays on every start and ignores stops.
    Tag("shock", true);
    Tag("shock", true);
    Tag("shock", false);
    EXPECT_EQ(m_played, (std::vector<std::string>{"burn+loop", "zap", "zap"}));
    EXPECT_EQ(m_stopped.size(), 1u);
}

TEST_F(CharacterSoundsTest, EventSoundsPickTheirBanks)
{
    Make("<rollsound>roll</rollsound><painsound>ow</painsound><deathsound>argh</deathsound>");
    KyEntityMessage roll(KyHash::Compute("PlayRollSound"));
    roll.SetArgument(true);  // an attack roll without its own sound
    m_sounds->HandleMessage(roll);
    KyDamageMessage::tApplyDamageInfo hit;
    KyEntityMessage hurt(KyHash::Compute("Damage.InformHurt"));
    // The message carries a pointer to hit, so raising hit.damage below changes what the same
    // message delivers the second time. hit must therefore outlive both sends.
    hurt.SetArgument<const KyDamageMessage::tApplyDamageInfo*>(&hit);
    m_sounds->HandleMessage(hurt);  // damage 0: no pain sound
    hit.damage = 3.0f;
    m_sounds->HandleMessage(hurt);
    EXPECT_EQ(Send("PlayJumpSound"), kMsgResultHandled);  // no jump sound: nothing requested
    Send("InformDeath");
    // The order follows the sends. The roll and death sounds are requested as tracked, the pain
    // sound is not.
    EXPECT_EQ(m_played, (std::vector<std::string>{"roll+tracked", "ow", "argh+tracked"}));
    EXPECT_EQ(Send("SomethingElse"), kMsgResultNotHandled);
}

TEST_F(CharacterSoundsTest, AnAmbientLoopThatCannotStartIsRetriedEveryTick)
{
    Make("");
    KyVoiceData voice;
    voice.ambient = "hum";
    voice.shortScream = "eek";
    m_emitterWorks = false;
    // SetVoice() tries the loop at once. That attempt and the two ticks below make the three
    // recorded requests.
    m_sounds->SetVoice(&voice);
    EXPECT_TRUE(m_sounds->IsAmbientRetrying());
    m_sounds->Tick(0.1f);
    m_sounds->Tick(0.1f);
    EXPECT_EQ(m_played.size(), 3u);
    m_emitterWorks = true;
    m_sounds->Tick(0.1f);
    EXPECT_FALSE(m_sounds->IsAmbientRetrying());
    EXPECT_FALSE(m_sounds->GetAmbient().IsEmpty());
    // Once a handle is held, a tick asks for nothing more. The count stays at 4: three refusals
    // and one success.
    m_sounds->Tick(0.1f);
    EXPECT_EQ(m_played.size(), 4u);
    EXPECT_EQ(m_played.back(), "hum+loop+tracked");
    // Being picked up stops the ambient loop through the handle it kept, slot 4.
    Send("InformPickedUp");
    EXPECT_EQ(m_stopped, (std::vector<int32_t>{4}));
}

TEST_F(CharacterSoundsTest, TwoScreamsInARowStartTheShortScreamThenOnlyReset)
{
    Make("");
    KyVoiceData voice;
    voice.shortScream = "eek";
    m_sounds->SetVoice(&voice);
    Send("PlayScreamSound");
    EXPECT_EQ(m_sounds->GetScreamState(), KyCharacterSoundsComponent::kScreamShort);
    // The second scream clears the state without a new request or a stop. The handle of the first
    // must survive this reset, or the ride's end below would have nothing to stop.
    Send("PlayScreamSound");
    EXPECT_EQ(m_sounds->GetScreamState(), KyCharacterSoundsComponent::kScreamNone);
    EXPECT_EQ(m_played, (std::vector<std::string>{"eek+tracked"}));
    EXPECT_TRUE(m_stopped.empty());
    // The end of a ride stops the scream that plays.
    Send("DuvevRideEnd");
    EXPECT_EQ(m_stopped, (std::vector<int32_t>{1}));
}

TEST_F(CharacterSoundsTest, XmlRoundTripsAndSkipsIncompleteTags)
{
    // The record without an id is logged and dropped. The three in kTags then leave two entries,
    // because "fire" occurs twice.
    Make("<jumpsound>hop</jumpsound><longscreamchance>0.25</longscreamchance>"
         "<soundtag><sound>lost</sound></soundtag>" +
         std::string(kTags));
    EXPECT_EQ(m_log.Count("Failed to find tag"), 1);
    EXPECT_EQ(m_sounds->GetTags().size(), 2u);
    tinyxml2::XMLDocument out;
    tinyxml2::XMLElement* root = out.NewElement("entity");
    out.InsertEndChild(root);
    ASSERT_TRUE(m_sounds->WriteXml(root));
    // The copy is never added to an entity, so reading XML and answering property queries must
    // work without an owner.
    KyCharacterSoundsComponent copy;
    copy.ReadXml(root->FirstChildElement("charactersounds"));
    EXPECT_EQ(copy.GetTags().size(), 2u);
    // The looping flag shows that the first "fire" record is the one that was written out.
    EXPECT_TRUE(copy.GetTags().at(KyHash::Compute("fire")).looping);
    KyStringFixed<64> text;
    KyEntityMessage get(KyHash::Compute("GetProperty"));
    get.SetArgument(KyHash::Compute("LongScreamSound"));
    get.SetResult(&text);
    EXPECT_EQ(copy.HandleMessage(get), kMsgResultHandled);
    EXPECT_STREQ(text.CStr(), "0.250000");
    // Only the key changes. The result still points to text, which the second answer overwrites.
    get.SetArgument(KyHash::Compute("JumpSound"));
    copy.HandleMessage(get);
    EXPECT_STREQ(text.CStr(), "hop");
}
