/*
 * Maps gore event words to table indexes and keeps one atomic byte of gore flags for each event.
 * KyGoreLibrarySerializer clears and refills those bytes during a load. Each byte is stored and
 * read on its own, so a reader during a load can see one event updated and another still 0. Flag
 * words are not resolved here but passed on to the published KyGoreLibrary.
 */
#include "game/data/KyGoreDamageRequestType.h"

#include <atomic>
#include <cstring>

#include "engine/core/KyLog.h"
#include "game/data/KyGoreLibrary.h"

namespace
{
// Written by the gore reader on the loader thread, read by the health
// component on the game thread.
std::atomic<uint8_t> g_eventFlags[KyGoreDamageRequestType::kGoreEventCount];
}

// Built on the first call; the reference lets the gore reader write the values that KyMeleeData's
// constructor later copies.
KyGoreDefaults& KyGoreDefaults::Get()
{
    static KyGoreDefaults s_defaults;
    return s_defaults;
}

namespace KyGoreDamageRequestType
{
eGoreEvent ParseGoreEventFromString(const char* text)
{
    const char* word = text != nullptr ? text : "";
    if (std::strcmp(word, "ondamage") == 0)
        return kGoreEventOnDamage;
    if (std::strcmp(word, "ontumble") == 0)
        return kGoreEventOnTumble;
    if (std::strcmp(word, "ondeath") == 0)
        return kGoreEventOnDeath;
    KyLog(kLogError, g_logChannelDefault, "KyGoreDamageRequestType::ParseGoreEventFromString",
          "Failed to resolve GoreEvent '%s'", word);
    return kGoreEventCount;
}

void ResetEventFlags()
{
    for (std::atomic<uint8_t>& flags : g_eventFlags)
        flags.store(0);
}

void SetEventFlags(int32_t goreEvent, KyGoreFlags flags)
{
    // Also drops kGoreEventCount, the result of a failed parse: index 3 would lie past the
    // three-element table.
    if (goreEvent >= 0 && goreEvent < kGoreEventCount)
        g_eventFlags[goreEvent].store(ToBits(flags));
}

KyGoreFlags GetEventFlags(int32_t goreEvent)
{
    if (goreEvent < 0 || goreEvent >= kGoreEventCount)
        return KyGoreFlags::kNone;
    return GoreFlagsFromBits(g_eventFlags[goreEvent].load());
}

KyGoreFlags ParseFlag(const KyStringFixed<64>& word)
{
    KyGoreLibrary* library = KyGoreLibrary::GetInstance();
    if (word.IsEmpty() || library == nullptr)
        return KyGoreFlags::kNone;
    return library->ParseFlagFromString(word);
}
}  // namespace KyGoreDamageRequestType
