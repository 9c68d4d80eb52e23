// Join codes (the six symbols players type to join a friend's session) and
// small queries on the current session.
#include <cstring>
#include <strings.h>

#include "engine/core/KyEngine.h"
#include "engine/core/KyLog.h"
#include "game/online/KyGameServices.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/IKyProfileQueries.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionReplicationManager.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "net/IKyNet.h"

namespace KyGameSessionJoinCodes
{
// 26 symbols without the ones players mistake for others (B 8, I 1, O 0, S 5, Z 2).
constexpr char kAlphabet[] = "ACDEFGHJKLMNPQRTUVWXY34679";
constexpr uint32_t kBase = 26;
// 26^6 is 308,915,776, so any value of six base-26 digits fits in 32 bits.
constexpr uint32_t kLimit = 26u * 26u * 26u * 26u * 26u * 26u;  // 26^6
// Bit i of the number goes to bit (13 i + 5) mod 32; 13 is odd, so every bit
// lands on its own place.
constexpr uint32_t kStride = 13;
constexpr uint32_t kOffset = 5;

// Moves each bit without losing any, so different numbers give different results and 0 stays 0.
// Example: 1 has bit 0 set, which goes to bit 5, giving 32.
uint32_t Permute(uint32_t number)
{
    uint32_t out = 0;
    for (uint32_t bit = 0; bit < 32; ++bit)
        out |= ((number >> bit) & 1u) << ((bit * kStride + kOffset) & 31u);
    return out;
}

// Undoes Permute by reading each bit from the place Permute put it, so both must use the same
// stride and offset: 32 turns back into 1.
uint32_t Unpermute(uint32_t value)
{
    uint32_t out = 0;
    for (uint32_t bit = 0; bit < 32; ++bit)
        out |= ((value >> ((bit * kStride + kOffset) & 31u)) & 1u) << bit;
    return out;
}

// A character outside the alphabet counts as 0, the same as 'A', so a caller that must refuse such
// text has to check it beforehand, as ReadTypedJoinCode does.
uint32_t SymbolValue(char symbol)
{
    if (symbol >= 'a' && symbol <= 'z')
        symbol = char(symbol - 'a' + 'A');
    const char* found = std::strchr(kAlphabet, symbol);
    // strchr also finds the closing zero of the alphabet, at index 26, so symbol 0 is ruled out to
    // keep the digit below 26.
    return symbol != 0 && found != nullptr ? uint32_t(found - kAlphabet) : 0u;
}
}  // namespace KyGameSessionJoinCodes

namespace KyGameSessionUtils
{
// Writes the permuted number as base-26 digits, highest first. Number 1 permutes to 32, which is 1
// * 26 + 6, so its code is "AAAACH". Number 0 is refused, as DecodeJoinCode refuses it too.
bool EncodeJoinCode(uint32_t number, char (&out)[kJoinCodeLength + 1])
{
    using namespace KyGameSessionJoinCodes;
    // Terminates the code and leaves an empty string on every failing return.
    std::memset(out, 0, sizeof(out));
    if (number == 0)
        return false;
    uint32_t remaining = Permute(number);
    // Six symbols hold values below 26^6; a larger one would show as another code.
    if (remaining >= kLimit)
    {
        // Number 4 gets here: its bit 2 moves to bit 31, giving 2,147,483,648, which is above the
        // limit.
        KyLog(kLogError, g_logChannelDefault, "KyGameSessionUtils::EncodeJoinCode",
              "Join number %u cannot be shown as a join code", number);
        return false;
    }
    // 26^5, the weight of the first symbol. As remaining is below 26^6, each digit stays below 26
    // and inside the alphabet.
    uint32_t power = kLimit / kBase;
    for (uint32_t i = 0; i < kJoinCodeLength; ++i, power /= kBase)
    {
        const uint32_t digit = remaining / power;
        out[i] = kAlphabet[digit];
        remaining -= digit * power;
    }
    return true;
}

// Lenient reading: longer text counts by its last six symbols, and unknown characters count as 0.
// "CH" gives 1 * 26 + 6 = 32, which unpermutes to 1, just as "AAAACH" does. On failure out is 0.
bool DecodeJoinCode(const char* text, uint32_t& out)
{
    using namespace KyGameSessionJoinCodes;
    out = 0;
    if (text == nullptr || text[0] == 0)
        return false;
    const size_t length = std::strlen(text);
    const char* last = length > kJoinCodeLength ? text + length - kJoinCodeLength : text;
    const size_t used = length > kJoinCodeLength ? kJoinCodeLength : length;
    // Right-aligned: the places a short text leaves hold the value-0 symbol.
    uint32_t value = 0;
    for (size_t i = 0; i < kJoinCodeLength; ++i)
    {
        const size_t pad = kJoinCodeLength - used;
        const uint32_t digit = i < pad ? 0u : SymbolValue(last[i - pad]);
        value = value * kBase + digit;
    }
    const uint32_t number = Unpermute(value);
    // Unpermute gives 0 just for the value 0, so this refuses text whose symbols all count as 0,
    // such as "AAAAAA".
    if (number == 0)
        return false;
    out = number;
    return true;
}

// Strict reading: exactly six symbols, each from the alphabet in either case. The checks come
// before DecodeJoinCode because that would quietly cut, fill or replace what does not fit.
bool ReadTypedJoinCode(const char* text, uint32_t& out)
{
    using namespace KyGameSessionJoinCodes;
    out = 0;
    if (text == nullptr || std::strlen(text) != kJoinCodeLength)
        return false;
    for (size_t i = 0; i < kJoinCodeLength; ++i)
    {
        const char upper = text[i] >= 'a' && text[i] <= 'z' ? char(text[i] - 'a' + 'A') : text[i];
        if (std::strchr(kAlphabet, upper) == nullptr)
            return false;
    }
    uint32_t number = 0;
    char again[kJoinCodeLength + 1] = {};
    // The compare ignores case because EncodeJoinCode writes capitals while the typed text may
    // hold small letters.
    if (!DecodeJoinCode(text, number) || !EncodeJoinCode(number, again) ||
        strncasecmp(again, text, kJoinCodeLength) != 0)
        return false;
    out = number;
    return true;
}

bool IsNetworkSessionActive()
{
    const KyGameSessionManagerBase* session = KyGameServices::Get().m_sessionManager;
    return session != nullptr && session->IsNetworkSessionActive();
}

bool OpenSessionForJoining()
{
    const KyGameSessionManagerBase* session = KyGameServices::Get().m_sessionManager;
    IKyNet* net = session != nullptr ? session->GetNetworkSystem() : nullptr;
    // net is null whenever session is, so testing net first keeps the session calls off a null
    // pointer.
    if (net == nullptr || !session->IsNetworkSessionActive() || !net->IsHost())
        return false;
    return net->SetJoiningAllowed(true) == 0;
}

bool IsSessionOpenForJoining()
{
    const KyGameSessionManagerBase* session = KyGameServices::Get().m_sessionManager;
    IKyNet* net = session != nullptr ? session->GetNetworkSystem() : nullptr;
    return net != nullptr && session->IsNetworkSessionActive() && net->IsJoiningAllowed();
}

// Asks the session about an invite when exactly one seat has a platform user. With none or
// several, no single seat can be named, so the answer is false.
bool HasInviteForSingleLocalUser(KyGameSessionManagerBase* session, KyGameUserManagerBase* users)
{
    auto* seats = dynamic_cast<KyGameUserManager*>(users);
    if (session == nullptr || seats == nullptr || seats->GetCreatedUserCount() == 0)
        return false;
    int32_t signedIn = 0;
    int32_t slot = -1;
    for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        const KyGameUser* user = seats->GetLocalGameUser(i);
        if (user == nullptr || user->GetPlatformUser() == nullptr)
            continue;
        ++signedIn;
        // Holds the last match, which is the sole one when signedIn ends at 1.
        slot = i;
    }
    if (signedIn != 1)
        return false;
    return session->DetermineHasInvite(slot, KyEngine::GetCommandLine());
}

void ClearAllEntityCreateRequests()
{
    const KyGameSessionManagerBase* session = KyGameServices::Get().m_sessionManager;
    if (KyGameSessionReplicationManager* replication = session != nullptr ? session->GetReplicationManager() : nullptr)
        replication->ClearAllEntityCreateRequests();
}

void SetCameraFocusPositions(const float (*positions)[2], uint32_t count)
{
    const KyGameSessionManagerBase* session = KyGameServices::Get().m_sessionManager;
    KyGameSessionReplicationManager* replication = session != nullptr ? session->GetReplicationManager() : nullptr;
    if (replication == nullptr)
        return;
    Math::KyVector2 focus[4];
    // Six positions are cut to the first four, the size of focus; a count of 0 still reaches
    // SetFocusPositions.
    count = count < 4 ? count : 4;
    for (uint32_t i = 0; i < count; ++i)
        focus[i] = Math::KyVector2(positions[i][0], positions[i][1]);
    replication->SetFocusPositions(focus, count);
}

void ResetLocalUsers(IKyGameFlow* game)
{
    if (game != nullptr)
        ResetLocalUsers(game->GetGameUserManager(), game->GetProfileManager());
}

void ResetLocalUsers(KyGameUserManagerBase* users, KyGameUserProfileManager* profiles)
{
    auto* seats = dynamic_cast<KyGameUserManager*>(users);
    if (seats == nullptr)
        return;
    // Done before the profile queries are looked up, so the platform users are cleared even when
    // no queries exist.
    seats->ClearLocalPlatformUsers();
    const IKyProfileQueries* queries = IKyProfileQueries::Peek();
    if (queries == nullptr)
        return;
    for (int32_t i = 0; i < seats->GetUserCount(); ++i)
        if (KyGameUserProfile* profile = queries->GetLoadedProfile(seats->FindActiveGameUser(i)))
            queries->UnloadProfile(*profile);
    // The profile manager keeps four slots.
    for (int32_t i = 0; profiles != nullptr && i < seats->GetUserCount() && i < 4; ++i)
        queries->ResetProfileState(*profiles, i);
}

// Mean of the loaded profiles' values with each value as its own weight, so high values count
// more. Values 8 and 16 weigh 1 and 2: (8 * 1 + 16 * 2) / 3 = 13.33, where a plain mean gives 12.
double GetWeightedPerformance(KyGameUserManagerBase* users)
{
    const IKyProfileQueries* queries = IKyProfileQueries::Peek();
    if (users == nullptr || queries == nullptr)
        return 0.0;
    double weights = 0.0;
    double weighted = 0.0;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        const KyGameUserProfile* profile = queries->GetLoadedProfile(users->GetActiveGameUser(i));
        if (profile == nullptr)
            continue;
        const double value = queries->GetPerformanceValue(*profile);
        const double weight = value * 0.125;
        weights += weight;
        weighted += value * weight;
    }
    // Weights are an eighth of the values, so values adding up to 0.8 or less give 0; this also
    // keeps the division away from zero.
    return weights <= 0.1 ? 0.0 : weighted / weights;
}
}  // namespace KyGameSessionUtils
