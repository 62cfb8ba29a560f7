#pragma once

#include "shell/views/CommonSubViewController.h"

#include <QtQml/qqmlregistration.h>
#include <functional>

// Controller of the progress pop-up: a message, a bar of val / maxVal and a Cancel button
// that is enabled exactly while a cancel function is set.
class ProgressViewController : public CommonSubViewController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a controller is made by the C++ side of its view")
    Q_PROPERTY(int maxVal READ maxVal WRITE setMaxVal NOTIFY valuesChanged)
    Q_PROPERTY(int val READ val NOTIFY valuesChanged)

public:
    explicit ProgressViewController(QObject* parent = nullptr);

    void initialized(QQuickItem* view, const QString& id) override;
    QQuickItem* targetView() const override { return view(); }

    int maxVal() const { return m_maxVal; }
    void setMaxVal(int value);
    int val() const { return m_val; }

    void setMessage(const QString& text);
    // The bar's width as a percentage of its container: 0 while maxVal is 0.
    void setNowValue(int value);
    qreal percent() const;
    // Replaces the handler of Cancel; none disables the button. Cancel does not close
    // the pop-up by itself.
    void setCancelFunction(std::function<void()> fn);

    void creationCompleteHandler();
    Q_INVOKABLE void btnCancel_clickHandler();

signals:
    void valuesChanged();

private:
    int m_maxVal = 0;
    int m_val = 0;
    std::function<void()> m_cancel;
};
