#pragma once

#include "menus/IClassListHost.h"
#include "menus/LivePreview.h"
#include "menus/MenuListModel.h"
#include "platform/media/VideoPlane.h"
#include "platform/media/VideoSurface.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <functional>
#include <memory>

class BaseStreamHelper;
class CommonClassListController;

// The menu and buy screens as their controller sees them: the state the view binds to
// (rows, visibility, background and its mask), the shell's navigation, alerts and pop-ups,
// and the live preview's players on the screen's video plane and surface.
class MenuScreenHost : public QObject, public IClassListHost, public ILivePreviewHost
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the menu screens")
    Q_PROPERTY(MenuListModel* serviceModel READ serviceModel CONSTANT)
    Q_PROPERTY(MenuListModel* menuModel READ menuModel CONSTANT)
    Q_PROPERTY(int serviceIndex READ serviceIndex NOTIFY stateChanged)
    Q_PROPERTY(bool serviceListVisible READ serviceListVisible NOTIFY stateChanged)
    Q_PROPERTY(bool serviceGroupVisible READ serviceGroupVisible NOTIFY stateChanged)
    Q_PROPERTY(bool screenButtonVisible READ screenButtonVisible NOTIFY stateChanged)
    Q_PROPERTY(QString backgroundSource READ backgroundSource NOTIFY stateChanged)
    Q_PROPERTY(bool backgroundVisible READ backgroundVisible NOTIFY stateChanged)
    // The parts of the main area where the background is drawn.
    Q_PROPERTY(QVariantList backgroundRects READ backgroundRects NOTIFY stateChanged)
    Q_PROPERTY(bool masked READ masked NOTIFY stateChanged)

public:
    explicit MenuScreenHost(QObject* parent = nullptr);
    ~MenuScreenHost() override;

    // The controller whose screen this is; planeState hears the video plane's availability.
    void bind(CommonClassListController* controller, std::function<void(bool)> planeState = {});

    MenuListModel* serviceModel() { return &m_services; }
    MenuListModel* menuModel() { return &m_menu; }
    int serviceIndex() const { return m_serviceIndex; }
    bool serviceListVisible() const { return m_serviceListVisible; }
    bool serviceGroupVisible() const { return m_serviceGroupVisible; }
    bool screenButtonVisible() const { return m_screenButtonVisible; }
    QString backgroundSource() const { return m_background; }
    bool backgroundVisible() const { return !m_background.isEmpty(); }
    QVariantList backgroundRects() const;
    bool masked() const { return m_masked; }
    BaseStreamHelper* previewPlayer() const { return m_player.get(); }
    platform::VideoSurface* previewSurface() const { return m_surface; }
    platform::VideoPlane* previewPlane() const { return m_plane; }

    // A tap on the background.
    Q_INVOKABLE void bgImage_clickHandler();

    // IClassListHost
    void makeCurrent() override;
    void showScreen() override;
    void hideScreen() override;
    QSize stageSize() const override;
    void setServices(const QVariantList& services) override;
    void selectService(int index) override;
    void setServiceListVisible(bool visible) override;
    void setServiceGroupVisible(bool visible) override;
    void setScreenButtonVisible(bool visible) override;
    void setMenuRows(const QVariantList& rows) override;
    void showBackground(const QString& url) override;
    void attachBackgroundTap(std::function<void()> tap) override;
    void showWaitView() override;
    void hideWaitView() override;
    void gotoNextView(const QString& kind, const QVariant& data, Transition transition) override;
    void gotoPrevView() override;
    void gotoFirstView() override;
    void showErrorAlert(const QString& message) override;
    void showAlert(const QString& message, const QString& title, std::function<void()> onOk) override;
    void showConfirm(const QString& message, const QString& title, std::function<void()> onOk,
                     std::function<void()> onCancel) override;
    void showProgressView() override;
    void hideProgressView() override;
    void setProgressMessage(const QString& message) override;
    void setProgressValues(int maxVal, int value) override;
    void setProgressCancel(std::function<void()> cancel) override;
    void showBoughtAlert() override;
    bool showUrlToBrowser(const QString& url) override;
    void showLoginSettingDialog() override;
    void showAboutDialog() override;
    std::shared_ptr<IKeywordPopup> openKeywordPopup() override;

    // ILivePreviewHost
    void setMask(const QList<QRect>& rects) override;
    void removeMask() override;
    void closePlayer() override;
    void emptyViewPort() override;
    void clearSurface() override;
    void subscribeVideoPlane() override;
    void unsubscribeVideoPlane() override;
    void startHls(const QString& url, const QRect& viewPort) override;
    void startRtmp(const QString& server, const QString& stream) override;

signals:
    void stateChanged();

private:
    QQuickItem* view() const;
    platform::VideoPlane* videoPlane();

    QPointer<CommonClassListController> m_controller;
    std::function<void(bool)> m_planeState;
    MenuListModel m_services;
    MenuListModel m_menu;
    int m_serviceIndex = -1;
    bool m_serviceListVisible = false;
    bool m_serviceGroupVisible = false;
    bool m_screenButtonVisible = false;
    QString m_background;
    std::function<void()> m_backgroundTap;
    QList<QRect> m_mask;
    bool m_masked = false;
    std::unique_ptr<BaseStreamHelper> m_player;
    QPointer<platform::VideoSurface> m_surface;
    QPointer<platform::VideoPlane> m_plane;
    std::unique_ptr<QObject> m_planeSubscription;
};
