/*
 * Encodes a generated picture sequence, and on request a constant sound, straight into a file
 * through FFmpeg. Write sets up the muxer and encoders, opens the file, then for each frame fills
 * the picture with PatternPixel and passes it to Detail::Send, followed by that frame's share of
 * sound. Send moves the finished packets from an encoder to the muxer. After the last frame both
 * encoders are drained before the trailer is written. Failures inside the setup and encoding block
 * leave it by break, so one cleanup at the end serves success and failure alike.
 */
#pragma once

// Writes small test-pattern videos (lossless FFV1 pictures in a NUT file, with
// an optional 16-bit stereo sound track of one constant sample value) for the
// tests and the data folder. The pattern makes every frame recognisable:
// top-left red, top-right green, bottom-left blue, and a bottom-right quadrant
// whose grey level is FrameGrey(frame).

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <cstdint>
#include <string>
#include <vector>

namespace KyVideoWriter
{
// The frame rate is the fraction m_rateNum / m_rateDen: 30 and 1 give 30 frames a second, 30000
// and 1001 give about 29.97.
struct Options
{
    int32_t m_width = 32;
    int32_t m_height = 16;
    int32_t m_frames = 8;
    int32_t m_rateNum = 30;
    int32_t m_rateDen = 1;
    // 0: no sound track.
    int32_t m_soundRate = 0;
    int16_t m_soundValue = 16384;
};

// Frame 0 is 16, frame 1 is 40 and frame 9 is 232; frame 10 reaches 256 and wraps to 0. The greys
// repeat after 32 frames, as 32 * 24 is a multiple of 256.
inline uint8_t FrameGrey(int32_t frame) { return uint8_t((frame * 24 + 16) & 0xFF); }

// B, G, R, A of the pattern's pixel.
inline void PatternPixel(int32_t x, int32_t y, int32_t frame, int32_t width, int32_t height, uint8_t* bgra)
{
    // With an odd size the middle column or row belongs to the right or bottom part: width 5 gives
    // 2 columns on the left and 3 on the right.
    const bool right = x >= width / 2;
    const bool bottom = y >= height / 2;
    uint8_t r = 0, g = 0, b = 0;
    if (!right && !bottom)
        r = 255;
    else if (right && !bottom)
        g = 255;
    else if (!right && bottom)
        b = 255;
    else
        r = g = b = FrameGrey(frame);
    bgra[0] = b;
    bgra[1] = g;
    bgra[2] = r;
    bgra[3] = 255;
}

namespace Detail
{
// Hands one frame to the encoder and writes the packets it has ready. A null frame tells the
// encoder that no more input comes, so the loop then empties it.
inline bool Send(AVCodecContext* codec, AVFrame* frame, AVFormatContext* format, AVStream* stream)
{
    if (avcodec_send_frame(codec, frame) < 0)
        return false;
    AVPacket* packet = av_packet_alloc();
    bool ok = true;
    while (true)
    {
        const int result = avcodec_receive_packet(codec, packet);
        // Neither result is an error: EAGAIN means the encoder wants another frame first, EOF that
        // it has been drained.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            break;
        if (result < 0)
        {
            ok = false;
            break;
        }
        // The encoder counts in its own time base, while the muxer may choose another for the
        // stream when the header is written. Without the rescale the times in the file could be
        // wrong.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, so the same one can
        // be used for the next round.
        if (av_interleaved_write_frame(format, packet) < 0)
        {
            ok = false;
            break;
        }
    }
    av_packet_free(&packet);
    return ok;
}
}  // namespace Detail

// Writes the video to path; false with a reason in error when FFmpeg refuses.
inline bool Write(const std::string& path, const Options& options, std::string& error)
{
    AVFormatContext* format = nullptr;
    // The container is named outright, so the extension of path has no say in it.
    if (avformat_alloc_output_context2(&format, nullptr, "nut", path.c_str()) < 0 || format == nullptr)
    {
        error = "no NUT muxer";
        return false;
    }
    const AVCodec* videoCodec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    AVStream* videoStream = avformat_new_stream(format, nullptr);
    AVCodecContext* video = videoCodec ? avcodec_alloc_context3(videoCodec) : nullptr;
    AVCodecContext* sound = nullptr;
    AVStream* soundStream = nullptr;
    AVFrame* frame = av_frame_alloc();
    bool ok = false;
    do
    {
        if (video == nullptr || videoStream == nullptr || frame == nullptr)
        {
            error = "no FFV1 encoder";
            break;
        }
        video->width = options.m_width;
        video->height = options.m_height;
        video->pix_fmt = AV_PIX_FMT_BGR0;
        video->time_base = AVRational{options.m_rateDen, options.m_rateNum};
        video->framerate = AVRational{options.m_rateNum, options.m_rateDen};
        // A group of one picture makes each frame a key frame that decodes without the others.
        video->gop_size = 1;
        // Must be set before avcodec_open2, because the encoder decides on opening where its
        // header data goes.
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(video, videoCodec, nullptr) < 0 ||
            avcodec_parameters_from_context(videoStream->codecpar, video) < 0)
        {
            error = "FFV1 encoder refused the picture format";
            break;
        }
        videoStream->time_base = video->time_base;
        videoStream->avg_frame_rate = video->framerate;
        if (options.m_soundRate > 0)
        {
            const AVCodec* pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
            soundStream = avformat_new_stream(format, nullptr);
            sound = pcm ? avcodec_alloc_context3(pcm) : nullptr;
            if (sound == nullptr || soundStream == nullptr)
            {
                error = "no PCM encoder";
                break;
            }
            sound->sample_fmt = AV_SAMPLE_FMT_S16;
            sound->sample_rate = options.m_soundRate;
            av_channel_layout_default(&sound->ch_layout, 2);
            sound->time_base = AVRational{1, options.m_soundRate};
            if (avcodec_open2(sound, pcm, nullptr) < 0 ||
                avcodec_parameters_from_context(soundStream->codecpar, sound) < 0)
            {
                error = "PCM encoder refused the sound format";
                break;
            }
            soundStream->time_base = sound->time_base;
        }
        // The file is opened after the encoders have accepted their settings, so a refused format
        // does not create or empty a file at path.
        if (avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        {
            error = "cannot write " + path;
            break;
        }
        if (avformat_write_header(format, nullptr) < 0)
        {
            error = "header refused";
            break;
        }
        bool sent = true;
        // Sample pairs that last one video frame: 48000 * 1 / 30 = 1600. The product is formed in
        // 64 bits so that it cannot overflow.
        const int64_t soundPerFrame = options.m_soundRate > 0
                                          ? int64_t(options.m_soundRate) * options.m_rateDen / options.m_rateNum
                                          : 0;
        for (int32_t i = 0; i < options.m_frames && sent; ++i)
        {
            // One AVFrame serves both pictures and sound, and av_frame_unref resets its fields, so
            // format and size are set again on each pass before the buffer is requested.
            frame->format = video->pix_fmt;
            frame->width = options.m_width;
            frame->height = options.m_height;
            if (av_frame_get_buffer(frame, 0) < 0)
            {
                sent = false;
                break;
            }
            for (int32_t y = 0; y < options.m_height; ++y)
                for (int32_t x = 0; x < options.m_width; ++x)
                    PatternPixel(x, y, i, options.m_width, options.m_height,
                                 frame->data[0] + size_t(y) * size_t(frame->linesize[0]) + size_t(x) * 4);
            // Counted in the encoder's time base, where one unit is one frame.
            frame->pts = i;
            sent = Detail::Send(video, frame, format, videoStream);
            av_frame_unref(frame);
            if (sound != nullptr && sent && soundPerFrame > 0)
            {
                frame->format = AV_SAMPLE_FMT_S16;
                frame->sample_rate = options.m_soundRate;
                av_channel_layout_default(&frame->ch_layout, 2);
                frame->nb_samples = int(soundPerFrame);
                if (av_frame_get_buffer(frame, 0) < 0)
                {
                    sent = false;
                    break;
                }
                int16_t* samples = reinterpret_cast<int16_t*>(frame->data[0]);
                // Twice the pair count, since left and right samples alternate in a single plane.
                for (int64_t s = 0; s < soundPerFrame * 2; ++s)
                    samples[s] = options.m_soundValue;
                // Sound time is counted in samples: at 1600 a frame, the third frame's sound
                // starts at 3200.
                frame->pts = soundPerFrame * i;
                sent = Detail::Send(sound, frame, format, soundStream);
                av_frame_unref(frame);
            }
        }
        // Encoders may hold packets back, so both are drained with a null frame before the trailer
        // closes the stream.
        if (!sent || !Detail::Send(video, nullptr, format, videoStream) ||
            (sound != nullptr && !Detail::Send(sound, nullptr, format, soundStream)))
        {
            error = "encoding failed";
            break;
        }
        // The one place that can turn ok true, so an earlier break returns false.
        ok = av_write_trailer(format) >= 0;
        if (!ok)
            error = "trailer refused";
    } while (false);
    // These calls accept null pointers, so they also suit a setup that stopped halfway.
    av_frame_free(&frame);
    avcodec_free_context(&video);
    avcodec_free_context(&sound);
    // The file handle has to be closed before the context that holds it is freed, as
    // avformat_free_context does not close it. The streams are freed with the context.
    if (format->pb != nullptr)
        avio_closep(&format->pb);
    avformat_free_context(format);
    return ok;
}
}  // namespace KyVideoWriter
