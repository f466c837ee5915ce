/*
 * Mirrors D3D resources into GL objects and keeps the CPU and GPU copies of each image in step. At
 * creation, shaders get only a serial number, vertex and index buffers get a GLBufferStore, and
 * video-memory images get a GLImageStore with one cpuNewer and one gpuNewer flag per face and
 * level. The GL object is allocated lazily in Ensure, which uploads every CPU-newer image and
 * regenerates mipmaps when they are stale. CPU reads trigger ReadBack of GPU-newer images, and CPU
 * writes mark images CPU-newer and the store pending. StretchRect blits on the GPU where both
 * sides are textures, and otherwise takes the CPU path.
 */
#include "platform/gl/Device.h"
#include "platform/gl/GLDevice.h"

#include <cstring>

namespace dv::gl {

using namespace d3d;

namespace {

bool IsTexture(D3DRESOURCETYPE type) {
    return type == D3DRTYPE_TEXTURE || type == D3DRTYPE_CUBETEXTURE || type == D3DRTYPE_VOLUMETEXTURE;
}

bool IsColour32(D3DFORMAT f) { return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8; }

// Any other format, including non-depth formats, gets a 16-bit depth format.
GLenum DepthFormat(D3DFORMAT f) {
    switch (f) {
    case D3DFMT_D24S8: return GL_DEPTH24_STENCIL8;
    case D3DFMT_D24X8: return GL_DEPTH_COMPONENT24;
    case D3DFMT_D32: return GL_DEPTH_COMPONENT32F;
    default: return GL_DEPTH_COMPONENT16;
    }
}

// DXT2 shares DXT3's format, and every block format other than DXT1 to DXT3 gets DXT5's.
GLenum CompressedFormat(D3DFORMAT f) {
    switch (f) {
    case D3DFMT_DXT1: return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3: return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    default: return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    }
}

// Uploads bind textures on a unit that draws never use.
void BindForWork(GLenum target, GLuint name) {
    glActiveTexture(GL_TEXTURE0 + 31);
    glBindTexture(target, name);
}

GLenum FaceTarget(const GLImageStore& s, UINT face) {
    // Cube faces count up from POSITIVE_X by face index, 0 through 5.
    return s.target == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : s.target;
}

const CPixels& PixelsOf(const ImageRef& image) { return image.surface ? image.surface->pixels : image.volume->pixels; }

// The pixels as BGRA bytes for an upload: in place for the 32-bit formats, else decoded into `scratch`.
const void* AsBgra(const CPixels& p, std::vector<uint32_t>& scratch) {
    if (IsColour32(p.format)) return p.bytes.data();
    // Each slice is decoded from its slicePitch offset into a packed width*height block. A 4x4x2
    // volume gives 32 entries, with slice 1 starting at entry 16.
    scratch.resize(size_t(p.width) * p.height * p.depth);
    for (UINT z = 0; z < p.depth; ++z)
        DecodePixels(p.format, p.bytes.data() + size_t(z) * p.slicePitch, p.rowPitch, p.width, p.height,
                     scratch.data() + size_t(z) * p.width * p.height);
    return scratch.data();
}

}  // namespace

void CGLDevice::BackendResourceCreated(CResource& r) {
    std::lock_guard lock(mutex);
    // Marks a device-owned render-target surface as the back buffer; if several are created, the
    // last one wins.
    if (r.type == D3DRTYPE_SURFACE && r.deviceOwned && (r.usage & D3DUSAGE_RENDERTARGET))
        backBuffer_ = static_cast<CSurface*>(&r);
    if (r.type == kVertexShaderType || r.type == kPixelShaderType) {
        // The serial is stored in the pointer itself, so this backendData must never be freed or
        // cast to a store.
        r.backendData = reinterpret_cast<void*>(uintptr_t(nextSerial_++));
        return;
    }
    if (r.type == D3DRTYPE_VERTEXBUFFER || r.type == D3DRTYPE_INDEXBUFFER) {
        auto* b = new GLBufferStore;
        b->serial = nextSerial_++;
        buffers_.push_back(b);
        r.backendData = b;
        return;
    }
    // System-memory and scratch resources have no GL copy.
    if (r.pool == D3DPOOL_SYSTEMMEM || r.pool == D3DPOOL_SCRATCH) return;
    auto* s = new GLImageStore;
    s->serial = nextSerial_++;
    bool drawn = (r.usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) != 0;
    if (r.type == D3DRTYPE_SURFACE) {
        // A surface inside a texture uses its container's store (see ImageOf), so it gets none of
        // its own.
        if (static_cast<CSurface&>(r).container) {
            delete s;
            return;
        }
        // Standalone depth-stencil surfaces become renderbuffers, and other standalone surfaces
        // become 2D textures.
        s->target = (r.usage & D3DUSAGE_DEPTHSTENCIL) ? GL_RENDERBUFFER : GL_TEXTURE_2D;
    } else if (r.type == D3DRTYPE_TEXTURE) {
        s->target = GL_TEXTURE_2D;
        s->levels = static_cast<CTexture&>(r).levelCount;
    } else if (r.type == D3DRTYPE_CUBETEXTURE) {
        s->target = GL_TEXTURE_CUBE_MAP;
        s->levels = static_cast<CCubeTexture&>(r).levelCount;
        s->faces = 6;
    } else if (r.type == D3DRTYPE_VOLUMETEXTURE) {
        s->target = GL_TEXTURE_3D;
        s->levels = static_cast<CVolumeTexture&>(r).levelCount;
    } else {
        delete s;
        return;
    }
    // There is one flag per image, at index face*levels+level. A cube with 3 levels has 18 flags,
    // and face 2 level 1 is index 7. Render targets and depth buffers start not CPU-newer, because
    // their contents come from drawing.
    s->cpuNewer.assign(size_t(s->levels) * s->faces, drawn ? 0 : 1);
    s->pending = true;
    s->gpuNewer.assign(size_t(s->levels) * s->faces, 0);
    stores_.push_back(s);
    r.backendData = s;
}

// Handles only buffers and image stores. Shader serials are filtered out by the caller.
void CGLDevice::FreeStore(CResource& r) {
    if (!r.backendData) return;
    if (r.type == D3DRTYPE_VERTEXBUFFER || r.type == D3DRTYPE_INDEXBUFFER) {
        auto* b = static_cast<GLBufferStore*>(r.backendData);
        if (b->name) glDeleteBuffers(1, &b->name);
        // The name may come back for another buffer, unbound.
        for (ContextState* c : {&main_, &worker_})
            if (c->arrayBuffer == b->name) c->arrayBuffer = 0;
        // Drops the store from the device's list before deleting it.
        std::erase(buffers_, b);
        delete b;
    } else if (r.type == D3DRTYPE_SURFACE || IsTexture(r.type)) {
        auto* s = static_cast<GLImageStore*>(r.backendData);
        if (s->name) {
            if (s->target == GL_RENDERBUFFER)
                glDeleteRenderbuffers(1, &s->name);
            else
                glDeleteTextures(1, &s->name);
        }
        std::erase(stores_, s);
        delete s;
    }
    r.backendData = nullptr;
}

void CGLDevice::BackendResourceDestroyed(CResource& r) {
    // The back buffer is cleared before the early return, so backBuffer_ is dropped for every
    // resource type.
    if (&r == backBuffer_) backBuffer_ = nullptr;
    if (!r.backendData || r.type == kVertexShaderType || r.type == kPixelShaderType) return;
    Scope scope(*this);
    FreeStore(r);
}

ImageRef CGLDevice::ImageOf(CResource& r) {
    ImageRef image;
    if (r.type == D3DRTYPE_SURFACE) {
        auto& s = static_cast<CSurface&>(r);
        image.surface = &s;
        // A subresource is found in its container's store and uses its own face and level. A
        // standalone surface uses its own store.
        image.store = static_cast<GLImageStore*>(s.container ? s.container->backendData : s.backendData);
        image.face = s.face;
        image.level = s.level;
    } else if (r.type == D3DRTYPE_VOLUME) {
        auto& v = static_cast<CVolume&>(r);
        image.volume = &v;
        // A volume outside a volume texture has no store.
        image.store = v.container ? static_cast<GLImageStore*>(v.container->backendData) : nullptr;
        image.level = v.level;
    }
    return image;
}

namespace {
// The surface or volume that holds image `index` of a resource's store.
ImageRef ImageAt(CResource& owner, GLImageStore& store, UINT index) {
    ImageRef image;
    image.store = &store;
    // This is the inverse of face*levels+level. With 4 levels, index 9 is face 2, level 1.
    image.face = index / store.levels;
    image.level = index % store.levels;
    switch (owner.type) {
    case D3DRTYPE_TEXTURE: image.surface = static_cast<CTexture&>(owner).levels[image.level].get(); break;
    case D3DRTYPE_CUBETEXTURE: image.surface = static_cast<CCubeTexture&>(owner).Face(image.face, image.level); break;
    case D3DRTYPE_VOLUMETEXTURE: image.volume = static_cast<CVolumeTexture&>(owner).levels[image.level].get(); break;
    // A standalone surface is its own single image.
    default: image.surface = static_cast<CSurface*>(&owner); break;
    }
    return image;
}
}  // namespace

void CGLDevice::Allocate(GLImageStore& s, CResource& owner) {
    // Set first, so Ensure never allocates a store twice.
    s.allocated = true;
    ImageRef first = ImageAt(owner, s, 0);
    const CPixels& p0 = PixelsOf(first);
    FormatInfo info = GetFormatInfo(p0.format);
    if (s.target == GL_RENDERBUFFER) {
        glGenRenderbuffers(1, &s.name);
        glBindRenderbuffer(GL_RENDERBUFFER, s.name);
        s.internalFormat = DepthFormat(p0.format);
        glRenderbufferStorage(GL_RENDERBUFFER, s.internalFormat, GLsizei(p0.width), GLsizei(p0.height));
        return;
    }
    glGenTextures(1, &s.name);
    BindForWork(s.target, s.name);
    // Caps sampling at the levels the resource has, so a short mip chain still counts as complete.
    glTexParameteri(s.target, GL_TEXTURE_MAX_LEVEL, GLint(s.levels) - 1);
    // Decided at allocation, so a later SetCompressedUpload affects only stores allocated after
    // it.
    s.compressed = info.blockSize > 1 && s3tc_ && CompressedUpload();
    if (s.compressed) {
        s.internalFormat = CompressedFormat(p0.format);
        return;  // each level is given whole by its upload
    }
    GLenum format = GL_BGRA, type = GL_UNSIGNED_BYTE;
    if (info.depth) {
        s.internalFormat = DepthFormat(p0.format);
        format = info.stencil ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT;
        type = info.stencil ? GL_UNSIGNED_INT_24_8 : GL_UNSIGNED_INT;
    } else {
        // Colour images are stored as RGBA8 or RGB8 and filled with the BGRA bytes from AsBgra.
        s.internalFormat = info.alpha ? GL_RGBA8 : GL_RGB8;
    }
    // Reserves storage for every face and level with no data; uploads fill it in later.
    for (UINT index = 0; index < s.levels * s.faces; ++index) {
        ImageRef image = ImageAt(owner, s, index);
        const CPixels& p = PixelsOf(image);
        if (s.target == GL_TEXTURE_3D)
            glTexImage3D(GL_TEXTURE_3D, GLint(image.level), GLint(s.internalFormat), GLsizei(p.width),
                         GLsizei(p.height), GLsizei(p.depth), 0, format, type, nullptr);
        else
            glTexImage2D(FaceTarget(s, image.face), GLint(image.level), GLint(s.internalFormat), GLsizei(p.width),
                         GLsizei(p.height), 0, format, type, nullptr);
    }
}

void CGLDevice::Upload(const ImageRef& image) {
    GLImageStore& s = *image.store;
    s.cpuNewer[image.Index()] = 0;
    s.gpuNewer[image.Index()] = 0;
    // Both flags are cleared even for renderbuffers and depth images, which take no upload.
    if (s.target == GL_RENDERBUFFER || GetFormatInfo(PixelsOf(image).format).depth) return;
    const CPixels& p = PixelsOf(image);
    BindForWork(s.target, s.name);
    GLint level = GLint(image.level);
    if (s.compressed) {
        // A compressed level is given whole, block data and size together.
        GLsizei size = GLsizei(p.bytes.size());
        if (s.target == GL_TEXTURE_3D)
            glCompressedTexImage3D(GL_TEXTURE_3D, level, s.internalFormat, GLsizei(p.width), GLsizei(p.height),
                                   GLsizei(p.depth), 0, size, p.bytes.data());
        else
            glCompressedTexImage2D(FaceTarget(s, image.face), level, s.internalFormat, GLsizei(p.width),
                                   GLsizei(p.height), 0, size, p.bytes.data());
    } else {
        std::vector<uint32_t> scratch;
        const void* data = AsBgra(p, scratch);
        if (s.target == GL_TEXTURE_3D)
            glTexSubImage3D(GL_TEXTURE_3D, level, 0, 0, 0, GLsizei(p.width), GLsizei(p.height), GLsizei(p.depth),
                            GL_BGRA, GL_UNSIGNED_BYTE, data);
        else
            glTexSubImage2D(FaceTarget(s, image.face), level, 0, 0, GLsizei(p.width), GLsizei(p.height), GL_BGRA,
                            GL_UNSIGNED_BYTE, data);
    }
    CResource* owner = image.surface ? image.surface->container : image.volume->container;
    // A new level 0 of an auto-mipmapped texture makes the other levels stale, and the next Ensure
    // rebuilds them.
    if (image.level == 0 && owner && (owner->usage & D3DUSAGE_AUTOGENMIPMAP)) s.mipsStale = s.pending = true;
}

bool CGLDevice::Ensure(GLImageStore& s, CResource& owner) {
    // Fast path when nothing has changed since the last Ensure. The result tells whether a GL
    // object exists.
    if (s.allocated && !s.pending) return s.name != 0;
    if (!s.allocated) Allocate(s, owner);
    for (UINT index = 0; index < s.cpuNewer.size(); ++index)
        if (s.cpuNewer[index]) Upload(ImageAt(owner, s, index));
    // Runs after the uploads, so mipmaps are built from the new level 0. Compressed stores and
    // renderbuffers are skipped.
    if (s.mipsStale && s.target != GL_RENDERBUFFER && !s.compressed) {
        BindForWork(s.target, s.name);
        glGenerateMipmap(s.target);
    }
    s.mipsStale = false;
    s.pending = false;
    return s.name != 0;
}

bool CGLDevice::EnsureImage(const ImageRef& image) {
    if (!image) return false;
    CResource* owner =
        image.surface ? (image.surface->container ? image.surface->container : image.surface) : image.volume->container;
    return owner && Ensure(*image.store, *owner);
}

void CGLDevice::AttachForRead(const ImageRef& image) {
    ContextState& c = Current();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, c.readFramebuffer);
    // Caches the attachment by serial*1024+index, so serial 5, index 7 gives 5127. The key stays
    // unique only while a store has fewer than 1024 images.
    uint64_t key = image.store->serial * 1024 + image.Index();
    if (c.readKey != key) {
        c.readKey = key;
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, FaceTarget(*image.store, image.face),
                               image.store->name, GLint(image.level));
    }
    glReadBuffer(GL_COLOR_ATTACHMENT0);
}

void CGLDevice::ReadBack(const ImageRef& image) {
    GLImageStore& s = *image.store;
    // Cleared before the early returns, so images that cannot be read back (renderbuffers,
    // volumes, depth and compressed formats) are not tried again.
    s.gpuNewer[image.Index()] = 0;
    if (!image.surface || s.target == GL_RENDERBUFFER || s.target == GL_TEXTURE_3D) return;
    CPixels& p = image.surface->pixels;
    if (GetFormatInfo(p.format).depth || IsCompressed(p.format)) return;
    AttachForRead(image);
    if (IsColour32(p.format)) {
        glReadPixels(0, 0, GLsizei(p.width), GLsizei(p.height), GL_BGRA, GL_UNSIGNED_BYTE, p.bytes.data());
    } else {
        // Other formats are read as 32-bit BGRA and then encoded into the surface's own format and
        // row pitch.
        std::vector<uint32_t> argb(size_t(p.width) * p.height);
        glReadPixels(0, 0, GLsizei(p.width), GLsizei(p.height), GL_BGRA, GL_UNSIGNED_BYTE, argb.data());
        EncodePixels(p.format, argb.data(), p.width, p.height, p.bytes.data(), p.rowPitch);
    }
    CheckGL("reading an image back");
}

void CGLDevice::BackendBeforeCpuRead(CResource& r) {
    std::lock_guard lock(mutex);
    ImageRef image = ImageOf(r);
    // Reads back only when the GPU holds the newer copy.
    if (!image || !image.store->gpuNewer[image.Index()]) return;
    Scope scope(*this);
    ReadBack(image);
}

void CGLDevice::BackendAfterCpuWrite(CResource& r) {
    std::lock_guard lock(mutex);
    if (r.type == D3DRTYPE_VERTEXBUFFER || r.type == D3DRTYPE_INDEXBUFFER) {
        if (r.backendData) static_cast<GLBufferStore*>(r.backendData)->dirty = true;
        return;
    }
    ImageRef image = ImageOf(r);
    if (!image) return;
    // The CPU copy is now the one that counts: the next Ensure uploads it, and any pending GPU
    // result is dropped.
    image.store->cpuNewer[image.Index()] = 1;
    image.store->pending = true;
    image.store->gpuNewer[image.Index()] = 0;
}

void CGLDevice::EnsureBuffer(CResource& r, GLenum) {
    auto* b = static_cast<GLBufferStore*>(r.backendData);
    if (!b) return;
    // The name is made even when there is nothing to upload. A dirty buffer then sends all of its
    // bytes.
    if (!b->name) glGenBuffers(1, &b->name);
    if (!b->dirty) return;
    b->dirty = false;
    const std::vector<BYTE>& bytes = r.type == D3DRTYPE_VERTEXBUFFER ? static_cast<CVertexBuffer&>(r).data.bytes
                                                                     : static_cast<CIndexBuffer&>(r).data.bytes;
    // Binds to COPY_WRITE_BUFFER, so the array and element-array bindings that draws rely on are
    // left alone.
    glBindBuffer(GL_COPY_WRITE_BUFFER, b->name);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(bytes.size()), bytes.data(),
                 (r.usage & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
}

void CGLDevice::BackendStretchRect(CSurface& source, const RECT& sr, CSurface& dest, const RECT& dr,
                                   D3DTEXTUREFILTERTYPE filter) {
    Scope scope(*this);
    ImageRef from = ImageOf(&source), to = ImageOf(&dest);
    // The GPU blit needs both surfaces in texture stores. Otherwise the CPU copy is made current,
    // stretched on the CPU, and the destination is marked CPU-newer.
    bool blit = from && to && from.store->target != GL_RENDERBUFFER && to.store->target != GL_RENDERBUFFER;
    if (!blit) {
        BackendBeforeCpuRead(source);
        BackendBeforeCpuRead(dest);
        CDeviceCore::BackendStretchRect(source, sr, dest, dr, filter);
        BackendAfterCpuWrite(dest);
        return;
    }
    EnsureImage(from);
    EnsureImage(to);
    ContextState& c = Current();
    AttachForRead(from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, c.drawFramebuffer);
    // Records the new draw-framebuffer attachments in the context state. colorKey names the
    // destination and depthKey 0 matches the detached depth, so the next draw rebinds its own
    // targets.
    c.drawFramebufferBound = true;
    c.colorKey = to.store->serial * 1024 + to.Index();
    c.depthKey = 0;
    glFramebufferTexture2D(
        GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
        to.store->target == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + to.face) : GL_TEXTURE_2D,
        to.store->name, GLint(to.level));
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    // The scissor test and colour mask also apply to blits, so both are reset here. statesValid is
    // cleared so the draw path sets them again.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    c.statesValid = false;
    glBlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right, dr.bottom, GL_COLOR_BUFFER_BIT,
                      filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    // The GPU now holds the newer destination, so a CPU read of it reads back first.
    to.store->gpuNewer[to.Index()] = 1;
    CResource* owner = dest.container;
    // A blit into level 0 of an auto-mipmapped texture makes its other levels stale.
    if (to.level == 0 && owner && (owner->usage & D3DUSAGE_AUTOGENMIPMAP))
        to.store->mipsStale = to.store->pending = true;
    CheckGL("StretchRect");
}

}  // namespace dv::gl
