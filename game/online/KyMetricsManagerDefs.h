#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

struct KyAveragePlayerMetrics;
struct KyGlobalAverageMetrics;

// The metrics manager's transfer helpers, shared by its jobs.
namespace KyMetricsManagerDefs
{
struct NetworkWriterHelper
{
    // Uploads the text (zipped when compress is set) to the upload endpoint
    // under a new session key, cancelling when the job's flag is set; true
    // when the store answered 200.
    static bool UploadBufferToNetwork(std::mutex& lock, bool& cancel, const char* text, uint32_t length,
                                      bool compress);
};

// The cache file's cipher, keyed by the length alone: it keeps the file from
// being read as plain text, and hides nothing from anyone with the program.
void CipherCache(uint8_t* data, int32_t length, bool encipher);
// Pads the text with blanks to a whole number of 8-byte blocks (within the
// capacity); the new length.
int32_t PadToBlocks(char* text, int32_t length, uint32_t capacity);

// "opal3/metrics/sessions-<date>-<uuid>.<extension>", at most 255 characters.
std::string MakeUploadKey(const char* date, const char* uuid, const char* extension);

// Reads the average player metrics JSON into the four per-player-count
// records and the global record (decile lists are appended to); false for
// text that is not a JSON object, in which case nothing is changed.
bool ParseAveragePlayerMetrics(const char* text, size_t length, KyAveragePlayerMetrics (&averages)[4],
                               KyGlobalAverageMetrics& global);
}  // namespace KyMetricsManagerDefs
