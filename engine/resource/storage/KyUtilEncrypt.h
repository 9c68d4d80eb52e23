#pragma once

#include <cstdint>

struct KyStorageEncryptInput;
struct KyStorageEncryptOutput;

// Enciphers and deciphers player files for the player a storage request's
// context names. The context is opaque here: a resolver turns it into the
// player's 64-bit storage id. The game installs one that reads its game
// user's platform user; without one, any non-null context means the local
// user of the online layer.
class KyUtilEncrypt
{
public:
    typedef uint64_t (*UserIdResolver)(const void* context);

    // False (with "failed to build encryption key for user") when the context
    // is null or names no id; the output is then unchanged.
    static bool Encrypt(const void* context, const KyStorageEncryptInput* input, KyStorageEncryptOutput* output);
    // As Encrypt; a failure also clears the output.
    static bool Decrypt(const void* context, const KyStorageEncryptInput* input, KyStorageEncryptOutput* output);

    // Null restores the default (the online layer's local user).
    static void SetUserIdResolver(UserIdResolver resolver);
    // The id the context names; 0 for none (a null context gives 0).
    static uint64_t GetUserId(const void* context);
};
