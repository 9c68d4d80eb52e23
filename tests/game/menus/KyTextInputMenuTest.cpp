// The text input popup: how a showing ends (commit or not), the length limit
// and the listeners a showing starts without.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyBounds2D.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemTextInput.h"
#include "engine/ui/KyMenuUtils.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyEmptyMenu.h"
#include "game/menus/KyTextInputMenu.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"

namespace
{
class TextInputMenuTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        m_menus = KyMenuManager::GetInstance();
        ASSERT_TRUE(m_menus->RegisterMenu("EmptyLowMenu", new KyEmptyMenu(nullptr, nullptr), 0));
        m_menu = new KyTextInputMenu(nullptr, nullptr, m_menus);
        ASSERT_TRUE(m_menus->RegisterMenu("TextInputMenu", m_menu, 0));
    }
    void TearDown() override
    {
        // The menus and their clips go before the animation pools.
        KyMenuManager::DestroyInstance();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyGlyphDataFixture::TearDown();
    }
    void Open()
    {
        m_menu->GetAcceptListeners().Add(&Accepted, this);
        m_menu->GetCancelListeners().Add(&Cancelled, this);
        m_menu->SetPrompt("ksiEnterJoinCode");
        m_menus->PushMenu("TextInputMenu");
        ASSERT_TRUE(m_menus->IsMenuActive("TextInputMenu"));
        ASSERT_TRUE(m_menu->GetInput()->IsEditing());
    }
    static void Accepted(void* self, const char* text) { static_cast<TextInputMenuTest*>(self)->m_accepted.push_back(text); }
    static void Cancelled(void* self) { ++static_cast<TextInputMenuTest*>(self)->m_cancelled; }

    KyMenuManager* m_menus = nullptr;
    KyTextInputMenu* m_menu = nullptr;
    std::vector<std::string> m_accepted;
    int m_cancelled = 0;
};
}  // namespace

TEST_F(TextInputMenuTest, OkCommitsTheTypedTextToTheAcceptListenersOnly)
{
    Open();
    m_menu->GetInput()->SetText("ABCD12");
    EXPECT_TRUE(m_menu->OnAcceptSelection(0));
    EXPECT_EQ(m_accepted, (std::vector<std::string>{"ABCD12"}));
    EXPECT_EQ(m_cancelled, 0);
    EXPECT_STREQ(m_menu->GetText(), "ABCD12");
    EXPECT_FALSE(m_menus->IsMenuActive("TextInputMenu"));
}

TEST_F(TextInputMenuTest, BackEndsWithoutACommitEvenAfterTyping)
{
    Open();
    m_menu->GetInput()->SetText("typed");
    EXPECT_TRUE(m_menu->OnBack(0));
    EXPECT_TRUE(m_accepted.empty());
    EXPECT_EQ(m_cancelled, 1);
    EXPECT_FALSE(m_menus->IsMenuActive("TextInputMenu"));

    // The next showing starts without the listeners of the last one.
    m_menus->PushMenu("TextInputMenu");
    EXPECT_TRUE(m_menu->OnBack(0));
    EXPECT_EQ(m_cancelled, 1);

    // A showing removed from outside ends as a cancel too.
    Open();
    m_menus->RemoveMenu("TextInputMenu");
    EXPECT_EQ(m_cancelled, 2);
    EXPECT_TRUE(m_accepted.empty());
}

// The input field lies in the panel's drawn box: the typing (and so the
// caret) starts at the field's left edge, a few pixels inside the box.
TEST_F(TextInputMenuTest, TheInputLiesInThePanelsDrawnBoxAndTheTypingStartsInsideIt)
{
    Open();
    m_menu->Tick(0.016f);
    KyMovieClipObject* panel = m_menu->GetPanel()->GetClip();
    ASSERT_NE(panel, nullptr);
    KyBounds2D box;
    ASSERT_TRUE(KyMenuUtils::GetClipWorldBounds(panel->GetChildByName("inputbox"), box)) << "the panel draws the box";
    KyMenuItemTextInput* input = m_menu->GetInput();
    const Math::KyVector3 at = input->GetWorldPosition();
    // The field lies inside the drawn box, a few pixels in from its edges.
    const float left = at.x - input->GetHalfWidth(), right = at.x + input->GetHalfWidth();
    EXPECT_GE(left - box.m_left, 6.0f);
    EXPECT_LE(left - box.m_left, 14.0f);
    EXPECT_NEAR(box.m_right - right, left - box.m_left, 0.5f);
    EXPECT_NEAR(at.y, 0.5f * (box.m_top + box.m_bottom), 0.5f);
    EXPECT_LT(box.m_top, at.y - input->GetHalfHeight());
    EXPECT_GT(box.m_bottom, at.y + input->GetHalfHeight());
    ASSERT_NE(input->GetFirstChild(), nullptr);
    EXPECT_NEAR(input->GetFirstChild()->GetWorldPosition().x, left, 0.5f) << "the text starts at the field's left edge";
}

TEST_F(TextInputMenuTest, TheInputTakesAtMost1024Characters)
{
    const struct
    {
        uint32_t asked;
        uint32_t taken;
    } cases[] = {{8, 8}, {1024, 1024}, {1025, 1024}, {100000, 1024}};
    for (const auto& c : cases)
    {
        m_menu->SetMaxLength(c.asked);
        EXPECT_EQ(m_menu->GetInputMaxLength(), c.taken) << c.asked;
        EXPECT_EQ(m_menu->GetMaxLength(), c.asked);
    }
}
