/*
 * Draws a planar YUV picture on a textured rectangle, leaving the colour conversion to the shader.
 * setPicture() only records the planes and the colour matrix in the material and marks it dirty;
 * the upload comes later, when the renderer asks updateSampledImage() for each texture and the
 * plane commits what is pending. canShow() must accept a picture first, as it checks the same
 * layout table and the texture format the planes are created with. setRect() touches the geometry
 * alone, so moving or mirroring the picture sends no pixels.
 */
#include "platform/media/PlanesNode.h"

#include <QMatrix4x4>
#include <QQuickWindow>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <QSGRendererInterface>
#include <QSGTexture>

#include <private/qrhi_p.h>

#include <array>
#include <cstring>
#include <memory>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace platform {

namespace {

// The planar formats with one 8-bit plane per component; the J kinds are full range.
struct PlaneLayout {
    AVPixelFormat format;
    // How often each side of the luma plane is halved for chroma: 1 means half the size, 0 the
    // same size.
    int chromaShiftX;
    int chromaShiftY;
    bool fullRange;
};
constexpr std::array<PlaneLayout, 6> kLayouts{{
    {AV_PIX_FMT_YUV420P, 1, 1, false},
    {AV_PIX_FMT_YUVJ420P, 1, 1, true},
    {AV_PIX_FMT_YUV422P, 1, 0, false},
    {AV_PIX_FMT_YUVJ422P, 1, 0, true},
    {AV_PIX_FMT_YUV444P, 0, 0, false},
    {AV_PIX_FMT_YUVJ444P, 0, 0, true},
}};

// Null for a missing frame or a format outside the table, which is how canShow() turns a picture
// down.
const PlaneLayout* layoutOf(const AVFrame* frame)
{
    if (!frame)
        return nullptr;
    for (const PlaneLayout& layout : kLayouts)
        if (layout.format == frame->format)
            return &layout;
    return nullptr;
}

// YUV to RGB with the coefficients the software path's scaler uses by default (BT.601),
// limited or full range as the format says, so both paths show the same colours.
QMatrix4x4 colorMatrix(bool fullRange)
{
    // Limited range keeps luma in 16 to 235, so it is shifted by 16 and stretched by 255/219: 235
    // becomes (235 - 16) / 219 = 1 and 16 becomes 0. Chroma is stretched by 255/224 around its
    // middle, 128.
    const float ys = fullRange ? 1.0f : 255.0f / 219.0f;
    const float yo = fullRange ? 0.0f : 16.0f / 255.0f;
    const float cs = fullRange ? 1.0f : 255.0f / 224.0f;
    const float co = 128.0f / 255.0f;
    const float rv = 1.402f;
    const float gu = -0.344136f;
    const float gv = -0.714136f;
    const float bu = 1.772f;
    // The rows give R, G and B from (Y, U, V, 1). The last column gathers the offsets, so the
    // shader needs one multiplication; with U and V at 128 the chroma terms cancel and grey stays
    // grey.
    return QMatrix4x4(ys, 0, rv * cs, -ys * yo - rv * cs * co,
                      ys, gu * cs, gv * cs, -ys * yo - (gu + gv) * cs * co,
                      ys, bu * cs, 0, -ys * yo - bu * cs * co,
                      0, 0, 0, 1);
}

// One plane of the picture as a one-channel texture. The frame is held until the next
// picture's upload, so the upload can read the decoder's buffer without a copy.
class PlaneTexture : public QSGTexture
{
public:
    PlaneTexture() { setFiltering(QSGTexture::Linear); }
    ~PlaneTexture() override
    {
        // Frames already handed to the graphics API may still read the texture, so QRhi releases
        // it once that is over.
        if (m_texture)
            m_texture->deleteLater();
    }

    // Only takes notes, as no QRhi is at hand here; commitTextureOperations() does the work.
    void setPlane(std::shared_ptr<const AVFrame> frame, int plane, QSize size)
    {
        m_frame = std::move(frame);
        m_plane = plane;
        m_size = size;
        m_pending = true;
    }

    qint64 comparisonKey() const override { return qint64(quintptr(this)); }
    QRhiTexture* rhiTexture() const override { return m_texture; }
    QSize textureSize() const override { return m_size; }
    bool hasAlphaChannel() const override { return false; }
    bool hasMipmaps() const override { return false; }

    void commitTextureOperations(QRhi* rhi, QRhiResourceUpdateBatch* updates) override
    {
        // The pending flag makes one upload per setPlane(), however often the renderer asks for
        // the texture.
        if (!m_pending || !m_frame || m_size.isEmpty())
            return;
        m_pending = false;
        // A texture of the right size is reused for the next picture; only a change of size
        // replaces it.
        if (m_texture && m_texture->pixelSize() != m_size) {
            m_texture->deleteLater();
            m_texture = nullptr;
        }
        if (!m_texture) {
            m_texture = rhi->newTexture(QRhiTexture::R8, m_size);
            if (!m_texture->create()) {
                delete m_texture;
                m_texture = nullptr;
                return;
            }
        }
        const int stride = m_frame->linesize[m_plane];
        const auto* data = reinterpret_cast<const char*>(m_frame->data[m_plane]);
        // Rows may be padded, so the data spans stride times height and the stride is passed on:
        // with 100 pixels in a 128-byte line, 28 bytes of each row are skipped. fromRawData() does
        // not copy, so m_frame has to outlive the upload.
        QRhiTextureSubresourceUploadDescription plane(QByteArray::fromRawData(data, qsizetype(stride) * m_size.height()));
        plane.setDataStride(quint32(stride));
        updates->uploadTexture(m_texture, QRhiTextureUploadDescription({0, 0, plane}));
    }

private:
    std::shared_ptr<const AVFrame> m_frame;
    int m_plane = 0;
    QSize m_size;
    bool m_pending = false;
    QRhiTexture* m_texture = nullptr;
};

// Uniform block: qt_Matrix, colorMatrix, qt_Opacity.
constexpr int kMatrixOffset = 0;
// These offsets must match the shaders' uniform block: two 4x4 float matrices of 64 bytes each,
// then the opacity at 128.
constexpr int kColorOffset = 64;
constexpr int kOpacityOffset = 128;

} // namespace

class PlanesMaterial : public QSGMaterial
{
public:
    // In the order Y, U, V, which the sampler bindings rely on. Held by value, so the textures go
    // when the material does.
    std::array<PlaneTexture, 3> planes;
    QMatrix4x4 color;

    // The address of this one static object identifies the material class, letting the scene graph
    // share a shader between its instances.
    QSGMaterialType* type() const override
    {
        static QSGMaterialType type;
        return &type;
    }
    QSGMaterialShader* createShader(QSGRendererInterface::RenderMode) const override;
    int compare(const QSGMaterial* other) const override
    {
        // Each item's planes are its own: never batched with another's.
        const auto* o = static_cast<const PlanesMaterial*>(other);
        return this == o ? 0 : (this < o ? -1 : 1);
    }
};

namespace {

class PlanesShader : public QSGMaterialShader
{
public:
    PlanesShader()
    {
        setShaderFileName(VertexStage, QStringLiteral(":/sorvanti/media/shaders/planes.vert.qsb"));
        setShaderFileName(FragmentStage, QStringLiteral(":/sorvanti/media/shaders/planes.frag.qsb"));
    }

    bool updateUniformData(RenderState& state, QSGMaterial* newMaterial, QSGMaterial*) override
    {
        QByteArray* buffer = state.uniformData();
        if (state.isMatrixDirty())
            std::memcpy(buffer->data() + kMatrixOffset, state.combinedMatrix().constData(), 64);
        const auto* material = static_cast<const PlanesMaterial*>(newMaterial);
        // Written every time, unlike the matrix and the opacity, because the render state has no
        // dirty flag for it. constData() is column by column, as the shader expects a matrix.
        std::memcpy(buffer->data() + kColorOffset, material->color.constData(), 64);
        if (state.isOpacityDirty()) {
            const float opacity = state.opacity();
            std::memcpy(buffer->data() + kOpacityOffset, &opacity, sizeof(opacity));
        }
        return true;
    }

    void updateSampledImage(RenderState& state, int binding, QSGTexture** texture, QSGMaterial* newMaterial,
                            QSGMaterial*) override
    {
        // Bindings 1 to 3 are the planes, hence the index binding - 1; others are left alone.
        if (binding < 1 || binding > 3)
            return;
        auto* material = static_cast<PlanesMaterial*>(newMaterial);
        PlaneTexture& plane = material->planes[size_t(binding - 1)];
        // The upload has to join the batch here, before the draw that samples the texture.
        plane.commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
        *texture = &plane;
    }
};

} // namespace

QSGMaterialShader* PlanesMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    return new PlanesShader;
}

PlanesNode::PlanesNode()
    : m_material(new PlanesMaterial)
{
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4);
    geometry->setDrawingMode(QSGGeometry::DrawTriangleStrip);
    setGeometry(geometry);
    // With this flag and OwnsMaterial the node deletes both objects itself, so m_material needs no
    // delete and stays valid for the node's life.
    setFlag(OwnsGeometry);
    setMaterial(m_material);
    setFlag(OwnsMaterial);
}

PlanesNode::~PlanesNode() = default;

bool PlanesNode::canShow(const QQuickWindow* window, const VideoPicture& picture)
{
    if (!window || !layoutOf(picture.frame()))
        return false;
    // The software renderer is not built on QRhi and is refused here, before the QRhi object is
    // requested.
    QSGRendererInterface* renderer = window->rendererInterface();
    if (!renderer || !QSGRendererInterface::isApiRhiBased(renderer->graphicsApi()))
        return false;
    auto* rhi = static_cast<QRhi*>(
        renderer->getResource(const_cast<QQuickWindow*>(window), QSGRendererInterface::RhiResource));
    return rhi && rhi->isTextureFormatSupported(QRhiTexture::R8);
}

void PlanesNode::setPicture(const VideoPicture& picture)
{
    // Setting the same picture again uploads nothing.
    if (picture == m_picture)
        return;
    m_picture = picture;
    const PlaneLayout* layout = layoutOf(picture.frame());
    if (!layout)
        return;
    // The picture keeps its frame; each plane holds a reference of its own until it is sent.
    const AVFrame* frame = picture.frame();
    const std::shared_ptr<const AVFrame> shared(picture.frameRef());
    const QSize luma(frame->width, frame->height);
    // Odd sizes round up so that the last column and row keep their chroma: a width of 853 with
    // shift 1 gives (853 + 1) >> 1 = 427, and shift 0 leaves it at 853.
    const QSize chroma((luma.width() + (1 << layout->chromaShiftX) - 1) >> layout->chromaShiftX,
                       (luma.height() + (1 << layout->chromaShiftY) - 1) >> layout->chromaShiftY);
    m_material->planes[0].setPlane(shared, 0, luma);
    m_material->planes[1].setPlane(shared, 1, chroma);
    m_material->planes[2].setPlane(shared, 2, chroma);
    // Set with each picture, since the next one may have another range.
    m_material->color = colorMatrix(layout->fullRange);
    markDirty(DirtyMaterial);
}

void PlanesNode::setRect(const QRectF& rect, bool mirrored)
{
    if (rect == m_rect && mirrored == m_mirrored)
        return;
    m_rect = rect;
    m_mirrored = mirrored;
    // Texture coordinates run from 0 to 1. Mirrored, they start at 1 with a width of -1, so the
    // left edge shows the picture's right side.
    const QRectF source = mirrored ? QRectF(1, 0, -1, 1) : QRectF(0, 0, 1, 1);
    QSGGeometry::updateTexturedRectGeometry(geometry(), rect, source);
    markDirty(DirtyGeometry);
}

} // namespace platform
