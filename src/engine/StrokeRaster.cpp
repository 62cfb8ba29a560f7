#include "engine/StrokeRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// x * a / 255 for the four 8-bit channels of x at once, rounded (as Qt's own blending does).
inline quint32 byteMul(quint32 x, quint32 a)
{
    quint32 t = (x & 0xff00ffu) * a;
    t = (t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8;
    t &= 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = x + ((x >> 8) & 0xff00ffu) + 0x800080u;
    x &= 0xff00ff00u;
    return x | t;
}

struct Scratch {
    std::vector<quint8> coverage;
    std::vector<int> rowFirst;
    std::vector<int> rowLast;
};

} // namespace

QRect StrokeRaster::paint(QImage& picture, const QPolygonF& line, qreal width, QRgb colour)
{
    if (line.isEmpty() || picture.isNull() || picture.format() != QImage::Format_ARGB32_Premultiplied)
        return {};
    const qreal r = std::max<qreal>(width, 1) / 2;
    const qreal outer = r + 0.5;
    const QRectF bounds = line.boundingRect().adjusted(-outer - 1, -outer - 1, outer + 1, outer + 1);
    const QRect box = QRect(QPoint(int(std::floor(bounds.left())), int(std::floor(bounds.top()))),
                            QPoint(int(std::ceil(bounds.right())), int(std::ceil(bounds.bottom()))))
                          .intersected(picture.rect());
    if (box.isEmpty())
        return {};
    const int w = box.width();
    const int h = box.height();

    // Rows are tested in runs of kRun pixels; a row has room for the last run to overshoot.
    constexpr int kRun = 4;
    const size_t stride = size_t(w) + kRun;
    thread_local Scratch scratch;
    scratch.coverage.assign(stride * size_t(h), 0);
    scratch.rowFirst.assign(size_t(h), w);
    scratch.rowLast.assign(size_t(h), -1);
    quint8* coverage = scratch.coverage.data();

    const QPointF origin(box.left(), box.top());
    // One segment: every pixel of its box is tested for its distance to it, four at a time
    // where the processor can.
    const float rf = float(r);
    const auto capsule = [&](QPointF a, QPointF b) {
        a -= origin;
        b -= origin;
        const int x0 = std::max(0, int(std::floor(std::min(a.x(), b.x()) - outer)));
        const int x1 = std::min(w - 1, int(std::ceil(std::max(a.x(), b.x()) + outer)));
        const int y0 = std::max(0, int(std::floor(std::min(a.y(), b.y()) - outer)));
        const int y1 = std::min(h - 1, int(std::ceil(std::max(a.y(), b.y()) + outer)));
        if (x0 > x1 || y0 > y1)
            return;
        const float ax = float(a.x());
        const float ay = float(a.y());
        const float dx = float(b.x() - a.x());
        const float dy = float(b.y() - a.y());
        const float length2 = dx * dx + dy * dy;
        const float inverse = length2 > 0 ? 1 / length2 : 0.f;
#if defined(__SSE2__)
        const __m128 vdx = _mm_set1_ps(dx);
        const __m128 vdy = _mm_set1_ps(dy);
        const __m128 vinverse = _mm_set1_ps(inverse);
        const __m128 vr = _mm_set1_ps(rf);
#endif
        for (int y = y0; y <= y1; ++y) {
            const float ry = float(y) + 0.5f - ay;
            quint8* row = coverage + size_t(y) * stride;
#if defined(__SSE2__)
            const __m128 vry = _mm_set1_ps(ry);
            for (int x = x0; x <= x1; x += kRun) {
                const __m128 rx = _mm_add_ps(_mm_set1_ps(float(x) + 0.5f - ax), _mm_setr_ps(0, 1, 2, 3));
                __m128 t = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(rx, vdx), _mm_mul_ps(vry, vdy)), vinverse);
                t = _mm_min_ps(_mm_max_ps(t, _mm_setzero_ps()), _mm_set1_ps(1));
                const __m128 ex = _mm_sub_ps(rx, _mm_mul_ps(t, vdx));
                const __m128 ey = _mm_sub_ps(vry, _mm_mul_ps(t, vdy));
                const __m128 d = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)));
                const __m128 near = _mm_min_ps(_mm_add_ps(d, vr), _mm_set1_ps(0.5f));
                const __m128 far = _mm_max_ps(_mm_sub_ps(d, vr), _mm_set1_ps(-0.5f));
                const __m128 c = _mm_max_ps(_mm_sub_ps(near, far), _mm_setzero_ps());
                const __m128i v = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, _mm_set1_ps(255)), _mm_set1_ps(0.5f)));
                const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v, v), _mm_setzero_si128());
                quint32 old;
                std::memcpy(&old, row + x, 4);
                const quint32 merged = quint32(_mm_cvtsi128_si32(_mm_max_epu8(bytes, _mm_cvtsi32_si128(int(old)))));
                std::memcpy(row + x, &merged, 4);
            }
#else
            for (int x = x0; x <= x1; ++x) {
                const float rx = float(x) + 0.5f - ax;
                const float t = std::clamp((rx * dx + ry * dy) * inverse, 0.f, 1.f);
                const float ex = rx - t * dx;
                const float ey = ry - t * dy;
                const float d = std::sqrt(ex * ex + ey * ey);
                const float c = std::max(0.f, std::min(d + rf, 0.5f) - std::max(d - rf, -0.5f));
                row[x] = std::max(row[x], quint8(int(c * 255.f + 0.5f)));
            }
#endif
            scratch.rowFirst[size_t(y)] = std::min(scratch.rowFirst[size_t(y)], x0);
            scratch.rowLast[size_t(y)] = std::max(scratch.rowLast[size_t(y)], x1);
        }
    };
    if (line.size() == 1) {
        capsule(line.first(), line.first());
    } else {
        // Points that stand within a fifth of a pixel of the straight line past them are
        // left out: every segment costs its whole box, and a smoothed curve is made of
        // many nearly straight ones, each a short piece of a wide line.
        constexpr qreal kTolerance2 = 0.2 * 0.2;
        constexpr qsizetype kMaxSkipped = 16;
        const auto within = [&](qsizetype from, qsizetype to) {
            const QPointF a = line[from];
            const QPointF d = line[to] - a;
            const qreal length2 = QPointF::dotProduct(d, d);
            for (qsizetype k = from + 1; k < to; ++k) {
                const QPointF p = line[k] - a;
                const qreal t = length2 > 0 ? std::clamp(QPointF::dotProduct(p, d) / length2, 0.0, 1.0) : 0.0;
                const QPointF e = p - d * t;
                if (QPointF::dotProduct(e, e) > kTolerance2)
                    return false;
            }
            return true;
        };
        qsizetype from = 0;
        for (qsizetype i = 2; i < line.size(); ++i) {
            if (i - from > kMaxSkipped || !within(from, i)) {
                capsule(line[from], line[i - 1]);
                from = i - 1;
            }
        }
        capsule(line[from], line.last());
    }

    const quint32 source = 0xff000000u | (colour & 0xffffffu);
    uchar* const bits = picture.bits();
    const qsizetype bytesPerLine = picture.bytesPerLine();
    int left = w;
    int right = -1;
    int top = h;
    int bottom = -1;
    for (int y = 0; y < h; ++y) {
        const int first = scratch.rowFirst[size_t(y)];
        const int last = scratch.rowLast[size_t(y)];
        if (first > last)
            continue;
        const quint8* cov = coverage + size_t(y) * stride;
        auto* dst = reinterpret_cast<quint32*>(bits + (box.top() + y) * bytesPerLine) + box.left();
        bool any = false;
        for (int x = first; x <= last; ++x) {
            const quint32 a = cov[x];
            if (a == 0)
                continue;
            any = true;
            dst[x] = a == 255 ? source : byteMul(source, a) + byteMul(dst[x], 255 - a);
        }
        if (any) {
            left = std::min(left, first);
            right = std::max(right, last);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < left)
        return {};
    return QRect(box.left() + left, box.top() + top, right - left + 1, bottom - top + 1);
}
