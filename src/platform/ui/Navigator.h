#pragma once

#include "platform/time/Scheduler.h"
#include "platform/ui/ViewController.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

#include <QQuickItem>

namespace platform {

class AppWindow;


// How a screen change is drawn: the new screen slides in over durationMs; 0 swaps at once.
struct Transition
{
    static constexpr int DefaultMs = 300;
    int durationMs = DefaultMs;

    static Transition immediate() { return Transition{0}; }
};

// What the navigator needs to build a screen of one kind.
struct ScreenKind
{
    QUrl view;
    std::function<ViewController*()> makeController;
};

// The one navigation stack. Only the top screen is alive: a screen that another is pushed
// over is removed, and rebuilt from its kind, data and context when navigation returns to
// it. Screens are built by kind through a registry, so callers need not know the classes.
class Navigator : public QObject
{
    Q_OBJECT

public:
    explicit Navigator(AppWindow& window, QObject* parent = nullptr);
    ~Navigator() override;

    void registerKind(const QString& kind, ScreenKind screen);
    bool hasKind(const QString& kind) const { return m_kinds.contains(kind); }
    // Runs once, at the first push of a kind not registered, to register more kinds (the
    // screens of a module loaded only when needed); it may throw.
    void setKindLoader(std::function<void()> loader) { m_kindLoader = std::move(loader); }

    // An unset transition is the default animated one. Throws for an unknown kind.
    void push(const QString& kind, const QVariant& data = {}, const QVariant& context = {},
              std::optional<Transition> transition = std::nullopt);
    // Both do nothing on the first screen.
    void pop(std::optional<Transition> transition = std::nullopt);
    void popToFirst(std::optional<Transition> transition = std::nullopt);

    int depth() const { return m_stack.size(); }
    QString topKind() const { return m_stack.isEmpty() ? QString() : m_stack.last().kind; }
    QStringList kinds() const;
    QQuickItem* topView() const { return m_top.view; }
    ViewController* topController() const { return m_top.controller; }
    bool isTransitioning() const { return m_animation != 0; }
    // Ends a running transition at once, as if its time had passed.
    void finishTransition();

signals:
    void screenCreated(QQuickItem* view, platform::ViewController* controller);
    void screenActivated(QQuickItem* view, platform::ViewController* controller);
    void screenRemoved(QQuickItem* view, platform::ViewController* controller);

private:
    struct Entry {
        QString kind;
        QVariant data;
        QVariant context;
    };
    struct Live {
        QPointer<QQuickItem> view;
        QPointer<ViewController> controller;
    };

    // Runs op now, or after the navigation in progress when called from inside it (a
    // screen's creation handler that navigates again).
    void run(std::function<void()> op);
    void doPush(const Entry& entry, std::optional<Transition> transition);
    void doPop(std::optional<Transition> transition, bool toFirst);
    Live create(const Entry& entry);
    void change(Live previous, std::optional<Transition> transition, bool forward);
    void remove(Live live);
    void activate(Live live);

    AppWindow& m_window;
    QHash<QString, ScreenKind> m_kinds;
    std::function<void()> m_kindLoader;
    QList<Entry> m_stack;
    Live m_top;
    Live m_leaving;
    TimerId m_animation = 0;
    bool m_busy = false;
    QList<std::function<void()>> m_deferred;
};

} // namespace platform
