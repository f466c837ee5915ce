/*
 * Turns the bytes of a sound file, held in memory or in a window of a file on disk, into
 * interleaved signed 16-bit frames at the file's own rate, with one or two channels. Both
 * ByteSource kinds serve as the callback target of libsndfile's virtual I/O and of FFmpeg's custom
 * AVIOContext, so neither library opens files itself. OpenDecoder tries libsndfile first and, when
 * it refuses the bytes, rewinds the same source and hands it to FFmpeg; the decoder that accepts
 * it keeps the source for its lifetime. SndfileDecoder folds extra channels itself, while
 * FfmpegDecoder lets libswresample convert format and layout and buffers converted frames between
 * reads.
 */
#include "Decoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/files/ospath.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace dvsound {

// ---- byte sources -------------------------------------------------------------

MemorySource::MemorySource(const void* bytes, int64_t length, bool copy) : size(length < 0 ? 0 : length) {
    // A negative length counts as empty; with copy the bytes are duplicated into owned, otherwise
    // they are borrowed, and a null pointer makes the source empty so Read never touches it.
    if (copy && size > 0) {
        owned.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
        data = owned.data();
    } else {
        data = static_cast<const uint8_t*>(bytes);
        if (!data) size = 0;
    }
}

// Clamps to what is left, so reading at the end returns 0: size 100, pos 90 and n 32 copy 10 bytes
// and leave pos at 100.
int64_t MemorySource::Read(void* dst, int64_t n) {
    n = std::clamp<int64_t>(n, 0, size - pos);
    if (n > 0) std::memcpy(dst, data + pos, static_cast<size_t>(n));
    pos += n;
    return n;
}

// Out-of-range targets return -1 and leave pos unchanged; size itself is allowed and makes the
// next Read return 0.
int64_t MemorySource::Seek(int64_t to) {
    if (to < 0 || to > size) return -1;
    return pos = to;
}

// Seeks to the end to learn the size, then narrows it to the window: a 1000-byte file with offset
// 200 gives 800 bytes for length 0, 300 for length 300 and 800 for length 5000.
std::unique_ptr<FileSource> FileSource::Open(const std::string& path, int64_t offset, int64_t length) {
    FILE* file = dvfiles::OpenFile(path, "rb");
    if (!file) return nullptr;
    int64_t fileSize = -1;
    if (fseeko(file, 0, SEEK_END) == 0) fileSize = ftello(file);
    if (fileSize < 0 || offset < 0 || offset > fileSize) {
        std::fclose(file);
        return nullptr;
    }
    int64_t size = fileSize - offset;
    if (length > 0) size = std::min(size, length);
    return std::unique_ptr<FileSource>(new FileSource(file, offset, size));
}

FileSource::~FileSource() { std::fclose(file); }

// Seek only records pos, so the FILE is repositioned to start + pos before each read; a failed
// reposition reads 0 bytes, and a short fread advances pos only by what arrived.
int64_t FileSource::Read(void* dst, int64_t n) {
    n = std::clamp<int64_t>(n, 0, size - pos);
    if (n == 0 || fseeko(file, start + pos, SEEK_SET) != 0) return 0;
    const int64_t got = static_cast<int64_t>(std::fread(dst, 1, static_cast<size_t>(n), file));
    pos += got;
    return got;
}

int64_t FileSource::Seek(int64_t to) {
    if (to < 0 || to > size) return -1;
    return pos = to;
}

// ---- channel folding ----------------------------------------------------------

namespace {

// Folds frames of inChannels interleaved values into outChannels (1 or 2):
// mono is the mean of all channels, stereo keeps the first two.
void FoldChannels(const int16_t* in, int inChannels, int16_t* out, int outChannels, int64_t frames) {
    // Mono is the truncated integer mean: 100, 200 and -50 give 250 / 3 = 83. Stereo from a mono
    // input copies channel 0 to both sides.
    for (int64_t f = 0; f < frames; ++f) {
        const int16_t* frame = in + f * inChannels;
        if (outChannels == 1) {
            int32_t sum = 0;
            for (int c = 0; c < inChannels; ++c) sum += frame[c];
            out[f] = static_cast<int16_t>(sum / inChannels);
        } else {
            out[2 * f] = frame[0];
            out[2 * f + 1] = frame[inChannels > 1 ? 1 : 0];
        }
    }
}

// ---- libsndfile ---------------------------------------------------------------

sf_count_t SfLength(void* user) { return static_cast<ByteSource*>(user)->Size(); }

// Converts libsndfile's relative offset into the absolute position the source expects; its -1 is
// passed back as the failure.
sf_count_t SfSeek(sf_count_t offset, int whence, void* user) {
    auto* src = static_cast<ByteSource*>(user);
    int64_t to = offset;
    if (whence == SEEK_CUR)
        to += src->Tell();
    else if (whence == SEEK_END)
        to += src->Size();
    return src->Seek(to);
}

sf_count_t SfRead(void* ptr, sf_count_t count, void* user) { return static_cast<ByteSource*>(user)->Read(ptr, count); }

sf_count_t SfWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t SfTell(void* user) { return static_cast<ByteSource*>(user)->Tell(); }

class SndfileDecoder : public Decoder {
public:
    // The source is moved only after libsndfile accepts it, so on any failure the caller still
    // owns it for the next decoder.
    static std::unique_ptr<Decoder> Open(std::unique_ptr<ByteSource>& source, bool mono) {
        static SF_VIRTUAL_IO io = {SfLength, SfSeek, SfRead, SfWrite, SfTell};
        SF_INFO info{};
        SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, source.get());
        if (!file) return nullptr;
        if (info.channels < 1 || info.samplerate < 1) {
            sf_close(file);
            return nullptr;
        }
        // Makes float data read as shorts scale to the full 16-bit range.
        sf_command(file, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
        auto decoder = std::make_unique<SndfileDecoder>();
        decoder->source = std::move(source);
        decoder->file = file;
        decoder->inChannels = info.channels;
        decoder->channels = mono ? 1 : std::min(info.channels, 2);
        decoder->rate = info.samplerate;
        return decoder;
    }

    ~SndfileDecoder() override { sf_close(file); }

    int64_t Read(int16_t* out, int64_t frames) override {
        if (inChannels == channels) return std::max<sf_count_t>(0, sf_readf_short(file, out, frames));
        int64_t done = 0;
        // Folding reads at most 4096 frames at a time into scratch, sized for the file's own
        // channel count, and stops at the first read that returns nothing.
        while (done < frames) {
            const int64_t want = std::min<int64_t>(frames - done, 4096);
            scratch.resize(static_cast<size_t>(want * inChannels));
            const int64_t got = sf_readf_short(file, scratch.data(), want);
            if (got <= 0) break;
            FoldChannels(scratch.data(), inChannels, out + done * channels, channels, got);
            done += got;
        }
        return done;
    }

    bool Seek(int64_t frame) override { return sf_seek(file, frame, SEEK_SET) >= 0; }

private:
    std::unique_ptr<ByteSource> source;
    SNDFILE* file = nullptr;
    int inChannels = 0;
    std::vector<int16_t> scratch;
};

// ---- FFmpeg -------------------------------------------------------------------

int AvRead(void* user, uint8_t* buf, int size) {
    // FFmpeg expects AVERROR_EOF rather than 0 at the end of the data.
    const int64_t got = static_cast<ByteSource*>(user)->Read(buf, size);
    return got > 0 ? static_cast<int>(got) : AVERROR_EOF;
}

// AVSEEK_SIZE asks only for the length; AVSEEK_FORCE is masked off so whence compares as a plain
// SEEK_SET, SEEK_CUR or SEEK_END.
int64_t AvSeek(void* user, int64_t offset, int whence) {
    auto* src = static_cast<ByteSource*>(user);
    if (whence & AVSEEK_SIZE) return src->Size();
    whence &= ~AVSEEK_FORCE;
    int64_t to = offset;
    if (whence == SEEK_CUR)
        to += src->Tell();
    else if (whence == SEEK_END)
        to += src->Size();
    const int64_t pos = src->Seek(to);
    return pos < 0 ? AVERROR(EINVAL) : pos;
}

class FfmpegDecoder : public Decoder {
public:
    static std::unique_ptr<Decoder> Open(std::unique_ptr<ByteSource>& source, bool mono) {
        static std::once_flag quiet;
        std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

        auto decoder = std::make_unique<FfmpegDecoder>();
        decoder->source = std::move(source);
        // The ByteSource object itself does not move, so the address Init gives the AVIOContext
        // stays valid; on failure the source goes back to the caller before the partial decoder is
        // destroyed.
        if (!decoder->Init(mono)) {
            source = std::move(decoder->source);
            return nullptr;
        }
        return decoder;
    }

    // With custom I/O, avformat_close_input leaves the AVIOContext alone, so its buffer and the
    // context are freed last; io->buffer is freed because libavformat may have replaced the
    // original buffer.
    ~FfmpegDecoder() override {
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
    }

    // pendingPos counts frames of pending already handed out; when all are used DecodeMore refills
    // it, and its false ends the read early with what was copied.
    int64_t Read(int16_t* out, int64_t frames) override {
        int64_t done = 0;
        while (done < frames) {
            if (pendingPos == pending.size() / channels && !DecodeMore()) break;
            const int64_t have = static_cast<int64_t>(pending.size() / channels - pendingPos);
            const int64_t take = std::min(have, frames - done);
            std::memcpy(out + done * channels, pending.data() + pendingPos * channels,
                        static_cast<size_t>(take * channels) * sizeof(int16_t));
            pendingPos += static_cast<size_t>(take);
            done += take;
        }
        return done;
    }

    // Frame 44100 at 44100 Hz with a 1/90000 time base becomes 90000 plus the start time. If the
    // stream seek fails, the file is rewound to byte 0 instead; skipTo then makes Convert drop
    // decoded frames before the target, so Read starts at it either way.
    bool Seek(int64_t target) override {
        AVStream* st = format->streams[streamIndex];
        int64_t ts = av_rescale_q(target, AVRational{1, rate}, st->time_base);
        if (st->start_time != AV_NOPTS_VALUE) ts += st->start_time;
        if (av_seek_frame(format, streamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
            av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        avcodec_flush_buffers(codec);
        swr_close(swr);
        // Drops samples the resampler still held from before the seek; it must be initialised
        // again before the next conversion.
        if (swr_init(swr) < 0) return false;
        pending.clear();
        pendingPos = 0;
        flushed = ended = false;
        skipTo = target;
        nextFrame = 0;
        return true;
    }

private:
    // Any failure returns false and leaves the partial state for the destructor; the buffer is
    // freed here only if avio_alloc_context fails, since the context owns it afterwards.
    bool Init(bool mono) {
        constexpr int bufferSize = 32768;
        auto* buffer = static_cast<uint8_t*>(av_malloc(bufferSize));
        if (!buffer) return false;
        io = avio_alloc_context(buffer, bufferSize, 0, source.get(), AvRead, nullptr, AvSeek);
        if (!io) {
            av_free(buffer);
            return false;
        }
        format = avformat_alloc_context();
        if (!format) return false;
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input(&format, nullptr, nullptr, nullptr) < 0) return false;  // frees format
        if (avformat_find_stream_info(format, nullptr) < 0) return false;
        const AVCodec* decoderCodec = nullptr;
        streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoderCodec, 0);
        if (streamIndex < 0 || !decoderCodec) return false;
        codec = avcodec_alloc_context3(decoderCodec);
        if (!codec || avcodec_parameters_to_context(codec, format->streams[streamIndex]->codecpar) < 0) return false;
        if (avcodec_open2(codec, decoderCodec, nullptr) < 0) return false;
        if (codec->sample_rate < 1 || codec->ch_layout.nb_channels < 1) return false;

        rate = codec->sample_rate;
        // Rates in and out are equal, so libswresample changes only the sample format and folds
        // the layout to FFmpeg's default one- or two-channel layout.
        channels = mono ? 1 : std::min(codec->ch_layout.nb_channels, 2);
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, channels);
        if (swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, rate, &codec->ch_layout, codec->sample_fmt, rate,
                                0, nullptr) < 0 ||
            swr_init(swr) < 0)
            return false;
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        return frame && packet;
    }

    // Appends the next decoded frame to pending; false at the end of the data.
    bool DecodeMore() {
        // The decoder is asked for a frame first and fed a packet only when it answers EAGAIN; a
        // frame that converts to nothing, such as one wholly before a seek target, is skipped.
        pending.clear();
        pendingPos = 0;
        while (!ended) {
            const int got = avcodec_receive_frame(codec, frame);
            if (got == 0) {
                Convert();
                av_frame_unref(frame);
                if (!pending.empty()) return true;
                continue;
            }
            // The end, an error, or a drained decoder that wants more after its last packet.
            if (got != AVERROR(EAGAIN) || flushed) {
                ended = true;
                break;
            }
            const int read = av_read_frame(format, packet);
            // Out of packets: a null packet drains the decoder's last frames, and flushed makes
            // the next EAGAIN or end final.
            if (read < 0) {
                avcodec_send_packet(codec, nullptr);
                flushed = true;
                continue;
            }
            if (packet->stream_index == streamIndex) avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
        }
        return false;
    }

    // Converts the frame to the output layout, dropping what lies before a seek target.
    void Convert() {
        // With a seek pending, the frame's time stamp, measured from the stream's start, becomes
        // an output frame index.
        AVStream* st = format->streams[streamIndex];
        if (skipTo >= 0) {
            // Without a time stamp the frame is taken to start at the target.
            int64_t pts = frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE) {
                nextFrame = skipTo;
            } else {
                if (st->start_time != AV_NOPTS_VALUE) pts -= st->start_time;
                nextFrame = av_rescale_q(pts, st->time_base, AVRational{1, rate});
            }
        }
        // An upper bound that includes samples the resampler still holds; pending is then cut to
        // the count actually made.
        const int outCount = swr_get_out_samples(swr, frame->nb_samples);
        if (outCount <= 0) return;
        pending.resize(static_cast<size_t>(outCount) * channels);
        auto* out = reinterpret_cast<uint8_t*>(pending.data());
        const int made =
            swr_convert(swr, &out, outCount, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        pending.resize(static_cast<size_t>(std::max(made, 0)) * channels);
        // Example: skipTo 1000 and a frame at nextFrame 900 making 1152 frames drop 100, start at
        // pendingPos 100 and clear skipTo; a frame at 0 making 576 drops all of them, keeps skipTo
        // and empties pending so DecodeMore moves on.
        if (skipTo >= 0) {
            const int64_t drop = std::clamp<int64_t>(skipTo - nextFrame, 0, std::max(made, 0));
            pendingPos = static_cast<size_t>(drop);
            if (drop < made) skipTo = -1;
            if (pendingPos == pending.size() / channels) {
                pending.clear();
                pendingPos = 0;
            }
        }
        nextFrame += std::max(made, 0);
    }

    std::unique_ptr<ByteSource> source;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int streamIndex = -1;
    std::vector<int16_t> pending;
    size_t pendingPos = 0;
    bool flushed = false;
    bool ended = false;
    // -1 when no seek target is pending.
    int64_t skipTo = -1;
    int64_t nextFrame = 0;
};

}  // namespace

// libsndfile's probing moves the source's position, so it is rewound to 0 before FFmpeg gets it; a
// source that can't be rewound gives up.
std::unique_ptr<Decoder> OpenDecoder(std::unique_ptr<ByteSource> source, bool mono) {
    if (!source || source->Size() <= 0) return nullptr;
    if (auto decoder = SndfileDecoder::Open(source, mono)) return decoder;
    if (!source || source->Seek(0) != 0) return nullptr;
    return FfmpegDecoder::Open(source, mono);
}

// Grows by 16384 frames per round and trims to what arrived: 20000 stereo frames end at 32768 and
// then 40000 values, and the third round reads 0 and stops. A negative count is treated like the
// end.
std::vector<int16_t> DecodeAll(Decoder& decoder) {
    std::vector<int16_t> samples;
    constexpr int64_t chunk = 16384;
    for (;;) {
        const size_t at = samples.size();
        samples.resize(at + static_cast<size_t>(chunk * decoder.Channels()));
        const int64_t got = decoder.Read(samples.data() + at, chunk);
        samples.resize(at + static_cast<size_t>(std::max<int64_t>(got, 0) * decoder.Channels()));
        if (got <= 0) break;
    }
    return samples;
}

}  // namespace dvsound
