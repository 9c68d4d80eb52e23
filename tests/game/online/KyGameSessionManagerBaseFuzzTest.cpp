// Received game messages are outside input: random bytes from any player
// must never make the session manager read past them, and a message whose
// sizes do not hold changes nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "game/online/KyGameSessionManagerBaseDefs.h"
#include "tests/game/online/KySessionBaseTestSupport.h"

namespace
{
class SessionBaseFuzzTest : public KySessionBaseFixture
{
protected:
    // Seats a local player and two remote ones with session indexes 0, 1 and 2, the first remote
    // one as host. A random message can so come from this machine itself, the host or another
    // client.
    void SetUp() override
    {
        KySessionBaseFixture::SetUp();
        m_net.m_inSession = 1;
        m_net.m_state = KYNET_STATE_SESSION_LOBBY;
        KyFakeNetPlayer* mine = AddLocalPlayer(0);
        SignIn(0);
        Local(0)->SetNetworkPlayer(mine);
        Local(0)->SetSessionPlayerIndex(0);
        m_senders.push_back(mine);
        m_senders.push_back(SeatRemote(0, 1, true));
        m_senders.push_back(SeatRemote(1, 2, false));
        m_net.m_hostPlayer = m_senders[1];
    }
    // What a message could change.
    std::string State() const
    {
        std::string state;
        for (int32_t i = 0; i < KyGameUserManager::kMaxUsers; ++i)
            state += std::to_string(Local(i)->IsOnHold()) + std::to_string(Remote(i)->IsOnHold()) +
                     std::to_string(Remote(i)->GetNetworkPlayer() != nullptr);
        return state + " " + std::to_string(m_users.GetOnHoldStatusCount()) + " " +
               std::to_string(m_menus.upper->m_calls.size() + m_menus.lower->m_calls.size()) + " " + std::to_string(m_session.m_gameMessages.size()) + " " +
               std::to_string(m_sent.size()) + " " + std::to_string(m_net.m_calls.size());
    }

    KySessionBaseMenus m_menus;
    std::vector<KyFakeNetPlayer*> m_senders;
};

TEST_F(SessionBaseFuzzTest, RandomMessagesNeverReadPastTheirBytesAndBadSizesChangeNothing)
{
    std::mt19937 random(1234);
    int bad = 0, good = 0;
    for (int round = 0; round < 80000; ++round)
    {
        // Mostly the session manager's own types, some game types.
        const uint8_t type = uint8_t(random() % 4 == 0 ? random() % 256 : random() % 10);
        const uint32_t fixed = KyGameSessionManagerBaseDefs::GetMessageSize(type);
        const uint32_t typical = fixed != 0 ? fixed : 4 + random() % 64;
        // A third of the rounds take any length from 0 to 1299, the rest miss the typical one by
        // at most a byte: type 0 with its 8 bytes gives 7, 8 or 9.
        uint32_t received = random() % 3 == 0 ? random() % 1300 : typical + random() % 3 - 1;
        uint32_t claimed = random() % 3 == 0 ? random() % 0x800000 : received - random() % 2;
        // The claim is already computed here, so a length of 2 raised to 4 can get a header that
        // claims only 2. A length of 0 can wrap to 0xffffffff, which the mask below cuts to
        // 0x7fffff.
        if (received < 4 && random() % 2 == 0)
            received = 4;
        std::vector<uint8_t> bytes(received);
        for (uint8_t& byte : bytes)
            byte = uint8_t(random());
        if (received >= 4)
            KyGameSessionMessageDefs::WriteHeader(bytes.data(), type, claimed & 0x7fffff, random() % 2 == 0);
        if (random() % 8 == 0 && received >= 12)
            std::memcpy(bytes.data() + 4, "Staging", 8);
        // Read back because the mask may have changed the number: the verdict must rest on the
        // size that the header really carries.
        if (received >= 4)
            claimed = KyGameSessionMessageDefs::ReadSize(bytes.data());
        // A claim below the received length is fine: type 0 with 9 bytes and a claim of 8 is
        // whole, while a claim of 7 falls short of the type's 8. Types without a fixed size have 0
        // here and cannot fail that part.
        const bool malformed = received < 4 || claimed < 4 || claimed > received || claimed < fixed ||
                               claimed > std::max(KyGameSessionManagerBase::kMaxMessageSize,
                                                  KyGameSessionMessageDefs::GetMaxMessageSize(type));
        KyFakeNetPlayer* from = m_senders[random() % m_senders.size()];
        const std::string before = State();
        // An exact copy, so that the sanitizer sees any read past the end.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[received > 0 ? received : 1]);
        if (received > 0)
            std::memcpy(exact.get(), bytes.data(), received);
        m_session.NotifyDataReceived(from, nullptr, exact.get(), received);
        if (malformed)
        {
            ++bad;
            ASSERT_EQ(State(), before) << "round " << round;
        }
        else
            ++good;
        ASSERT_LE(m_users.GetOnHoldStatusCount(), 6u);
        // Runs after the comparison, so that what the on-hold tracking changes as time passes is
        // not taken for the effect of a message.
        if (round % 64 == 0)
            m_users.UpdateOnHoldTracking(0.5f);
    }
    // Guards the generator: without a good share of both kinds the loop could pass and prove
    // little.
    EXPECT_GT(bad, 5000);
    EXPECT_GT(good, 5000);
}
}  // namespace
