/*
 * Encodes painted BGRA frames with libxvidcore and packs the encoded frames into an AVI file.
 * EncodeFrames creates one encoder and reuses one picture buffer and one output buffer for every
 * frame, copying out each frame's bytes. MakeAvi writes the RIFF tree through Riff, whose
 * Begin/End pairs must nest so that each chunk's size can be patched when it closes. The movi list
 * holds the frames, and the idx1 after it indexes them by offset.
 */
#include "tools/videofile/VideoFile.h"

#include <xvid.h>

#include <algorithm>
#include <stdexcept>

namespace videofile {

std::vector<std::vector<uint8_t>> EncodeFrames(int width, int height, int frames, const TPaint& paint) {
    xvid_gbl_init_t init{};
    init.version = XVID_VERSION;
    xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);

    xvid_enc_create_t create{};
    create.version = XVID_VERSION;
    create.width = width;
    create.height = height;
    // fincr/fbase = 1/30 gives 30 frames a second, with at most 12 frames between key frames.
    create.fincr = 1;
    create.fbase = 30;
    create.max_key_interval = 12;
    if (xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr) < 0) throw std::runtime_error("xvid encoder");

    std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 4);
    // The bitstream buffer is twice the raw picture plus 4096 bytes: for 64 x 48 that is 12288 and
    // 28672. frame.length passes this capacity to the encoder.
    std::vector<uint8_t> out(picture.size() * 2 + 4096);
    std::vector<std::vector<uint8_t>> encoded;
    for (int n = 0; n < frames; ++n) {
        paint(n, picture);
        xvid_enc_frame_t frame{};
        frame.version = XVID_VERSION;
        frame.input.csp = XVID_CSP_BGRA;
        frame.input.plane[0] = picture.data();
        frame.input.stride[0] = width * 4;
        frame.bitstream = out.data();
        frame.length = static_cast<int>(out.size());
        frame.type = XVID_TYPE_AUTO;
        frame.quant = 2;
        frame.vop_flags = XVID_VOP_HALFPEL;
        const int length = xvid_encore(create.handle, XVID_ENC_ENCODE, &frame, nullptr);
        // A zero or negative result throws, so element n of the result is always frame n.
        if (length <= 0) throw std::runtime_error("xvid encoder gave no frame");
        // The output buffer is reused for every frame, so each frame's bytes are copied out.
        encoded.emplace_back(out.begin(), out.begin() + length);
    }
    xvid_encore(create.handle, XVID_ENC_DESTROY, nullptr, nullptr);
    return encoded;
}

namespace {

// Little-endian RIFF writing with chunk sizes patched when a chunk ends.
class Riff {
public:
    void Tag(const char* tag) { bytes.append(tag, 4); }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    void U16(uint16_t v) {
        bytes.push_back(static_cast<char>(v & 0xFF));
        bytes.push_back(static_cast<char>(v >> 8));
    }
    // "LIST" or "RIFF" with its type, or a plain chunk when type is null.
    void Begin(const char* id, const char* type = nullptr) {
        Tag(id);
        open.push_back(bytes.size());
        U32(0);
        if (type) Tag(type);
    }
    // The size counts the bytes after the size field, including a LIST's type. An odd size gets a
    // pad byte that the size leaves out, keeping the next chunk at an even offset.
    void End() {
        const size_t at = open.back();
        open.pop_back();
        const uint32_t size = static_cast<uint32_t>(bytes.size() - at - 4);
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
        if (size & 1) bytes.push_back(0);
    }
    size_t Size() const { return bytes.size(); }

    std::string bytes;
    std::vector<size_t> open;
};

}  // namespace

std::string MakeAvi(int width, int height, int fps, const std::vector<std::vector<uint8_t>>& frames, int junkBefore,
                    size_t junkSize) {
    const uint32_t count = static_cast<uint32_t>(frames.size());
    uint32_t largest = 0;
    for (const auto& f : frames) largest = std::max(largest, static_cast<uint32_t>(f.size()));

    Riff r;
    r.Begin("RIFF", "AVI ");
    r.Begin("LIST", "hdrl");
    r.Begin("avih");
    // fps must be above zero; at 30 this is 33333.
    r.U32(1000000 / fps);  // microseconds per frame
    r.U32(largest * fps);  // max bytes per second
    r.U32(0);              // padding granularity
    r.U32(0x10);           // has an index
    r.U32(count);
    r.U32(0);  // initial frames
    r.U32(1);  // streams
    r.U32(largest);
    r.U32(width);
    r.U32(height);
    for (int i = 0; i < 4; ++i) r.U32(0);
    r.End();
    r.Begin("LIST", "strl");
    r.Begin("strh");
    r.Tag("vids");
    r.Tag("XVID");
    r.U32(0);  // flags
    r.U16(0);  // priority
    r.U16(0);  // language
    r.U32(0);  // initial frames
    r.U32(1);  // scale
    r.U32(fps);
    r.U32(0);  // start
    r.U32(count);
    r.U32(largest);
    r.U32(0xFFFFFFFF);  // quality
    r.U32(0);           // sample size
    r.U16(0);
    r.U16(0);
    r.U16(static_cast<uint16_t>(width));
    r.U16(static_cast<uint16_t>(height));
    r.End();
    r.Begin("strf");  // BITMAPINFOHEADER
    r.U32(40);
    r.U32(width);
    r.U32(height);
    r.U16(1);
    r.U16(24);
    r.Tag("XVID");
    r.U32(static_cast<uint32_t>(width * height * 3));
    for (int i = 0; i < 4; ++i) r.U32(0);
    r.End();
    r.End();  // strl
    r.End();  // hdrl

    std::vector<uint32_t> offsets;
    r.Begin("LIST", "movi");
    // This is the position of the list's "movi" type tag. The idx1 offsets are measured from it,
    // so a first frame with no junk before it sits at 4.
    const size_t movi = r.Size() - 4;
    for (const auto& f : frames) {
        // junkBefore -1 never equals a frame count, so no junk is written. A JUNK chunk of 8 +
        // junkSize bytes, plus a pad when odd, moves every later offset.
        if (junkSize && static_cast<int>(offsets.size()) == junkBefore) {
            r.Begin("JUNK");
            r.bytes.append(junkSize, '\0');
            r.End();
        }
        offsets.push_back(static_cast<uint32_t>(r.Size() - movi));
        r.Begin("00dc");
        r.bytes.append(reinterpret_cast<const char*>(f.data()), f.size());
        r.End();
    }
    r.End();
    r.Begin("idx1");
    for (size_t i = 0; i < frames.size(); ++i) {
        r.Tag("00dc");
        // Marks frames 0, 12, 24 and so on as key frames, in step with the key interval
        // EncodeFrames gives the encoder.
        r.U32(i % 12 == 0 ? 0x10 : 0);  // key frame
        r.U32(offsets[i]);
        r.U32(static_cast<uint32_t>(frames[i].size()));
    }
    r.End();
    r.End();  // RIFF
    return r.bytes;
}

}  // namespace videofile
