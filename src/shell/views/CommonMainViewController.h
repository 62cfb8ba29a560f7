#pragma once

#include "shell/views/CommonViewController.h"

#include <QtQml/qqmlregistration.h>

// Base of the main screens' controllers. Its initialized() attaches
// creationCompleteHandler() to the view's creation-complete event; a subclass overrides the
// handler and calls this one first, so that its screen becomes the current one.
class CommonMainViewController : public CommonViewController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a controller is made by the C++ side of its view")

public:
    explicit CommonMainViewController(QObject* parent = nullptr);

    void initialized(QQuickItem* view, const QString& id) override;

    // The screen itself, unless a subclass drives another view.
    QQuickItem* targetView() const override { return view(); }

    // Makes targetView the current screen (NowView of ViewHelper).
    virtual void creationCompleteHandler();
    // Pops the current screen's navigation stack to its first screen, default transition.
    Q_INVOKABLE void showFirstView();
    // Pops the current screen, default transition.
    Q_INVOKABLE void popView();

    // What the screen does when the error alert opens over it; nothing by default.
    virtual void errorFunc() {}
    // The gear callout's choice ("" when it closes without one); nothing by default.
    virtual void closeCallout(const QString& data) { Q_UNUSED(data) }
};
