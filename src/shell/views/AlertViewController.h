#pragma once

#include "shell/views/CommonSubViewController.h"

#include <QtQml/qqmlregistration.h>
#include <QPointer>

class AlertHelper;

// Controller of the alert's layout; its buttons hand the press to the AlertHelper.
class AlertViewController : public CommonSubViewController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a controller is made by the C++ side of its view")

public:
    explicit AlertViewController(AlertHelper* helper, QObject* parent = nullptr);

    void initialized(QQuickItem* view, const QString& id) override;
    QQuickItem* targetView() const override { return view(); }

    void creationCompleteHandler();
    Q_INVOKABLE void btnOK_clickHandler();
    Q_INVOKABLE void btnCancel_clickHandler();

private:
    QPointer<AlertHelper> m_helper;
};
