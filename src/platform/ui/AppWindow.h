#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQmlEngine;
#include <QQuickItem>
class QQuickWindow;

namespace platform {

class Navigator;
class ViewController;

// The one application window. It lays out a stage of the design size (1280 x 700), scaled
// into the window with its aspect ratio kept; on the stage lie the navigation stack and,
// above it, the overlay that holds the pop-ups. It also delivers the device back key
// (Escape and Qt::Key_Back on desktop) and renders itself into a picture.
class AppWindow : public QObject
{
    Q_OBJECT

public:
    static constexpr int DesignWidth = 1280;
    static constexpr int DesignHeight = 700;

    explicit AppWindow(QObject* parent = nullptr);
    ~AppWindow() override;

    // The window alive now, or null.
    static AppWindow* instance();

    QQuickWindow* window() const { return m_window.get(); }
    QQmlEngine* engine() const { return m_engine.get(); }
    QQuickItem* stage() const { return m_stage; }
    QQuickItem* stackLayer() const { return m_stack; }
    QQuickItem* overlay() const { return m_overlay; }
    Navigator& navigator() const { return *m_navigator; }

    void show();
    qreal stageScale() const;

    // Builds a view from its QML file with controller as its `controller`; the controller
    // becomes the view's child. The geometry is set before the creation completes. Throws
    // std::runtime_error when the file cannot be built (the controller is then deleted).
    QQuickItem* loadView(const QUrl& url, ViewController* controller, QQuickItem* parentItem,
                         const QString& id, std::optional<QRectF> geometry = std::nullopt);

    // A pop-up on the overlay. A modal one lies on a shield that takes every touch meant
    // for what is under it, and holds the keyboard focus while it is open: keys reach only
    // the pop-up, and the focus goes back to where it was when the last modal one closes.
    // outsideTap (if set) runs when the shield is tapped. A pop-up that is not modal (a
    // callout) keeps nothing from what lies under it: a press outside it runs outsideTap
    // and then goes on to what it landed on, except a press on the anchor, which is left
    // to the anchor alone (its own tap closes the callout).
    struct PopUpOptions {
        bool modal = true;
        bool dimmed = true;
        std::function<void()> outsideTap;
        QPointer<QQuickItem> anchor;
    };
    // Sized and centred over the rectangle of `over` (the stage when null).
    QQuickItem* openPopUp(const QUrl& url, ViewController* controller, const QSizeF& size,
                          QQuickItem* over, const PopUpOptions& options);
    QQuickItem* openPopUpAt(const QUrl& url, ViewController* controller, const QRectF& rect,
                            const PopUpOptions& options);
    // Runs the pop-up's close handlers and takes it off the overlay; nothing when unknown.
    void closePopUp(QQuickItem* popUp);
    bool isPopUpOpen(const QQuickItem* popUp) const;
    QList<QQuickItem*> popUps() const;

    // The back key. Watchers run newest first; one that calls preventDefault() keeps the
    // default action (going back on the navigation stack) from happening.
    struct BackKeyEvent {
        int key = 0;
        bool prevented = false;
        void preventDefault() { prevented = true; }
    };
    using BackKeyWatcher = std::function<void(BackKeyEvent&)>;
    quint64 watchBackKey(QObject* owner, BackKeyWatcher watcher);
    void unwatchBackKey(quint64 id);
    // Delivers a back-key press as the window does for a key event.
    void pressBackKey(int key = 0x01000061 /* Qt::Key_Back */);

    QImage grab();
    bool saveScreenshot(const QString& path);

signals:
    void popUpOpened(QQuickItem* popUp);
    void popUpClosed(QQuickItem* popUp);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct PopUp {
        QPointer<QQuickItem> view;
        QPointer<QQuickItem> shield;
        bool modal = false;
    };
    struct Watcher {
        quint64 id = 0;
        QPointer<QObject> owner;
        BackKeyWatcher fn;
    };

    void layoutStage();
    // The topmost open modal pop-up, or null.
    QQuickItem* modalPopUp() const;
    // Puts the focus back into the topmost modal pop-up when it has strayed outside it.
    void keepFocusInModal();

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem* m_stage = nullptr;
    QQuickItem* m_stack = nullptr;
    QQuickItem* m_overlay = nullptr;
    std::unique_ptr<Navigator> m_navigator;
    std::vector<PopUp> m_popUps;
    // Where the focus was when the first modal pop-up opened.
    QPointer<QQuickItem> m_focusBeforeModal;
    std::vector<Watcher> m_watchers;
    quint64 m_nextWatcher = 1;
};

} // namespace platform
