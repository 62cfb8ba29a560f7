#pragma once

#include "shell/views/CommonSubViewController.h"

#include <QtQml/qqmlregistration.h>

// Controller of the wait pop-up: while it is shown, the back key does nothing.
class WaitViewController : public CommonSubViewController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a controller is made by the C++ side of its view")

public:
    explicit WaitViewController(QObject* parent = nullptr);

    void initialized(QQuickItem* view, const QString& id) override;
    QQuickItem* targetView() const override { return view(); }

    void creationCompleteHandler();
    void closeHandler();

private:
    quint64 m_keyWatch = 0;
};
