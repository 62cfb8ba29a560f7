#pragma once

#include "platform/ui/ViewController.h"

#include <QtQml/qqmlregistration.h>
#include <QQuickItem>

// Base of every screen and pop-up controller: the view it drives.
class CommonViewController : public platform::ViewController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a controller is made by the C++ side of its view")
    Q_PROPERTY(QQuickItem* targetView READ targetView CONSTANT)

public:
    explicit CommonViewController(QObject* parent = nullptr);

    // None in the base; each controller returns its own view.
    virtual QQuickItem* targetView() const { return nullptr; }
};
