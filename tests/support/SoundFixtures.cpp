/*
 * Makes sound data for tests and measures what comes out. Tone synthesises interleaved samples.
 * WriteSound chooses a writer from the file extension: libsndfile for wav, ogg and mp3, and
 * FFmpeg's wmav2 encoder in an ASF container for wma. Render pulls mixed stereo from the sound
 * system's loopback output, and Rms measures one channel of such a buffer.
 */
#include "SoundFixtures.h"

#include <sndfile.h>

#include "platform/fsound/fsound_output.h"

#include <algorithm>
#include <cmath>
#include <numbers>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace soundfix {

std::vector<float> Tone(int rate, int channels, double seconds, double frequency, double amplitude) {
    // The frame count truncates: 0.1 s at 44100 gives 4410 frames, and a duration under one frame
    // gives none.
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<float> out(frames * channels);
    for (size_t f = 0; f < frames; ++f) {
        // The phase comes from the frame index. At rate 8000 and frequency 1000, one cycle is 8
        // frames, so f = 2 gives sin(pi/2) and the sample equals the amplitude.
        const float v = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * f / rate));
        for (int c = 0; c < channels; ++c) out[f * channels + c] = v;
    }
    return out;
}

namespace {

bool WriteWithSndfile(const std::string& path, int format, int rate, int channels, const std::vector<float>& frames) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    // Frames are whole groups of channels; a trailing partial group is not written.
    const sf_count_t count = static_cast<sf_count_t>(frames.size() / channels);
    const bool ok = sf_writef_float(file, frames.data(), count) == count;
    // sf_close runs even after a short write. The result is true only when every frame was written
    // and the close succeeded.
    return sf_close(file) == 0 && ok;
}

// Encodes planar-float frames with FFmpeg's wmav2 encoder into an ASF file.
bool WriteWma(const std::string& path, int rate, int channels, const std::vector<float>& frames) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    const AVOutputFormat* container = av_guess_format("asf", nullptr, nullptr);
    // Fails before allocating anything when this FFmpeg build lacks the encoder or the asf muxer.
    if (!codec || !container) return false;
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, container, nullptr, path.c_str()) < 0) return false;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // The do/while(false) lets every failing step break straight to the shared cleanup below.
    bool ok = false;
    do {
        AVStream* stream = avformat_new_stream(format, nullptr);
        if (!stream || !ctx || !frame || !packet) break;
        // wmav2 is fed planar float, so the interleaved input is split into one plane per channel
        // further down.
        ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
        ctx->sample_rate = rate;
        ctx->bit_rate = 64000;
        av_channel_layout_default(&ctx->ch_layout, channels);
        if (format->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(ctx, codec, nullptr) < 0) break;
        if (avcodec_parameters_from_context(stream->codecpar, ctx) < 0) break;
        // One tick per sample, so a frame's pts is simply its first sample's index.
        stream->time_base = AVRational{1, rate};
        if (avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) break;
        if (avformat_write_header(format, nullptr) < 0) break;

        // Pulls every packet the encoder has ready, moves its timestamps from the codec's time
        // base to the stream's, and hands it to the muxer.
        auto drain = [&]() {
            while (avcodec_receive_packet(ctx, packet) == 0) {
                av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
                packet->stream_index = stream->index;
                av_interleaved_write_frame(format, packet);
            }
        };
        const size_t total = frames.size() / channels;
        // The encoder's fixed frame size is used when it reports one; 1024 is the fallback.
        const int chunk = ctx->frame_size > 0 ? ctx->frame_size : 1024;
        // One frame of silence past the end carries the last overlapping block out.
        for (size_t at = 0; at < total + chunk; at += chunk) {
            av_frame_unref(frame);
            frame->nb_samples = chunk;
            frame->format = ctx->sample_fmt;
            frame->sample_rate = rate;
            av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
            // This break leaves only the for loop, so the flush and trailer below still run.
            if (av_frame_get_buffer(frame, 0) < 0) break;
            for (int c = 0; c < channels; ++c) {
                auto* plane = reinterpret_cast<float*>(frame->extended_data[c]);
                for (int i = 0; i < chunk; ++i) plane[i] = at + i < total ? frames[(at + i) * channels + c] : 0.0f;
            }
            frame->pts = static_cast<int64_t>(at);
            if (avcodec_send_frame(ctx, frame) < 0) break;
            drain();
        }
        // A null frame puts the encoder into draining mode; the drain that follows collects the
        // packets it still held.
        avcodec_send_frame(ctx, nullptr);
        drain();
        ok = av_write_trailer(format) == 0;
    } while (false);
    // The file is closed only if avio_open had opened it; the contexts are then freed.
    if (format->pb) avio_closep(&format->pb);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    avformat_free_context(format);
    return ok;
}

}  // namespace

bool WriteSound(const std::string& path, int rate, int channels, const std::vector<float>& frames) {
    // The extension is everything after the last dot and is compared case-sensitively, so
    // "tone.WAV" and a path with no dot both give false.
    const std::string ext = path.substr(path.rfind('.') + 1);
    if (ext == "wav") return WriteWithSndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, channels, frames);
    if (ext == "ogg") return WriteWithSndfile(path, SF_FORMAT_OGG | SF_FORMAT_VORBIS, rate, channels, frames);
    if (ext == "mp3") return WriteWithSndfile(path, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, rate, channels, frames);
    if (ext == "wma") return WriteWma(path, rate, channels, frames);
    return false;
}

std::vector<float> Render(double seconds, int rate) {
    // Two floats per frame: 0.5 s at 44100 gives 22050 frames, or 44100 floats.
    std::vector<float> out(2 * static_cast<size_t>(seconds * rate));
    // An empty vector tells the caller the loopback render failed.
    if (!dvsound::RenderLoopback(out.data(), static_cast<int>(out.size() / 2))) out.clear();
    return out;
}

double Rms(const std::vector<float>& stereo, int channel, size_t from, size_t to) {
    // The end is clamped to the number of stereo frames, and an empty or inverted range measures
    // 0.
    to = std::min(to, stereo.size() / 2);
    if (from >= to) return 0.0;
    double sum = 0.0;
    // Frame f of channel c sits at index 2f + c. Squares are summed in double to limit rounding
    // over long buffers.
    for (size_t f = from; f < to; ++f) sum += double(stereo[2 * f + channel]) * stereo[2 * f + channel];
    // A constant 0.5 gives 0.5; a full sine of amplitude 0.5 gives about 0.354.
    return std::sqrt(sum / double(to - from));
}

}  // namespace soundfix
