#pragma once

// The lesson screen's controls that the engine writes, as real items: LessonControls.qml
// (or a variant of its text), with the stroke layers and merge pictures that the screen's
// controller makes beside them (the large boards' layers handed to their board items), all
// in one control table.

#include "engine/BoardItem.h"
#include "engine/DrawLayer.h"
#include "engine/EngineTypes.h"
#include "platform/media/MediaTypes.h"
#include "platform/ui/Controls.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <memory>

class LessonControls
{
public:
    static QString fixturePath()
    {
        return qEnvironmentVariable("SORVANTI_SOURCE_DIR") + QStringLiteral("/tests/unit/engine/LessonControls.qml");
    }
    static QByteArray fixtureText()
    {
        QFile file(fixturePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    explicit LessonControls(const QByteArray& qml = fixtureText())
    {
        registerEngineTypes();
        platform::registerMediaTypes();
        QQmlComponent component(&m_engine);
        component.setData(qml, QUrl::fromLocalFile(fixturePath()));
        m_view.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!m_view)
            qFatal("lesson controls cannot be built: %s", qPrintable(component.errorString()));
        table.resolve(m_view.get());
        for (int n = 1; n <= 8; ++n) {
            const QString b = QString::number(n);
            if (auto* board = qobject_cast<BoardItem*>(table.find(QStringLiteral("activeDraw") + b)))
                board->setDrawLayer(new DrawLayer(200, 150, 1.0, board));
            else
                addLayer(QStringLiteral("activeDraw") + b);
            for (const QString& layer : {QStringLiteral("readyDraw"),
                                         QStringLiteral("readyGrp"), QStringLiteral("imgDrawArea"),
                                         QStringLiteral("imgReadyDrawArea"), QStringLiteral("readyKeepDraw")})
                addLayer(layer + b);
        }
        addLayer(QStringLiteral("grpDrawArea"));
        addLayer(QStringLiteral("imgDrawArea"));
    }

    QQuickItem* view() const { return m_view.get(); }
    platform::ControlTable table;

private:
    void addLayer(const QString& id)
    {
        auto* l = new DrawLayer(200, 150, 1.0, m_view.get());
        l->setObjectName(id);
        table.add(l);
    }

    QQmlEngine m_engine;
    std::unique_ptr<QQuickItem> m_view;
};
