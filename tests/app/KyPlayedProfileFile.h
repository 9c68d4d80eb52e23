#pragma once

// The profile file ("vykb_save/user1.dat", save slot 0) a run of the program
// left in its user folder, opened and written with the folder's player id
// ("online_user_id.txt") as the game opens and writes it.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/resource/storage/KyStorageEncrypt.h"
#include "game/profile/KyGameUserProfile.h"

namespace
{
// False when there is no file or it does not open.
struct PlayedProfileFile
{
    std::string path;
    uint64_t playerId = 0;

    bool Read(KyGameUserProfile& profile) const
    {
        std::ifstream in(path, std::ios::binary);
        const std::string sealed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        KyStorageEncryptInput input;
        input.m_data = reinterpret_cast<const uint8_t*>(sealed.data());
        input.m_size = int32_t(sealed.size());
        KyStorageEncryptOutput output;
        if (sealed.empty() || !KyStorageEncrypt::Decrypt(playerId, &input, &output))
            return false;
        // The payload is followed by zero bytes inside the buffer.
        const bool loaded = KyGameUserProfile::LoadFromBuffer(reinterpret_cast<const char*>(output.m_data),
                                                              output.m_size + 1, &profile, nullptr);
        KyStorageEncrypt::FreeOutput(&output);
        return loaded;
    }
    bool Write(KyGameUserProfile& profile) const
    {
        KyStringFixed<0> text;
        if (!KyGameUserProfile::SaveToString(text, &profile, 0, 1))
            return false;
        KyStorageEncryptInput input;
        input.m_data = reinterpret_cast<const uint8_t*>(text.CStr());
        input.m_size = int32_t(text.Length());
        KyStorageEncryptOutput output;
        if (!KyStorageEncrypt::Encrypt(playerId, &input, &output))
            return false;
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(output.m_data), output.m_size);
        KyStorageEncrypt::FreeOutput(&output);
        return true;
    }
};

inline PlayedProfileFile FindPlayedProfile(const std::string& folder)
{
    PlayedProfileFile file;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.path().filename() == "user1.dat" && entry.path().parent_path().filename() == "vykb_save")
            file.path = entry.path().string();
    unsigned long long id = 0;
    if (FILE* ids = std::fopen((folder + "/online_user_id.txt").c_str(), "r"))
    {
        if (std::fscanf(ids, "%llu", &id) != 1)
            id = 0;
        std::fclose(ids);
    }
    file.playerId = id;
    return file;
}
}  // namespace
