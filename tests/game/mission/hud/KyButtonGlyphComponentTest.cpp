/*
 * Checks which button glyph an entity shows inside its graphic's clip and for which user. The
 * entity gets a graphic and a glyph component, and the glyph is made when the components are
 * initialised. From then on messages drive it: a post-tick picks the user from the level's play
 * time, and property messages change its texts and rebuild or remove it. Play time and game
 * services are global, so they are set before the entity is built and put back afterwards.
 */
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <string>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentFactory.h"
#include "game/flow/KyGameComponentUtils.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/ui/KyButtonHelp.h"
#include "game/online/KyGameServices.h"
#include "game/components/KyGraphicComponent.h"
#include "game/mission/hud/KyButtonGlyphComponent.h"
#include "game/level/KyPickupUtils.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"

namespace
{
// An entity drawn with the shipped chat frame, whose child "input_pos" takes
// the glyph, and up to four users.
class ButtonGlyphTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        for (int i = 0; i < 4; ++i)
        {
            // Empty seats until a test fills them.
            m_seats[i].SetHasPlatformUser(false);
            m_seats[i].m_hasNetPlayer = false;
            // The manager is given pointers to the fixture's own seats, so a test that changes a
            // seat changes what the glyph sees at its next post-tick.
            m_users.m_users[i] = &m_seats[i];
        }
        KyGameServices::Get().m_userManager = &m_users;
        KyPickupUtils::SetLevelPlayTime(0.0f);
        m_entity = new KyEntity();
        m_graphic = new KyGraphicComponent();
        // The graphic needs its name before InitializeComponents, since the glyph is placed in
        // that graphic's clip.
        m_graphic->SetGraphicName("ui.chatbox");
        m_entity->AddComponent(m_graphic);
        m_glyph = new KyButtonGlyphComponent();
        tinyxml2::XMLDocument document;
        // No export name is given, so the glyph uses its default, "ui.glyph".
        document.Parse("<buttonglyph serial='2'><buttonclip>input_pos</buttonclip>"
                       "<inputaction>Fire</inputaction></buttonglyph>");
        EXPECT_TRUE(m_glyph->ReadXml(document.RootElement()));
        m_entity->AddComponent(m_glyph);
        m_entity->InitializeComponents();
    }
    void TearDown() override
    {
        // One test destroys the entity itself, so it is destroyed here only if still alive. The
        // services are then replaced by a fresh set, which drops the pointer to m_users.
        if (m_entity->IsAlive())
            m_entity->Destroy();
        m_entity = nullptr;
        KyPickupUtils::SetLevelPlayTime(0.0f);
        KyGameServices::Get() = KyGameServices();
        KyGlyphDataFixture::TearDown();
    }
    // A seat with a local (or remote) network player, known to the session.
    void Seat(int i, bool local)
    {
        m_seats[i].m_sessionPlayerIndex = i;
        m_seats[i].m_hasNetPlayer = true;
        m_seats[i].m_local = local;
    }
    // The user the glyph shows after a post-tick at that play time.
    int32_t UserAt(float seconds)
    {
        // The play time must be set before the message goes out, because the choice of user is
        // made from it while the post-tick is handled. The step in the argument stays the same for
        // all times.
        KyPickupUtils::SetLevelPlayTime(seconds);
        KyEntityMessage message(KyHash::Compute("PostTick"));
        message.SetArgument(1.0f / 60.0f);
        message.SetResult(false);
        EXPECT_EQ(m_entity->HandleMessage(message), kMsgResultHandled);
        // A glyph that does not exist gives -2, which can't be mistaken for one of the seats 0 to
        // 3.
        return m_glyph->GetGlyph() != nullptr ? m_glyph->GetGlyph()->GetCurrentUser() : -2;
    }
    int32_t SetProperty(const char* name, const char* value)
    {
        KyEntityMessage message(KyHash::Compute("SetProperty"));
        // The property's hash travels as the argument and its new value as the result. The message
        // goes to the entity, so an unknown name comes back as not handled by its components.
        message.SetArgument(KyHash::Compute(name));
        message.SetResult(value);
        return m_entity->HandleMessage(message);
    }
    std::string GetProperty(const char* name)
    {
        // Starts as "?" so that a property nobody answered can be told from one that is empty.
        KyStringFixed<64> out("?");
        KyEntityMessage message(KyHash::Compute("GetProperty"));
        message.SetArgument(KyHash::Compute(name));
        message.SetResult(&out);
        m_entity->HandleMessage(message);
        return out.CStr();
    }

    KyGameUserManagerBase m_users;
    KyGameUserBase m_seats[4];
    KySmartPointer<KyEntity> m_entity;
    // Plain pointers to components that were handed to the entity; the fixture does not delete
    // them.
    KyGraphicComponent* m_graphic = nullptr;
    KyButtonGlyphComponent* m_glyph = nullptr;
};
}  // namespace

TEST_F(ButtonGlyphTest, GlyphIsMadeInTheGraphicsClipForTheAction)
{
    KyButtonHelp* glyph = m_glyph->GetGlyph();
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->GetParent(), m_entity.Get());
    EXPECT_TRUE(glyph->IsEmbedded());
    EXPECT_FALSE(glyph->IsVisible());
    // Called by hand here, since no post-tick has reached the entity yet; the placeholder is
    // checked after it.
    glyph->OnPostTick();
    EXPECT_TRUE(glyph->GetPlaceholder().IsValid());  // "input_pos" of the chat frame
    EXPECT_STREQ(m_glyph->GetExportName(), "ui.glyph");
    EXPECT_STREQ(m_glyph->GetButtonClip(), "input_pos");
    EXPECT_STREQ(m_glyph->GetInputAction(), "Fire");
}

TEST_F(ButtonGlyphTest, CyclesLocalPlayersEveryThreeSeconds)
{
    Seat(0, true);
    Seat(2, true);
    Seat(1, false);  // remote: never shown
    const struct
    {
        float seconds;
        int32_t user;
    } cases[] = {{0.0f, 0}, {2.9f, 0}, {3.0f, 2}, {5.9f, 2}, {6.0f, 0}, {9.5f, 2}, {-1.0f, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(UserAt(c.seconds), c.user) << c.seconds;

    // One local player among remote ones: always that one.
    Seat(0, false);
    for (float seconds : {0.0f, 3.0f, 6.0f, 100.0f})
        EXPECT_EQ(UserAt(seconds), 2) << seconds;

    // A user with neither a platform user nor a session index does not count;
    // with no user left the glyph keeps whom it showed.
    m_seats[2].m_sessionPlayerIndex = -1;
    EXPECT_EQ(UserAt(3.0f), 2);
    // A platform user is enough for the seat to count again, even with session index -1. With seat
    // 1 made local the list is 1 and 2, so 3 seconds gives seat 2 and 0 seconds gives seat 1.
    m_seats[2].SetHasPlatformUser(true);
    m_seats[1].m_local = true;
    EXPECT_EQ(UserAt(3.0f), 2);
    EXPECT_EQ(UserAt(0.0f), 1);
}

TEST_F(ButtonGlyphTest, PropertiesRebuildAndAnEmptyActionRemovesTheGlyph)
{
    EXPECT_EQ(GetProperty("inputaction"), "Fire");
    // The property names differ from the XML tags: "buttonclippath" stands for buttonclip and
    // "buttonexportname" for exportname.
    EXPECT_EQ(GetProperty("buttonclippath"), "input_pos");
    EXPECT_EQ(GetProperty("buttonexportname"), "ui.glyph");
    EXPECT_EQ(SetProperty("unknown", "x"), kMsgResultNotHandled);

    EXPECT_EQ(SetProperty("inputaction", "Jump"), kMsgResultHandled);
    ASSERT_NE(m_glyph->GetGlyph(), nullptr);
    EXPECT_EQ(GetProperty("inputaction"), "Jump");

    EXPECT_EQ(SetProperty("inputaction", ""), kMsgResultHandled);
    // An empty action leaves nothing to show, so the glyph is removed and not merely hidden. The
    // component stays on the entity and keeps its other texts.
    EXPECT_EQ(m_glyph->GetGlyph(), nullptr);
    EXPECT_EQ(UserAt(3.0f), -2);  // nothing to cycle

    // Written out, only what differs from the defaults.
    tinyxml2::XMLDocument out;
    tinyxml2::XMLElement* parent = out.NewElement("entity");
    out.InsertEndChild(parent);
    ASSERT_TRUE(m_glyph->WriteXml(parent));
    const tinyxml2::XMLElement* own = parent->FirstChildElement("buttonglyph");
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->FirstChildElement("buttonclip")->GetText(), "input_pos");
    EXPECT_EQ(own->FirstChildElement("exportname"), nullptr);
    // The action is written although it is empty by now, so an empty text counts as differing from
    // the default. The export name still equals its default and is left out.
    EXPECT_NE(own->FirstChildElement("inputaction"), nullptr);

    // Clones keep the three texts.
    KyGameComponentUtils::RegisterComponentTypes();
    KyComponentBase* clone = KyButtonGlyphComponent::Clone(m_glyph);
    KyGameComponentUtils::UnregisterComponentTypes();
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(static_cast<KyButtonGlyphComponent*>(clone)->GetButtonClip(), "input_pos");
    // The clone is taken after the action was emptied, so "" is the value it must carry over. It
    // belongs to no entity and is deleted by the test.
    EXPECT_STREQ(static_cast<KyButtonGlyphComponent*>(clone)->GetInputAction(), "");
    delete clone;
}

TEST_F(ButtonGlyphTest, EntityWithoutAGraphicGetsNoGlyph)
{
    KySmartPointer<KyEntity> bare(new KyEntity());
    auto* glyph = new KyButtonGlyphComponent();
    bare->AddComponent(glyph);
    // Without a graphic component there is no clip to place a glyph in, and initialising must cope
    // with that and leave the pointer null.
    bare->InitializeComponents();
    EXPECT_EQ(glyph->GetGlyph(), nullptr);
    bare->Destroy();

    // Removal destroys the glyph.
    m_entity->Destroy();
    EXPECT_EQ(m_glyph->GetGlyph(), nullptr);
}
