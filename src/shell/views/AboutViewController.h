#pragma once

#include "shell/views/CommonSubViewController.h"

// Controller of the about pop-up, which shows the app's version.
class AboutViewController : public CommonSubViewController
{
    Q_OBJECT

public:
    explicit AboutViewController(QObject* parent = nullptr);

    void initialized(QQuickItem* view, const QString& id) override;
    QQuickItem* targetView() const override { return view(); }

    void creationCompleteHandler();
    Q_INVOKABLE void btnClose_clickHandler();
};
