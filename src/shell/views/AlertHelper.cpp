#include "shell/views/AlertHelper.h"

#include "platform/ui/AppWindow.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
#include "shell/views/AlertViewController.h"
#include "shell/core/Const.h"
#include "shell/text/LocalizeHelper.h"
#include "shell/text/MessageResource.h"
#include "shell/text/StringHelper.h"
#include "shell/views/ViewHelper.h"

#include <QFont>
#include <QFontMetricsF>
#include <QTextLayout>

#include <cmath>
#include <stdexcept>

namespace {

// The lines of a shown message: the label breaks at every line end the text functions
// know, not only at LF.
QStringList linesOf(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\n' && c != u'\r' && c != QChar(0x2028) && c != QChar(0x2029))
            continue;
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    lines << text.mid(start);
    return lines;
}

// The alert's controls, from the table of its view.
QObject* controlOf(const QObject* view, const char* name)
{
    const platform::ViewController* c = platform::ViewController::of(view);
    return c ? c->control(QString::fromLatin1(name)) : nullptr;
}

void setProp(QObject* view, const char* name, const char* property, const QVariant& value)
{
    platform::Controls::set(controlOf(view, name), property, value);
}

// The length of the longest line of text that the message label cannot hold on one line.
qsizetype overflowingLineChars(QObject* view, const QString& text)
{
    QObject* label = controlOf(view, "lblMsg");
    if (!label)
        return 0;
    const qreal room = label->property("width").toReal() - label->property("leftPadding").toReal()
                       - label->property("rightPadding").toReal();
    const QFontMetricsF metrics(label->property("font").value<QFont>());
    qsizetype longest = 0;
    for (const QString& line : linesOf(text)) {
        if (line.size() > longest && metrics.horizontalAdvance(line) > room)
            longest = line.size();
    }
    return longest;
}

// The lines that a paragraph takes when wrapped at width, as the label wraps it (at word
// boundaries, or anywhere in a run without one).
int wrappedLines(const QString& paragraph, const QFont& font, qreal width)
{
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return qMax(lines, 1);
}

// The narrowest width, at most room, at which every paragraph of text still takes no more
// lines than at room: its wrapped lines are then of nearly even length, with no character
// or two left alone on a last line. 0 when nothing wraps at room.
qreal balancedWidth(const QString& text, const QFont& font, qreal room)
{
    bool wraps = false;
    qreal widest = 0;
    const QFontMetricsF metrics(font);
    for (const QString& paragraph : linesOf(text)) {
        const int lines = wrappedLines(paragraph, font, room);
        if (lines == 1) {
            widest = qMax(widest, metrics.horizontalAdvance(paragraph));
            continue;
        }
        wraps = true;
        qreal low = room / lines;
        qreal high = room;
        while (high - low > 0.5) {
            const qreal mid = (low + high) / 2;
            if (wrappedLines(paragraph, font, mid) > lines)
                low = mid;
            else
                high = mid;
        }
        widest = qMax(widest, high);
    }
    // A pixel more than the search found, for the rounding of the label's own layout.
    return wraps ? qMin(std::ceil(widest) + 1, room) : 0;
}

} // namespace

AlertHelper::AlertHelper(QObject* parent)
    : QObject(parent)
{
}

AlertHelper::~AlertHelper() = default;

QSize AlertHelper::alertSize(const QString& title, const QSizeF& screen, int width, int height,
                             qsizetype lineChars)
{
    int w = width;
    int h = height;
    const qsizetype titleWidth = qMax(title.size(), lineChars) * Const::ALERT_WIDTH_MULTIPLIER;
    if (titleWidth > w)
        w = int(titleWidth);
    if (screen.width() < w)
        w = int(std::floor(screen.width() * 0.9));
    if (screen.height() < h)
        h = int(std::floor(screen.height() * 0.9));
    return QSize(w, h);
}

void AlertHelper::show(QQuickItem* parent, const QString& message, const QString& title, bool showCancel,
                       const QString& okLabel, const QString& cancelLabel, int width, int height,
                       bool okEnabled, bool cancelEnabled)
{
    platform::AppWindow* window = ViewHelper::window();
    if (!window)
        throw std::logic_error("alert shown before the window exists");
    const QString ok = LocalizeHelper::localString(okLabel);
    const QString cancel =
        LocalizeHelper::localString(cancelLabel.isNull() ? MessageResource::CANCEL() : cancelLabel);
    m_parent = parent;

    QQuickItem* screen = ViewHelper::NowView();
    if (!screen)
        screen = parent;
    const QSizeF screenSize = screen ? screen->size() : window->overlay()->size();
    const QSize size = alertSize(title, screenSize, width, height);

    auto* controller = new AlertViewController(this);
    QQuickItem* view = window->openPopUp(QUrl(QStringLiteral("qrc:/qt/qml/Sorvanti/Shell/AlertView.qml")), controller,
                                         QSizeF(size), screen, {});
    m_popUp = view;
    if (!QObject::parent())
        setParent(controller);

    setProp(view, "lblTitle", "text", StringHelper::displayLines(title));
    const QString shown = StringHelper::displayLines(message);
    setProp(view, "lblMsg", "text", shown);
    setProp(view, "btnOK", "text", ok);
    setProp(view, "btnOK", "enabled", okEnabled);
    setProp(view, "btnCancel", "text", cancel);
    setProp(view, "btnCancel", "enabled", cancelEnabled);
    // The message group and the footer follow the alert's size through the view's bindings.
    if (!showCancel)
        setProp(view, "btnCancel", "visible", false);

    // A message line that its group cannot hold would wrap, often leaving a character or
    // two alone: the alert widens for it as for a long title, still centred.
    const qsizetype lineChars = overflowingLineChars(view, shown);
    if (lineChars > 0) {
        const QSize wider = alertSize(title, screenSize, width, height, lineChars);
        if (wider != size) {
            view->setPosition(view->position()
                              - QPointF((wider.width() - size.width()) / 2.0, (wider.height() - size.height()) / 2.0));
            view->setSize(QSizeF(wider));
        }
    }
    // A line still too long for the widest alert wraps; its lines are balanced inside the
    // message group rather than filled to the edge with the rest left short.
    if (QObject* label = controlOf(view, "lblMsg")) {
        const qreal padding = label->property("leftPadding").toReal() + label->property("rightPadding").toReal();
        const qreal room = label->property("width").toReal() - padding;
        const qreal balanced = balancedWidth(shown, label->property("font").value<QFont>(), room);
        view->setProperty("messageWidth", balanced > 0 ? balanced + padding : 0.0);
    }
}

bool AlertHelper::isShown() const
{
    platform::AppWindow* window = ViewHelper::window();
    return window && m_popUp && window->isPopUpOpen(m_popUp);
}

void AlertHelper::closeAlert()
{
    remove();
}

void AlertHelper::remove()
{
    if (!isShown())
        return;
    ViewHelper::window()->closePopUp(m_popUp);
}

void AlertHelper::okPressed()
{
    pressed(m_ok);
}

void AlertHelper::cancelPressed()
{
    pressed(m_cancel);
}

void AlertHelper::pressed(const std::function<void()>& fn)
{
    // Keep this object alive while the callback runs: the pop-up that owns it is only
    // closed afterwards, and its deletion is deferred.
    QPointer<AlertHelper> self(this);
    const std::function<void()> callback = fn;
    try {
        if (callback)
            callback();
    } catch (...) {
        if (self)
            remove();
        throw;
    }
    if (self)
        remove();
}
