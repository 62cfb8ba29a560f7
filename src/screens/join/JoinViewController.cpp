#include "screens/join/JoinViewController.h"

#include "platform/ui/AppWindow.h"
#include "shell/text/MessageResource.h"
#include "shell/views/ViewHelper.h"

#include <stdexcept>

JoinViewController::JoinViewController(QObject* parent)
    : CommonSubViewController(parent)
{
}

void JoinViewController::initialized(QQuickItem* view, const QString& id)
{
    CommonSubViewController::initialized(view, id);
    onCreationComplete([this] { setControl(QStringLiteral("lblMsg"), "text", MessageResource::MSG_JOIN_MOVIE()); });
}

JoinViewController* JoinViewController::open(QQuickItem* over)
{
    platform::AppWindow* window = ViewHelper::window();
    if (!window)
        throw std::logic_error("join pop-up opened before the window exists");
    auto* controller = new JoinViewController;
    window->openPopUp(QUrl(QStringLiteral("qrc:/qt/qml/Sorvanti/Screens/JoinView.qml")), controller, QSizeF(550, 200),
                      over, {});
    return controller;
}

void JoinViewController::run(const Function& fn)
{
    fromView([this, fn] {
        // The pop-up goes even when the function throws; the guard reports the fault.
        struct Close {
            JoinViewController* c;
            ~Close() { c->closePopUp(); }
        } close{this};
        if (fn)
            fn();
    });
}

void JoinViewController::btnMovie_clickHandler() { run(m_movie); }
void JoinViewController::btnVoice_clickHandler() { run(m_voice); }
void JoinViewController::btnCancel_clickHandler() { run(m_cancel); }
void JoinViewController::btnImpossible_clickHandler() { run(m_impossible); }
