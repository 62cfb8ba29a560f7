#include "menus/MenuScreenHost.h"

#include "menus/CommonClassListController.h"
#include "menus/KeyWordViewController.h"
#include "platform/media/VideoPlane.h"
#include "platform/media/VideoSurface.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/Controls.h"
#include "screens/IStreamClient.h"
#include "screens/StreamHelper.h"
#include "screens/StreamVideoHelper.h"
#include "shell/net/NetworkHelper.h"
#include "shell/text/MessageResource.h"
#include "shell/views/AlertHelper.h"
#include "shell/views/ProgressViewController.h"
#include "shell/views/ViewHelper.h"

#include <QRectF>

namespace {

// The preview's streams: their notices are of no use to a menu screen.
IStreamClient& silentClient()
{
    static IStreamClient client;
    return client;
}

} // namespace

MenuScreenHost::MenuScreenHost(QObject* parent)
    : QObject(parent)
{
}

MenuScreenHost::~MenuScreenHost()
{
    if (m_player)
        m_player->close();
}

void MenuScreenHost::bind(CommonClassListController* controller, std::function<void(bool)> planeState)
{
    m_controller = controller;
    m_planeState = std::move(planeState);
    // A user's change of the service raises the change and the commit; a tap on the
    // service already selected changes nothing and raises neither.
    connect(&m_services, &MenuListModel::rowTapped, controller, [this, controller](int index) {
        if (index == m_serviceIndex)
            return;
        controller->lstService_changeHandler(index);
        controller->lstService_valueCommitHandler(index);
    });
    connect(&m_menu, &MenuListModel::rowTapped, controller,
            [controller](int index, qreal x) { controller->lstMenu_valueCommitHandler(index, x); });
}

QQuickItem* MenuScreenHost::view() const
{
    return m_controller ? m_controller->view() : nullptr;
}

platform::VideoPlane* MenuScreenHost::videoPlane()
{
    if (m_plane || !m_controller)
        return m_plane;
    // Made on first use, behind every other control of the screen.
    auto* holder = qobject_cast<QQuickItem*>(m_controller->control(QStringLiteral("videoPlaneHolder")));
    if (!holder)
        return nullptr;
    auto* plane = new platform::VideoPlane(holder);
    plane->setObjectName(QStringLiteral("videoPlane"));
    plane->setSize(holder->size());
    m_plane = plane;
    return m_plane;
}

QVariantList MenuScreenHost::backgroundRects() const
{
    auto piece = [this](const QRect& r) {
        return QVariantMap{{QStringLiteral("x"), r.x()},          {QStringLiteral("y"), r.y()},
                           {QStringLiteral("width"), r.width()},  {QStringLiteral("height"), r.height()},
                           {QStringLiteral("source"), m_background}};
    };
    QVariantList out;
    if (!m_masked) {
        out << piece(QRect(0, 0, -1, -1)); // the whole area
        return out;
    }
    for (const QRect& r : m_mask)
        out << piece(r);
    return out;
}

void MenuScreenHost::bgImage_clickHandler()
{
    if (m_controller)
        m_controller->fromView([this] {
            if (m_backgroundTap)
                m_backgroundTap();
        });
}

// --- the screen -------------------------------------------------------------------------

void MenuScreenHost::makeCurrent()
{
    ViewHelper::setNowView(view());
}

void MenuScreenHost::showScreen()
{
    ViewHelper::showView(view());
}

void MenuScreenHost::hideScreen()
{
    ViewHelper::hideView(view());
}

QSize MenuScreenHost::stageSize() const
{
    platform::AppWindow* window = ViewHelper::window();
    if (!window || !window->stage())
        return QSize(1280, 700);
    return window->stage()->size().toSize();
}

void MenuScreenHost::setServices(const QVariantList& services)
{
    m_services.setRows(services);
}

void MenuScreenHost::selectService(int index)
{
    m_serviceIndex = index;
    emit stateChanged();
}

void MenuScreenHost::setServiceListVisible(bool visible)
{
    m_serviceListVisible = visible;
    emit stateChanged();
}

void MenuScreenHost::setServiceGroupVisible(bool visible)
{
    m_serviceGroupVisible = visible;
    emit stateChanged();
}

void MenuScreenHost::setScreenButtonVisible(bool visible)
{
    m_screenButtonVisible = visible;
    emit stateChanged();
}

void MenuScreenHost::setMenuRows(const QVariantList& rows)
{
    m_menu.setRows(rows);
}

void MenuScreenHost::showBackground(const QString& url)
{
    m_background = url;
    emit stateChanged();
}

void MenuScreenHost::attachBackgroundTap(std::function<void()> tap)
{
    m_backgroundTap = std::move(tap);
}

// --- the shell --------------------------------------------------------------------------

void MenuScreenHost::showWaitView()
{
    ViewHelper::showWaitView();
}

void MenuScreenHost::hideWaitView()
{
    ViewHelper::hideWaitView();
}

void MenuScreenHost::gotoNextView(const QString& kind, const QVariant& data, Transition transition)
{
    ViewHelper::gotoNextView(kind, data, {}, transition);
}

void MenuScreenHost::gotoPrevView()
{
    ViewHelper::gotoPrevView();
}

void MenuScreenHost::gotoFirstView()
{
    ViewHelper::gotoFirstView();
}

void MenuScreenHost::showErrorAlert(const QString& message)
{
    ViewHelper::showErrorAlert(message);
}

void MenuScreenHost::showAlert(const QString& message, const QString& title, std::function<void()> onOk)
{
    auto* alert = new AlertHelper;
    alert->setOkCloseFunction(std::move(onOk));
    alert->show(ViewHelper::NowView(), message, title, false);
}

void MenuScreenHost::showConfirm(const QString& message, const QString& title, std::function<void()> onOk,
                                 std::function<void()> onCancel)
{
    auto* alert = new AlertHelper;
    alert->setOkCloseFunction(std::move(onOk));
    alert->setCancelCloseFunction(std::move(onCancel));
    alert->show(ViewHelper::NowView(), message, title, true, QStringLiteral("OK"), MessageResource::CANCEL());
}

void MenuScreenHost::showProgressView()
{
    ViewHelper::showProgressView();
}

void MenuScreenHost::hideProgressView()
{
    ViewHelper::hideProgressView();
}

void MenuScreenHost::setProgressMessage(const QString& message)
{
    if (ProgressViewController* progress = ViewHelper::progressViewController())
        progress->setMessage(message);
}

void MenuScreenHost::setProgressValues(int maxVal, int value)
{
    if (ProgressViewController* progress = ViewHelper::progressViewController()) {
        progress->setMaxVal(maxVal);
        progress->setNowValue(value);
    }
}

void MenuScreenHost::setProgressCancel(std::function<void()> cancel)
{
    if (ProgressViewController* progress = ViewHelper::progressViewController())
        progress->setCancelFunction(std::move(cancel));
}

void MenuScreenHost::showBoughtAlert()
{
    ViewHelper::showBoughtAlert();
}

bool MenuScreenHost::showUrlToBrowser(const QString& url)
{
    return NetworkHelper::showUrlToBrowser(url);
}

void MenuScreenHost::showLoginSettingDialog()
{
    ViewHelper::showLoginSettingDialog();
}

void MenuScreenHost::showAboutDialog()
{
    ViewHelper::showAboutDialog();
}

std::shared_ptr<IKeywordPopup> MenuScreenHost::openKeywordPopup()
{
    return KeyWordViewController::handle(KeyWordViewController::open());
}

// --- the live preview -------------------------------------------------------------------

void MenuScreenHost::setMask(const QList<QRect>& rects)
{
    m_mask = rects;
    m_masked = true;
    emit stateChanged();
}

void MenuScreenHost::removeMask()
{
    m_masked = false;
    emit stateChanged();
}

void MenuScreenHost::closePlayer()
{
    if (m_player)
        m_player->close();
    m_player.reset();
}

void MenuScreenHost::emptyViewPort()
{
    if (platform::VideoPlane* plane = videoPlane())
        plane->setViewPort(QRectF());
}

void MenuScreenHost::clearSurface()
{
    if (m_surface) {
        m_surface->clear();
        m_surface->setVisible(false);
        m_surface->deleteLater();
    }
    m_surface = nullptr;
}

void MenuScreenHost::subscribeVideoPlane()
{
    platform::VideoPlane* plane = videoPlane();
    if (!plane)
        return;
    // A new context each time: the old subscription ends with its context.
    m_planeSubscription = std::make_unique<QObject>();
    plane->subscribeAvailability(m_planeSubscription.get(), [this](bool available) {
        if (m_planeState)
            m_planeState(available);
    });
}

void MenuScreenHost::unsubscribeVideoPlane()
{
    m_planeSubscription.reset();
}

void MenuScreenHost::startHls(const QString& url, const QRect& viewPort)
{
    closePlayer();
    m_player = std::make_unique<StreamHelper>(&silentClient(), url, videoPlane(), QRectF(viewPort));
    m_player->connect();
}

void MenuScreenHost::startRtmp(const QString& server, const QString& stream)
{
    closePlayer();
    auto* container = m_controller ? qobject_cast<QQuickItem*>(m_controller->control(QStringLiteral("rtmpVideoContainer")))
                                   : nullptr;
    if (!container)
        return;
    clearSurface();
    auto* surface = new platform::VideoSurface(container);
    surface->setObjectName(QStringLiteral("rtmpVideo"));
    surface->setSize(container->size());
    m_surface = surface;
    m_player = std::make_unique<StreamVideoHelper>(nullptr, server, stream, surface);
    m_player->connect();
}
