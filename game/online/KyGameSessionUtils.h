#pragma once

#include <cstdint>

class IKyNetPlayer;
class IKyGameFlow;
class KyGameUserProfileManager;
class KyGameSessionIdRegistry;
class KyGameSessionManagerBase;
class KyGameUserBase;
class KyGameUserManagerBase;
class KyLevelModifierDataManager;
struct KyLevelResultsData;
struct KyMissionData;

// Who a game message goes to.
enum KyGameSessionSendTarget : int32_t
{
    kSendTargetAll = 0,        // every machine, or the one receiver when given
    kSendTargetAllIfHost = 1,  // as kSendTargetAll, only from the machine that holds authority
    kSendTargetHost = 2,       // the host's player; on the host only with local delivery
    kSendTargetNone = 3,       // nothing is sent
};

// How the network layer carries it (passed through to IKyNetPlayer::SendData).
enum KyGameSessionSendFlags : uint8_t
{
    kSendFlagReliable = 1,
    kSendFlagOncePerMachine = 2,  // a message to all reaches the first local player of each machine only
    kSendFlagViaHost = 4,
};

// The sending operations of game code, over the session manager and the user
// manager of the game services. Game thread; no lock of their own.
namespace KyGameSessionUtils
{
// Sends a whole message (header first) by target kind; true when the network
// layer took it. Without the header's local-delivery bit nothing goes out
// outside a network session; a given sender must be a player of this machine
// (null: the session manager's first local player).
bool SendMessage(const void* message, int32_t target, uint8_t flags, IKyNetPlayer* receiver, IKyNetPlayer* sender);
// Whether a send of that target kind would be attempted now; gameUserIndex -1
// means no particular user.
bool CanSendMessage(bool localDelivery, int32_t target, int32_t gameUserIndex);
// From one player to one player, without any of SendMessage's checks.
bool SendMessageToPlayer(const void* message, IKyNetPlayer* sender, IKyNetPlayer* receiver, uint8_t flags);
// The game's session player index of a network player: the network layer
// counts session users from 1, the game's users from 0 (-1 for null).
int32_t GetSessionPlayerIndexOf(const IKyNetPlayer* player);
// Whether a user is a remote user that plays on the machine of a message's
// sender (the sender's own player or another local player of that machine).
bool IsRemoteUserOfSender(const KyGameUserBase* user, const IKyNetPlayer* from);
// A peer's message 119 to a menu (a ready vote, named by the menu's hash):
// hands it to the menu manager with the sender's session user (its player
// index + 1). False without a menu manager or a sender.
bool DeliverMenuMessage(const uint8_t* message, IKyNetPlayer* from);

// --- Mission and post-level records in game messages (bodies after the header) ---
constexpr uint32_t kMissionBodySize = 660;       // message 33: a level is running
constexpr uint32_t kStagingExitBodySize = 656;   // message 133: leaving the staging screen
constexpr uint32_t kPostLevelBodySize = 1076;    // message 36: the post-level screens
constexpr uint32_t kMaxMissionModifiers = 32;
constexpr uint32_t kMaxPostLevelEntries = 64;

// Level modifiers travel as one-byte ids of their names (category 10) and of
// their text values (category 11); without both parts every slot is sent empty.
struct RecordContext
{
    const KyGameSessionIdRegistry* registry = nullptr;
    const KyLevelModifierDataManager* modifierData = nullptr;
};
// The design data's registry and level modifier data, where they are loaded.
RecordContext GetRecordContext();

// Past 32 modifiers the rest is left out (one error log); names are cut to
// fit their fields and always terminated.
void Convert(const KyMissionData& mission, uint32_t networkFrame, uint8_t value, const RecordContext& context,
             uint8_t (&body)[kMissionBodySize]);
void Convert(const KyMissionData& mission, uint8_t firstValue, uint8_t secondValue, const RecordContext& context,
             uint8_t (&body)[kStagingExitBodySize]);
// Past 64 entries the rest is left out.
void Convert(const KyLevelResultsData& results, uint8_t (&body)[kPostLevelBodySize]);
// Received bodies: the node-map coordinates read as signed bytes, empty or
// unregistered modifier slots are skipped, a name lacking its terminator is
// cut within its field. False (nothing written) for a body shorter than its size.
bool ConvertFromNetwork(const uint8_t* body, uint32_t size, const RecordContext& context, KyMissionData& mission,
                        uint32_t& networkFrame, uint8_t& value);
bool ConvertFromNetwork(const uint8_t* body, uint32_t size, const RecordContext& context, KyMissionData& mission,
                        uint8_t& firstValue, uint8_t& secondValue);
// The entry count is cut to 64 and to the entries the received bytes hold.
bool ConvertFromNetwork(const uint8_t* body, uint32_t size, KyLevelResultsData& results);

// --- Join codes: six symbols that stand for the session's join number ---
constexpr uint32_t kJoinCodeLength = 6;
inline uint32_t GetJoinCodeLength() { return kJoinCodeLength; }
// 0 gives "" (and false). A number whose permuted value needs more than six
// symbols cannot be shown: "" and false after an error log.
bool EncodeJoinCode(uint32_t number, char (&out)[kJoinCodeLength + 1]);
// Case-blind; the last six characters count, a shorter text is read as if
// padded on the left; unknown characters count as the first symbol. False
// (out 0) for a null or empty text and for a text that stands for 0.
bool DecodeJoinCode(const char* text, uint32_t& out);
// A code a player typed, the one check of every screen that takes one:
// exactly six symbols of the code's alphabet (either case) whose number
// encodes back to the typed text. False (out 0) for anything else.
bool ReadTypedJoinCode(const char* text, uint32_t& out);

// --- Session queries ---
bool IsNetworkSessionActive();
// On the host of a network session: takes joining members again (false
// elsewhere or when the network layer has no session).
bool OpenSessionForJoining();
bool IsSessionOpenForJoining();
// Exactly one local user signed in to the platform, and an invitation for it.
bool HasInviteForSingleLocalUser(KyGameSessionManagerBase* session, KyGameUserManagerBase* users);
void ClearAllEntityCreateRequests();
// Hands the remote players' camera positions (x, y pairs) to the session's
// replication, which sends them the entities they see first; nothing without
// a session.
void SetCameraFocusPositions(const float (*positions)[2], uint32_t count);
// Back to no local players: every local user loses its platform user, every
// active user's profile is unloaded and the profile manager's slots hold none.
void ResetLocalUsers(IKyGameFlow* game);
void ResetLocalUsers(KyGameUserManagerBase* users, KyGameUserProfileManager* profiles);
// The players' performance values weighted by themselves; 0 when their
// weights add up to 0.1 or less.
double GetWeightedPerformance(KyGameUserManagerBase* users);
}  // namespace KyGameSessionUtils
