// The faux alien's control: its return rules by network id, its weighted gun,
// dressing that agrees across peers, its snapshot and its shipped content.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/anim/KyVxaReader.h"
#include "engine/entity/KyEntityTemplate.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/actors/KyDuvevAiComponent.h"
#include "game/actors/KyEquipmentDisplayComponent.h"
#include "game/actors/KyFauxDuvevControlComponent.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/data/KyGunData.h"
#include "game/components/KyPaletteComponent.h"
#include "tests/game/actors/KyPlayerCharacterTestSupport.h"

using namespace KyPlayerCharacterTest;

namespace
{
// Reads a file below data/ in the source tree, in binary mode so its bytes arrive unchanged. A
// file that can't be opened gives an empty string rather than an error, so a caller has to test
// for that itself.
std::string ReadData(const std::string& relative)
{
    std::ifstream in(std::string(KY_SOURCE_DIR) + "/data/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A player that answers the looks queries with a palette and a hat frame.
class LookComponent : public KyComponentBase
{
public:
    LookComponent(uint32_t group, uint32_t palette, uint8_t hat) : KyComponentBase(0), m_palette{group, palette}, m_hat(hat) {}
    const char* GetTypeName() const override { return "look"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        // The palette goes out through the pointer in the message's result, while the equipment
        // query below carries its list in the argument. A null pointer in either leaves nothing
        // written, but the query still counts as handled.
        if (message.GetId() == KyHash::Compute("QueryPaletteHandle"))
        {
            if (auto* out = message.GetResult<KyPaletteHandle*>())
                *out = m_palette;
            return kMsgResultHandled;
        }
        if (message.GetId() == KyHash::Compute("QueryEquipmentDisplayInfo"))
        {
            if (auto* out = message.GetArgument<std::vector<KyEquipmentDisplayData>*>())
            {
                KyEquipmentDisplayData hat;
                hat.attachmentName = "duvev.hat0";
                hat.frame = m_hat;
                // Appended, so entries already in the caller's list stay.
                out->push_back(hat);
            }
            return kMsgResultHandled;
        }
        return KyComponentBase::HandleMessage(message);
    }
    KyPaletteHandle m_palette;
    uint8_t m_hat;
};

// Writes down what the alien asks of itself while dressing.
class DressRecorder : public KyComponentBase
{
public:
    DressRecorder() : KyComponentBase(100) {}
    const char* GetTypeName() const override { return "dressrecorder"; }
    // Notes the request and then hands it on to the base class, so the recorder does not claim the
    // message for itself.
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        if (message.GetId() == KyHash::Compute("SetPalette"))
            m_seen += "palette " + std::to_string(message.GetArgument<KyPaletteHandle>().paletteHash) + "; ";
        if (message.GetId() == KyHash::Compute("CharacterChangeWeapon"))
            m_seen += std::string("gun ") + message.GetArgument<const char*>() + "; ";
        return KyComponentBase::HandleMessage(message);
    }
    // The whole history in order, such as "palette 123; gun pistol; ". Comparing the full string
    // therefore shows what was put on and also that nothing was put on twice.
    std::string m_seen;
};

// Supplies five palettes for aliens to choose from. A test narrows the choice by adding players
// who wear some of them, then reads the result from the recorder of the newest alien.
class FauxDuvevTest : public PlayerFixture
{
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        // The group's name has to match the "duvev" hash that AddPlayer gives its players, or
        // their palettes would belong to a different group.
        auto group = std::make_unique<KyVxaPaletteGroup>("duvev");
        for (const char* name : {"green", "blue", "red", "gold", "white"})
            group->AddPalette(std::make_unique<KyVxaPalette>(name));
        m_palettes.AddPaletteGroup(std::move(group));
        // The library is shared through a static setter, but the object belongs to this fixture.
        // TearDown resets the pointer so that it doesn't outlast m_palettes.
        KyPaletteComponent::SetPaletteLibrary(&m_palettes);
    }
    void TearDown() override
    {
        KyPaletteComponent::SetPaletteLibrary(nullptr);
        PlayerFixture::TearDown();
    }
    void AddPlayer(const char* palette, uint8_t hat)
    {
        auto* player = new KyEntity();
        player->AddComponent(new LookComponent(KyHash::Compute("duvev"), KyHash::Compute(palette), hat));
        player->InitializeComponents();
        // Registration is what lets GetPlayerCharacters find the player. The order of the calls
        // matters to the copying test, which expects the first player added at index 0.
        KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
    }
    // Builds an alien with its XML read before the component joins the entity, and seeds it by
    // message once the components are initialized. It has not had a post tick yet, so it is still
    // undressed when returned.
    KyFauxDuvevControlComponent* NewAlien(const std::string& xml, uint32_t seed, int32_t networkId = 0)
    {
        auto* entity = new KyEntity();
        entity->SetNetworkId(networkId);
        auto* control = new KyFauxDuvevControlComponent();
        ReadFrom(*control, "<fauxaliencontrol>" + xml + "</fauxaliencontrol>");
        entity->AddComponent(control);
        // Replaced by each new alien: after a second call the first alien's record can no longer
        // be reached from here.
        m_dress = new DressRecorder();
        entity->AddComponent(m_dress);
        entity->InitializeComponents();
        KyEntityMessage seedIt(KyHash::Compute("SetFauxDuvevRandomSeed"));
        seedIt.SetArgument<uint32_t>(seed);
        control->HandleMessage(seedIt);
        return control;
    }

    // A faux alien steered by the alien AI, as the director spawns it.
    KyDuvevAIComponent* NewAiAlien(const std::string& xml, uint32_t seed)
    {
        auto* entity = new KyEntity();
        auto* ai = new KyDuvevAIComponent();
        ReadFrom(*ai, "<alienai>" + xml + "</alienai>");
        entity->AddComponent(ai);
        m_dress = new DressRecorder();
        entity->AddComponent(m_dress);
        entity->InitializeComponents();
        // Seeded directly with the draw counter at 0, where NewAlien sends a message instead.
        ai->SetRandom(KyRandomStream(seed, 0));
        return ai;
    }

    // Six aliens (seeds 77, 77, 78 .. 81) made by `make` dress after one post
    // tick, wear no present player's palette and do not dress again; answers
    // what each put on.
    template <class Make>
    std::vector<std::string> DressSix(Make make)
    {
        std::vector<std::string> looks;
        // Seed 77 comes twice so that callers can compare looks[0] with looks[1]. Green and red
        // must already be worn by players, because the loop below rejects those two by name.
        for (uint32_t seed : {77u, 77u, 78u, 79u, 80u, 81u})
        {
            auto* alien = make(seed);
            PostTick(*alien, 1.0f / 60.0f);
            EXPECT_TRUE(alien->IsDressed()) << seed;
            // Copied before the second post tick, since m_seen would grow if the alien dressed
            // again.
            const std::string first = m_dress->m_seen;
            for (const char* worn : {"green", "red"})
                EXPECT_EQ(first.find("palette " + std::to_string(KyHash::Compute(worn))), std::string::npos) << worn;
            EXPECT_NE(first.find("palette "), std::string::npos);
            PostTick(*alien, 1.0f / 60.0f);
            EXPECT_EQ(m_dress->m_seen, first) << "dressed twice";
            looks.push_back(first);
        }
        return looks;
    }

    KyVxaPaletteLibrary m_palettes;
    DressRecorder* m_dress = nullptr;
};

// The entry without an id is dropped along with its 50, so the chances kept add up to 60: draws
// from 0 up to 30 give the pistol, from 30 up to 60 the shotgun, and higher ones no pick. The
// shotgun's range does not start at 80.
constexpr const char* kWeapons = "<pickweapon><item><id>pistol</id><chance>30</chance></item>"
                                 "<item><id></id><chance>50</chance></item>"
                                 "<item><id>shotgun</id><chance>30</chance></item></pickweapon>";
}  // namespace

TEST_F(FauxDuvevTest, TheReturnLimitAndTheSpeedBoostFollowTheNetworkId)
{
    // Eight ids run through the cycle of four twice. Id 6 counts as 2: a limit of 2 * 1.25 + 2.5 =
    // 5 and a boost of 200 - 50 = 150.
    for (int32_t id = 0; id < 8; ++id)
    {
        KyFauxDuvevControlComponent* alien = NewAlien("", 1, id);
        EXPECT_FLOAT_EQ(alien->GetReturnLimit(), float(id % 4) * 1.25f + 2.5f) << id;
        EXPECT_FLOAT_EQ(alien->GetSpeedBoost(), 200.0f - 25.0f * float(id % 4)) << id;
    }
}

TEST_F(FauxDuvevTest, WeaponChancesAreWalkedInOrderAndShortChancesKeepTheTemplateGun)
{
    KyFauxDuvevControlComponent* alien = NewAlien(kWeapons, 1);
    ASSERT_EQ(alien->GetWeaponChoices().size(), 2u);  // the empty id is left out
    const auto& choices = alien->GetWeaponChoices();
    struct Case
    {
        float draw;
        // A draw of exactly 30 belongs to the second entry, so an entry's upper bound is
        // exclusive. At 70 both chances are used up and the pick is null.
        const char* id;
    } cases[] = {{0.0f, "pistol"}, {29.9f, "pistol"}, {30.0f, "shotgun"}, {59.9f, "shotgun"}, {70.0f, nullptr}};
    for (const Case& c : cases)
    {
        const KyFauxDuvevWeaponChoice* pick = KyFauxDuvevUtils::PickWeapon(choices, c.draw);
        // EXPECT_STREQ accepts two null pointers as equal, which covers the case without a pick.
        EXPECT_STREQ(pick != nullptr ? pick->id.CStr() : nullptr, c.id) << c.draw;
    }
}

TEST_F(FauxDuvevTest, OneSeedWithTheSamePlayersDressesTheSameAndNeverCopiesAPlayer)
{
    KyFauxDuvevControlComponent* early = NewAlien(kWeapons, 77);
    PostTick(*early, 1.0f / 60.0f);
    EXPECT_FALSE(early->IsDressed());  // no player yet: tried again later

    AddPlayer("green", 3);
    AddPlayer("red", 4);
    const std::vector<std::string> looks = DressSix([this](uint32_t seed) { return NewAlien(kWeapons, seed); });
    EXPECT_EQ(looks[0], looks[1]);
    // The first decisions come 0.625 s beyond their ranges after dressing.
    KyFauxDuvevControlComponent* alien = NewAlien("", 5);
    PostTick(*alien, 1.0f / 60.0f);
    // The sums are 0.875 and 0.75 exactly: the 1/60 of the tick that dressed the alien is not
    // taken off them.
    EXPECT_FLOAT_EQ(alien->GetMoveTimer(), 0.25f + 0.625f);
    EXPECT_FLOAT_EQ(alien->GetShootTimer(), 0.125f + 0.625f);

    // Every palette worn but one: that one is taken.
    AddPlayer("blue", 5);
    AddPlayer("gold", 6);
    NewAlien("", 9);
    // The alien's pointer was not kept, so it is reached through the entity of its recorder.
    PostTick(*m_dress->GetEntity()->GetComponent<KyFauxDuvevControlComponent>(), 1.0f / 60.0f);
    // With green, red, blue and gold worn, white is the one left. The XML lists no weapons, so the
    // record must hold no gun either.
    EXPECT_EQ(m_dress->m_seen, "palette " + std::to_string(KyHash::Compute("white")) + "; ");
}

// The director's faux aliens are steered by the alien AI: it dresses them the
// same way, once, from its seed, unless it was told to copy a player.
TEST_F(FauxDuvevTest, TheAlienAiDressesOnceFromItsSeedUnlessItCopiesAPlayer)
{
    KyDuvevAIComponent* early = NewAiAlien(kWeapons, 77);
    ASSERT_EQ(early->GetWeaponChoices().size(), 2u);
    PostTick(*early, 1.0f / 60.0f);
    EXPECT_FALSE(early->IsDressed());  // no player yet: tried again later

    AddPlayer("green", 3);
    AddPlayer("red", 4);
    const std::vector<std::string> looks = DressSix([this](uint32_t seed) { return NewAiAlien(kWeapons, seed); });
    EXPECT_EQ(looks[0], looks[1]);
    // A single look may lack a gun, as a draw can lie beyond both chances. One gun among the looks
    // is enough.
    bool gun = false;
    for (const std::string& look : looks)
        gun = gun || look.find("gun ") != std::string::npos;
    EXPECT_TRUE(gun) << "six draws over chances of 30 and 30 gave no gun";

    // Told to copy a player, it wears that player's palette and nothing else.
    KyDuvevAIComponent* copy = NewAiAlien(kWeapons, 77);
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    ASSERT_GE(players.count, 1);
    const KyEntityHandle player = players.handles[0];
    KyEntityMessage clone(KyHash::Compute("InitWithCloneData"));
    clone.SetArgument(player);
    // Sent before the first post tick, because that is when the alien dresses. The weapon list is
    // the same as above, yet the full comparison below allows no gun.
    copy->HandleMessage(clone);
    PostTick(*copy, 1.0f / 60.0f);
    EXPECT_TRUE(copy->IsDressed());
    EXPECT_EQ(m_dress->m_seen, "palette " + std::to_string(KyHash::Compute("green")) + "; ");

    // Creation data from the host: it dresses again from the received seed.
    KyMemoryOutputStream creation;
    ASSERT_TRUE(copy->ToSnapshot(creation, 2));
    KyMemoryInputStream in(creation.GetData(), uint32_t(creation.GetSize()));
    EXPECT_TRUE(copy->FromSnapshot(in));
    // Reading creation data clears the dressed state, which lets a following post tick dress it
    // again.
    EXPECT_FALSE(copy->IsDressed());
}

TEST_F(FauxDuvevTest, APausedPostTickChangesNothing)
{
    // With a player present the alien could dress, so the pause alone holds it back. The counter
    // at 0 shows that no random number was drawn either.
    AddPlayer("green", 3);
    KyFauxDuvevControlComponent* alien = NewAlien("", 5);
    PostTick(*alien, 1.0f / 60.0f, true);
    EXPECT_FALSE(alien->IsDressed());
    EXPECT_EQ(alien->GetRandom().m_counter, 0u);
}

TEST_F(FauxDuvevTest, TheSnapshotIsEighteenBytesAndTheCreationDataNine)
{
    KyFauxDuvevControlComponent* alien = NewAlien("", 1234);
    alien->SetSerial(7);
    KyEntityMessage flee(KyHash::Compute("FauxDuvev.SetFleeMode"));
    flee.SetArgument(true);
    alien->HandleMessage(flee);
    KyMemoryOutputStream full;
    ASSERT_TRUE(alien->ToSnapshot(full, 0));
    EXPECT_EQ(full.GetSize(), 18u);
    KyMemoryOutputStream creation;
    ASSERT_TRUE(alien->ToSnapshot(creation, 2));
    EXPECT_EQ(creation.GetSize(), 9u);

    KyFauxDuvevControlComponent* copy = NewAlien("", 1);
    // The full snapshot is read from its second byte, whereas the creation data further down is
    // read from its first.
    KyMemoryInputStream in(full.GetData() + 1, uint32_t(full.GetSize() - 1));
    EXPECT_TRUE(copy->FromSnapshot(in));
    EXPECT_EQ(copy->GetRandom().m_seed, 1234u);
    EXPECT_TRUE(copy->IsFleeing());
    // The sender never had a post tick, so this is the bare 0.625 without the 0.25 that dressing
    // adds.
    EXPECT_FLOAT_EQ(copy->GetMoveTimer(), 0.625f);
    KyMemoryInputStream created(creation.GetData(), uint32_t(creation.GetSize()));
    EXPECT_TRUE(copy->FromSnapshot(created));
    EXPECT_FALSE(copy->IsDressed());
}

TEST_F(FauxDuvevTest, TheShippedTemplateAndClipHoldAFauxAlien)
{
    const std::string xml = ReadData("design/character/fauxduvev.xml");
    ASSERT_FALSE(xml.empty());
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* entity = document.RootElement()->FirstChildElement("entity");
    ASSERT_NE(entity, nullptr);
    // The director's faux aliens are steered by the alien AI and see with eyesight.
    EXPECT_NE(entity->FirstChildElement("alienai"), nullptr);
    EXPECT_NE(entity->FirstChildElement("eyesight"), nullptr);
    KyEquipmentDisplayComponent display;
    ASSERT_TRUE(display.ReadXml(entity->FirstChildElement("equipmentdisplay")));
    EXPECT_EQ(display.GetItems().size(), 4u);
    EXPECT_STREQ(entity->FirstChildElement("graphic")->FirstChildElement("asset")->GetText(), "fauxduvev");

    const std::string vxa = ReadData("anim/fauxduvev/fauxduvev.vxa");
    KyMemoryInputStream stream(vxa.data(), uint32_t(vxa.size()));
    KyVxaReader reader(stream);
    KyVxaFileData data;
    ASSERT_TRUE(reader.ReadFile(data)) << reader.GetError();
    // Searches the raw bytes of the file, so this and the labels below show that the text occurs
    // somewhere in it, not where it is used.
    EXPECT_NE(vxa.find("fauxduvev"), std::string::npos);
    for (const char* label : {"idle", "run", "jump", "descend", "land", "roll"})
        EXPECT_NE(vxa.find(label), std::string::npos) << label;
    // Pixels at 96 to the world unit: the body is 0.8 of a unit across.
    bool body = false;
    // The low 16 bits of the character id are compared and the upper ones ignored. The expected
    // width is 0.8 * 96 = 76.8 pixels, give or take one.
    for (const auto& shape : data.m_shapes)
        if ((shape->m_characterId & 0xFFFFu) == 1u)
        {
            body = true;
            EXPECT_NEAR(shape->m_bounds.m_right - shape->m_bounds.m_left, 76.8f, 1.0f);
        }
    // Without this flag a clip lacking that shape would pass, since the width check would never
    // run.
    EXPECT_TRUE(body);
}
