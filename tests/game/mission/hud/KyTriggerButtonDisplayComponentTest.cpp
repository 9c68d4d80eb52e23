// The trigger button display: billboards given on a trigger's enter to local
// players only, one billboard for players standing close together (the
// leftmost), and the settings read, written and set by property.
#include "game/mission/hud/KyTriggerButtonDisplayComponent.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyRenderer.h"
#include "engine/ui/KyButtonHelp.h"
#include "tests/engine/render/KyScreenFontTestSupport.h"
#include "tests/engine/ui/KyMenuAnimData.h"
#include "tests/game/mission/hud/KyLevelHudTestSupport.h"

namespace
{
// Drives the display by hand. Trigger gives or takes a player's slot, PostTick decides which slots
// show their billboard, and PreRender moves the clips to the players. m_entities starts with the
// display's own entity, followed by whatever a test adds.
class TriggerButtonDisplayTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        // The animation is loaded before the component is set up, because the settings below name
        // a billboard clip for it to show.
        KyLevelHudTest::LoadHudAnimation();
        auto* entity = new KyEntity();
        // Must be the first entry: Trigger passes m_entities[0] as the trigger.
        m_entities.push_back(entity->GetHandle());
        m_display = new KyTriggerButtonDisplayComponent();
        tinyxml2::XMLDocument document;
        // Only button 0 is given an action, which is why the tests expect one glyph in a slot.
        document.Parse("<triggerbuttondisplay><billboardname>hud.playerpos</billboardname>"
                       "<button0_inputaction>jump</button0_inputaction><button0_buttonclip>icon</button0_buttonclip>"
                       "</triggerbuttondisplay>");
        m_display->ReadXml(document.RootElement());
        entity->AddComponent(m_display);
        entity->InitializeComponents();
    }
    void TearDown() override
    {
        // Handles are kept instead of pointers, so an entity that is already gone gives null and
        // is skipped.
        for (KyEntityHandle& handle : m_entities)
            if (KyEntity* entity = handle.Get())
                entity->Destroy();
        // The entities are destroyed and the frame is ended before the animation behind their
        // billboards is released; the allocator instance goes last.
        EndFrame();
        KyLevelHudTest::ReleaseHudAnimation();
        EntityFixture::TearDown();
        KyFlashObjectAllocator::DestroyInstance();
    }
    // A player at x who answers "QueryUserIndex" (unless told not to).
    KyEntityHandle Player(float x, KyEntityAuthorityState authority = kEntityAuthorityLocal, bool answers = true)
    {
        auto* entity = new KyEntity();
        entity->SetPosition(x, 0.0f);
        entity->SetAuthorityState(authority);
        // The user index is the number of entities so far. The display's entity is number 0, so
        // the first player is user 1, or user 2 if a test has added another entity before it.
        const int32_t user = int32_t(m_entities.size());
        if (answers)
        {
            auto* control = new KyEntityTest::RecordingComponent("control", 0);
            control->m_onMessage = [user](KyEntityMessage& message) {
                // Other messages are left unhandled, so that another component on the player, such
                // as the relic in the ability test, can answer them.
                if (message.GetId() != KyHash::Compute("QueryUserIndex"))
                    return int32_t(kMsgResultNotHandled);
                // The answer is written through the pointer that the message carries; the return
                // value only tells that somebody answered.
                if (auto* out = message.GetArgument<int32_t*>())
                    *out = user;
                return int32_t(kMsgResultHandled);
            };
            entity->AddComponent(control);
        }
        entity->InitializeComponents();
        m_entities.push_back(entity->GetHandle());
        return entity->GetHandle();
    }
    int32_t Trigger(const KyEntityHandle& player, bool leaving = false)
    {
        // The message carries a pointer to this local, which is enough because HandleMessage is
        // called directly and returns before data goes out of scope.
        KyTriggerMessageDefs::MessageData data{m_entities[0], player, leaving ? KyTriggerMessage::kFlagLeft
                                                                              : KyTriggerMessage::kFlagEntered};
        KyEntityMessage message(KyHash::Compute("Trigger"));
        message.SetArgument<const KyTriggerMessageDefs::MessageData*>(&data);
        return m_display->HandleMessage(message);
    }
    void PostTick()
    {
        KyEntityMessage message(KyHash::Compute("PostTick"));
        message.SetArgument<float>(1.0f / 60.0f);
        // The result is given a type and a starting value before the component sees the message.
        message.SetResult<bool>(false);
        m_display->HandleMessage(message);
    }
    // Which slots show their billboard.
    std::vector<bool> Shown() const
    {
        std::vector<bool> shown;
        // A slot counts as shown only with a clip that is visible. A free slot and a hidden
        // billboard both read false; tests that need the difference look at GetSlot or
        // GetSlotClip.
        for (int32_t i = 0; i < KyTriggerButtonDisplayComponent::kSlotCount; ++i)
            shown.push_back(m_display->GetSlotClip(i) != nullptr && m_display->GetSlotClip(i)->IsVisible());
        return shown;
    }

    std::vector<KyEntityHandle> m_entities;
    KyTriggerButtonDisplayComponent* m_display = nullptr;
};

TEST_F(TriggerButtonDisplayTest, PlayersCloserThanTheMinimumShareTheLeftmostBillboard)
{
    struct Case
    {
        float apart;
        std::vector<bool> shown;
    };
    // The default minimum distance lies between the two cases: players 1 unit apart share a
    // billboard, players 2 units apart get one each.
    const Case cases[] = {{1.0f, {false, true, false, false}}, {2.0f, {true, true, false, false}}};
    for (const Case& c : cases)
    {
        const KyEntityHandle right = Player(5.0f + c.apart);
        const KyEntityHandle left = Player(5.0f);
        // The right player enters first and takes slot 0, so the expected {false, true} shows that
        // position decides who keeps the billboard, not the order of entering.
        EXPECT_EQ(Trigger(right), kMsgResultHandled);
        EXPECT_EQ(Trigger(left), kMsgResultHandled);
        ASSERT_EQ(m_display->GetSlot(0).player, right);
        ASSERT_EQ(m_display->GetSlot(1).player, left);
        // The hidden player's slot is still filled, glyph included; sharing changes what is
        // visible, not who holds a slot.
        EXPECT_EQ(m_display->GetSlot(0).glyphs.size(), 1u);
        PostTick();
        EXPECT_EQ(Shown(), c.shown) << c.apart;
        // Both leave before the next case, since its new players are expected in slots 0 and 1
        // again.
        Trigger(right, true);
        Trigger(left, true);
        EXPECT_TRUE(m_display->GetSlot(0).player.IsNull());
        EXPECT_TRUE(m_display->GetSlot(1).player.IsNull());
        EXPECT_EQ(m_display->GetSlotClip(0), nullptr);
    }
}

TEST_F(TriggerButtonDisplayTest, OnlyLocalPlayersWithAUserGetABillboardAndAtMostFour)
{
    // A remote player gets no slot although it would answer the user query.
    Trigger(Player(0.0f, kEntityAuthorityRemote));
    EXPECT_TRUE(m_display->GetSlot(0).player.IsNull());
    // This player is local but nobody answers for it, which leaves the slot empty and logs the
    // failure once.
    Trigger(Player(0.0f, kEntityAuthorityLocal, false));
    EXPECT_TRUE(m_display->GetSlot(0).player.IsNull());
    EXPECT_EQ(m_log.Count("Failed to resolve player user index"), 1);
    KyEntityHandle players[5];
    for (int32_t i = 0; i < 5; ++i)
    {
        // Requested authority counts as local here. The players stand 3 units apart, at 0, 3, 6, 9
        // and 12, too far from each other to share a billboard.
        players[i] = Player(float(i) * 3.0f, kEntityAuthorityRequested);
        Trigger(players[i]);
    }
    Trigger(players[0]);  // already holds a slot
    // The four slots stay with the first four players in order of entering: the fifth pushes
    // nobody out, and the repeated enter of players[0] changes nothing.
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(m_display->GetSlot(i).player, players[i]);
    PostTick();
    EXPECT_EQ(Shown(), (std::vector<bool>{true, true, true, true}));
}

TEST_F(TriggerButtonDisplayTest, SettingsAreWrittenOnlyWhereTheyDifferAndSetByProperty)
{
    // Names are matched by hash and values arrive as text; an unknown name is refused with false.
    EXPECT_TRUE(m_display->SetProperty(KyHash::Compute("PlaceZ"), "7"));
    EXPECT_TRUE(m_display->SetProperty(KyHash::Compute("AbilityRequired"), "true"));
    EXPECT_TRUE(m_display->SetProperty(KyHash::Compute("PlayerMinDist"), "2.5"));
    EXPECT_FALSE(m_display->SetProperty(KyHash::Compute("NoSuchThing"), "1"));
    KyStringFixed<64> text;
    ASSERT_TRUE(m_display->GetProperty(KyHash::Compute("PlayerMinDist"), text));
    // A float is written with six decimals, so the 2.5 set above does not come back as "2.5".
    EXPECT_STREQ(text.CStr(), "2.500000");
    ASSERT_TRUE(m_display->GetProperty(KyHash::Compute("DisplayStringColor"), text));
    // The colour is written as an unsigned decimal: 4294967295 is 0xFFFFFFFF. It was never set
    // here, so this is its default.
    EXPECT_STREQ(text.CStr(), "4294967295");
    ASSERT_TRUE(m_display->GetProperty(KyHash::Compute("AbilityRequired"), text));
    EXPECT_STREQ(text.CStr(), "true");

    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = document.NewElement("entity");
    document.InsertFirstChild(root);
    // WriteXml adds its own "triggerbuttondisplay" element below the given root, and that child is
    // what ReadXml takes further down.
    ASSERT_TRUE(m_display->WriteXml(root));
    const tinyxml2::XMLElement* own = root->FirstChildElement("triggerbuttondisplay");
    ASSERT_NE(own, nullptr);
    std::vector<std::string> written;
    for (const tinyxml2::XMLElement* child = own->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
        written.push_back(std::string(child->Name()) + "=" + (child->GetText() != nullptr ? child->GetText() : ""));
    // Compares the order as well as the values. DisplayStringColor, readable above but left at its
    // default, is absent.
    EXPECT_EQ(written, (std::vector<std::string>{"billboardname=hud.playerpos", "placez=7", "abilityrequired=true",
                                                 "playermindist=2.500000", "button0_inputaction=jump",
                                                 "button0_buttonclip=icon"}));
    // Read back, the copy writes the same.
    KyTriggerButtonDisplayComponent copy;
    // The copy belongs to no entity; reading the settings does not need one.
    copy.ReadXml(own);
    EXPECT_EQ(copy.Settings().placeZ, 7);
    EXPECT_TRUE(copy.Settings().abilityRequired);
    EXPECT_FLOAT_EQ(copy.Settings().playerMinDist, 2.5f);
    EXPECT_STREQ(copy.Settings().inputAction[0].CStr(), "jump");
}

TEST_F(TriggerButtonDisplayTest, AnAbilityIsAskedOfThePlayerWhenRequired)
{
    m_display->Settings().abilityRequired = true;
    // Captured by reference, so changing it changes the relic's answer at the next question.
    bool hasAbility = false;
    const KyEntityHandle player = Player(0.0f);
    auto* relic = new KyEntityTest::RecordingComponent("relic", 0);
    relic->m_onMessage = [&hasAbility](KyEntityMessage& message) {
        return int32_t(message.GetId() == KyHash::Compute("Relic.HasAbilityToUse") && hasAbility
                           ? kMsgResultHandled
                           : kMsgResultNotHandled);
    };
    // Added after the player's InitializeComponents, which does not matter for a recorder that
    // merely answers messages.
    player.Get()->AddComponent(relic);
    Trigger(player);
    // The ability decides the visibility, not the slot: the player enters once, and each PostTick
    // asks again.
    PostTick();
    EXPECT_FALSE(Shown()[0]);
    hasAbility = true;
    PostTick();
    EXPECT_TRUE(Shown()[0]);
}

TEST_F(TriggerButtonDisplayTest, TheBillboardFollowsThePlayerAtItsOffset)
{
    m_display->Settings().placeOffsetX = 1.0f;
    m_display->Settings().placeOffsetY = -2.0f;
    const KyEntityHandle player = Player(5.0f);
    Trigger(player);
    // Placing the billboard uses neither of the two arguments here, so the test can pass null for
    // both.
    m_display->PreRender(nullptr, nullptr);
    ASSERT_NE(m_display->GetSlotClip(0), nullptr);
    EXPECT_NE(m_display->GetSlotClip(0)->GetClipFlags() & KyMovieClipObject::kClipWorldUnits, 0)
        << "the billboard follows the interface scale";
    // Player position plus offset: 5 + 1 = 6 and 0 - 2 = -2. After the move to (8, 1) it is 9 and
    // -1.
    EXPECT_FLOAT_EQ(m_display->GetSlotClip(0)->GetPosition().x, 6.0f);
    EXPECT_FLOAT_EQ(m_display->GetSlotClip(0)->GetPosition().y, -2.0f);
    player.Get()->SetPosition(8.0f, 1.0f);
    m_display->PreRender(nullptr, nullptr);
    EXPECT_FLOAT_EQ(m_display->GetSlotClip(0)->GetPosition().x, 9.0f);
    EXPECT_FLOAT_EQ(m_display->GetSlotClip(0)->GetPosition().y, -1.0f);
}

// A text needs the clip it is drawn in: without one the billboard shows bare.
TEST_F(TriggerButtonDisplayTest, ATextWithoutItsClipShowsTheBareBillboard)
{
    m_display->Settings().displayString = "ksiInvalid";
    m_display->Settings().buttonClip[0] = "";
    Trigger(Player(0.0f));
    PostTick();
    EXPECT_TRUE(Shown()[0]);
    EXPECT_EQ(m_display->GetSlot(0).text, nullptr);
    EXPECT_TRUE(m_display->GetSlot(0).glyphs.empty());
    // Ticks a slot whose text is null, a state that Tick has to cope with.
    m_display->Tick(1.0f / 60.0f);
}

TEST_F(TriggerButtonDisplayTest, ATextIsDrawnInItsClipWithOneInlineGlyph)
{
    m_display->Settings().displayString = "ksiInvalid";
    // Names the child of the billboard that the text is drawn in; the owner check below finds it
    // with GetChildByName.
    m_display->Settings().buttonClip[0] = "p2";
    m_display->Settings().displayStringButtonWidth = 40.0f;
    Trigger(Player(0.0f));
    // A reference and not a copy, so the checks after ReleaseSlot see the slot being emptied.
    const KyTriggerButtonDisplayComponent::Slot& slot = m_display->GetSlot(0);
    ASSERT_NE(slot.text, nullptr);
    ASSERT_EQ(slot.glyphs.size(), 1u);
    // The width comes straight from displayStringButtonWidth and is the room that the glyph takes
    // inside the text.
    EXPECT_FLOAT_EQ(slot.inlineGlyphWidth, 40.0f);
    EXPECT_EQ(slot.text->GetTextKey(), KyHash("ksiInvalid"));
    // The text's owner clip is compared after a Tick, not right after the enter.
    m_display->Tick(1.0f / 60.0f);
    EXPECT_EQ(slot.text->GetOwnerClip(), m_display->GetSlotClip(0)->GetChildByName("p2").GetClip());
    m_display->ReleaseSlot(0);
    EXPECT_EQ(slot.text, nullptr);
    EXPECT_TRUE(slot.glyphs.empty());
}

// Records, for every mesh drawn, the colour in force and the shader stack.
class InlineGlyphContext : public KyRecordingRenderContext
{
public:
    void DrawMesh(PlatformVertexBuffer* vertices, PlatformIndexBuffer* indices) override
    {
        // The state is copied before the base class handles the draw, so each entry is what the
        // mesh was drawn with.
        m_meshColours.push_back(GetColorTransform());
        m_meshShaders.push_back(m_shaders);
        KyRecordingRenderContext::DrawMesh(vertices, indices);
    }
    // Both vectors grow by one entry per mesh, so the same index in each describes the same draw.
    std::vector<KyColorTransform> m_meshColours;
    std::vector<std::vector<uint32_t>> m_meshShaders;
};

// Answers every query with the same pad button, so the glyph does not depend on a connected device
// or a user's bindings.
bool InlineGlyphLookup(uint32_t, int32_t, int32_t, int32_t, KyButtonHelpBinding& out)
{
    out.m_family = KyButtonHelpBinding::kPadButton;
    out.m_padType = 1;
    out.m_value = 0x2000;
    return true;
}

// The font draws a text with its own shader and the text's colour; a glyph
// met inside the text draws untinted with the default shader, and the font's
// shader and colour are in force again after it.
TEST_F(TriggerButtonDisplayTest, AGlyphInsideATextDrawsUntintedWithTheDefaultShader)
{
    // The file and the lookup have to be in place before Trigger, because the glyph is expected to
    // have its clip as soon as the slot is filled.
    KyMenuAnimData::AddFile("anim/ui", "ui");
    KyButtonHelp::SetBindingLookup(&InlineGlyphLookup);
    m_display->Settings().displayString = "ksiInvalid";
    m_display->Settings().buttonClip[0] = "p2";
    m_display->Settings().displayStringButtonWidth = 40.0f;
    Trigger(Player(0.0f));
    // GetSlot returns a const reference, while DrawInlineGlyph is given a slot it may change. The
    // slot belongs to a component that is not const, so casting the const away is allowed.
    auto& slot = const_cast<KyTriggerButtonDisplayComponent::Slot&>(m_display->GetSlot(0));
    ASSERT_EQ(slot.glyphs.size(), 1u);
    ASSERT_NE(slot.glyphs.front()->GetGlyphClip(), nullptr);

    InlineGlyphContext context;
    context.SetActive(true);
    KyRenderer renderer;
    // Has to differ from 0, the default shader, or the checks below could not tell the glyph's
    // shader from the font's.
    constexpr uint32_t kFontShader = 2;
    const KyColorTransform textColour = KyColorTransform::FromRGBA32(0xFF4020FFu);
    // These two pushes stand in for the font, which has its own shader and colour in force when it
    // meets a glyph.
    ASSERT_TRUE(context.PushShader(kFontShader));
    ASSERT_TRUE(context.PushColorTransform(textColour, true));
    float x = 10.0f;
    float y = 5.0f;
    KyTriggerButtonDisplayComponent::DrawInlineGlyph(&slot, &renderer, &context, "jump", "", x, y, 1.0f);
    // The glyph moves the pen by the inline width: 10 + 40 = 50.
    EXPECT_FLOAT_EQ(x, 50.0f);
    // Without at least one recorded mesh the loop below would pass without checking anything.
    ASSERT_FALSE(context.m_meshColours.empty());
    for (size_t i = 0; i < context.m_meshColours.size(); ++i)
    {
        EXPECT_TRUE(context.m_meshColours[i].IsIdentity()) << i;
        // The font's shader is still on the stack and the default one is pushed above it, so entry
        // 1 is the one to look at.
        ASSERT_GE(context.m_meshShaders[i].size(), 2u) << i;
        EXPECT_EQ(context.m_meshShaders[i][1], 0u) << i;
    }
    // What the glyph pushed must be popped again, or the rest of the text would be drawn with the
    // wrong shader and colour.
    EXPECT_EQ(context.m_shaders, std::vector<uint32_t>{kFontShader});
    EXPECT_TRUE(context.GetColorTransform() == textColour);
    // The lookup is global and outlives the fixture, so it is taken out for the tests that follow.
    KyButtonHelp::SetBindingLookup(nullptr);
    m_display->ReleaseSlot(0);
}

TEST(TriggerButtonDisplayProjectiles, OnlyAProjectileComingCloserCounts)
{
    struct Case
    {
        float x, y, vx, vy;
        bool toward;
    };
    // The player's centre at (0, 0); the projectile 2 units away.
    const Case cases[] = {{2.0f, 0.0f, -5.0f, 0.0f, true},  {2.0f, 0.0f, 5.0f, 0.0f, false},
                          {-2.0f, 0.0f, 5.0f, 1.0f, true},  {0.0f, 2.0f, 3.0f, 0.0f, false},
                          {0.0f, 2.0f, 0.0f, -0.1f, true},  {2.0f, 0.0f, 0.0f, 0.0f, false}};
    // The results match the sign of x * vx + y * vy with the player at the origin: negative means
    // coming closer. (-2, 0) moving (5, 1) gives -10 and counts. (0, 2) moving (3, 0) gives 0 and
    // does not, and neither does a projectile at rest.
    for (const Case& c : cases)
        EXPECT_EQ(KyTriggerButtonDisplayComponent::MovesToward(0.0f, 0.0f, c.x, c.y, c.vx, c.vy), c.toward)
            << c.x << "," << c.y << " moving " << c.vx << "," << c.vy;
}

// While the named entity is not alive the display does nothing; when it dies
// every billboard goes, and players entering after it lives again get theirs.
TEST_F(TriggerButtonDisplayTest, ARequiredEntityThatDiesReleasesEveryBillboard)
{
    // Captured by reference, so the test can kill and revive the generator without touching its
    // entity.
    bool alive = true;
    auto* required = new KyEntity();
    required->SetName("generator");
    auto* health = new KyEntityTest::RecordingComponent("health", 0);
    health->m_onMessage = [&alive](KyEntityMessage& message) {
        return int32_t(message.GetId() == KyHash::Compute("HealthIsAlive") && alive ? kMsgResultHandled
                                                                                    : kMsgResultNotHandled);
    };
    required->AddComponent(health);
    required->InitializeComponents();
    // Listed so that TearDown destroys it too.
    m_entities.push_back(required->GetHandle());
    // The display knows the entity by name only, so it has to be in the search map to be found.
    Mgr()->AddEntityToSearchMap(required->GetHandle());
    m_display->Settings().requiredEntity = "generator";

    const KyEntityHandle player = Player(0.0f);
    Trigger(player);
    PostTick();
    EXPECT_TRUE(Shown()[0]);
    alive = false;
    // The death is noticed in PostTick by asking "HealthIsAlive"; nothing tells the display when
    // the flag changes.
    PostTick();
    EXPECT_FALSE(m_display->IsActive());
    EXPECT_TRUE(m_display->GetSlot(0).player.IsNull());
    EXPECT_EQ(m_display->GetSlotClip(0), nullptr);
    // An inactive display refuses the enter, so no slot is filled while the entity is dead.
    EXPECT_EQ(Trigger(player), kMsgResultNotHandled);
    alive = true;
    PostTick();
    EXPECT_TRUE(m_display->IsActive());
    // Coming back to life makes the display active but does not restore the released slots, so the
    // player has to enter again.
    EXPECT_EQ(Trigger(player), kMsgResultHandled);
    PostTick();
    EXPECT_TRUE(Shown()[0]);
}
}  // namespace
