/*
 * Filters one text in the background and reports it afterwards. Create runs the platform filter
 * and stores the outcome in m_text and m_result; OnCreated later passes both to the completion
 * unless the job was cancelled. The cancel flag is atomic because the two sides run on different
 * threads.
 */
#include "game/online/PlatformStringValidatorOperation.h"

#include "engine/core/KyLog.h"
#include "platform/online/PlatformSteamInterfaces.h"

PlatformStringValidatorOperation::PlatformStringValidatorOperation(int32_t handle, int32_t kind, uint64_t sourceId,
                                                                   const char* text, Completion completion,
                                                                   void* object, int64_t context, ISteamUtils* filter)
    : m_handle(handle), m_kind(kind), m_sourceId(sourceId), m_text(text != nullptr ? text : ""),
      m_completion(completion), m_object(object), m_context(context), m_filter(filter)
{
}

int32_t PlatformStringValidatorOperation::GetFilterContext(int32_t kind)
{
    switch (kind)
    {
    case 0:
        return 3;
    case 1:
        return 2;
    case 2:
        return 1;
    default:
        return 0;
    }
}

void PlatformStringValidatorOperation::Create(const char*)
{
    ISteamUtils* utils = m_filter != nullptr ? m_filter : SteamUtils();
    if (utils == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformStringValidatorOperation::Create", "ISteamUtils is invalid");
        // The text stays as it was given, so the completion's failed flag is what marks it as
        // unfiltered.
        m_result = 1;
        return;
    }
    // Room for the whole text and its terminator, blank until filtered.
    const uint32_t capacity = uint32_t(m_text.size()) + 1;
    // For "abc" this is four bytes: three blanks and the terminator.
    std::string output(capacity, ' ');
    output[capacity - 1] = 0;
    utils->FilterText(GetFilterContext(m_kind), m_sourceId, m_text.c_str(), output.data(), capacity);
    // Copies up to the first zero, which drops the tail when the filtered text is shorter.
    m_text = output.c_str();
    m_result = 0;
}

void PlatformStringValidatorOperation::OnCreated(const char*)
{
    if (m_cancelled.load() || m_completion == nullptr)
        return;
    m_completion(m_object, m_handle, m_result != 0, m_text.c_str(), m_context);
}

bool PlatformStringValidatorOperation::RequestCancel()
{
    // Does not interrupt a running filter; it only silences OnCreated.
    m_cancelled.exchange(true);
    return true;
}
