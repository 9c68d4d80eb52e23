// The first screen over the shipped clips: its title, the press-a-button
// line on the logo's anchor, the start-up sequence's waits, and the
// invitation's status box.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizedText.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/input/KyInputUtils.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/anim/KyMovieClipUtils.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuManager.h"
#include "game/data/KyArmorySerializer.h"
#include "game/data/KyGameDesignData.h"
#include "game/menus/KyEmptyMenu.h"
#include "game/menus/KyInitialInteractiveMenu.h"
#include "game/menus/KyInitialInteractiveMenuStates.h"
#include "game/menus/KyInviteStatusMenuItem.h"
#include "game/menus/KyPromptMenu.h"
#include "game/profile/KyGameUserJoinMonitorStates.h"
#include "game/online/KyGameSessionManager.h"
#include "game/online/KyGameUserManager.h"
#include "engine/core/KyAssert.h"
#include "engine/core/KyEngine.h"
#include "game/online/KyGameRemoteData.h"
#include "net/IKyNetGameInviteSessionData.h"
#include "net/KyNetConfig.h"
#include "net/PlatformKyNet.h"
#include "platform/http/KyNetworkDownloader.h"
#include "platform/http/PlatformHttpRequest.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineFriends.h"
#include "platform/online/PlatformOnlineHub.h"
#include "platform/online/PlatformOnlineLobbies.h"
#include "platform/online/PlatformOnlineLobbyHub.h"
#include "tests/engine/core/KyShippedDictionaries.h"
#include "tests/engine/render/KyScreenFontTestSupport.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/net/KyNetTestSupport.h"

namespace
{
namespace States = KyInitialInteractiveMenuStates;

// The game's side without a game: no loading screen, join monitor or data.
struct FirstScreenTestHost : IKyInitialInteractiveHost
{
    int32_t GetPlayMode() const override { return 0; }
    bool IsLoadingScreenShowing() const override { return false; }
    // Reports the screen as covered within the call itself, so a step that waits for the loading
    // screen goes on without another tick.
    void ShowLoadingScreen(Covered covered, void* object) override { covered(object, 0); }
    void ForgetLoadingScreenListener(Covered, void*) override {}
    void HideLoadingScreen() override {}
    KyGameUserJoinMonitor* GetJoinMonitor() const override { return monitor; }
    // Nobody is ever seated, so a sequence that waits for a player stays in its waiting state
    // until a test moves it on.
    int32_t SeatJoinedPerson() override { return -1; }
    bool IsSeatedUserSettled(int32_t) const override { return true; }
    IKyGameSessionManager* GetOverridePackageSession() const override { return game; }
    KyGameRemoteData* GetRemoteData() const override { return remote; }
    KyArmoryLibrary* GetArmoryLibrary() const override { return armory; }
    KySoundTrackManager* GetSoundTrackManager() const override { return nullptr; }
    // These pointers are borrowed. A test sets the ones it needs, and those that point at a test's
    // local objects are set back to null before the test ends, because the host lives on until the
    // fixture is gone.
    KyArmoryLibrary* armory = nullptr;
    KyGameUserJoinMonitor* monitor = nullptr;
    IKyGameSessionManager* game = nullptr;
    KyGameRemoteData* remote = nullptr;
};

// The object store of the override packages: every request is answered
// with one status and body; without a status no request is made.
class FirstScreenStore : public KyNetworkDownloader
{
public:
    // A request that is finished from the start: it is idle at once and its first read delivers
    // the answer, so no test has to wait for a transfer.
    class Request : public PlatformHttpRequest
    {
    public:
        // Keeps its own copy of the body. The response points into that copy, so it stays readable
        // as long as the request lives, even if the store's body is changed meanwhile.
        Request(int32_t status, const std::string& body) : m_status(status), m_body(body) {}
        bool IsIdle() override { return true; }
        bool ReadResponse(PlatformHttpResponse& out) override
        {
            out.m_statusCode = m_status;
            out.m_body = reinterpret_cast<const uint8_t*>(m_body.data());
            out.m_bodySize = uint32_t(m_body.size());
            return true;
        }

    private:
        int32_t m_status;
        std::string m_body;
    };
    // The counter goes up before the status is looked at, so it also counts attempts that get no
    // request because the status is 0.
    std::unique_ptr<PlatformHttpRequest> CreateAndSendDownloadS3Request(KyS3Settings&, const char*) override
    {
        ++requests;
        return status != 0 ? std::make_unique<Request>(status, body) : nullptr;
    }
    int32_t status = 0;
    std::string body;
    int requests = 0;
};

// The platform's lobbies on an in-process hub, with a lobby owned by
// another user whose published values the invitation's data reads.
struct FirstScreenLobbies
{
    static constexpr uint32_t kAppId = 881;
    struct Listener : PlatformOnlineLobbyListener
    {
        uint64_t created = 0;
        // The id is kept only for result 1; any other result leaves 0, which then shows up as a
        // room of 0.
        void OnLobbyCreated(uint64_t, int32_t result, uint64_t lobbyId) override { created = result == 1 ? lobbyId : 0; }
    };
    // Members are built in the order they are declared. The ids and the two hubs have to stay
    // above the endpoint and the links, whose initialisers use them.
    uint64_t localId = PlatformOnline::MakeIndividualUserId(1);
    uint64_t ownerId = PlatformOnline::MakeIndividualUserId(40);
    PlatformOnlineHub hub{11};
    PlatformOnlineHubEndpoint endpoint{hub, localId};
    PlatformOnlineLobbyHub lobbyHub;
    PlatformOnlineLobbyHubLink local{lobbyHub, localId};
    PlatformOnlineLobbyHubLink owner{lobbyHub, ownerId};
    Listener listener;
    std::string folder;
    uint64_t room = 0;

    FirstScreenLobbies()
    {
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/ky_title_XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            folder = pattern;
        PlatformOnline::Init(folder.c_str());
        // The local user's side becomes the platform's lobbies. The owner's side is not installed
        // and moves only when a test updates it.
        PlatformOnlineLobbies::Install(&local.Lobbies());
        // The lobby publishes no name. This friend entry is the one place where the owner is
        // called "Alex", the name the invitation is later expected to show.
        PlatformOnlineFriends::Add(ownerId, "Alex");
        owner.Lobbies().SetAppId(kAppId);
        owner.Lobbies().SetListener(&listener);
        owner.Lobbies().CreateLobby(PlatformOnlineLobbies::kLobbyTypeFriendsOnly, 4);
        // An update of zero seconds gives the creation's callback its turn before the id is read
        // from the listener.
        owner.Lobbies().Update(0.0f);
        room = listener.created;
    }
    // The body runs before the members are destroyed, so the platform lets go of the local lobbies
    // while they still exist. The folder is removed after the shutdown, when the platform no
    // longer works with it.
    ~FirstScreenLobbies()
    {
        PlatformOnlineLobbies::Install(nullptr);
        PlatformOnlineFriends::Clear();
        PlatformOnline::Shutdown();
        std::filesystem::remove_all(folder);
    }
    // The owner's published values; an empty value takes the key away.
    void Publish(const char* version, const char* isPrivate, const char* joinCode, const char* versionKey = "versionid")
    {
        // Both spellings are cleared first. Otherwise the "58" published under "versionid" by one
        // case would still be there when the next case publishes "59" under "VersionId", and the
        // mismatch would be logged with 58 instead of 0.
        owner.Lobbies().SetLobbyData(room, "versionid", "");
        owner.Lobbies().SetLobbyData(room, "VersionId", "");
        owner.Lobbies().SetLobbyData(room, versionKey, version);
        owner.Lobbies().SetLobbyData(room, "private", isPrivate);
        owner.Lobbies().SetLobbyData(room, "joincode", joinCode);
    }
};

// Puts the title on top of an empty menu, with the prompt menu registered but not shown. Tests
// drive everything through the menu manager's ticks and follow the start-up sequence by the name
// of its current state.
class InitialInteractiveMenuTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        m_menus = KyMenuManager::GetInstance();
        ASSERT_TRUE(m_menus->RegisterMenu("EmptyLowMenu", new KyEmptyMenu(nullptr, nullptr), 0));
        m_prompt = new KyPromptMenu(nullptr, nullptr, m_menus);
        ASSERT_TRUE(m_menus->RegisterMenu("PromptMenu", m_prompt, 0));
        m_menu = new KyInitialInteractiveMenu(nullptr, nullptr, m_menus, &m_session);
        // The host is set before the menu is pushed, so the sequence already has it when the
        // screen starts.
        m_menu->SetHost(&m_host);
        ASSERT_TRUE(m_menus->RegisterMenu("InitialInteractiveMenu", m_menu, 0));
        m_menus->PushMenu("EmptyLowMenu");
        m_menus->PushMenu("InitialInteractiveMenu");
        ASSERT_TRUE(m_menus->IsMenuActive("InitialInteractiveMenu"));
    }
    void TearDown() override
    {
        // The menus go while the session and the host, which the title points to, are still alive
        // as members of the fixture.
        KyMenuManager::DestroyInstance();
        KyGlyphDataFixture::TearDown();
    }
    // Runs whole steps until the time is reached. Rounding in the summed floats can add one step
    // more, so 0.1 s at 1/60 s makes six or seven ticks. Keep a test's times clear of the limits
    // they check by more than one step.
    void Tick(float seconds, float dt = 1.0f / 60.0f)
    {
        for (float t = 0.0f; t < seconds; t += dt)
            m_menus->Tick(dt);
    }
    // Returns a std::string so that comparing it with a state's name compares the characters and
    // not two pointers. Without a current state the result is empty.
    std::string State() const { return m_menu->GetStateName() != nullptr ? m_menu->GetStateName() : ""; }

    FirstScreenTestHost m_host;
    // Outlives the session manager, whose network system reads its lobbies.
    std::unique_ptr<FirstScreenLobbies> m_lobbies;
    KyGameUserManager m_users;
    // Declared after m_users, whose address it takes, and therefore destroyed before it.
    KyGameSessionManager m_session{&m_users, nullptr};
    KyMenuManager* m_menus = nullptr;
    KyPromptMenu* m_prompt = nullptr;
    KyInitialInteractiveMenu* m_menu = nullptr;
};
}  // namespace

TEST_F(InitialInteractiveMenuTest, TheTitleHoldsItsLastFrameWithThePressLineOnItsAnchor)
{
    Tick(0.1f);
    KyMovieClipObject* logo = m_menu->GetLogo()->GetClip();
    ASSERT_NE(logo, nullptr) << "ui_logo ships";
    EXPECT_TRUE(logo->IsPlaying()) << "the title grows in as the screen comes in";
    EXPECT_FLOAT_EQ(m_menu->GetLogo()->GetPosition().x, 640.0f);
    EXPECT_FLOAT_EQ(m_menu->GetLogo()->GetPosition().y, 360.0f);
    EXPECT_FLOAT_EQ(m_menu->GetPressButtonGlyph()->GetPosition().y, 660.0f);
    const KyScreenFontRenderDelegate* text = m_menu->GetPressButtonsText();
    KyMovieClipRef anchor = logo->GetChildByName("pressbuttons");
    ASSERT_TRUE(anchor.IsValid());
    // The line is owned by the logo's child clip instead of having a screen position of its own,
    // so it follows wherever the animation puts that child.
    EXPECT_EQ(text->GetOwnerClip(), anchor.GetClip());
    EXPECT_EQ(text->GetTextKey(), KyHash("ksiInitialInteractiveScreenPressButtons"));
    EXPECT_EQ(text->GetColor(), KyInitialInteractiveMenu::kPressButtonsColour);
    // The title animation plays once and holds its last frame.
    logo->GotoAndPlay(logo->GetFrameCount());
    Tick(0.05f);
    EXPECT_FALSE(logo->IsPlaying());
    EXPECT_EQ(logo->GetCurrentFrame(), logo->GetFrameCount());
    KyMovieClipRef holiday = logo->GetChildByName("logo").FindByPath("logoanimation.logotexture.marrowfall.holiday");
    ASSERT_TRUE(holiday.IsValid());
    EXPECT_TRUE(holiday.IsVisible());
}

namespace
{
// Select as the keyboard's Enter key, as a new player's bindings have it.
bool FirstScreenEnterBinding(uint32_t action, int32_t, int32_t, int32_t, KyButtonHelpBinding& out)
{
    // Refuses every other action, so a key name on screen can come only from the select binding.
    if (action != KyInputActionNames::kMenuSelect)
        return false;
    out = KyButtonHelpBinding();
    out.m_family = KyButtonHelpBinding::kKeyboardKey;
    out.m_value = 0x0D;
    return true;
}

// The game's key-name lookup: the dictionary's text, else the key itself.
const char* FirstScreenKeyText(const char* key)
{
    const char* text = KyGetLocalizedText(key);
    return text != nullptr ? text : key;
}
}  // namespace

// The glyph under the press line prints the Enter key's name as the game
// names the keys (from the shipped English dictionary, not the key's id), on
// a cap that stands whole inside the view, centred on its place; the press
// line is drawn inside the view too.
TEST_F(InitialInteractiveMenuTest, ThePressGlyphReadsTheEnterKeysNameAndEveryTextIsInTheView)
{
    KyShippedDictionaries dictionaries;
    dictionaries.Load(0);
    // The dictionary and the lookup are in place before SetupKeyNames, so that the names can be
    // taken from the shipped text.
    KyInputUtils::SetTextLookup(&FirstScreenKeyText);
    KyInputUtils::SetupKeyNames();
    KyButtonHelp::SetBindingLookup(&FirstScreenEnterBinding);
    KyShippedGameFont font;
    ASSERT_EQ(font.Index(), 0);
    Tick(0.1f);
    KyButtonHelp* glyph = m_menu->GetPressButtonGlyph()->GetGlyph();
    ASSERT_NE(glyph, nullptr);
    // Records the quads that are drawn, which lets the test check each character's corners in the
    // view's coordinates without looking at pixels.
    KyRecordingRenderContext context;
    context.SetActive(true);
    m_menu->Render(nullptr, &context);
    EXPECT_STREQ(glyph->GetKeyText(), "Enter");
    // The cap: 60 wide and high, centred on the glyph's origin (its place).
    const Math::KyVector3& place = glyph->GetWorldPosition();
    EXPECT_FLOAT_EQ(place.x, 640.0f);
    EXPECT_FLOAT_EQ(place.y, 660.0f);
    KyMovieClipRef device = glyph->GetGlyphClip()->GetChildByName("device");
    Math::KyVector2 low, high;
    ASSERT_TRUE(device.IsValid() && KyMovieClipUtils::GetChildrenBounds(device.GetClip(), low, high));
    // Bounds that are centred on the origin add up to 0, as -30 and 30 do. A shift moves both
    // edges and so counts twice: the tolerance of 1 allows half a unit off centre.
    EXPECT_NEAR(low.x + high.x, 0.0f, 1.0f);
    EXPECT_NEAR(low.y + high.y, 0.0f, 1.0f);
    // With the place at 660 and half of the 60 high cap below it, the lower edge comes to 690.
    EXPECT_LE(place.y + high.y, 720.0f) << "the cap is cut by the view's bottom edge";
    // The press line and the cap's name, every character inside the view;
    // the name's characters sit on the cap.
    size_t texts = 0;
    float nameX = 0.0f;
    float nameY = 0.0f;
    size_t names = 0;
    for (const KyRecordingRenderContext::Quad& quad : context.m_quads)
    {
        // Quads without a texture belong to plain shapes. The textured ones are taken as
        // characters, which the count after the loop confirms.
        if (quad.m_texture == nullptr)
            continue;
        ++texts;
        for (const Math::KyVector3& corner : quad.m_p)
        {
            EXPECT_TRUE(corner.x >= 0.0f && corner.x <= 1280.0f && corner.y >= 0.0f && corner.y <= 720.0f)
                << "a character drawn at " << corner.x << ", " << corner.y;
        }
        // Splits the two texts by height: the key's name lies around 660, the press line above
        // 600. The later check for exactly five names shows that nothing else falls below the
        // split.
        if (quad.m_p[0].y > 600.0f)
        {
            // A quarter of the four corners' sum is the quad's centre. Summed over the name and
            // divided by its number of characters, it gives the middle of the whole word.
            nameX += 0.25f * (quad.m_p[0].x + quad.m_p[1].x + quad.m_p[2].x + quad.m_p[3].x);
            nameY += 0.25f * (quad.m_p[0].y + quad.m_p[1].y + quad.m_p[2].y + quad.m_p[3].y);
            ++names;
        }
    }
    // The press line is written here without its spaces because a space draws no quad: 17
    // characters for the line and 5 for the cap make 22.
    EXPECT_EQ(texts, std::strlen("PressEnterorStart") + std::strlen("Enter"));
    ASSERT_EQ(names, std::strlen("Enter"));
    EXPECT_NEAR(nameX / float(names), 640.0f, 6.0f);
    EXPECT_NEAR(nameY / float(names), 660.0f, 6.0f);
    // The lookups and the device manager are shared by the whole process, so they are reset for
    // the tests that follow.
    KyButtonHelp::SetBindingLookup(nullptr);
    KyInputUtils::SetTextLookup(nullptr);
    PlatformInputDeviceManager::DestroyInstance();
}

TEST_F(InitialInteractiveMenuTest, TheSequenceWaitsHalfASecondThenForAPlayerWithoutAnInvitation)
{
    // The first stop at 0.3 s lies inside the half second's delay, the second at 0.7 s in total
    // lies past it.
    Tick(0.3f);
    EXPECT_EQ(State(), States::kDelayBeforeSignIn);
    EXPECT_TRUE(m_menu->GetPressButtonGlyph()->IsVisible());
    Tick(0.4f);
    EXPECT_EQ(State(), States::kWaitingForSignIn) << "no invitation: no download, no wait for its data";
    EXPECT_FALSE(m_menu->GetInviteStatusItem()->IsVisible());
    // Nobody seated: it waits as long as it takes.
    Tick(30.0f, 0.1f);
    EXPECT_EQ(State(), States::kWaitingForSignIn);
    EXPECT_TRUE(m_menus->IsMenuOnTop("InitialInteractiveMenu"));
}

TEST_F(InitialInteractiveMenuTest, LeavingTheTitleFreezesItsSequenceAndAReturnStartsItOver)
{
    Tick(1.0f);
    ASSERT_EQ(State(), States::kWaitingForSignIn);
    m_menus->RemoveMenu("InitialInteractiveMenu");
    Tick(0.1f);
    EXPECT_FALSE(m_menu->IsScreenActive());
    m_menus->PushMenu("InitialInteractiveMenu");
    // The state was already past the delay before the menu was removed. Since 0.1 s is less than
    // the half second, finding the delay again proves a new start, not a sequence that went on
    // where it was.
    Tick(0.1f);
    EXPECT_TRUE(m_menu->IsScreenActive());
    EXPECT_EQ(State(), States::kDelayBeforeSignIn);
}

namespace
{
// The title with a real network system over the platform's lobbies: the
// invitation's session data is the inviting lobby's published values.
class FirstScreenInviteTest : public InitialInteractiveMenuTest
{
protected:
    void SetUp() override
    {
        // The base has already pushed the title, which began its sequence without any invitation.
        // It is taken down again at the end of this set-up, so that each test can push it with its
        // own invitation waiting.
        InitialInteractiveMenuTest::SetUp();
        KyNetworkDownloader::SetInstance(&m_store);
        m_lobbies = std::make_unique<FirstScreenLobbies>();
        IKyNet* net = nullptr;
        // The lobbies have to exist by now, because the network system is made on their endpoint.
        ASSERT_EQ(PlatformKyNet::Create(&m_session, KyNetConfig(), net, &m_lobbies->endpoint), 0);
        // The same id as the owner's lobbies use, so both sides belong to one application.
        net->SetAppId(FirstScreenLobbies::kAppId);
        ASSERT_TRUE(m_session.Initialize(net));
        m_host.game = &m_session;
        m_monitor = std::make_unique<KyGameUserJoinMonitor>(nullptr, nullptr, &m_session, nullptr, m_menus, nullptr);
        m_host.monitor = m_monitor.get();
        m_menus->RemoveMenu("InitialInteractiveMenu");
        // The base's version moves only the menus; the network stays untouched while the title
        // leaves.
        InitialInteractiveMenuTest::Tick(0.1f);
    }
    void TearDown() override
    {
        KyEngine::SetCommandLine("");
        // The menus are destroyed first because the title reaches the join monitor through the
        // host. Then the host's pointer is cleared, and only after that is the monitor itself
        // freed.
        InitialInteractiveMenuTest::TearDown();
        m_host.monitor = nullptr;
        m_monitor.reset();
        KyNetworkDownloader::SetInstance(nullptr);
    }
    // Ticks the title and, unless held back, the network and the owner's lobbies.
    void Tick(float seconds, float dt = 0.1f)
    {
        for (float t = 0.0f; t < seconds; t += dt)
        {
            m_menus->Tick(dt);
            if (m_answering)
                PumpNetwork(dt);
        }
    }
    void PumpNetwork(float dt)
    {
        m_session.GetNetworkSystem()->Update(dt);
        m_lobbies->owner.Lobbies().Update(dt);
    }
    // An invitation to the owner's lobby, then the title from its start to
    // its query of the invitation's data.
    void StartInvited(bool inGameInvite = false, uint64_t lobby = 0)
    {
        KyNetInviteInfo invite;
        invite.lobbyId = lobby != 0 ? lobby : m_lobbies->room;
        invite.userId = m_lobbies->ownerId;
        // The flag has the opposite sense of the parameter: an in-game invitation is sent as 0.
        invite.notInGame = inGameInvite ? 0 : 1;
        m_session.NotifyInviteReceived(invite);
        m_menus->PushMenu("InitialInteractiveMenu");
        // Bounded to 100 steps, about 10 s, so a sequence that gets stuck fails the check below
        // instead of looping for ever.
        for (int frame = 0; frame < 100 && State() != States::kWaitForInviteSessionData; ++frame)
            Tick(0.1f);
        ASSERT_EQ(State(), States::kWaitForInviteSessionData);
    }
    // Asks the session, not the title, whether the queried data is still held. The pointer it
    // hands out is not used.
    bool HoldsInviteData()
    {
        IKyNetGameInviteSessionData* data = nullptr;
        return m_session.IsGameInviteSessionDataAvailable(data);
    }
    // Gives an empty text unless the prompt is showing and has a line, so that lines left from an
    // earlier prompt cannot pass for a new one.
    std::string FirstPromptLine() const
    {
        return m_menus->IsMenuActive("PromptMenu") && m_prompt->GetLineCount() > 0 ? m_prompt->GetLine(0) : "";
    }

    FirstScreenStore m_store;
    // The game's join monitor: the invitation names the one person who may join.
    std::unique_ptr<KyGameUserJoinMonitor> m_monitor;
    KyNetTestLog m_log;
    // Off, neither the network nor the owner's lobbies are updated, which leaves a query
    // unanswered.
    bool m_answering = true;
};
}  // namespace

// The lobby's values are read once 4 s have passed: the inviter's name goes
// on the status box and a private lobby's join code is kept for the join.
TEST_F(FirstScreenInviteTest, TheInvitationsDataIsReadAfterFourSecondsAndBackCancelsIt)
{
    // "59" is the title's own version, as the mismatch log in the next test shows with mine(59),
    // so this lobby passes the version check.
    m_lobbies->Publish("59", "1", "4321");
    StartInvited();
    EXPECT_EQ(m_log.Count("Began querying invite session data"), 1);
    EXPECT_EQ(m_menu->GetInviteStatusItem()->GetState(), KyInviteStatusMenuItem::kStateGetting);
    Tick(3.5f);
    EXPECT_EQ(State(), States::kWaitForInviteSessionData) << "the answer is in, but not read before 4 s";
    EXPECT_FALSE(m_monitor->IsActive()) << "nobody joins before the invitation is read";
    // Brings the wait to about 4.2 s, just past the earliest time for reading.
    Tick(0.7f);
    ASSERT_EQ(State(), States::kWaitingForSignIn);
    EXPECT_TRUE(m_monitor->IsActive()) << "the invited person may join now";
    EXPECT_TRUE(m_menu->HasInviteData());
    EXPECT_STREQ(m_menu->GetInviteText(), "Alex");
    EXPECT_EQ(m_menu->GetInviteJoinCode(), 4321u);
    EXPECT_TRUE(m_menu->DoesInviteRequireJoinCode());
    EXPECT_EQ(m_menu->GetInviteStatusItem()->GetState(), KyInviteStatusMenuItem::kStateWaiting);
    EXPECT_STREQ(m_menu->GetInviteStatusItem()->GetName(), "Alex");
    EXPECT_FALSE(HoldsInviteData()) << "released once read";
    // Reading releases the queried data but not the invitation, which stays until it is cancelled,
    // as the Back below does.
    EXPECT_TRUE(m_session.HasInvite());
    EXPECT_TRUE(m_monitor->HasRequiredUser()) << "the join monitor takes only the invited person";
    EXPECT_EQ(m_monitor->GetRequiredUserId(), m_lobbies->ownerId);
    EXPECT_STREQ(m_monitor->GetRequiredUserName(), "Alex");

    // Back has to undo all that the reading set up: the monitor's required user, the session's
    // invitation, the status box and the title's own copy of the name and code.
    m_menu->OnBack(0);
    EXPECT_FALSE(m_monitor->HasRequiredUser());
    EXPECT_FALSE(m_session.HasInvite());
    EXPECT_FALSE(m_menu->GetInviteStatusItem()->IsVisible());
    EXPECT_STREQ(m_menu->GetInviteText(), "");
    EXPECT_FALSE(m_menu->DoesInviteRequireJoinCode());
}

// What the lobby publishes decides: the join code counts only for a private
// lobby reached from outside the game, and a version that is missing,
// misspelt, unreadable or another build's is refused with its own texts
// (which stay for every later invitation error of the run).
TEST_F(FirstScreenInviteTest, ThePublishedValuesDecideTheJoinCodeAndTheVersionCheck)
{
    // One published lobby and what the title should make of it. The logged text is null for
    // accepted cases, where no mismatch line is checked.
    struct Case
    {
        const char* name;
        const char* versionKey;
        const char* version;
        const char* isPrivate;
        bool inGameInvite;
        bool accepted;
        bool requiresJoinCode;
        const char* logged;
    };
    // The refused versions are chosen to catch loose parsing. "59x" would pass if reading stopped
    // at the first character that is no digit. 4294967355 is 2 to the power of 32 plus 59, so cut
    // down to 32 bits it would read as 59. Both must count as 0. The accepted cases each lack one
    // of the two conditions for a join code; the test above covers a lobby that meets both.
    const Case cases[] = {
        {"in-game invitation", "versionid", "59", "1", true, true, false, nullptr},
        {"public lobby", "versionid", "59", "0", false, true, false, nullptr},
        {"another build", "versionid", "58", "1", false, false, false, "invite(58) mine(59)"},
        {"misspelt key", "VersionId", "59", "1", false, false, false, "invite(0) mine(59)"},
        {"trailing text", "versionid", "59x", "1", false, false, false, "invite(0) mine(59)"},
        {"out of range", "versionid", "4294967355", "1", false, false, false, "invite(0) mine(59)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string mismatch = std::string("Invite NetworkVersionId mismatch ") + (c.logged ? c.logged : "");
        // The log gathers lines over all cases, and the last three log the same text. Each case
        // therefore checks for one line more than before, not for a total of one.
        const int mismatchesBefore = m_log.Count(mismatch);
        m_lobbies->Publish(c.version, c.isPrivate, "4321", c.versionKey);
        StartInvited(c.inGameInvite);
        Tick(4.3f);
        if (c.accepted)
        {
            ASSERT_EQ(State(), States::kWaitingForSignIn);
            EXPECT_EQ(m_menu->DoesInviteRequireJoinCode(), c.requiresJoinCode);
            // The code is read in either case; what changes is whether it is required.
            EXPECT_EQ(m_menu->GetInviteJoinCode(), 4321u);
        }
        else
        {
            ASSERT_EQ(State(), States::kInviteSessionDataError);
            EXPECT_EQ(FirstPromptLine(), "ksiErrorInviteVersionMismatch1");
            EXPECT_EQ(m_log.Count(mismatch), mismatchesBefore + 1);
            EXPECT_FALSE(m_session.HasInvite()) << "the invitation is dropped";
            // Answering the prompt lets the sequence go on to the wait for a player, now as if
            // nobody had been invited.
            m_prompt->AnswerPrompt(0);
            Tick(0.2f);
            EXPECT_EQ(State(), States::kWaitingForSignIn);
            EXPECT_FALSE(m_menu->HasInviteData());
        }
        EXPECT_FALSE(HoldsInviteData());
        // Taking the title down ends this run, so the next case's push starts the sequence from
        // its beginning.
        m_menus->RemoveMenu("InitialInteractiveMenu");
        Tick(0.1f);
    }
    // A later failure of another kind keeps the version texts.
    StartInvited(false, PlatformOnlineLobbies::MakeLobbyId(4444));
    // No lobby was created under this id, so the query fails once the search time is over; the
    // extra 4.5 s also cover the 4 s before any answer is read. In a fresh run this failure shows
    // the session-data texts, as the next test checks.
    Tick(PlatformOnlineLobbies::kFindSeconds + 4.5f);
    ASSERT_EQ(State(), States::kInviteSessionDataError);
    EXPECT_EQ(FirstPromptLine(), "ksiErrorInviteVersionMismatch1");
}

// A lobby nobody owns fails its query, and a query nobody answers is given
// up at 20 s; both show the session-data texts and release the data.
TEST_F(FirstScreenInviteTest, AFailedOrUnansweredQueryShowsTheSessionDataError)
{
    StartInvited(false, PlatformOnlineLobbies::MakeLobbyId(4444));
    Tick(PlatformOnlineLobbies::kFindSeconds + 4.5f);
    ASSERT_EQ(State(), States::kInviteSessionDataError);
    EXPECT_EQ(FirstPromptLine(), "ksiErrorInviteSessionData1");
    EXPECT_EQ(m_prompt->GetSettings().kind, 5);
    EXPECT_FALSE(m_menu->GetInviteStatusItem()->IsVisible());
    EXPECT_FALSE(HoldsInviteData());
    // While the prompt is open nobody can join. The monitor is switched on only when the answer
    // moves the sequence on.
    EXPECT_FALSE(m_monitor->IsActive());
    m_prompt->AnswerPrompt(0);
    Tick(0.2f);
    ASSERT_EQ(State(), States::kWaitingForSignIn);
    EXPECT_TRUE(m_monitor->IsActive()) << "the answer lets anybody join";
    // Ends the first run before the second, which needs a new title and a query of its own.
    m_menus->RemoveMenu("InitialInteractiveMenu");
    Tick(0.1f);
    EXPECT_FALSE(m_monitor->IsActive()) << "leaving the screen switches the monitor off";

    m_lobbies->Publish("59", "1", "4321");
    // Switched off before the title starts, so not even the first step of the query gets an
    // answer, although the lobby now has valid values.
    m_answering = false;
    StartInvited();
    // Stops just short of the 20 s; the 0.6 s that follow bring the wait to about 20.1 s.
    Tick(19.5f);
    EXPECT_EQ(State(), States::kWaitForInviteSessionData);
    Tick(0.6f);
    ASSERT_EQ(State(), States::kInviteSessionDataError);
    EXPECT_EQ(FirstPromptLine(), "ksiErrorInviteSessionData1");
    EXPECT_FALSE(HoldsInviteData());
}

// An answer read in the tick that reaches 20 s is taken: the give-up does
// not follow the decision in the same tick.
TEST_F(FirstScreenInviteTest, AnAnswerReadAsTheTimeRunsOutIsTaken)
{
    m_lobbies->Publish("59", "0", "0");
    m_answering = false;
    StartInvited();
    Tick(19.8f);
    ASSERT_EQ(State(), States::kWaitForInviteSessionData);
    // Updates the network alone. The answer comes in while the title's clock stays at about 19.8
    // s.
    for (int i = 0; i < 5; ++i)
        PumpNetwork(0.1f);
    // This single tick carries the wait from about 19.8 to 20.2 s, so the answer is read in the
    // same tick that passes the limit.
    m_menus->Tick(0.4f);
    // A tick without time gives a pending change of state its turn and cannot itself cause a
    // timeout.
    m_menus->Tick(0.0f);
    EXPECT_EQ(State(), States::kWaitingForSignIn);
    EXPECT_TRUE(m_menu->HasInviteData());
    EXPECT_FALSE(m_menus->IsMenuActive("PromptMenu"));
}

// Without a valid connection no query starts.
TEST_F(FirstScreenInviteTest, WithoutAValidConnectionTheInvitationFailsAtOnce)
{
    // The connection is changed before the title starts, so the sequence meets it when it comes to
    // the query.
    m_session.NotifyConnectionLevelChange(3);
    KyNetInviteInfo invite;
    invite.lobbyId = m_lobbies->room;
    m_session.NotifyInviteReceived(invite);
    m_menus->PushMenu("InitialInteractiveMenu");
    // Ticks directly instead of calling StartInvited, which insists on reaching the query state
    // that this run must not enter.
    Tick(11.5f);
    EXPECT_EQ(State(), States::kInviteSessionDataError);
    EXPECT_EQ(m_log.Count("Began querying invite session data"), 0);
    EXPECT_EQ(FirstPromptLine(), "ksiErrorInviteSessionData1");
}

namespace
{
// Tests the status box by itself, without a menu around it; the item is created here and destroyed
// through its own Destroy.
class InviteStatusMenuItemTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        m_item = new KyInviteStatusMenuItem();
    }
    void TearDown() override
    {
        m_item->Destroy();
        m_item = nullptr;
        KyGlyphDataFixture::TearDown();
    }
    KyMovieClipRef Box() const
    {
        // Finds the animated part inside the box's clip. Its current frame tells the layout, and
        // it holds the children for the vote side and the tap areas.
        return m_item->GetBox()->GetClip()->FindDescendantBySecondName("ui.prompt.largebox.anim");
    }
    // An anchor without a line gives a default hash, so a missing text shows up as a failed
    // comparison and not as a null access.
    KyHash KeyOn(int32_t anchor) const
    {
        const KyScreenFontRenderDelegate* line = m_item->GetLineOn(anchor);
        return line != nullptr ? line->GetTextKey() : KyHash();
    }
    KyInviteStatusMenuItem* m_item = nullptr;
};
}  // namespace

TEST_F(InviteStatusMenuItemTest, GettingThenWaitingChangesTheLinesAndFrameWithoutReopeningTheBox)
{
    EXPECT_FALSE(m_item->IsVisible());
    EXPECT_EQ(m_item->GetState(), KyInviteStatusMenuItem::kStateHidden);
    ASSERT_TRUE(m_item->ShowGettingInvite());
    EXPECT_TRUE(m_item->IsVisible());
    EXPECT_EQ(Box().GetCurrentFrame(), 10);
    EXPECT_EQ(Box().GetChild("voteside1").GetCurrentFrame(), 4);
    EXPECT_EQ(KeyOn(2), KyHash("ksiInviteStatusGetting1"));
    EXPECT_EQ(KeyOn(4), KyHash("ksiInviteStatusGetting3"));
    EXPECT_FALSE(m_item->GetOkGlyph()->IsVisible());

    KyMovieClipObject* clip = m_item->GetBox()->GetClip();
    // Parks the box on its last frame. If the next call opened it again, the clip would leave that
    // frame, which the check would notice.
    clip->GotoAndStop(clip->GetFrameCount(), false);
    ASSERT_TRUE(m_item->ShowWaiting("Alex"));
    EXPECT_EQ(clip->GetCurrentFrame(), clip->GetFrameCount()) << "from getting, the box does not open again";
    EXPECT_EQ(Box().GetCurrentFrame(), 9);
    EXPECT_EQ(KeyOn(1), KyHash("ksiInviteStatusWaiting1"));
    ASSERT_NE(m_item->GetLineOn(2), nullptr);
    // A player's name is not a dictionary key, so it is read as literal text while the other lines
    // are compared by key.
    EXPECT_STREQ(m_item->GetLineOn(2)->GetLiteralText(), "Alex") << "the name in the second line";
    EXPECT_EQ(KeyOn(4), KyHash("ksiInviteStatusWaiting4"));
    EXPECT_TRUE(m_item->GetOkGlyph()->IsVisible());
    EXPECT_TRUE(m_item->GetCancelGlyph()->IsVisible());

    // From hidden the box opens from its first frame.
    m_item->Hide();
    EXPECT_EQ(m_item->GetLineOn(1), nullptr) << "hidden, no text is drawn";
    // Parked on the last frame once more, so that frame 1 afterwards can come only from the box
    // opening anew.
    clip->GotoAndStop(clip->GetFrameCount(), false);
    m_item->ShowWaiting("Alex");
    EXPECT_EQ(clip->GetCurrentFrame(), 1);
}

TEST_F(InviteStatusMenuItemTest, NamesAreBoundedAndAMissingNameHidesTheBox)
{
    // The box is shown first; otherwise it would be hidden already and the missing name would have
    // nothing to hide.
    m_item->ShowGettingInvite();
    EXPECT_FALSE(m_item->ShowWaiting(nullptr));
    EXPECT_FALSE(m_item->IsVisible());
    EXPECT_FALSE(m_item->ShowWaiting(""));
    // Longer than the limit, so that the cut to 255 characters shows.
    const std::string longName(300, 'n');
    ASSERT_TRUE(m_item->ShowWaiting(longName.c_str()));
    EXPECT_EQ(std::string(m_item->GetName()).size(), 255u);
    m_item->ShowError();
    EXPECT_EQ(m_item->GetState(), KyInviteStatusMenuItem::kStateError);
    EXPECT_FALSE(m_item->IsVisible());
    EXPECT_STREQ(m_item->GetName(), "");
}

TEST_F(InviteStatusMenuItemTest, TheTapAreasFollowTheBoxAndTheGlyphsDecideNothing)
{
    m_item->ShowWaiting("Alex");
    // A tick of zero seconds lets the item bring its areas into line with the box before they are
    // asked about.
    m_item->Tick(0.0f);
    Math::KyVector3 yes, no;
    // The points come from the clip's own hit boxes, so the test still holds if the artwork moves
    // them.
    Box().GetChild("yeshitbox").GetWorldPosition(yes);
    Box().GetChild("nohitbox").GetWorldPosition(no);
    EXPECT_TRUE(m_item->IsInAcceptBox(Math::KyVector2(yes.x, yes.y)));
    EXPECT_FALSE(m_item->IsInCancelBox(Math::KyVector2(yes.x, yes.y)));
    EXPECT_TRUE(m_item->IsInCancelBox(Math::KyVector2(no.x, no.y)));
    EXPECT_FALSE(m_item->IsInAcceptBox(Math::KyVector2(0.0f, 0.0f)));
    m_item->ShowError();
    m_item->Tick(0.0f);
    // The same point was accepted while the box was shown, so the refusal comes from hiding and
    // not from the position.
    EXPECT_FALSE(m_item->HitTestPointer(Math::KyVector2(yes.x, yes.y))) << "hidden, it takes no taps";
}

// The hat overrides load on the default queue with the armory flagged as
// reloading from before the job is queued until its completion on the game
// thread; then the sequence hands over.
TEST_F(InitialInteractiveMenuTest, TheArmoryReadsAsReloadingWhileTheHatOverridesLoad)
{
    KyGameDesignData design;
    KyArmoryLibrary* armory = design.GetArmoryLibrary();
    // The flag starts cleared, so that finding it set later can come only from the load that the
    // sequence queues.
    KyHatDataSerializer::SetHatsReloading(armory, false);
    KyHatData hat;
    hat.id = 300;
    hat.name = "test hat";
    armory->AddHatData(hat);
    // The override hides the hat's own flag, which is true. When awardable reads true at the end,
    // the override has been undone.
    armory->OverrideHatAwardable(300, false);
    m_host.armory = armory;
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::GetInstance();
    Tick(1.0f);
    ASSERT_EQ(State(), States::kWaitingForSignIn);
    // No file can be read: the earlier override is undone all the same.
    KyResourceManager* resources = KyResourceManager::PeekInstance();
    // The manager is remembered and taken away for the time of the load, and put back only after
    // the queue is idle, so that the job cannot find it halfway through.
    KyResourceManager::SetInstance(nullptr);
    m_menu->ChangeState(States::kApplyHatsOverride);
    // The job is queued some ticks after the change of state. The loop stops as soon as the queue
    // is busy, and gives up after ten ticks.
    for (int frame = 0; frame < 10 && !creator->IsQueueBusy(creator->GetDefaultQueue()); ++frame)
        m_menus->Tick(1.0f / 60.0f);
    // Both readings are kept in variables and checked later. They have to be taken before the wait
    // below, and an assertion that failed here would leave the test with the resource manager
    // still missing.
    const bool busy = creator->IsQueueBusy(creator->GetDefaultQueue());
    const bool reloading = KyHatDataSerializer::IsHatsReloading(armory);
    // Besides the job, its completion has to be through when this returns, since that is what
    // clears the flag.
    creator->WaitUntilIdle();
    KyResourceManager::SetInstance(resources);
    ASSERT_TRUE(busy) << State();
    EXPECT_TRUE(reloading) << "flagged before the job completes";
    EXPECT_FALSE(KyHatDataSerializer::IsHatsReloading(armory)) << "cleared once the job completed";
    EXPECT_TRUE(armory->FindHat(300)->awardable) << "the armory's own flag comes back before the file is read";
    Tick(0.1f);
    EXPECT_EQ(State(), States::kTransitionToNextMenu);
    // The armory belongs to the local design data, which is gone before the fixture's TearDown
    // runs.
    m_host.armory = nullptr;
    KyAsyncResourceCreator::DestroyInstance();
}

namespace
{
// The end of the sequence with the override store answering each request.
class FirstScreenEndTest : public InitialInteractiveMenuTest
{
protected:
    void SetUp() override
    {
        // The game thread is marked before anything else is set up, and the mark is cleared last
        // in TearDown, so it covers the whole life of the menus and the creator.
        KyGameThread::SetCurrent();
        InitialInteractiveMenuTest::SetUp();
        KyNetworkDownloader::SetInstance(&m_store);
        // Runs the normal start up to the wait for a player. From there each test jumps to the
        // step it is about with ChangeState.
        Tick(1.0f, 0.1f);
        ASSERT_EQ(State(), States::kWaitingForSignIn);
    }
    void TearDown() override
    {
        // The menus go first so that they can queue nothing more. Then the creator finishes its
        // jobs and is destroyed, and the store is taken away last, because a job might still ask
        // for it.
        InitialInteractiveMenuTest::TearDown();
        // Peeks instead of getting the instance, which avoids making a creator just to destroy it.
        if (KyAsyncResourceCreator* creator = KyAsyncResourceCreator::PeekInstance())
            creator->WaitUntilIdle();
        KyAsyncResourceCreator::DestroyInstance();
        KyNetworkDownloader::SetInstance(nullptr);
        KyGameThread::Clear();
    }

    FirstScreenStore m_store;
};
}  // namespace

// A remote data load that never completes (nothing completes the creator's
// jobs here) holds the sequence for 10 s and no longer.
TEST_F(FirstScreenEndTest, ASlowRemoteDataLoadHoldsTheSequenceForTenSeconds)
{
    KyGameRemoteData remote;
    m_host.remote = &remote;
    // The store answers with a failure, so this also shows that a failed override download does
    // not hold up the sequence.
    m_store.status = 500;
    m_menu->ChangeState(States::kLoadRemoteData);
    // 9.8 s stay under the limit of 10 s; the next half second goes past it, to about 10.3 s.
    Tick(9.8f, 0.1f);
    EXPECT_EQ(State(), States::kLoadRemoteData);
    EXPECT_FALSE(remote.IsLoaded());
    EXPECT_EQ(m_store.requests, 0) << "the override package waits for the remote data";
    Tick(0.5f, 0.1f);
    EXPECT_NE(State(), States::kLoadRemoteData);
    Tick(0.5f, 0.1f);
    // The count was 0 during the whole wait, so the single request was made after the limit had
    // passed.
    EXPECT_EQ(m_store.requests, 1) << "then it is updated";
    EXPECT_EQ(State(), States::kTransitionToNextMenu);
    m_host.remote = nullptr;
}

// A download the store refuses for the local clock ends in the clock
// warning, whose OK hands over without reading the hat overrides again.
TEST_F(FirstScreenEndTest, AClockRefusalShowsTheTimeSkewWarningAndSkipsTheHatOverrides)
{
    KyGameDesignData design;
    KyArmoryLibrary* armory = design.GetArmoryLibrary();
    KyHatDataSerializer::SetHatsReloading(armory, false);
    m_host.armory = armory;
    m_store.status = 403;
    // The error code in the body is what tells a refusal over the clock from other refusals with
    // the same status.
    m_store.body = "<Error><Code>RequestTimeTooSkewed</Code></Error>";
    m_menu->ChangeState(States::kDownloadOverrideDataOnExit);
    Tick(0.5f, 0.1f);
    ASSERT_EQ(State(), States::kShowTimeSkewWarning);
    EXPECT_EQ(m_store.requests, 1);
    ASSERT_TRUE(m_menus->IsMenuActive("PromptMenu"));
    ASSERT_EQ(m_prompt->GetLineCount(), 4);
    for (int32_t line = 0; line < 4; ++line)
        EXPECT_EQ(std::string(m_prompt->GetLine(line)), "ksiWarningTimeSkew" + std::to_string(line + 1));
    EXPECT_EQ(m_prompt->GetSettings().kind, 5);
    EXPECT_EQ(m_prompt->GetSettings().okLabelId, 4);
    EXPECT_EQ(m_prompt->GetButtonMode(), 0);
    Tick(2.0f, 0.1f);
    EXPECT_EQ(State(), States::kShowTimeSkewWarning) << "it waits for the answer";

    m_prompt->AnswerPrompt(0);
    Tick(0.2f, 0.1f);
    EXPECT_EQ(State(), States::kTransitionToNextMenu);
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::PeekInstance();
    // No creator at all also means that no load was queued; peeking keeps the check from creating
    // one.
    EXPECT_TRUE(creator == nullptr || !creator->IsQueueBusy(creator->GetDefaultQueue()));
    EXPECT_FALSE(KyHatDataSerializer::IsHatsReloading(armory)) << "no hat overrides load was started";
    m_host.armory = nullptr;
}
