#include "platform/video/PlatformVideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/PlatformMixer.h"

namespace
{
// FFmpeg is opened on the first video, not when the program starts: its
// libraries pull in well over a hundred others, which every process that
// links the engine would otherwise load (and relocate) at start-up.
enum PlatformVideoLibrary
{
    kVideoLibAvUtil,
    kVideoLibSwResample,
    kVideoLibSwScale,
    kVideoLibAvCodec,
    kVideoLibAvFormat,
    kVideoLibCount
};

#define PLATFORM_VIDEO_STRINGIFY2(x) #x
#define PLATFORM_VIDEO_STRINGIFY(x) PLATFORM_VIDEO_STRINGIFY2(x)

// The libraries of the major versions the decoder was compiled against, in
// the order of their dependencies.
const char* const kVideoLibraryNames[kVideoLibCount] = {
    "libavutil.so." PLATFORM_VIDEO_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." PLATFORM_VIDEO_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
    "libswscale.so." PLATFORM_VIDEO_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." PLATFORM_VIDEO_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." PLATFORM_VIDEO_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

// (library, function) for every FFmpeg function the decoder calls.
#define PLATFORM_VIDEO_FUNCTIONS(X) \
    X(kVideoLibAvUtil, av_log_set_level) \
    X(kVideoLibAvUtil, av_malloc) \
    X(kVideoLibAvUtil, av_free) \
    X(kVideoLibAvUtil, av_freep) \
    X(kVideoLibAvUtil, av_frame_alloc) \
    X(kVideoLibAvUtil, av_frame_free) \
    X(kVideoLibAvUtil, av_frame_unref) \
    X(kVideoLibAvUtil, av_channel_layout_default) \
    X(kVideoLibSwResample, swr_alloc_set_opts2) \
    X(kVideoLibSwResample, swr_init) \
    X(kVideoLibSwResample, swr_free) \
    X(kVideoLibSwResample, swr_get_out_samples) \
    X(kVideoLibSwResample, swr_convert) \
    X(kVideoLibSwScale, sws_getCachedContext) \
    X(kVideoLibSwScale, sws_scale) \
    X(kVideoLibSwScale, sws_freeContext) \
    X(kVideoLibAvCodec, av_packet_alloc) \
    X(kVideoLibAvCodec, av_packet_free) \
    X(kVideoLibAvCodec, av_packet_unref) \
    X(kVideoLibAvCodec, avcodec_find_decoder) \
    X(kVideoLibAvCodec, avcodec_alloc_context3) \
    X(kVideoLibAvCodec, avcodec_free_context) \
    X(kVideoLibAvCodec, avcodec_open2) \
    X(kVideoLibAvCodec, avcodec_parameters_to_context) \
    X(kVideoLibAvCodec, avcodec_receive_frame) \
    X(kVideoLibAvCodec, avcodec_send_packet) \
    X(kVideoLibAvFormat, av_read_frame) \
    X(kVideoLibAvFormat, av_find_best_stream) \
    X(kVideoLibAvFormat, avformat_alloc_context) \
    X(kVideoLibAvFormat, avformat_open_input) \
    X(kVideoLibAvFormat, avformat_find_stream_info) \
    X(kVideoLibAvFormat, avformat_close_input) \
    X(kVideoLibAvFormat, avio_alloc_context) \
    X(kVideoLibAvFormat, avio_context_free)

struct PlatformVideoCodecFunctions
{
#define PLATFORM_VIDEO_FUNCTION_POINTER(lib, name) decltype(&::name) name = nullptr;
    PLATFORM_VIDEO_FUNCTIONS(PLATFORM_VIDEO_FUNCTION_POINTER)
#undef PLATFORM_VIDEO_FUNCTION_POINTER
};

// Set once every function is found; never reset (the libraries stay loaded).
const PlatformVideoCodecFunctions* g_videoCodec = nullptr;
std::string g_videoCodecError;

// Loads the libraries once; false (with the reason in `error`) when one or a
// function of one is missing, every later call giving the same answer.
bool LoadVideoCodecFunctions(std::string& error)
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        void* libraries[kVideoLibCount] = {};
        for (int i = 0; i < kVideoLibCount; ++i)
        {
            libraries[i] = dlopen(kVideoLibraryNames[i], RTLD_NOW | RTLD_LOCAL);
            if (libraries[i] == nullptr)
            {
                const char* reason = dlerror();
                g_videoCodecError = std::string("video codec library unavailable: ") +
                                    (reason != nullptr ? reason : kVideoLibraryNames[i]);
                return;
            }
        }
        static PlatformVideoCodecFunctions s_functions;
#define PLATFORM_VIDEO_FUNCTION_LOOKUP(lib, name)                                               \
    s_functions.name = reinterpret_cast<decltype(&::name)>(dlsym(libraries[lib], #name));       \
    if (s_functions.name == nullptr)                                                            \
    {                                                                                           \
        g_videoCodecError = std::string("video codec function missing: ") + #name;              \
        return;                                                                                 \
    }
        PLATFORM_VIDEO_FUNCTIONS(PLATFORM_VIDEO_FUNCTION_LOOKUP)
#undef PLATFORM_VIDEO_FUNCTION_LOOKUP
        // Failures are answered through GetError; FFmpeg's own lines would
        // only repeat them on the console.
        s_functions.av_log_set_level(AV_LOG_FATAL);
        g_videoCodec = &s_functions;
    });
    if (g_videoCodec == nullptr)
        error = g_videoCodecError;
    return g_videoCodec != nullptr;
}

constexpr int kIoBufferSize = 32768;
// The sound queue keeps at most this many seconds; older samples are dropped
// when nothing drains it (no audio device, a paused voice).
constexpr int32_t kSoundQueueSeconds = 2;
constexpr uint32_t kStreamBlockBytes = 4096;
// Pictures larger than this are refused (damaged headers can claim anything).
constexpr uint32_t kMaxSide = 8192;
}  // namespace

// Where the bytes come from: a range of a file or a copy in memory.
struct PlatformVideoDecoder::Source
{
    FILE* m_file = nullptr;
    std::vector<uint8_t> m_memory;
    uint64_t m_begin = 0;
    uint64_t m_size = 0;
    uint64_t m_position = 0;

    ~Source()
    {
        if (m_file != nullptr)
            std::fclose(m_file);
    }

    static int Read(void* opaque, uint8_t* buffer, int wanted)
    {
        Source& source = *static_cast<Source*>(opaque);
        const uint64_t left = source.m_size - std::min(source.m_position, source.m_size);
        const uint64_t count = std::min<uint64_t>(left, uint64_t(std::max(wanted, 0)));
        if (count == 0)
            return AVERROR_EOF;
        size_t got = 0;
        if (source.m_file != nullptr)
        {
            if (fseeko(source.m_file, off_t(source.m_begin + source.m_position), SEEK_SET) != 0)
                return AVERROR(EIO);
            got = std::fread(buffer, 1, size_t(count), source.m_file);
        }
        else
        {
            std::memcpy(buffer, source.m_memory.data() + source.m_position, size_t(count));
            got = size_t(count);
        }
        if (got == 0)
            return AVERROR_EOF;
        source.m_position += got;
        return int(got);
    }

    static int64_t Seek(void* opaque, int64_t offset, int whence)
    {
        Source& source = *static_cast<Source*>(opaque);
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE)
            return int64_t(source.m_size);
        int64_t target = offset;
        if (whence == SEEK_CUR)
            target += int64_t(source.m_position);
        else if (whence == SEEK_END)
            target += int64_t(source.m_size);
        else if (whence != SEEK_SET)
            return -1;
        if (target < 0 || uint64_t(target) > source.m_size)
            return -1;
        source.m_position = uint64_t(target);
        return target;
    }
};

// The demuxer and the decoders of one pass through the file.
struct PlatformVideoDecoder::Codec
{
    AVFormatContext* m_format = nullptr;
    AVIOContext* m_io = nullptr;
    AVCodecContext* m_video = nullptr;
    AVCodecContext* m_audio = nullptr;
    SwsContext* m_scale = nullptr;
    SwrContext* m_resample = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int32_t m_resampleRate = 0;

    ~Codec()
    {
        g_videoCodec->av_frame_free(&m_frame);
        g_videoCodec->av_packet_free(&m_packet);
        g_videoCodec->swr_free(&m_resample);
        g_videoCodec->sws_freeContext(m_scale);
        g_videoCodec->avcodec_free_context(&m_video);
        g_videoCodec->avcodec_free_context(&m_audio);
        if (m_format != nullptr)
            g_videoCodec->avformat_close_input(&m_format);
        if (m_io != nullptr)
        {
            g_videoCodec->av_freep(&m_io->buffer);
            g_videoCodec->avio_context_free(&m_io);
        }
    }
};

// 16-bit stereo samples between the decoder and the mixer's stream hook.
struct PlatformVideoDecoder::SoundQueue
{
    std::mutex m_lock;
    std::deque<int16_t> m_samples;
    size_t m_limit = 0;
    bool m_on = true;
};

PlatformVideoDecoder::PlatformVideoDecoder() : m_sound(std::make_unique<SoundQueue>()) {}

PlatformVideoDecoder::~PlatformVideoDecoder() { Close(); }

bool PlatformVideoDecoder::OpenFile(const char* path, uint64_t offset, uint64_t size)
{
    Close();
    auto source = std::make_unique<Source>();
    source->m_file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (source->m_file == nullptr)
    {
        m_error = "cannot open file";
        return false;
    }
    if (fseeko(source->m_file, 0, SEEK_END) != 0)
    {
        m_error = "cannot read file";
        return false;
    }
    const uint64_t fileSize = uint64_t(ftello(source->m_file));
    if (offset > fileSize)
    {
        m_error = "offset beyond the end of the file";
        return false;
    }
    source->m_begin = offset;
    source->m_size = size == 0 ? fileSize - offset : std::min(size, fileSize - offset);
    m_source = std::move(source);
    return Open();
}

bool PlatformVideoDecoder::OpenMemory(const uint8_t* bytes, size_t size)
{
    Close();
    if (bytes == nullptr || size == 0)
    {
        m_error = "no bytes";
        return false;
    }
    m_source = std::make_unique<Source>();
    m_source->m_memory.assign(bytes, bytes + size);
    m_source->m_size = size;
    return Open();
}

bool PlatformVideoDecoder::IsOpen() const { return m_codec != nullptr; }

bool PlatformVideoDecoder::Open()
{
    m_error.clear();
    if (!LoadVideoCodecFunctions(m_error))
    {
        Close();
        return false;
    }
    if (!OpenContainer())
    {
        Close();
        return false;
    }
    // Count the frames with one pass of the demuxer; the stream headers of
    // many containers do not say, and a truncated file holds fewer.
    uint32_t frames = 0;
    while (g_videoCodec->av_read_frame(m_codec->m_format, m_codec->m_packet) >= 0)
    {
        if (m_codec->m_packet->stream_index == m_videoIndex && m_codec->m_packet->size > 0)
            ++frames;
        g_videoCodec->av_packet_unref(m_codec->m_packet);
    }
    if (frames == 0)
    {
        m_error = "no video frames";
        Close();
        return false;
    }
    m_frameCount = frames;
    if (!OpenContainer())
    {
        Close();
        return false;
    }
    m_picture = std::make_unique<uint8_t[]>(size_t(m_width) * m_height * 4);
    std::memset(m_picture.get(), 0, size_t(m_width) * m_height * 4);
    m_frameNum = 1;
    m_decoded = 0;
    m_clock = 0.0;
    m_paused = false;
    return true;
}

bool PlatformVideoDecoder::OpenContainer()
{
    CloseContainer();
    m_source->m_position = 0;
    m_flushed = false;
    auto codec = std::make_unique<Codec>();
    uint8_t* buffer = static_cast<uint8_t*>(g_videoCodec->av_malloc(kIoBufferSize));
    codec->m_io = buffer ? g_videoCodec->avio_alloc_context(buffer, kIoBufferSize, 0, m_source.get(), &Source::Read, nullptr,
                                              &Source::Seek)
                         : nullptr;
    codec->m_format = g_videoCodec->avformat_alloc_context();
    codec->m_packet = g_videoCodec->av_packet_alloc();
    codec->m_frame = g_videoCodec->av_frame_alloc();
    if (codec->m_io == nullptr || codec->m_format == nullptr || codec->m_packet == nullptr ||
        codec->m_frame == nullptr)
    {
        if (codec->m_io == nullptr)
            g_videoCodec->av_free(buffer);
        m_error = "out of memory";
        return false;
    }
    codec->m_format->pb = codec->m_io;
    if (g_videoCodec->avformat_open_input(&codec->m_format, nullptr, nullptr, nullptr) < 0)
    {
        // avformat_open_input frees the context on failure.
        codec->m_format = nullptr;
        m_error = "not a video file";
        return false;
    }
    if (g_videoCodec->avformat_find_stream_info(codec->m_format, nullptr) < 0)
    {
        m_error = "no stream information";
        return false;
    }
    const int video = g_videoCodec->av_find_best_stream(codec->m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0)
    {
        m_error = "no picture stream";
        return false;
    }
    AVStream* stream = codec->m_format->streams[video];
    const AVCodec* decoder = g_videoCodec->avcodec_find_decoder(stream->codecpar->codec_id);
    codec->m_video = decoder ? g_videoCodec->avcodec_alloc_context3(decoder) : nullptr;
    if (codec->m_video == nullptr || g_videoCodec->avcodec_parameters_to_context(codec->m_video, stream->codecpar) < 0 ||
        g_videoCodec->avcodec_open2(codec->m_video, decoder, nullptr) < 0)
    {
        m_error = "no decoder for the picture stream";
        return false;
    }
    if (codec->m_video->width <= 0 || codec->m_video->height <= 0 || uint32_t(codec->m_video->width) > kMaxSide ||
        uint32_t(codec->m_video->height) > kMaxSide)
    {
        m_error = "invalid picture size";
        return false;
    }
    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = stream->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = AVRational{stream->time_base.den, std::max(stream->time_base.num, 1)};
    m_rateNum = uint32_t(std::max(rate.num, 0));
    m_rateDen = uint32_t(std::max(rate.den, 1));
    m_width = uint32_t(codec->m_video->width);
    m_height = uint32_t(codec->m_video->height);
    m_videoIndex = video;

    m_soundIndex = -1;
    const int audio = g_videoCodec->av_find_best_stream(codec->m_format, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
    if (audio >= 0)
    {
        AVStream* soundStream = codec->m_format->streams[audio];
        const AVCodec* soundDecoder = g_videoCodec->avcodec_find_decoder(soundStream->codecpar->codec_id);
        codec->m_audio = soundDecoder ? g_videoCodec->avcodec_alloc_context3(soundDecoder) : nullptr;
        if (codec->m_audio != nullptr &&
            g_videoCodec->avcodec_parameters_to_context(codec->m_audio, soundStream->codecpar) >= 0 &&
            g_videoCodec->avcodec_open2(codec->m_audio, soundDecoder, nullptr) >= 0)
            m_soundIndex = audio;
        else
            g_videoCodec->avcodec_free_context(&codec->m_audio);
    }
    m_codec = std::move(codec);
    return true;
}

void PlatformVideoDecoder::CloseContainer() { m_codec.reset(); }

void PlatformVideoDecoder::Close()
{
    StopSound();
    CloseContainer();
    m_source.reset();
    m_picture.reset();
    m_frameCount = 0;
    m_frameNum = 1;
    m_decoded = 0;
    m_videoIndex = -1;
    m_soundIndex = -1;
    m_paused = false;
    m_soundOn = true;
    m_volume = 1.0f;
}

bool PlatformVideoDecoder::ReadPicture()
{
    Codec& codec = *m_codec;
    while (true)
    {
        const int received = g_videoCodec->avcodec_receive_frame(codec.m_video, codec.m_frame);
        if (received >= 0)
            return true;
        if (received != AVERROR(EAGAIN))
            return false;
        const int read = g_videoCodec->av_read_frame(codec.m_format, codec.m_packet);
        if (read < 0)
        {
            if (m_flushed)
                return false;
            // End of the file: drain the frames the decoder still holds.
            m_flushed = true;
            g_videoCodec->avcodec_send_packet(codec.m_video, nullptr);
            continue;
        }
        int sent = 0;
        if (codec.m_packet->stream_index == m_videoIndex)
            sent = g_videoCodec->avcodec_send_packet(codec.m_video, codec.m_packet);
        else if (codec.m_packet->stream_index == m_soundIndex)
            DecodeSound(codec.m_packet);
        g_videoCodec->av_packet_unref(codec.m_packet);
        if (sent < 0)
            return false;
    }
}

bool PlatformVideoDecoder::DecodeFrame()
{
    if (m_codec == nullptr)
        return false;
    if (m_decoded == m_frameNum)
        return true;
    if (m_decoded > m_frameNum)
    {
        // Back to the start (a video going on from its first frame).
        if (!OpenContainer())
            return false;
        m_decoded = 0;
    }
    bool ok = true;
    while (m_decoded < m_frameNum)
    {
        // A damaged frame still counts, so the frames that follow it keep their numbers.
        ++m_decoded;
        ++m_decodedTotal;
        ok = ReadPicture();
        if (ok && m_decoded < m_frameNum)
            g_videoCodec->av_frame_unref(m_codec->m_frame);
    }
    if (!ok)
        return false;
    AVFrame* frame = m_codec->m_frame;
    bool converted = false;
    if (frame->width == int(m_width) && frame->height == int(m_height))
    {
        m_codec->m_scale = g_videoCodec->sws_getCachedContext(m_codec->m_scale, frame->width, frame->height,
                                                AVPixelFormat(frame->format), int(m_width), int(m_height),
                                                AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
        if (m_codec->m_scale != nullptr)
        {
            uint8_t* planes[4] = {m_picture.get(), nullptr, nullptr, nullptr};
            const int pitches[4] = {int(m_width * 4), 0, 0, 0};
            converted = g_videoCodec->sws_scale(m_codec->m_scale, frame->data, frame->linesize, 0, frame->height, planes, pitches) ==
                        int(m_height);
        }
    }
    g_videoCodec->av_frame_unref(frame);
    return converted;
}

void PlatformVideoDecoder::DecodeSound(const void* packetPointer)
{
    Codec& codec = *m_codec;
    if (codec.m_audio == nullptr || m_mixer == nullptr)
        return;
    const AVPacket* packet = static_cast<const AVPacket*>(packetPointer);
    if (g_videoCodec->avcodec_send_packet(codec.m_audio, packet) < 0)
        return;
    AVFrame* frame = g_videoCodec->av_frame_alloc();
    if (frame == nullptr)
        return;
    const int32_t rate = m_mixer->GetSampleRate();
    while (g_videoCodec->avcodec_receive_frame(codec.m_audio, frame) >= 0)
    {
        if (codec.m_resample == nullptr || codec.m_resampleRate != rate)
        {
            g_videoCodec->swr_free(&codec.m_resample);
            AVChannelLayout stereo;
            g_videoCodec->av_channel_layout_default(&stereo, 2);
            if (g_videoCodec->swr_alloc_set_opts2(&codec.m_resample, &stereo, AV_SAMPLE_FMT_S16, rate, &frame->ch_layout,
                                    AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
                g_videoCodec->swr_init(codec.m_resample) < 0)
            {
                g_videoCodec->swr_free(&codec.m_resample);
                break;
            }
            codec.m_resampleRate = rate;
        }
        const int capacity = g_videoCodec->swr_get_out_samples(codec.m_resample, frame->nb_samples);
        if (capacity <= 0)
            continue;
        std::vector<int16_t> samples(size_t(capacity) * 2);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data())};
        const int made = g_videoCodec->swr_convert(codec.m_resample, out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                                     frame->nb_samples);
        if (made <= 0)
            continue;
        std::lock_guard<std::mutex> lock(m_sound->m_lock);
        m_sound->m_samples.insert(m_sound->m_samples.end(), samples.begin(), samples.begin() + made * 2);
        while (m_sound->m_samples.size() > m_sound->m_limit)
            m_sound->m_samples.pop_front();
        g_videoCodec->av_frame_unref(frame);
    }
    g_videoCodec->av_frame_free(&frame);
}

void PlatformVideoDecoder::ReadSound(void* user, uint32_t, uint8_t* destination, uint32_t bytes)
{
    SoundQueue& queue = *static_cast<SoundQueue*>(user);
    std::lock_guard<std::mutex> lock(queue.m_lock);
    const size_t wanted = bytes / 2;
    size_t i = 0;
    for (; i < wanted && !queue.m_samples.empty(); ++i)
    {
        const int16_t sample = queue.m_on ? queue.m_samples.front() : int16_t(0);
        queue.m_samples.pop_front();
        destination[i * 2] = uint8_t(uint16_t(sample) & 0xFF);
        destination[i * 2 + 1] = uint8_t(uint16_t(sample) >> 8);
    }
    std::memset(destination + i * 2, 0, (wanted - i) * 2);
}

bool PlatformVideoDecoder::StartSound(PlatformMixer* mixer, int32_t group)
{
    StopSound();
    if (mixer == nullptr || m_soundIndex < 0)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_sound->m_lock);
        m_sound->m_samples.clear();
        m_sound->m_limit = size_t(mixer->GetSampleRate()) * 2 * kSoundQueueSeconds;
        m_sound->m_on = m_soundOn;
    }
    m_soundId = mixer->CreateStream(mixer->GetSampleRate(), 2, kStreamBlockBytes, &ReadSound, m_sound.get());
    if (m_soundId == PlatformMixer::kInvalid)
        return false;
    m_voice = mixer->Play(m_soundId, group, true);
    if (m_voice == PlatformMixer::kInvalid)
    {
        mixer->ReleaseSound(m_soundId);
        m_soundId = PlatformMixer::kInvalid;
        return false;
    }
    m_mixer = mixer;
    mixer->SetLoop(m_voice, true);
    ApplyVolume();
    mixer->SetPaused(m_voice, m_paused);
    return true;
}

void PlatformVideoDecoder::StopSound()
{
    if (m_mixer != nullptr)
    {
        // Releasing the sound ends its voice; the hook is not called after this.
        m_mixer->ReleaseSound(m_soundId);
    }
    m_mixer = nullptr;
    m_soundId = 0xFFFFFFFFu;
    m_voice = 0xFFFFFFFFu;
    std::lock_guard<std::mutex> lock(m_sound->m_lock);
    m_sound->m_samples.clear();
}

void PlatformVideoDecoder::ApplyVolume()
{
    if (m_mixer != nullptr)
        m_mixer->SetVolume(m_voice, m_soundOn ? m_volume : 0.0f);
}

void PlatformVideoDecoder::SetVolume(float volume)
{
    m_volume = volume;
    ApplyVolume();
}

void PlatformVideoDecoder::SetSoundOn(bool on)
{
    m_soundOn = on;
    {
        std::lock_guard<std::mutex> lock(m_sound->m_lock);
        m_sound->m_on = on;
    }
    ApplyVolume();
}

double PlatformVideoDecoder::FrameSeconds() const
{
    return m_rateNum == 0 ? 0.0 : double(m_rateDen) / double(m_rateNum);
}

void PlatformVideoDecoder::NextFrame()
{
    if (m_frameCount == 0)
        return;
    if (m_frameNum >= m_frameCount)
    {
        m_frameNum = 1;
        // The clock counts from the start of the new pass; the first frame
        // is due where the pass after the last frame begins.
        m_clock -= FrameSeconds() * m_frameCount;
        return;
    }
    ++m_frameNum;
}

// Frame times are compared with a margin, so a clock summed from float frame
// times is not a hair short of the frame it reached.
static constexpr double kClockMargin = 1e-6;

bool PlatformVideoDecoder::Wait() const
{
    return m_paused || m_clock + kClockMargin < FrameSeconds() * (m_frameNum - 1);
}

bool PlatformVideoDecoder::ShouldSkip() const
{
    return m_frameNum < m_frameCount && m_clock + kClockMargin >= FrameSeconds() * m_frameNum;
}

void PlatformVideoDecoder::AdvanceClock(float seconds)
{
    if (!m_paused && seconds > 0.0f)
        m_clock += double(seconds);
}

void PlatformVideoDecoder::Pause(bool on)
{
    m_paused = on;
    if (m_mixer != nullptr)
        m_mixer->SetPaused(m_voice, on);
}
