#pragma once

#include "shell/views/CommonSubViewController.h"

#include <QtQml/qqmlregistration.h>

// Controller of the about pop-up, which shows the app's version.
class AboutViewController : public CommonSubViewController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a controller is made by the C++ side of its view")

public:
    explicit AboutViewController(QObject* parent = nullptr);

    void initialized(QQuickItem* view, const QString& id) override;
    QQuickItem* targetView() const override { return view(); }

    void creationCompleteHandler();
    Q_INVOKABLE void btnClose_clickHandler();
};
