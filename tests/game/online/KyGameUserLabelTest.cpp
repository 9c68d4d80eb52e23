// A received profile's label passes the text filter before it is shown.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "game/online/IKyUserLabelValidation.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/online/KyOnlineTestFakes.h"
#include "tests/game/online/KyOnlineTestLog.h"

namespace
{
// A validator that keeps each request until the test answers it.
class UserLabelFakeValidator : public IKyStringValidator
{
public:
    // One recorded request. The completion is a plain function pointer plus the object and context
    // given with it, so Answer can replay the call later with those same arguments. The text is
    // copied into a string, so it does not depend on the caller's buffer once Request has
    // returned.
    struct Pending
    {
        int32_t kind;
        uint64_t source;
        std::string text;
        Completion completion;
        void* object;
        int64_t context;
    };
    int32_t Request(int32_t kind, uint64_t source, const char* text, Completion completion, void* object,
                    int64_t context) override
    {
        m_pending.push_back({kind, source, text, completion, object, context});
        // The id is the new size, so the first request gets 1 and entry i gets i + 1, which is the
        // id Answer passes back. This holds only while entries are appended and not erased. An
        // answered entry therefore stays, and a second request in a test is entry 1.
        return int32_t(m_pending.size());
    }
    void Answer(size_t i, bool failed, const char* text)
    {
        m_pending[i].completion(m_pending[i].object, int32_t(i + 1), failed, text, m_pending[i].context);
    }
    std::vector<Pending> m_pending;
};

// Stands in for the profile store. Labels to read and results written are kept in separate maps,
// so a test can tell an untouched store (empty m_validated) from one that was written, even if the
// text is unchanged.
class UserLabelFakeProfiles : public IKyUserLabelProfiles
{
public:
    const char* GetUserLabel(const KyGameUser* user) const override
    {
        auto it = m_labels.find(user);
        return it != m_labels.end() ? it->second.c_str() : nullptr;
    }
    void SetValidatedUserLabel(KyGameUser* user, const char* validated, uint32_t labelHash) override
    {
        m_validated[user] = validated;
        m_hashes[user] = labelHash;
    }
    std::map<const KyGameUser*, std::string> m_labels;
    std::map<const KyGameUser*, std::string> m_validated;
    std::map<const KyGameUser*, uint32_t> m_hashes;
};

class GameUserLabelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(16);
        m_listener = new KyEntity();
        auto* component = new KyEntityTest::RecordingComponent("profiles", 0);
        // Joins the message's argument and its result into one line: index 2 with the text "Gr8
        // ******" is heard as "2 Gr8 ******".
        component->m_onMessage = [this](KyEntityMessage& message) {
            m_heard.push_back(std::to_string(message.GetArgument<int32_t>()) + " " +
                              message.GetResult<const char*>());
            return kMsgResultHandled;
        };
        m_listener->AddComponent(component);
        KyEntityMgr::GetInstance()->SubscribeToMsg(m_listener->GetHandle(), KyHash::Compute("ValidateUserLabel"));
        m_users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        m_users.SetUserLabelServices(&m_validator, &m_profiles);
        // The online id 555 and the session index 2 are what a request must carry as its source
        // and context. The user is also put on hold, so the tests start from the state of a player
        // who is still joining.
        m_remote.m_onlineId = 555;
        Remote()->SetNetworkPlayer(&m_remote);
        Remote()->SetSessionPlayerIndex(2);
        Remote()->SetOnHold(true);
    }
    void TearDown() override
    {
        m_users.ReleaseUsers();
        KyEntityMgr::DestroyInstance();
    }
    KyGameUser* Remote() const { return m_users.GetRemoteGameUser(0); }

    KyOnlineLogCapture m_log;
    // Order matters here: m_remote takes the address of m_sent, and m_users is given pointers to
    // the validator, the profiles and the remote player. Members are destroyed in reverse, so
    // m_users goes before them.
    std::vector<KyFakeSend> m_sent;
    KyFakeNetPlayer m_remote{&m_sent, 9, false};
    UserLabelFakeValidator m_validator;
    UserLabelFakeProfiles m_profiles;
    KyGameUserManager m_users;
    KyEntity* m_listener = nullptr;
    std::vector<std::string> m_heard;
};

TEST_F(GameUserLabelTest, AReceivedLabelIsFilteredAndStoredWithTheLabelItCameFrom)
{
    m_profiles.m_labels[Remote()] = "Gr8 Player";
    ASSERT_TRUE(m_users.RequestValidateUserLabel(Remote())) << "users on hold are validated too";
    ASSERT_EQ(m_validator.m_pending.size(), 1u);
    EXPECT_EQ(m_validator.m_pending[0].kind, 0) << "a name";
    EXPECT_EQ(m_validator.m_pending[0].source, 555u);
    EXPECT_EQ(m_validator.m_pending[0].text, "Gr8 Player");
    EXPECT_EQ(m_validator.m_pending[0].context, 2) << "the game user index";

    m_validator.Answer(0, false, "Gr8 ******");
    EXPECT_EQ(m_profiles.m_validated[Remote()], "Gr8 ******");
    // The hash is of the label as received, not of the filtered text, so a stored result can be
    // matched to the label it was made from.
    EXPECT_EQ(m_profiles.m_hashes[Remote()], KyHash::Compute("Gr8 Player"));
    EXPECT_EQ(m_heard, std::vector<std::string>({"2 Gr8 ******"}));
}

TEST_F(GameUserLabelTest, AFailedValidationChangesNothingAndSendsNothing)
{
    m_profiles.m_labels[Remote()] = "Name";
    ASSERT_TRUE(m_users.RequestValidateUserLabel(Remote()));
    m_validator.Answer(0, true, "Name");
    EXPECT_TRUE(m_profiles.m_validated.empty());
    EXPECT_TRUE(m_heard.empty());

    // A user gone before the answer: the profile code still hears of it.
    KyFakeNetPlayer other(&m_sent, 10, false);
    // A second seated user keeps the manager online after Remote() is unbound. With no network
    // player left, index 2 would mean local slot 2, and GetGameUser(2) would find that user
    // instead of null.
    m_users.GetRemoteGameUser(1)->SetNetworkPlayer(&other);
    m_users.GetRemoteGameUser(1)->SetSessionPlayerIndex(0);
    ASSERT_TRUE(m_users.RequestValidateUserLabel(Remote()));
    Remote()->ResetPlatformBinding();
    ASSERT_EQ(m_users.GetGameUser(2), nullptr);
    // With no user at index 2 there is nothing to store the text for, but the message still goes
    // out, its index taken from the request's context.
    m_validator.Answer(1, false, "Name");
    EXPECT_TRUE(m_profiles.m_validated.empty());
    EXPECT_EQ(m_heard, std::vector<std::string>({"2 Name"}));
}

// Each call meets a different obstacle: no label, then online id 0, a user never seated, a null
// user and last no validator.
TEST_F(GameUserLabelTest, RequestsWithoutAUsablePlayerOrProfileAreRefusedWithTheirReason)
{
    EXPECT_FALSE(m_users.RequestValidateUserLabel(Remote()));
    EXPECT_TRUE(m_log.HasError("Default", "Invalid profile"));
    m_profiles.m_labels[Remote()] = "Name";
    m_remote.m_onlineId = 0;
    EXPECT_FALSE(m_users.RequestValidateUserLabel(Remote()));
    EXPECT_TRUE(m_log.HasError("Default", "Invalid online id"));
    EXPECT_FALSE(m_users.RequestValidateUserLabel(m_users.GetRemoteGameUser(1)));
    EXPECT_TRUE(m_log.HasError("Default", "Invalid game user index"));
    EXPECT_FALSE(m_users.RequestValidateUserLabel(nullptr));
    m_users.SetUserLabelServices(nullptr, &m_profiles);
    // The online id is valid again, so the missing validator is the only reason left to refuse.
    m_remote.m_onlineId = 555;
    EXPECT_FALSE(m_users.RequestValidateUserLabel(Remote())) << "no validator";
    EXPECT_TRUE(m_validator.m_pending.empty());
}
}  // namespace
