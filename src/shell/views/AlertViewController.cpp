#include "shell/views/AlertViewController.h"

#include "shell/views/AlertHelper.h"

AlertViewController::AlertViewController(AlertHelper* helper, QObject* parent)
    : CommonSubViewController(parent)
    , m_helper(helper)
{
}

void AlertViewController::initialized(QQuickItem* view, const QString& id)
{
    CommonSubViewController::initialized(view, id);
    onCreationComplete([this] { creationCompleteHandler(); });
}

void AlertViewController::creationCompleteHandler()
{
    // The box is laid out by the view itself.
}

void AlertViewController::btnOK_clickHandler()
{
    fromView([this] {
        if (m_helper)
            m_helper->okPressed();
        else
            closePopUp();
    });
}

void AlertViewController::btnCancel_clickHandler()
{
    fromView([this] {
        if (m_helper)
            m_helper->cancelPressed();
        else
            closePopUp();
    });
}
