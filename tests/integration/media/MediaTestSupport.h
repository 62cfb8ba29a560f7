#pragma once

// Helpers of the media tests: an offscreen window holding one item, picture comparison,
// and an RTMP connection with one stream on it.

#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace mediatest {

// Mean absolute difference per channel (0..255) of two pictures scaled to 64 x 48.
inline double difference(const QImage& a, const QImage& b)
{
    if (a.isNull() || b.isNull())
        return 255;
    const QImage x = a.convertToFormat(QImage::Format_RGB32).scaled(64, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage y = b.convertToFormat(QImage::Format_RGB32).scaled(64, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum = 0;
    for (int r = 0; r < 48; ++r) {
        for (int c = 0; c < 64; ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (64.0 * 48.0 * 3.0);
}

// An all-black picture: what the stage shows where no surface paints.
inline QImage black(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

// A window of the given size whose content item holds the items the test adds.
struct Stage
{
    QQuickWindow window;
    explicit Stage(QSize size)
    {
        window.setColor(Qt::black);
        window.resize(size);
        window.show();
    }
    void add(QQuickItem* item, QRectF geometry)
    {
        item->setParentItem(window.contentItem());
        // A visual parent does not own its items: the window's content deletes them.
        if (!item->parent())
            item->setParent(window.contentItem());
        item->setPosition(geometry.topLeft());
        item->setSize(geometry.size());
    }
    QImage grab() { return window.grabWindow(); }
};

struct RtmpStream
{
    platform::rtmp::NetConnection nc;
    std::unique_ptr<platform::rtmp::NetStream> ns;
    QStringList codes;

    bool open(const QString& url)
    {
        QSignalSpy spy(&nc, &platform::rtmp::NetConnection::netStatus);
        nc.connect(url);
        if (!spy.wait(10000) || !nc.connected())
            return false;
        ns = std::make_unique<platform::rtmp::NetStream>(&nc);
        QObject::connect(ns.get(), &platform::rtmp::NetStream::netStatus, ns.get(),
                         [this](const QVariantMap& info) { codes << info.value("code").toString(); });
        return QTest::qWaitFor([&] { return codes.contains("NetStream.Connect.Success"); }, 10000);
    }
    bool waitFor(const QString& code, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return codes.contains(code); }, timeoutMs);
    }
};

} // namespace mediatest
