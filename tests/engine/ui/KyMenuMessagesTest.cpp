/*
 * Pins down the exact bytes of the menu messages exchanged between session peers, and how received
 * ones are dispatched. For sending, a named menu and its item go through a recording link, whose
 * stored bytes are compared with literal offsets and numbers. For receiving, bytes are built with
 * the message helpers or patched by hand, then given to the menu manager, which finds the menu by
 * name or name hash. The link, the users and the registered menu must be in place before a test
 * sends anything.
 */
#include "engine/ui/KyMenuMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/ui/KyMenuTestSupport.h"

namespace
{
using KyMenuTest::CountingItem;
using KyMenuTest::MenuFixture;
using KyMenuTest::RecordingLink;
using KyMenuTest::TestUsers;

// A menu that records relayed input and peers' enabling.
class KyMenuMessagesTestMenu : public KyMenuBase
{
public:
    KyMenuMessagesTestMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link)
        : KyMenuBase(users, link, 100.0f, 100.0f)
    {
    }
    bool OnNavigate(int32_t user, int32_t direction) override
    {
        // The direction comes before the user, so "Navigate3u1" is direction 3 from user 1.
        m_calls.push_back("Navigate" + std::to_string(direction) + "u" + std::to_string(user));
        return true;
    }
    bool OnMenuMessage(int32_t user, const uint8_t*, uint32_t size) override
    {
        // The size stands in for the content: a 16-byte message from user 2 is logged as
        // "Message16u2".
        m_calls.push_back("Message" + std::to_string(size) + "u" + std::to_string(user));
        return true;
    }
    std::vector<std::string> m_calls;
};

// Joins the first four bytes lowest first, whatever the host's byte order. The message type sits
// in the top byte and the total size below it: 90 00 00 05 gives 0x05000090, type 5 and 144 bytes.
// The vector must hold at least four bytes.
uint32_t KyMenuMessagesHeader(const std::vector<uint8_t>& bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

// Reads up to the first zero byte, so a terminator must exist at or after the offset inside the
// vector.
std::string KyMenuMessagesField(const std::vector<uint8_t>& bytes, size_t offset)
{
    return std::string(reinterpret_cast<const char*>(bytes.data() + offset));
}

class KyMenuMessagesTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        // The base goes first because it sets up the entity table that the objects created below
        // rely on.
        MenuFixture::SetUp();
        KyMenuNetRelay::SetSessionLink(&m_link);
        KyMenuNetRelay::SetUserManager(&m_users);
        m_menu = new KyMenuMessagesTestMenu(&m_users, &m_link);
        // This menu is registered ahead of LobbyMenu, so a lookup that took the first entry
        // instead of matching the name would miss the tested menu.
        ASSERT_TRUE(KyMenuManager::GetInstance()->RegisterMenu("EmptyLowMenu", new KyMenuMessagesTestMenu(nullptr, nullptr), 0));
        // The menu is given its name only here, and the expected messages carry that name.
        ASSERT_TRUE(KyMenuManager::GetInstance()->RegisterMenu("LobbyMenu", m_menu, 0));
        m_item = new CountingItem("ReadyButton");
        m_menu->AddItem(m_item);
    }
    // The relay is handed the addresses of the link and the users. The base TearDown resets both
    // to null before these members are destroyed.
    RecordingLink m_link;
    TestUsers m_users{2};
    KyMenuMessagesTestMenu* m_menu = nullptr;
    CountingItem* m_item = nullptr;
};
}  // namespace

TEST_F(KyMenuMessagesTest, ItemInteractionIsByteExact)
{
    // All eight bytes differ, so a swapped byte or word would show up below.
    const uint32_t data[2] = {0x11223344u, 0x55667788u};
    ASSERT_TRUE(m_item->SendInteractionToPeers(1, KyMenuItem::kInteractNavigate, 3, data));
    ASSERT_EQ(m_link.m_sent.size(), 1u);
    const std::vector<uint8_t>& bytes = m_link.m_sent[0].m_bytes;
    // 4 header bytes + 64 menu name + 64 item name + 8 data + 4 trailing bytes = 144.
    ASSERT_EQ(bytes.size(), 144u);
    EXPECT_EQ(KyMenuMessagesHeader(bytes), (5u << 24) | 144u);
    const size_t body = 4;
    EXPECT_EQ(KyMenuMessagesField(bytes, body + 0), "LobbyMenu");
    EXPECT_EQ(KyMenuMessagesField(bytes, body + 64), "ReadyButton");
    const uint8_t expectedData[8] = {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(bytes[body + 128 + i], expectedData[i]) << i;
    // The interaction code is compared with a literal, so renumbering the enum fails here instead
    // of silently changing what peers receive.
    EXPECT_EQ(bytes[body + 136], 10);
    EXPECT_EQ(bytes[body + 137], 3);
    EXPECT_EQ(bytes[body + 138], 0);
    EXPECT_EQ(bytes[body + 139], 0);
    EXPECT_EQ(m_link.m_sent[0].m_from, m_users.GetActiveGameUser(1));
}

TEST_F(KyMenuMessagesTest, RelayedInputFocusAndEnablingAreByteExact)
{
    ASSERT_TRUE(m_menu->SendRemoteInput(0, KyMenuItem::kInteractBack, 0));
    {
        const std::vector<uint8_t>& bytes = m_link.m_sent.back().m_bytes;
        // 4 header + 64 name + 1 action + 11 further bytes = 80. With an argument of 0, those last
        // 11 are all zero.
        ASSERT_EQ(bytes.size(), 80u);
        EXPECT_EQ(KyMenuMessagesHeader(bytes), (4u << 24) | 80u);
        EXPECT_EQ(KyMenuMessagesField(bytes, 4), "LobbyMenu");
        EXPECT_EQ(bytes[4 + 64], 2);
        for (size_t i = 4 + 65; i < 80; ++i)
            EXPECT_EQ(bytes[i], 0) << i;
    }
    m_link.m_sent.clear();
    EXPECT_TRUE(m_item->SendFocusMessage(0));
    {
        ASSERT_EQ(m_link.m_sent.size(), 1u);
        const std::vector<uint8_t>& bytes = m_link.m_sent.back().m_bytes;
        // Two names and no payload: 4 + 64 + 64 = 132, which puts the item name at 4 + 64 = 68.
        ASSERT_EQ(bytes.size(), 132u);
        EXPECT_EQ(KyMenuMessagesHeader(bytes), (9u << 24) | 132u);
        EXPECT_EQ(KyMenuMessagesField(bytes, 4), "LobbyMenu");
        EXPECT_EQ(KyMenuMessagesField(bytes, 68), "ReadyButton");
    }
    m_link.m_sent.clear();
    m_menu->SetStateFlag(KyMenuBase::kStateShareInputEnabling, true);
    // A remote player takes index 2 beside the two local ones, so a loop over every user would
    // send three messages instead of two.
    m_users.GetRemoteUser(0)->SetSessionPlayerIndex(2);
    m_users.m_users[2] = m_users.GetRemoteUser(0);
    m_menu->SetLocalUsersInputEnabled(false);
    ASSERT_EQ(m_link.m_sent.size(), 2u) << "one per local user";
    for (const RecordingLink::Sent& sent : m_link.m_sent)
    {
        ASSERT_EQ(sent.m_bytes.size(), 68u);
        // Type 8 turns input off and type 7 turns it on. The 68 bytes are just header and menu
        // name; the user concerned is known from who sends.
        EXPECT_EQ(KyMenuMessagesHeader(sent.m_bytes), (8u << 24) | 68u);
        EXPECT_EQ(KyMenuMessagesField(sent.m_bytes, 4), "LobbyMenu");
    }
    m_link.m_sent.clear();
    m_menu->SetLocalUsersInputEnabled(true);
    ASSERT_EQ(m_link.m_sent.size(), 2u);
    EXPECT_EQ(KyMenuMessagesHeader(m_link.m_sent[0].m_bytes), (7u << 24) | 68u);
    EXPECT_TRUE(m_menu->IsUserInputEnabled(1));
    EXPECT_FALSE(m_menu->IsUserInputEnabled(2)) << "a remote user is not set by the local side";
}

TEST_F(KyMenuMessagesTest, NothingIsSentOutsideASessionWithoutANameOrALocalPlayer)
{
    m_link.m_active = false;
    EXPECT_FALSE(m_item->SendInteractionToPeers(0, 0, 0, nullptr));
    EXPECT_FALSE(m_menu->SendRemoteInput(0, 0, 0));
    EXPECT_FALSE(m_item->SendFocusMessage(0));
    // The session is active again, so each refusal below has to come from its own cause.
    m_link.m_active = true;
    CountingItem* unnamed = new CountingItem("");
    m_menu->AddItem(unnamed);
    EXPECT_FALSE(unnamed->SendInteractionToPeers(0, 0, 0, nullptr));
    EXPECT_FALSE(unnamed->SendFocusMessage(0));
    // A user without a network player, a remote player, and indices that name no user.
    m_users.GetLocalUser(1)->m_hasNetPlayer = false;
    EXPECT_FALSE(m_item->SendInteractionToPeers(1, 0, 0, nullptr));
    // Restored so that the next refusal depends on m_local alone.
    m_users.GetLocalUser(1)->m_hasNetPlayer = true;
    m_users.GetLocalUser(1)->m_local = false;
    EXPECT_FALSE(m_item->SendInteractionToPeers(1, 0, 0, nullptr));
    for (int32_t user : {-1, 9, 10})
    {
        EXPECT_FALSE(m_item->SendInteractionToPeers(user, 0, 0, nullptr)) << user;
        EXPECT_FALSE(m_menu->SendRemoteInput(user, 0, 0)) << user;
    }
    // Sharing the input enabling is off by default.
    m_menu->SetLocalUsersInputEnabled(true);
    // The record is never cleared in this test, so this covers every attempt above.
    EXPECT_TRUE(m_link.m_sent.empty());
}

TEST_F(KyMenuMessagesTest, NamesAreCutToTheirFieldsBothWays)
{
    const std::string longName(100, 'n');
    CountingItem* item = new CountingItem(longName.substr(0, 63).c_str());
    m_menu->AddItem(item);
    uint8_t message[KyMenuMessages::kItemInteractionSize];
    // Each 100-character name keeps 63 characters plus a zero, which lands at offsets 67 and 131.
    KyMenuMessages::BuildItemInteraction(message, longName.c_str(), longName.c_str(), nullptr, 0, 0);
    EXPECT_EQ(message[4 + 63], 0);
    EXPECT_EQ(message[4 + 64 + 63], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(message + 4)), longName.substr(0, 63));

    // A peer's name that fills its field without a terminator is read as 63 bytes.
    uint8_t relayed[80] = {};
    // Written by hand because the builder would terminate the name. The 64 letters fill offsets 4
    // to 67, right up to the action byte at 68.
    KyMenuMessages::WriteHeader(relayed, 4, 80);
    std::memset(relayed + 4, 'L', 64);
    relayed[4 + 64] = KyMenuItem::kInteractNavigate;
    // Refused while no menu has the cut name. The same bytes succeed once a menu named with 63
    // letters is registered.
    EXPECT_FALSE(KyMenuManager::GetInstance()->ReceiveSessionMessage(1, relayed, sizeof(relayed)));
    ASSERT_TRUE(KyMenuManager::GetInstance()->RegisterMenu(std::string(63, 'L').c_str(),
                                                           new KyMenuMessagesTestMenu(nullptr, nullptr), 1));
    EXPECT_TRUE(KyMenuManager::GetInstance()->ReceiveSessionMessage(1, relayed, sizeof(relayed)));
}

TEST_F(KyMenuMessagesTest, ReceivedMessagesReachTheNamedMenuAndMalformedOnesAreDropped)
{
    KyMenuManager* manager = KyMenuManager::GetInstance();
    uint8_t relayed[KyMenuMessages::kRelayedInputSize];
    KyMenuMessages::BuildRelayedInput(relayed, "LobbyMenu", KyMenuItem::kInteractNavigate, 3);
    // Senders are numbered from one and users from zero, so sender 2 arrives as user 1.
    EXPECT_TRUE(manager->ReceiveSessionMessage(2, relayed, sizeof(relayed)));
    EXPECT_EQ(m_menu->m_calls, (std::vector<std::string>{"Navigate3u1"}));
    // Overwrites the action with a code that is not accepted for relayed input.
    relayed[4 + 64] = 12;
    EXPECT_FALSE(manager->ReceiveSessionMessage(2, relayed, sizeof(relayed)));

    uint8_t enable[KyMenuMessages::kInputEnabledSize];
    KyMenuMessages::BuildInputEnabled(enable, true, "LobbyMenu");
    EXPECT_TRUE(manager->ReceiveSessionMessage(4, enable, sizeof(enable)));
    EXPECT_TRUE(m_menu->IsUserInputEnabled(3));
    // Sender index 0 gives user -1, which no per-user flag has.
    EXPECT_TRUE(manager->ReceiveSessionMessage(0, enable, sizeof(enable)));
    KyMenuMessages::BuildInputEnabled(enable, false, "LobbyMenu");
    EXPECT_TRUE(manager->ReceiveSessionMessage(4, enable, sizeof(enable)));
    EXPECT_FALSE(m_menu->IsUserInputEnabled(3));

    // Short, truncated, oversized and lying messages are dropped with a log.
    const int before = m_log.Count("Dropped");
    uint8_t big[200] = {};
    std::memcpy(big, relayed, sizeof(relayed));
    // 3 bytes cannot hold the header, 79 is one short of the size it states, and 200 is more than
    // the 80 it states.
    EXPECT_FALSE(manager->ReceiveSessionMessage(2, relayed, 3));
    EXPECT_FALSE(manager->ReceiveSessionMessage(2, relayed, 79));
    EXPECT_FALSE(manager->ReceiveSessionMessage(2, big, 200));
    // Header and length now agree on 200, so comparing the two is not enough to refuse this one.
    KyMenuMessages::WriteHeader(big, 4, 200);
    EXPECT_FALSE(manager->ReceiveSessionMessage(2, big, 200));
    uint8_t lying[KyMenuMessages::kItemInteractionSize];
    KyMenuMessages::BuildItemInteraction(lying, "LobbyMenu", "ReadyButton", nullptr, 0, 0);
    // The buffer holds 144 bytes while its header claims 80.
    KyMenuMessages::WriteHeader(lying, 5, 80);
    EXPECT_FALSE(manager->ReceiveSessionMessage(2, lying, sizeof(lying)));
    EXPECT_EQ(m_log.Count("Dropped") - before, 5);
    EXPECT_EQ(m_item->m_accepts, 0);

    // Message 119 by the menu name's hash, with its own checks.
    uint8_t menuMessage[16] = {};
    KyMenuMessages::WriteHeader(menuMessage, 119, 16);
    // The name hash occupies offsets 8 to 11, so a usable message has at least 12 bytes.
    KyMenuMessages::WriteU32(menuMessage + 8, KyHash("LobbyMenu").GetValue());
    EXPECT_TRUE(KyMenuManager::ReceiveMenuMessage(3, menuMessage, sizeof(menuMessage)));
    EXPECT_EQ(m_menu->m_calls.back(), "Message16u2");
    EXPECT_FALSE(KyMenuManager::ReceiveMenuMessage(3, menuMessage, 11));
    // 12 bytes would hold the hash, but the header still says 16.
    EXPECT_FALSE(KyMenuManager::ReceiveMenuMessage(3, menuMessage, 12));
    KyMenuMessages::WriteHeader(menuMessage, 119, 8);
    EXPECT_FALSE(KyMenuManager::ReceiveMenuMessage(3, menuMessage, 8)) << "too short to hold the name hash";
    KyMenuMessages::WriteHeader(menuMessage, 118, 16);
    EXPECT_FALSE(KyMenuManager::ReceiveMenuMessage(3, menuMessage, sizeof(menuMessage)));
    // One navigate and one message: none of the refused calls reached the menu.
    EXPECT_EQ(m_menu->m_calls.size(), 2u);
}
