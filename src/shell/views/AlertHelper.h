#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSize>
#include <QString>

#include <functional>

// One modal alert: title, message, OK and an optional Cancel, each with its callback. The
// callbacks are looked up when a button is pressed, so they may be set before or after
// show(). An alert made without a QObject parent belongs to its pop-up and goes with it.
class AlertHelper : public QObject
{
    Q_OBJECT

public:
    explicit AlertHelper(QObject* parent = nullptr);
    ~AlertHelper() override;

    void setOkCloseFunction(std::function<void()> fn) { m_ok = std::move(fn); }
    void setCancelCloseFunction(std::function<void()> fn) { m_cancel = std::move(fn); }

    // Opens the alert over the current screen (parent is remembered as the view it was
    // opened over). The labels pass through the catalogue lookup.
    void show(QQuickItem* parent, const QString& message, const QString& title = {}, bool showCancel = true,
              const QString& okLabel = QStringLiteral("OK"), const QString& cancelLabel = QString(),
              int width = 360, int height = 200, bool okEnabled = true, bool cancelEnabled = true);
    // Both take the alert off the screen without running a callback; nothing when it is
    // not shown.
    void closeAlert();
    void remove();

    QQuickItem* parentView() const { return m_parent; }
    QQuickItem* popUp() const { return m_popUp; }
    bool isShown() const;

    // A press of OK or Cancel: its callback first, then the alert goes (also when the
    // callback throws).
    void okPressed();
    void cancelPressed();

    // Size of an alert of the given title over a screen: the base size, widened to 25 px a
    // title character, then cut to 90 % of a smaller screen. lineChars is the length of the
    // longest message line that the message group cannot hold (0: every line fits); it
    // widens the alert as a title of that length does.
    static QSize alertSize(const QString& title, const QSizeF& screen, int width = 360, int height = 200,
                           qsizetype lineChars = 0);

private:
    void pressed(const std::function<void()>& fn);

    QPointer<QQuickItem> m_parent;
    QPointer<QQuickItem> m_popUp;
    std::function<void()> m_ok;
    std::function<void()> m_cancel;
};
