#include "shell/views/CommonMainViewController.h"

#include "shell/views/ViewHelper.h"

CommonMainViewController::CommonMainViewController(QObject* parent)
    : CommonViewController(parent)
{
}

void CommonMainViewController::initialized(QQuickItem* view, const QString& id)
{
    CommonViewController::initialized(view, id);
    onCreationComplete([this] { creationCompleteHandler(); });
}

void CommonMainViewController::creationCompleteHandler()
{
    ViewHelper::InitViewCommon(targetView());
}

void CommonMainViewController::showFirstView()
{
    fromView([this] {
        ViewHelper::gotoFirstView();
    });
}

void CommonMainViewController::popView()
{
    fromView([this] {
        ViewHelper::gotoPrevView();
    });
}
