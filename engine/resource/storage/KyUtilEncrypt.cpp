/*
 * Turns a request's context into a player id and passes that id to KyStorageEncrypt, refusing the
 * work when there is none. A file must be loaded under the same id it was saved with.
 */
#include "engine/resource/storage/KyUtilEncrypt.h"

#include <atomic>

#include "engine/core/KyLog.h"
#include "engine/resource/storage/KyStorageEncrypt.h"
#include "platform/online/PlatformOnline.h"

namespace
{
std::atomic<KyUtilEncrypt::UserIdResolver> g_resolver{nullptr};
}

void KyUtilEncrypt::SetUserIdResolver(UserIdResolver resolver) { g_resolver.store(resolver); }

uint64_t KyUtilEncrypt::GetUserId(const void* context)
{
    // Checked first, so an installed resolver is never called with null.
    if (context == nullptr)
        return 0;
    // One load into a local keeps the tested pointer and the called one the same, even if another
    // thread replaces the resolver in between.
    if (UserIdResolver resolver = g_resolver.load())
        return resolver(context);
    return PlatformOnline::GetLocalUserId();
}

bool KyUtilEncrypt::Encrypt(const void* context, const KyStorageEncryptInput* input, KyStorageEncryptOutput* output)
{
    const uint64_t id = GetUserId(context);
    if (id == 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KyUtilEncrypt::Encrypt", "failed to build encryption key for user");
        return false;
    }
    return KyStorageEncrypt::Encrypt(id, input, output);
}

bool KyUtilEncrypt::Decrypt(const void* context, const KyStorageEncryptInput* input, KyStorageEncryptOutput* output)
{
    const uint64_t id = GetUserId(context);
    if (id == 0)
    {
        // Clearing keeps a caller from picking up an earlier result's pointer or size after a
        // failure.
        if (output != nullptr)
            *output = KyStorageEncryptOutput();
        KyLog(kLogError, g_logChannelDefault, "KyUtilEncrypt::Decrypt", "failed to build encryption key for user");
        return false;
    }
    return KyStorageEncrypt::Decrypt(id, input, output);
}
