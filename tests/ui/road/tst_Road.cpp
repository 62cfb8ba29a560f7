// The road as a student meets it, through the app's own screens in its window offscreen,
// against the sample service and the video server: only clicks and keys at the controls'
// positions, checked by the controls, the service's record, another client of the lesson's
// channel and the window's pixels. Also the faults met on the road: a service that hangs
// while a screen waits for it, a media server that crashes during a lesson.

#include "support/DevServer.h"
#include "support/NginxRtmp.h"

#include "engine/BoardItem.h"
#include "engine/CommandHelper.h"
#include "engine/DrawLayer.h"
#include "engine/CommandParser.h"
#include "engine/EngineTypes.h"
#include "engine/ICommandChannel.h"
#include "engine/LessonViewInfo.h"
#include "engine/RtmpCommandTransport.h"
#include "platform/media/MediaTypes.h"
#include "platform/media/VideoSurface.h"
#include "screens/chapters/AnalysisLstViewController.h"
#include "screens/chapters/GrpAnalysis.h"
#include "screens/lesson/LessonViewController.h"
#include "screens/lesson/OnDemandPlayback.h"
#include "screens/tiles/StudentLiveController.h"

#include "menus/ClassListViewController.h"
#include "platform/device/InvokeChannel.h"
#include "platform/store/LocalStore.h"
#include "platform/time/Guard.h"
#include "platform/time/ManualClock.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/Controls.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/core/SystemParams.h"
#include "shell/core/UncaughtErrorHandler.h"
#include "shell/login/CommonLoginController.h"
#include "shell/login/LoginViewController.h"
#include "shell/login/MenuScreens.h"
#include "shell/net/ReadKVFFile.h"
#include "shell/start/NotificationLogic.h"
#include "shell/start/UrlStartHolder.h"
#include "shell/text/MessageResource.h"
#include "shell/views/MenuCalloutView.h"
#include "shell/views/ViewHelper.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

const QString TOP = QStringLiteral("/services/sample/menuConfigs/recentMenu.kvf");
const QString WELCOME = QStringLiteral("サンプル講座へようこそ");
const QString LIVE_ROW = QStringLiteral("ライブ授業 第1回");
const QString RECORDED_ROW = QStringLiteral("録画授業 第2回");
const QString kLive = QStringLiteral("live01");

// The lecturer of the walk: a picture, a red stroke on board 1 and a chat line before the
// student (s004, student1 in the live lesson's roster) comes in, so that the first
// synchronisation brings them.
const char* kLecturer = R"script(lesson live01
0 #command: #showstudentsrespons, #data: [#name: "koushi", #msg: "[授業開始]"]
100 #command: #sendsetspritemember, #data: [#wbno: 1, #name: "表紙"]
150 #command: #sendshowsprite, #data: [#wbno: 1]
200 #command: #execcommand, #data: [#msg: #setwbno, #Option: 1]
300 #command: #canvas_displayStroke, #data: [#member: "(member 12 of castLib 2)", #from: "koushi", #options: [#ink: 8, #color: rgb( 255, 0, 0)], #strokelist: [point(300, 200), point(200, 150), point(100, 100)]]
400 #command: #showstudentsrespons, #data: [#name: "koushi", #msg: "グラフの傾きに注目してください"]
)script";

// The window pixel where a board shows its point at (board units), on a grab of the window.
QPoint boardPixel(const QImage& shot, QQuickItem* board, QPointF at)
{
    const qreal scale = shot.width() / board->window()->width();
    const DrawLayer* layer = BoardItem::layerOf(board);
    const QPointF local(layer->x() + at.x() * layer->scaleX(), layer->y() + at.y() * layer->scaleY());
    return (board->parentItem()->mapToScene(local) * scale).toPoint();
}

// How many pixels within radius of centre differ clearly between two grabs.
int pixelsChanged(const QImage& a, const QImage& b, QPoint centre, int radius = 3)
{
    int changed = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QColor p = a.pixelColor(centre + QPoint(dx, dy));
            const QColor q = b.pixelColor(centre + QPoint(dx, dy));
            if (std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())}) > 48)
                ++changed;
        }
    return changed;
}

// Whether a red stroke shows near a point of a board (board units), where the board's
// stroke layer shows it: some pixel there is clearly redder than the board 10 pixels
// above, whatever the board picture and the veils over it.
bool redStrokeNear(const QImage& shot, QQuickItem* board, QPointF at)
{
    const QPoint centre = boardPixel(shot, board, at);
    const auto redness = [](QColor c) { return c.red() - std::max(c.green(), c.blue()) / 2 - c.blue() / 2; };
    const int beside = redness(shot.pixelColor(centre - QPoint(0, 10)));
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            if (redness(shot.pixelColor(centre + QPoint(dx, dy))) > beside + 15)
                return true;
    return false;
}

// A stroke of the recorded lesson's log: its tick and points (board units).
struct LoggedStroke {
    qint64 tick = 0;
    QList<QPointF> points;
};

// The strokes the log draws on board 1 before it switches to board 2, but those that pass
// near another one, whose pixels would tell them apart from it.
QList<LoggedStroke> boardOneStrokes()
{
    QFile log(qEnvironmentVariable("SORVANTI_SOURCE_DIR") + QStringLiteral("/tools/devserver/data/contents/sample02/LecLog/LecLog.kvf"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression tick(QStringLiteral("#ticks:(\\d+)"));
    static const QRegularExpression point(QStringLiteral("point\\((\\d+), (\\d+)\\)"));
    QList<LoggedStroke> strokes;
    for (const QString& line : QString::fromUtf8(log.readAll()).split(u'\n')) {
        if (line.contains(QLatin1String("#setwbno, #Option: 2")))
            break;
        if (!line.contains(QLatin1String("#canvas_displayStroke")))
            continue;
        LoggedStroke s;
        s.tick = tick.match(line).captured(1).toLongLong();
        for (auto it = point.globalMatch(line); it.hasNext();) {
            const auto m = it.next();
            s.points << QPointF(m.captured(1).toDouble(), m.captured(2).toDouble());
        }
        strokes << s;
    }
    const auto near = [](const LoggedStroke& a, const LoggedStroke& b) {
        for (const QPointF& p : a.points)
            for (const QPointF& q : b.points)
                if (QLineF(p, q).length() < 30)
                    return true;
        return false;
    };
    QList<LoggedStroke> apart;
    for (const LoggedStroke& s : strokes)
        if (std::none_of(strokes.begin(), strokes.end(), [&](const LoggedStroke& o) { return o.tick != s.tick && near(s, o); }))
            apart << s;
    return apart;
}

// A client of a lesson's shared object beside the app's, as the lecturer's side has one:
// every slot value it is sent, in order.
class ChannelWatch
{
public:
    ChannelWatch(const QString& url, const QString& name)
    {
        ICommandTransport::Listener listener;
        listener.connectionStatus = [this, name](const QString& code) {
            if (code == QLatin1String("NetConnection.Connect.Success"))
                m_transport.openSharedObject(name);
        };
        listener.sync = [this](const QVariantList& changes) {
            const QVariantMap data = m_transport.data();
            for (const QVariant& change : changes) {
                const QString slot = change.toMap().value(QStringLiteral("name")).toString();
                if (data.contains(slot))
                    m_values << data.value(slot).toString();
            }
        };
        m_transport.setListener(listener);
        m_transport.connect(url);
    }
    bool synchronised() const { return m_transport.isSynchronised(); }
    bool saw(const QString& text) const
    {
        return std::any_of(m_values.begin(), m_values.end(), [&](const QString& v) { return v.contains(text); });
    }

private:
    QStringList m_values;
    RtmpCommandTransport m_transport; // last, so that it goes first
};

// Takes the URLs that would go to the system browser.
class BrowserRecord : public QObject
{
    Q_OBJECT
public:
    QStringList urls;
public slots:
    void open(const QUrl& url) { urls << url.toString(); }
};

} // namespace

class tst_Road : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<platform::ManualClock> m_clock;
    std::unique_ptr<platform::AppWindow> m_window;
    BrowserRecord m_browser;
    std::unique_ptr<platform::InvokeChannel> m_channel;
    int m_koushi = 0; // the lecturer's next command slot

    platform::Navigator& nav() const { return m_window->navigator(); }
    QQuickItem* top() const { return nav().topView(); }
    QQuickItem* item(QQuickItem* view, const QString& name) const { return platform::Controls::item(view, name); }
    static QString textOf(QQuickItem* view, const QString& name)
    {
        QObject* o = platform::Controls::find(view, name);
        return o ? o->property("text").toString() : QString();
    }
    QList<QQuickItem*> popUps(const QString& name) const
    {
        QList<QQuickItem*> out;
        for (QQuickItem* p : m_window->popUps())
            if (p->objectName() == name)
                out << p;
        return out;
    }

    // A click where the control lies on the window, as a finger would.
    void clickAt(QQuickItem* target, QPointF local = {-1, -1})
    {
        QVERIFY(target);
        QVERIFY2(target->isVisible(), qPrintable(target->objectName()));
        if (local.x() < 0)
            local = QPointF(target->width() / 2, target->height() / 2);
        QTest::mouseClick(m_window->window(), Qt::LeftButton, {}, target->mapToScene(local).toPoint());
    }
    void clickNamed(QQuickItem* view, const QString& name) { clickAt(item(view, name)); }
    // Keys with their text, as a keyboard or an input method delivers them.
    void typeKeys(const QString& text)
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, m_window->window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // Into a text field: a click on it, then the keys.
    void typeInto(QQuickItem* view, const QString& field, const QString& text)
    {
        clickNamed(view, field);
        QTRY_VERIFY(item(view, field)->hasActiveFocus());
        typeKeys(text);
    }
    void pressAlertOk()
    {
        const QList<QQuickItem*> alerts = popUps(QStringLiteral("AlertView"));
        QVERIFY(!alerts.isEmpty());
        clickNamed(alerts.last(), QStringLiteral("btnOK"));
    }

    // The menu list's drawn rows, in order.
    QList<QQuickItem*> menuRows() const
    {
        QList<QQuickItem*> rows;
        QQuickItem* list = item(top(), QStringLiteral("lstMenu"));
        for (int i = 0; list; ++i) {
            QQuickItem* row = item(list, QStringLiteral("menuRow%1").arg(i));
            if (!row)
                break;
            rows << row;
        }
        return rows;
    }
    QStringList rowTitles() const
    {
        QStringList titles;
        for (QQuickItem* row : menuRows())
            titles << textOf(row, QStringLiteral("lblTitle"));
        return titles;
    }
    // The titles of the rows the student sees: the list makes rows ahead of its sight as it
    // pleases, and makes them again after a refresh.
    QStringList rowTitlesInSight() const
    {
        QStringList titles;
        QQuickItem* list = item(top(), QStringLiteral("lstMenu"));
        for (QQuickItem* r : menuRows()) {
            const QRectF place = r->mapRectToItem(list, QRectF(0, 0, r->width(), r->height()));
            if (r->isVisible() && place.bottom() > 0 && place.top() < list->height())
                titles << textOf(r, QStringLiteral("lblTitle"));
        }
        return titles;
    }
    QQuickItem* row(const QString& title) const
    {
        for (QQuickItem* r : menuRows())
            if (textOf(r, QStringLiteral("lblTitle")) == title)
                return r;
        return nullptr;
    }
    // The delegate of a list that `found` names, brought whole into the list's sight by
    // drags on the list, as a finger scrolls to it.
    QQuickItem* inSight(QQuickItem* list, const std::function<QQuickItem*()>& found)
    {
        for (int turn = 0; list && turn < 20; ++turn) {
            if (QQuickItem* r = found(); r && r->isVisible()) {
                const QRectF place = r->mapRectToItem(list, QRectF(0, 0, r->width(), r->height()));
                if (place.top() >= 0 && place.bottom() <= list->height())
                    return r;
            }
            // A drag upwards over a third of the list.
            const QPoint from = list->mapToScene(QPointF(list->width() / 2, list->height() * 2 / 3)).toPoint();
            const QPoint to = list->mapToScene(QPointF(list->width() / 2, list->height() / 3)).toPoint();
            QTest::mousePress(m_window->window(), Qt::LeftButton, {}, from);
            for (int step = 1; step <= 8; ++step)
                QTest::mouseMove(m_window->window(), from + (to - from) * step / 8, 20);
            QTest::mouseRelease(m_window->window(), Qt::LeftButton, {}, to, 20);
            if (!QTest::qWaitFor([list] { return !list->property("moving").toBool(); }, 5000))
                return nullptr;
        }
        return nullptr;
    }
    QQuickItem* rowInSight(const QString& title)
    {
        return inSight(item(top(), QStringLiteral("lstMenu")), [&] { return row(title); });
    }
    // The menu screen is in sight and takes taps: rows shown, opaque, no wait pop-up.
    bool menuUsable() const
    {
        return nav().topKind() == MenuScreens::ClassListView && !nav().isTransitioning() && top()->opacity() == 1.0
            && rowTitles().value(0) == WELCOME && !ViewHelper::waitView();
    }
    void waitForMenu()
    {
        nav().finishTransition();
        QTRY_VERIFY_WITH_TIMEOUT(menuUsable(), 15000);
    }

    // The app's start: its screens registered as it registers them, the login screen first.
    void launch()
    {
        m_channel = std::make_unique<platform::InvokeChannel>(QStringLiteral("sorvanti-road-")
                                                              + QUuid::createUuid().toString(QUuid::WithoutBraces));
        QCOMPARE(m_channel->start({}), platform::InvokeChannel::Role::Primary);
        CommonLoginController::setInvokeChannel(m_channel.get());
        ViewHelper::install(m_window.get());
        LoginViewController::registerView();
        ClassListViewController::registerViews();
        LessonViewController::registerView();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        ViewHelper::gotoNextView(MenuScreens::LoginView, {}, {}, platform::Transition::immediate());
    }

    // Sign-in as a student does it: the launch's notice closed, the login id and the
    // password typed, the button tapped.
    void signIn()
    {
        QTRY_COMPARE_WITH_TIMEOUT(nav().topKind(), MenuScreens::LoginView, 10000);
        // The service list's notice at the launch.
        QTRY_VERIFY_WITH_TIMEOUT(!popUps(QStringLiteral("AlertView")).isEmpty(), 10000);
        pressAlertOk();
        QTRY_VERIFY(popUps(QStringLiteral("AlertView")).isEmpty());
        typeInto(top(), QStringLiteral("userId"), QStringLiteral("student1"));
        typeInto(top(), QStringLiteral("password"), QStringLiteral("pass-1"));
        QCOMPARE(textOf(top(), QStringLiteral("userId")), QStringLiteral("student1"));
        picture(QStringLiteral("login"));
        clickNamed(top(), QStringLiteral("btnLogin"));
        QTRY_COMPARE_WITH_TIMEOUT(nav().topKind(), MenuScreens::ClassListView, 15000);
        waitForMenu();
    }

    void logOut()
    {
        clickNamed(top(), QStringLiteral("imgConfig"));
        QTRY_COMPARE(popUps(QStringLiteral("MenuCalloutView")).size(), 1);
        clickNamed(popUps(QStringLiteral("MenuCalloutView")).first(), QStringLiteral("menuItem0"));
        nav().finishTransition();
        QTRY_COMPARE_WITH_TIMEOUT(nav().topKind(), MenuScreens::LoginView, 10000);
        QVERIFY(popUps(QStringLiteral("MenuCalloutView")).isEmpty());
    }

    LessonViewController* lesson() const { return qobject_cast<LessonViewController*>(nav().topController()); }
    // The lesson screen is in sight and takes taps: started, opaque, no wait pop-up.
    bool lessonUsable() const
    {
        return nav().topKind() == LessonViewController::KIND && !nav().isTransitioning() && lesson()
            && !lesson()->initMode() && top()->opacity() == 1.0 && !ViewHelper::waitView();
    }
    // What keeps the lesson screen from taking taps, for a failure's message.
    QString lessonState() const
    {
        return QStringLiteral("kind %1, transitioning %2, starting %3, opacity %4, wait pop-up %5")
            .arg(nav().topKind())
            .arg(nav().isTransitioning())
            .arg(lesson() ? lesson()->initMode() : -1)
            .arg(top() ? top()->opacity() : -1)
            .arg(ViewHelper::waitView() != nullptr);
    }
    QImage shot() const { return m_window->window()->grabWindow(); }

    void startService(const QStringList& extra = {}, const QStringList& waitFor = {"HTTP", "WEBAPP"})
    {
        const QString settings = m_dir.filePath(QStringLiteral("sorvanti.ini"));
        m_server = std::make_unique<DevServer>(QString(), QStringList{"--web-app", "--write-settings", settings} + extra,
                                               waitFor);
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        Const::loadSettings({QStringLiteral("--settings"), settings});
    }

    // The lecturer's commands, written into the lesson's next "@Koushi" slots as the
    // lecturer's client writes them.
    void lecturerSays(const QStringList& bodies)
    {
        QJsonObject values;
        for (const QString& body : bodies)
            values.insert(QStringLiteral("@Koushi%1").arg(m_koushi++),
                          QStringLiteral("[#errorCode: 0, #recipients: [\"@Koushi\"], #senderID: \"koushi\", "
                                         "#subject: \"Whiteboard data\", #content: [%1]]")
                              .arg(body));
        QVERIFY(m_server->writeSlots(kLive, values) >= 0);
    }
    // "@JoinN #command" of every participation slot the service holds, by serial.
    QStringList joinSlots() const
    {
        QMap<int, QString> bySerial;
        const QJsonObject values = m_server->sharedObject(kLive).value("slots").toObject();
        static const QRegularExpression name(QStringLiteral("^@Join(\\d+)$"));
        static const QRegularExpression command(QStringLiteral("#command: (#\\w+)"));
        for (auto it = values.begin(); it != values.end(); ++it) {
            const auto m = name.match(it.key());
            if (m.hasMatch())
                bySerial.insert(m.captured(1).toInt(), it.key() + u' ' + command.match(it.value().toString()).captured(1));
        }
        return bySerial.values();
    }
    QString joinSlot(int serial) const
    {
        return m_server->sharedObject(kLive).value("slots").toObject().value(QStringLiteral("@Join%1").arg(serial)).toString();
    }
    QQuickItem* alertTitled(const QString& title) const
    {
        for (QQuickItem* a : popUps(QStringLiteral("AlertView")))
            if (a->isVisible() && textOf(a, QStringLiteral("lblTitle")) == title)
                return a;
        return nullptr;
    }
    // The gear menu opened and its entry of that label tapped, scrolled to as a finger
    // would.
    void choose(const QString& label)
    {
        LessonViewController* c = lesson();
        QVERIFY(c);
        if (!c->gearMenu())
            clickNamed(top(), QStringLiteral("imgConfig"));
        QTRY_VERIFY(c->gearMenu() && c->gearMenu()->isOpen());
        QQuickItem* menu = c->gearMenu()->view();
        QQuickItem* entry = inSight(item(menu, QStringLiteral("lstMenu")), [&]() -> QQuickItem* {
            // Only the entries near the list's sight are drawn.
            for (int i = 0; i < c->gearMenu()->entries().size(); ++i)
                if (QQuickItem* e = item(menu, QStringLiteral("menuItem%1").arg(i)); e && e->property("text").toString() == label)
                    return e;
            return nullptr;
        });
        QVERIFY2(entry, qPrintable(label));
        clickAt(entry);
        QTRY_VERIFY(!c->gearMenu());
    }
    // A picture of the window for the README, when SORVANTI_ROAD_PICTURES names a folder.
    void picture(const QString& name) const
    {
        const QString folder = qEnvironmentVariable("SORVANTI_ROAD_PICTURES");
        if (folder.isEmpty())
            return;
        QVERIFY(QDir().mkpath(folder));
        // Pictures that load on their own (the menu's background) are drawn first.
        const std::function<bool(QQuickItem*)> loading = [&loading](QQuickItem* item) {
            if (item->inherits("QQuickImageBase") && item->property("status").toInt() == 2 /* Loading */)
                return true;
            const QList<QQuickItem*> children = item->childItems();
            return std::any_of(children.begin(), children.end(), loading);
        };
        QTRY_VERIFY_WITH_TIMEOUT(!loading(m_window->window()->contentItem()), 10000);
        QVERIFY(shot().save(QDir(folder).filePath(name + QStringLiteral(".png"))));
    }
    // A picture of the part of the window that control covers, and margin pixels around.
    void pictureOf(const QString& name, QQuickItem* control, int margin = 8) const
    {
        const QString folder = qEnvironmentVariable("SORVANTI_ROAD_PICTURES");
        if (folder.isEmpty() || !control)
            return;
        QVERIFY(QDir().mkpath(folder));
        const QImage window = shot();
        const QRectF area = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
        const qreal dpr = window.devicePixelRatio();
        const QRect pixels = QRectF(area.x() * dpr, area.y() * dpr, area.width() * dpr, area.height() * dpr)
                                 .toAlignedRect()
                                 .adjusted(-margin, -margin, margin, margin)
                                 .intersected(window.rect());
        QVERIFY(window.copy(pixels).save(QDir(folder).filePath(name + QStringLiteral(".png"))));
    }

    // The recorded lesson's video, made into the video server's folders.
    static void makeRecordedVideo(NginxRtmp& media)
    {
        const QString source = qEnvironmentVariable("SORVANTI_SOURCE_DIR");
        QProcess make;
        make.start(source + QStringLiteral("/tools/devserver/recorded-video"),
                   {source + QStringLiteral("/tools/devserver/data/contents/sample02"), QStringLiteral("od02"),
                    media.vodDir(), media.hlsDir()});
        QVERIFY(make.waitForFinished(240000));
        QVERIFY2(make.exitCode() == 0, make.readAllStandardError().constData());
    }
    // The recorded lesson plays on after its seek and the seek's replay.
    bool settled() const
    {
        LessonViewController* c = lesson();
        return c && c->playback() && !c->playback()->seekFlg() && c->playback()->streamPlayFlg()
            && c->playback()->pair() == OnDemandPlayback::Pair::Normal;
    }
    // The seek bar's panel, shown by a tap on the video.
    void showSeekBar()
    {
        QQuickItem* panel = item(top(), QStringLiteral("videoSeek"));
        QVERIFY(panel);
        if (!panel->isVisible())
            clickNamed(top(), QStringLiteral("videoClickCtrl"));
        QTRY_VERIFY(panel->isVisible());
    }
    // Where on the window the seek bar stands for value (ticks).
    QPoint seekBarPoint(double value) const
    {
        QQuickItem* bar = item(top(), QStringLiteral("slVideo"));
        const double from = bar->property("from").toDouble();
        const double to = bar->property("to").toDouble();
        const double handle = bar->property("implicitHandleWidth").toDouble();
        const double x = handle / 2 + (value - from) / (to - from) * (bar->width() - handle);
        return bar->mapToScene(QPointF(x, bar->height() / 2)).toPoint();
    }
    // The lecture log's tick at the video's second `seconds`, which the bar stands for:
    // the recording starts at the video's start, 60 ticks a second.
    static double tickOf(double seconds) { return seconds * 60; }
    // The seek begun, its replay run and the video playing on near `seconds`.
    void seekDone(double seconds)
    {
        QTRY_VERIFY_WITH_TIMEOUT(lesson()->playback()->seekFlg(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 30000);
        QVERIFY2(std::abs(lesson()->videoPosition() - seconds) < 5, qPrintable(QString::number(lesson()->videoPosition())));
    }
    // A tap on the seek bar where it stands for the video's second `seconds`.
    void tapSeekBar(double seconds)
    {
        showSeekBar();
        const QPoint at = seekBarPoint(tickOf(seconds));
        QTest::mouseClick(m_window->window(), Qt::LeftButton, {}, at);
        seekDone(seconds);
    }
    // The bar's thumb pressed where it stands, dragged to the second `seconds` and let go.
    void dragSeekBar(double seconds)
    {
        showSeekBar();
        QQuickItem* bar = item(top(), QStringLiteral("slVideo"));
        const QPoint from = seekBarPoint(bar->property("value").toDouble());
        const QPoint to = seekBarPoint(tickOf(seconds));
        QTest::mousePress(m_window->window(), Qt::LeftButton, {}, from);
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(m_window->window(), from + (to - from) * step / 10);
        QTest::mouseRelease(m_window->window(), Qt::LeftButton, {}, to);
        seekDone(seconds);
    }
    // Where board 1 on the window departs from the recorded lesson's log at the video's
    // position: a stroke of the log up to there missing, or a later one shown; empty when
    // it follows the log.
    QString offTheLog(const QImage& bare) const
    {
        QQuickItem* board = item(top(), QStringLiteral("activeDraw1"));
        const double at = lesson()->videoPosition();
        const QImage now = shot();
        const QList<LoggedStroke> strokes = boardOneStrokes();
        if (strokes.size() < 6)
            return QStringLiteral("no strokes in the log");
        for (const LoggedStroke& s : strokes) {
            int changed = 0;
            for (const QPointF& p : s.points)
                changed = std::max(changed, pixelsChanged(now, bare, boardPixel(now, board, p)));
            if ((changed >= 3) != (s.tick <= tickOf(at)))
                return QStringLiteral("the stroke of tick %1 %2 at %3 s").arg(s.tick).arg(changed >= 3 ? "shown" : "missing").arg(at);
        }
        return {};
    }

    // The live lesson: the lecturer's stroke and video, a chat line and the answer to the
    // question as another client of the lesson's channel gets them, the two layouts.
    void liveLesson()
    {
        LessonViewController* c = lesson();
        QVERIFY(c);
        // The lecturer's red stroke on board 1, drawn where the board shows it.
        QQuickItem* board = item(top(), QStringLiteral("activeDraw1"));
        QVERIFY(board && board->isVisible());
        // Points of the stroke, and a point of the board picture away from it.
        QTRY_VERIFY_WITH_TIMEOUT(redStrokeNear(shot(), board, {250, 175}), 15000);
        QVERIFY(redStrokeNear(shot(), board, {150, 125}));
        QVERIFY(!redStrokeNear(shot(), board, {600, 60}));

        // The lecturer's video: frames arrive and are drawn.
        platform::VideoSurface* video = c->liveVideo();
        QVERIFY(video);
        QTRY_VERIFY_WITH_TIMEOUT(video->framesShown() > 5, 20000);

        // Another client of the lesson's shared object, as the lecturer's side has one.
        ChannelWatch watch(QStringLiteral("rtmp://127.0.0.1:%1/sorvanti").arg(m_server->port("RTMP")), kLive);
        QTRY_VERIFY_WITH_TIMEOUT(watch.synchronised(), 10000);

        // A chat line typed and sent with Enter.
        const QString line = QStringLiteral("傾きは正です");
        clickNamed(top(), QStringLiteral("chatInput"));
        QTRY_VERIFY(item(top(), QStringLiteral("chatInput"))->hasActiveFocus());
        typeKeys(line);
        QTest::keyClick(m_window->window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(watch.saw(QStringLiteral("#name:\"s004\", #msg: \"%1\"").arg(line)), 10000);
        QCOMPARE(textOf(top(), QStringLiteral("chatInput")), QString());

        // The four-choice question, shown after the writing delay.
        lecturerSays({QStringLiteral("#command: #showselectionlist, #data: [#no: 1, #contents: \"1. 増加\"]"),
                      QStringLiteral("#command: #showselectionlist, #data: [#no: 2, #contents: \"2. 減少\"]"),
                      QStringLiteral("#command: #showselectionlist, #data: [#no: 3, #contents: \"3. 一定\"]"),
                      QStringLiteral("#command: #showselectionlist, #data: [#no: 4, #contents: \"4. わからない\"]")});
        QTRY_VERIFY_WITH_TIMEOUT(item(top(), QStringLiteral("itemSelection4"))->isVisible(), 15000);
        QCOMPARE(textOf(top(), QStringLiteral("itemSelection2")), QStringLiteral("2. 減少"));

        // Both layouts, switched by the gear menu and back.
        const QString first = c->currentState();
        const QString second = first == LessonViewController::STATE_KEY_4_3 ? QStringLiteral("state16_9")
                                                                           : LessonViewController::STATE_KEY_4_3;
        picture(QStringLiteral("lesson-") + first);
        choose(QStringLiteral("画面表示を切り替える"));
        QTRY_COMPARE(c->currentState(), second);
        QVERIFY(item(top(), QStringLiteral("itemSelection4"))->isVisible());
        picture(QStringLiteral("lesson-") + second);
        choose(QStringLiteral("画面表示を切り替える"));
        QTRY_COMPARE(c->currentState(), first);

        // The answer: a tap on the second choice.
        clickNamed(top(), QStringLiteral("itemSelection2"));
        QTRY_VERIFY_WITH_TIMEOUT(watch.saw(QStringLiteral("#name:\"s004\", #msg: \"2. 減少\"")), 10000);
        QVERIFY(c->lessonInfo()->SelectionAnswer());
        lecturerSays({QStringLiteral("#command: #hideselection, #data: \"\"")});
        QTRY_VERIFY_WITH_TIMEOUT(!item(top(), QStringLiteral("areaSelection"))->isVisible(), 15000);
    }

    // Two other participants' videos in the tiles in both layouts, then one of them zoomed
    // over the board by the lecturer, and both ended.
    void participants(const NginxRtmp& media)
    {
        LessonViewController* c = lesson();
        QVERIFY(c);
        const auto streaming = [](StudentLiveController* tile, quint64 frames) {
            return tile->StudentVideo() && tile->StudentVideo()->framesShown() > frames;
        };
        for (const char* id : {"s002", "s003"})
            lecturerSays({QStringLiteral("#command: #startstudentmovie, #data: [#url: \"%1\", #streamName: \"live01\", "
                                         "#studentId: \"%2\", #streamType: 0, #reverseStudentMovie: 0]")
                              .arg(media.rtmpUrl(QStringLiteral("live")), QString::fromLatin1(id))});
        for (StudentLiveController* tile : {c->studentLiveController(), c->studentLiveController2()})
            QTRY_VERIFY_WITH_TIMEOUT(streaming(tile, 3), 30000);
        const QString first = c->currentState();
        picture(QStringLiteral("lesson-tiles-") + first);
        choose(QStringLiteral("画面表示を切り替える"));
        QTRY_VERIFY(c->currentState() != first);
        const quint64 shown = c->studentLiveController2()->StudentVideo()->framesShown();
        QTRY_VERIFY_WITH_TIMEOUT(streaming(c->studentLiveController2(), shown + 2), 10000);
        picture(QStringLiteral("lesson-tiles-") + c->currentState());

        lecturerSays({QStringLiteral("#command: #zoomstudentmovie, #data: [#studentId: \"s002\"]")});
        QQuickItem* zoom = item(top(), QStringLiteral("studentCameraContainer"));
        QTRY_VERIFY_WITH_TIMEOUT(zoom->isVisible(), 15000);
        const quint64 zoomed = c->studentLiveController()->StudentVideo()->framesShown();
        QTRY_VERIFY_WITH_TIMEOUT(streaming(c->studentLiveController(), zoomed + 2), 10000);
        picture(QStringLiteral("lesson-zoomed"));

        lecturerSays({QStringLiteral("#command: #endstudentmovie, #data: [#studentId: \"s002\"]"),
                      QStringLiteral("#command: #endstudentmovie, #data: [#studentId: \"s003\"]")});
        QTRY_VERIFY_WITH_TIMEOUT(!zoom->isVisible() && !item(top(), QStringLiteral("studentLive"))->isVisible()
                                     && !item(top(), QStringLiteral("studentLive2"))->isVisible(),
                                 15000);
        choose(QStringLiteral("画面表示を切り替える"));
        QTRY_COMPARE(c->currentState(), first);
    }

    // Taking part: the pen request's confirmation accepted and a stroke drawn with the
    // mouse, then the image request's pop-up, cancelled.
    void takingPart()
    {
        LessonViewController* c = lesson();
        QVERIFY(c);
        lecturerSays({QStringLiteral("#command: #allowstudentdraw, #data: [#studentId: \"s004\"]")});
        QTRY_VERIFY_WITH_TIMEOUT(alertTitled(QStringLiteral("参加確認")), 15000);
        picture(QStringLiteral("join"));
        clickNamed(alertTitled(QStringLiteral("参加確認")), QStringLiteral("btnOK"));
        QTRY_COMPARE_WITH_TIMEOUT(joinSlots(), QStringList{"@Join0 #startstudentdraw"}, 10000);
        QTRY_COMPARE(c->joinMode(), 1);
        QTRY_VERIFY(item(top(), QStringLiteral("grpItemPanel"))->isVisible());

        // A stroke over three points of the board (640 x 480 board units), where the
        // lecturer drew nothing; it is sent in board units.
        QQuickItem* board = item(top(), QStringLiteral("activeDraw1"));
        QQuickItem* surface = item(top(), QStringLiteral("grpDrawArea"));
        const QPointF unit(surface->width() / 640, surface->height() / 480);
        const QList<QPointF> points{{380, 360}, {470, 400}, {560, 370}};
        const QImage before = shot();
        QStringList sent;
        for (qsizetype i = 0; i < points.size(); ++i) {
            const QPoint at = surface->mapToScene(QPointF(points[i].x() * unit.x(), points[i].y() * unit.y())).toPoint();
            const QPointF local = surface->mapFromScene(at);
            sent.prepend(QStringLiteral("point(%1, %2)")
                             .arg(int(std::floor(local.x() / unit.x())))
                             .arg(int(std::floor(local.y() / unit.y()))));
            if (i == 0)
                QTest::mousePress(m_window->window(), Qt::LeftButton, {}, at);
            else
                QTest::mouseMove(m_window->window(), at);
        }
        QTest::mouseRelease(m_window->window(), Qt::LeftButton, {},
                            surface->mapToScene(QPointF(points.last().x() * unit.x(), points.last().y() * unit.y())).toPoint());
        sent.prepend(sent.first());
        QTRY_COMPARE_WITH_TIMEOUT(joinSlots(), (QStringList{"@Join0 #startstudentdraw", "@Join1 #canvas_displayStroke_student"}),
                                  10000);
        QVERIFY2(joinSlot(1).contains(QStringLiteral("#strokelist: [") + sent.join(QStringLiteral(", ")) + u']'),
                 qPrintable(joinSlot(1)));
        QVERIFY(joinSlot(1).contains(QStringLiteral("#from: \"s004\"")));
        const auto inked = [&](const QImage& now) {
            return pixelsChanged(now, before, boardPixel(now, board, QPointF(425, 380))) >= 3
                && pixelsChanged(now, before, boardPixel(now, board, QPointF(515, 385))) >= 3;
        };
        QTRY_VERIFY(inked(shot()));
        // The lecturer ends it: the stroke stays on the board, the palette goes.
        lecturerSays({QStringLiteral("#command: #endstudentdraw, #data: [#studentId: \"s004\"]")});
        QTRY_COMPARE_WITH_TIMEOUT(c->joinMode(), 0, 15000);
        QTRY_VERIFY(!item(top(), QStringLiteral("grpItemPanel"))->isVisible());
        QVERIFY(inked(shot()));

        // The image request: its confirmation, the upload pop-up, cancelled.
        lecturerSays({QStringLiteral("#command: #allowstudentupload, #data: [#studentId: \"s004\", #url: \"%1\"]")
                          .arg(m_server->url(QStringLiteral("upload/")))});
        QQuickItem* alert = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((alert = alertTitled(QStringLiteral("参加確認"))), 15000);
        QCOMPARE(textOf(alert, QStringLiteral("btnOK")), QStringLiteral("アップロード"));
        clickNamed(alert, QStringLiteral("btnOK"));
        QQuickItem* upload = item(top(), QStringLiteral("uploadView"));
        QTRY_VERIFY(upload->isVisible());
        QTRY_VERIFY(popUps(QStringLiteral("AlertView")).isEmpty());
        picture(QStringLiteral("upload"));
        clickNamed(upload, QStringLiteral("btnUpCancel"));
        QTRY_VERIFY_WITH_TIMEOUT(joinSlots().value(2) == QStringLiteral("@Join2 #endstudentupload"), 10000);
        QTRY_VERIFY(!upload->isVisible());
        QCOMPARE(c->joinMode(), 0);
    }

    // The recorded lesson: the seek bar tapped forwards, its thumb dragged back and the bar
    // tapped forwards again; each time board 1 holds the log's strokes up to the position,
    // and at the same stretch of the log it is the same.
    void recordedLesson()
    {
        LessonViewController* c = lesson();
        QVERIFY(c);
        // Board 1 with its picture (3.2 s into the video) and no stroke yet (the log's first
        // comes at 10.5 s).
        QTRY_VERIFY_WITH_TIMEOUT(c->videoPosition() > 4.5, 15000);
        const QImage bare = shot();
        QVERIFY2(c->videoPosition() < 10, qPrintable(QString::number(c->videoPosition())));
        showSeekBar();
        picture(QStringLiteral("recorded-lesson"));
        pictureOf(QStringLiteral("seek-bar"), item(top(), QStringLiteral("videoSeek")));

        // Strokes fall every 10 s from 10.5 s: positions 5 s after one are far from the next,
        // whatever key frame a seek lands on.
        tapSeekBar(125.5);
        if (QTest::currentTestFailed())
            return;
        const double far = c->videoPosition();
        QVERIFY2(far > 121 && far < 129.5, qPrintable(QString::number(far)));
        // The seek's strokes are drawn on the next frames.
        QTRY_COMPARE_WITH_TIMEOUT(offTheLog(bare), QString(), 5000);
        const QImage farBoard = shot();

        dragSeekBar(45.5);
        if (QTest::currentTestFailed())
            return;
        const double back = c->videoPosition();
        QVERIFY2(back > 41 && back < 49.5, qPrintable(QString::number(back)));
        QTRY_COMPARE_WITH_TIMEOUT(offTheLog(bare), QString(), 5000);

        tapSeekBar(125.5);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(c->videoPosition() > 121 && c->videoPosition() < 129.5);
        QQuickItem* board = item(top(), QStringLiteral("activeDraw1"));
        const QRect area = board->mapRectToScene(QRectF(0, 0, board->width(), board->height())).toRect();
        const auto differ = [&] {
            const QImage again = shot();
            int n = 0;
            for (int y = area.top(); y <= area.bottom(); y += 2)
                for (int x = area.left(); x <= area.right(); x += 2)
                    n += pixelsChanged(again, farBoard, {x, y}, 0);
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(differ(), 0, 5000);
        QCOMPARE(offTheLog(bare), QString());
    }

    // The chapter list: a tile per minute; a tapped tile and play seek the video to its
    // minute.
    void chapterList()
    {
        LessonViewController* c = lesson();
        QVERIFY(c);
        clickNamed(top(), QStringLiteral("btnAnalysis"));
        QTRY_VERIFY_WITH_TIMEOUT(c->analysisController() && c->analysisController()->built(), 10000);
        QQuickItem* view = nullptr;
        QTRY_VERIFY((view = item(top(), QStringLiteral("analysisLoader"))->property("item").value<QQuickItem*>()));
        QTRY_VERIFY(view->isVisible() && !ViewHelper::waitView());
        QCOMPARE(c->analysisController()->grpAnalysisCount(), 13);
        // Opened right after a seek, it marks the minute the video plays (the lesson starts
        // 2 s into the video).
        const int minute = int(c->videoPosition() - 2) / 60;
        QCOMPARE(minute, 2);
        QCOMPARE(item(view, QStringLiteral("imgNowPlaying"))->x(), 127.0 * minute + 50);
        clickNamed(view, QStringLiteral("capClicker6"));
        QTRY_COMPARE(c->analysisController()->SelectTime(), 5);
        // The tapped tile large, then zoomed.
        QTRY_VERIFY(c->analysisController()->grpAnalysis(6)->inkReady());
        picture(QStringLiteral("chapter-list"));
        QQuickItem* zoom = item(view, QStringLiteral("grpZoom"));
        clickNamed(view, QStringLiteral("activeClick"));
        QTRY_COMPARE(ViewHelper::scaleOf(zoom).x(), 1.5);
        picture(QStringLiteral("chapter-list-zoomed"));
        clickNamed(view, QStringLiteral("play"));
        QTRY_VERIFY_WITH_TIMEOUT(!c->analysisController() && settled(), 30000);
        // The lesson's start (2 s into the video) plus five minutes.
        QVERIFY2(c->videoPosition() > 298 && c->videoPosition() < 315, qPrintable(QString::number(c->videoPosition())));
    }

private slots:
    void initTestCase()
    {
        registerEngineTypes();
        platform::registerMediaTypes();
        QVERIFY(m_dir.isValid());
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_browser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_browser, "open");
    }
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    void init()
    {
        platform::LocalStore::setFolder(m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces)));
        SystemParams::reset();
        CommonHelper::reset();
        ReadKVFFile::reset();
        CommonHelper::setOsType(Const::OS_TYPE_ANDROID);
        CommonHelper::setDeviceType(Const::DEVICE_TYPE_ANDROID);
        CommonHelper::setPlatformType(Const::PLATFORM_TYPE_ANDROID);
        CommonHelper::setRoleType(Const::ROLE_TYPE_STUDENT);
        UrlStartHolder::setUrlStartInfo(nullptr);
        ICommandChannel::setDefaultFactory(CommandHelper::factory());
        NotificationLogic::setShown(false);
        CommonLoginController::resetRoad();
        UncaughtErrorHandler::clearPending();
        UncaughtErrorHandler::install();
        m_browser.urls.clear();
        m_window = std::make_unique<platform::AppWindow>();
    }

    void cleanup()
    {
        // The screens go while the window still draws, so that their pictures' textures go
        // with them.
        ViewHelper::gotoFirstView(platform::Transition::immediate());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_window->window()->grabWindow();
        ViewHelper::uninstall();
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CommonLoginController::resetRoad();
        m_channel.reset();
        m_clock.reset();
        m_server.reset();
        platform::setUncaughtHandler({});
        UrlStartHolder::setUrlStartInfo(nullptr);
    }

    // Sign-in, the menu, logout: the road's ends.
    void signInMenuLogout()
    {
        startService();
        launch();
        signIn();
        QVERIFY(rowTitles().contains(QStringLiteral("ライブ授業 第1回")));
        QCOMPARE(SystemParams::ServiceId(), QStringLiteral("sample"));
        logOut();
    }

    // The whole road: the live lesson from the menu (the lecturer's board and video, a chat
    // line seen by another client of the lesson's channel, the question answered, the pen
    // request taken and a stroke drawn, the image request), back to the menu, the recorded
    // lesson seeked back and forth on its seek bar and by its chapter list, and out. With
    // SORVANTI_ROAD_PICTURES=DIR set it leaves a picture of each screen in DIR.
    void theWholeRoad()
    {
        NginxRtmp media;
        QVERIFY2(media.start(), qPrintable(media.errorString()));
        media.publishTestSource(QStringLiteral("live01"));
        makeRecordedVideo(media);
        QVERIFY(media.waitForPublishing(QStringLiteral("live01")));
        const QString script = m_dir.filePath(QStringLiteral("walk.script"));
        {
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(kLecturer);
        }
        startService({"--rtmp-port", "0", "--lecturer-script", script, "--media-port",
                      QString::number(media.rtmpPort()), "--media-http-port", QString::number(media.httpPort())},
                     {"HTTP", "WEBAPP", "LESSON", "RTMP", "SO_CONTROL"});
        QTRY_VERIFY2_WITH_TIMEOUT(m_server->sharedObject(kLive).value("slots").toObject().contains("@Koushi5"),
                                  qPrintable(m_server->sharedObject(kLive).value("slots").toObject().keys().join(u' ')),
                                  15000);
        // The lecturer's next commands follow the script's.
        m_koushi = 6;

        launch();
        signIn();
        picture(QStringLiteral("menu"));
        clickAt(row(LIVE_ROW));
        nav().finishTransition();
        QTRY_VERIFY_WITH_TIMEOUT(lessonUsable(), 30000);
        liveLesson();
        if (QTest::currentTestFailed())
            return;
        participants(media);
        if (QTest::currentTestFailed())
            return;
        takingPart();
        if (QTest::currentTestFailed())
            return;

        // Leaving: back on the menu.
        clickNamed(top(), QStringLiteral("btnClassList"));
        QTRY_COMPARE_WITH_TIMEOUT(nav().topKind(), MenuScreens::ClassListView, 15000);
        waitForMenu();

        clickAt(rowInSight(RECORDED_ROW));
        nav().finishTransition();
        QTRY_VERIFY_WITH_TIMEOUT(lessonUsable() && settled(), 60000);
        recordedLesson();
        if (QTest::currentTestFailed())
            return;
        chapterList();
        if (QTest::currentTestFailed())
            return;
        clickNamed(top(), QStringLiteral("btnClassList"));
        QTRY_COMPARE_WITH_TIMEOUT(nav().topKind(), MenuScreens::ClassListView, 15000);
        waitForMenu();

        // The buy screen and back by its button.
        clickNamed(top(), QStringLiteral("buyLesson"));
        nav().finishTransition();
        QTRY_VERIFY_WITH_TIMEOUT(nav().topKind() == MenuScreens::BuyLessonListView && !nav().isTransitioning()
                                     && !rowTitles().isEmpty() && !ViewHelper::waitView(),
                                 15000);
        picture(QStringLiteral("buy"));
        clickNamed(top(), QStringLiteral("classList"));
        QTRY_COMPARE_WITH_TIMEOUT(nav().topKind(), MenuScreens::ClassListView, 15000);
        waitForMenu();
        logOut();
    }

    // A file of the lesson's start chain hangs: the menu screen is left for the lesson
    // screen, which waits and then starts and takes taps once the file comes.
    void hungServiceDuringALessonStart()
    {
        startService({"--rtmp-port", "0"}, {"HTTP", "WEBAPP", "LESSON", "RTMP", "SO_CONTROL"});
        launch();
        signIn();
        const QString stream = QStringLiteral("/MPLQmodules/setupConfigurations/live01-stream.kvf");
        QVERIFY(m_server->hang(stream, 4000, 1));
        clickAt(row(LIVE_ROW));
        nav().finishTransition();
        QTRY_COMPARE_WITH_TIMEOUT(int(m_server->requestsTo(stream).size()), 1, 15000);
        QCOMPARE(nav().topKind(), LessonViewController::KIND);
        QTRY_VERIFY_WITH_TIMEOUT(lessonUsable(), 30000);
        QVERIFY(popUps(QStringLiteral("AlertView")).isEmpty());
        clickNamed(top(), QStringLiteral("btnClassList"));
        QTRY_COMPARE_WITH_TIMEOUT(nav().topKind(), MenuScreens::ClassListView, 15000);
        waitForMenu();
    }

    // The media server crashes and comes back ten times while the student types into the
    // chat input and the lecturer draws: each time the lesson's channel is back soon after
    // the server, nothing typed is lost, and the board ends with every stroke of the
    // lecturer, also those drawn while the student was cut off.
    void mediaServerRestartsDuringALesson()
    {
        QString lecturer = QStringLiteral("lesson live01\n0 #command: #execcommand, #data: [#msg: #setwbno, #Option: 1]\n");
        for (int k = 0; k < 10; ++k)
            lecturer += QStringLiteral("%1 #command: #canvas_displayStroke, #data: [#member: \"(member 12 of castLib 2)\", "
                                       "#from: \"koushi\", #options: [#ink: 8, #color: rgb( 255, 0, 0)], "
                                       "#strokelist: [point(400, %2), point(100, %2)]]\n")
                            .arg(8000 + 1500 * k)
                            .arg(40 + 45 * k);
        const QString script = m_dir.filePath(QStringLiteral("restarts.script"));
        {
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(lecturer.toUtf8());
        }
        startService({"--rtmp-port", "0", "--lecturer-script", script},
                     {"HTTP", "WEBAPP", "LESSON", "RTMP", "SO_CONTROL"});
        launch();
        signIn();
        clickAt(row(LIVE_ROW));
        nav().finishTransition();
        QTRY_VERIFY_WITH_TIMEOUT(lessonUsable(), 30000);
        const auto users = [this] { return m_server->sharedObject(QStringLiteral("live01")).value("users").toInt(); };
        QTRY_COMPARE_WITH_TIMEOUT(users(), 2, 10000);

        QString typed;
        clickNamed(top(), QStringLiteral("chatInput"));
        for (int i = 0; i < 10; ++i) {
            QVERIFY(m_server->dropMediaServer(700));
            QElapsedTimer sinceReturn;
            const QString part = QStringLiteral("ab%1 ").arg(i);
            typeKeys(part);
            typed += part;
            QTest::qWait(700);
            sinceReturn.start();
            // Back: the channel in use again and synchronised once more, the screen usable.
            QTRY_VERIFY2_WITH_TIMEOUT(users() == 2 && lessonUsable(),
                                      qPrintable(QStringLiteral("restart %1: %2").arg(i).arg(lessonState())), 20000);
            QVERIFY2(sinceReturn.elapsed() <= 2000, qPrintable(QStringLiteral("restart %1: back after %2 ms").arg(i).arg(sinceReturn.elapsed())));
            QTest::qWait(500);
        }
        QCOMPARE(textOf(top(), QStringLiteral("chatInput")), typed);

        QQuickItem* board = item(top(), QStringLiteral("activeDraw1"));
        for (int k = 0; k < 10; ++k)
            QTRY_VERIFY2_WITH_TIMEOUT(redStrokeNear(shot(), board, QPointF(250, 40 + 45 * k)),
                                      qPrintable(QStringLiteral("stroke %1 missing").arg(k)), 30000);
    }

    // The menu file hangs during a refresh: the screen stays in sight with its rows and
    // takes taps meanwhile, and is whole once the file comes (within the read's deadline)
    // or, when it never comes in time, shows the network alert, whose OK leaves the screen
    // usable and the next tick reading again.
    void hungServiceDuringAMenuRefresh()
    {
        startService();
        m_clock = std::make_unique<platform::ManualClock>();
        launch();
        signIn();
        // The rows drawn at first; the list may draw more below them meanwhile.
        const QStringList shown = rowTitlesInSight();
        const auto stillShown = [&] { return rowTitlesInSight().mid(0, shown.size()) == shown; };
        const auto rowsNowAndBefore = [&] {
            return rowTitlesInSight().join(u',') + u" / before: "_qs + shown.join(u',');
        };

        // Served late, within the deadline.
        QVERIFY(m_server->hang(TOP, 3000, 1));
        const int reads = int(m_server->requestsTo(TOP).size());
        m_clock->advance(300'000);
        QTRY_COMPARE_WITH_TIMEOUT(int(m_server->requestsTo(TOP).size()), reads + 1, 10000);
        QCOMPARE(nav().topKind(), MenuScreens::ClassListView);
        QCOMPARE(top()->opacity(), 1.0);
        QVERIFY2(stillShown(), qPrintable(rowsNowAndBefore()));
        clickAt(row(QStringLiteral("講座のホームページ")));
        QTRY_COMPARE_WITH_TIMEOUT(m_browser.urls.size(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(menuUsable(), 15000);
        QVERIFY2(stillShown(), qPrintable(rowsNowAndBefore()));

        // Never served in time: the read gives up at its deadline.
        QVERIFY(m_server->hang(TOP, 60'000, 1));
        m_clock->advance(300'000);
        QTRY_COMPARE_WITH_TIMEOUT(int(m_server->requestsTo(TOP).size()), reads + 2, 10000);
        for (int i = 0; i < 12 && popUps(QStringLiteral("AlertView")).isEmpty(); ++i) {
            m_clock->advance(10'000);
            QTest::qWait(50);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!popUps(QStringLiteral("AlertView")).isEmpty(), 10000);
        QCOMPARE(textOf(popUps(QStringLiteral("AlertView")).last(), QStringLiteral("lblMsg")),
                 MessageResource::ERROR_NETWORK_OTHER());
        QCOMPARE(nav().topKind(), MenuScreens::ClassListView);
        pressAlertOk();
        QTRY_VERIFY_WITH_TIMEOUT(menuUsable(), 15000);
        QVERIFY(popUps(QStringLiteral("AlertView")).isEmpty());
        clickAt(row(QStringLiteral("講座のホームページ")));
        QTRY_COMPARE_WITH_TIMEOUT(m_browser.urls.size(), 2, 10000);
        m_clock->advance(300'000);
        QTRY_COMPARE_WITH_TIMEOUT(int(m_server->requestsTo(TOP).size()), reads + 3, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(menuUsable(), 15000);
        QVERIFY2(stillShown(), qPrintable(rowsNowAndBefore()));
    }
};

QTEST_MAIN(tst_Road)
#include "tst_Road.moc"
