#include "shell/views/ProgressViewController.h"

#include "platform/ui/Controls.h"
#include "shell/text/StringHelper.h"

#include <QQuickWindow>

ProgressViewController::ProgressViewController(QObject* parent)
    : CommonSubViewController(parent)
{
}

void ProgressViewController::initialized(QQuickItem* view, const QString& id)
{
    CommonSubViewController::initialized(view, id);
    onCreationComplete([this] { creationCompleteHandler(); });
}

void ProgressViewController::creationCompleteHandler()
{
    setControl(QStringLiteral("btnCancel"), "enabled", bool(m_cancel));
    setNowValue(0);
}

void ProgressViewController::setMaxVal(int value)
{
    m_maxVal = value;
    emit valuesChanged();
}

void ProgressViewController::setMessage(const QString& text)
{
    setControl(QStringLiteral("lblTitle"), "text", StringHelper::displayLines(text));
}

qreal ProgressViewController::percent() const
{
    if (m_maxVal == 0)
        return 0;
    return qreal(m_val) / m_maxVal * 100;
}

void ProgressViewController::setNowValue(int value)
{
    m_val = value;
    // The bar's width follows val and maxVal through the view's binding.
    emit valuesChanged();
}

void ProgressViewController::setCancelFunction(std::function<void()> fn)
{
    m_cancel = std::move(fn);
    setControl(QStringLiteral("btnCancel"), "enabled", bool(m_cancel));
}

void ProgressViewController::btnCancel_clickHandler()
{
    fromView([this] {
        if (m_cancel) {
            const auto fn = m_cancel;
            fn();
        }
    });
}
