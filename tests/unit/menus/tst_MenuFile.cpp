#include "menus/ClassListLogic.h"
#include "menus/CommonClassListController.h"
#include "menus/KeyWordCheck.h"
#include "menus/MenuFileText.h"
#include "menus/MenuViewInfo.h"
#include "platform/time/ManualClock.h"
#include "shell/net/ComuServerHelper.h"
#include "shell/login/LoginInfo.h"
#include "shell/net/ReadKVFFile.h"
#include "shell/core/SystemParams.h"

#include <QDateTime>
#include <QRegion>
#include <QTest>

namespace {

const QString IDEOGRAPHIC_SPACE = QString(QChar(0x3000));

// A session whose service "s1" has the class ids c1, c2 and the group id g1.
void signInWithService()
{
    LoginInfo info;
    info.setLoginId(QStringLiteral("student1"));
    info.setSessionId(QStringLiteral("S-1"));
    info.setServiceList({{QStringLiteral("s1"),
                          QVariantMap{{"id", "s1"},
                                      {"name", "one"},
                                      {"classId", QStringList{"c1", "c2"}},
                                      {"groupId", QStringList{"g1"}},
                                      {"contentDownload", "#enable"}}},
                         {QStringLiteral("s2"), QVariantMap{{"id", "s2"}, {"name", "two"}}}});
    info.setServiceListOrder({QStringLiteral("s1"), QStringLiteral("s2")});
    SystemParams::setLoginInfo(info);
    SystemParams::setServiceId(QStringLiteral("s1"));
}

// The logic with its sent access logs recorded instead of posted.
class RecordingLogic : public ClassListLogic
{
public:
    using ClassListLogic::ClassListLogic;
    QList<QVariantMap> forms;
    void sendLogMessage(const QString& type, bool result, const QVariantMap& values, ReplyFunc, ReplyFunc,
                        FailFunc) override
    {
        forms << accessLogForm(type, result, values);
    }
};

QString jstWindow(const QString& from, const QString& to, const QString& body)
{
    return QStringLiteral("<validTime>\r#from:\"%1\"\r#to:\"%2\"\r%3\r</validTime>\r").arg(from, to, body);
}

} // namespace

class tst_MenuFile : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        SystemParams::reset();
        ReadKVFFile::reset();
    }

    void entryLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("entry");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");

        QTest::newRow("type in capitals") << "#type:#LIVE" << true << "#type" << "#live";
        QTest::newRow("quoted type keeps case") << "#type : \"#LIVE\"" << true << "#type" << "#LIVE";
        QTest::newRow("title key any case") << "#TITLE:\"数学\"" << true << "#title" << "数学";
        QTest::newRow("blank behind closing quote") << "#title:\"数学\" " << true << "#title" << "";
        QTest::newRow("lone quote") << "#title:\"" << true << "#title" << "";
        QTest::newRow("empty quotes") << "#title:\"\"" << true << "#title" << "";
        QTest::newRow("nothing behind colon") << "#comment:" << true << "#comment" << "";
        QTest::newRow("blanks around colon, trailing blanks stay")
            << "#title \t:  abc  " << true << "#title" << "abc  ";
        QTest::newRow("quotes inside kept") << "#url:\"a\"b\"\"" << true << "#url" << "a\"b\"";
        QTest::newRow("channel id key") << "#ChannelId:ch1" << true << "#channelID" << "ch1";
        QTest::newRow("rule value") << "#auth:#ServiceId" << true << "#auth" << "#serviceID";
        QTest::newRow("keyword Paid") << "#keyword:#Paid" << true << "#keyword" << "#paID";
        QTest::newRow("trailing date") << "#x:#UpDate" << true << "#x" << "#upDate";
        QTest::newRow("authComment all lower") << "#authComment:\"入力\"" << true << "#authcomment" << "入力";
        QTest::newRow("bare value without # keeps case") << "#title:Abc" << true << "#title" << "Abc";
        QTest::newRow("key without #") << "Title:Abc" << true << "Title" << "Abc";
        QTest::newRow("key of # _ digits") << "#a_1#:v" << true << "#a_1#" << "v";
        QTest::newRow("tag line") << "<menuItem>" << false << "" << "";
        QTest::newRow("leading blank") << " #type:#live" << false << "" << "";
        QTest::newRow("dash in key") << "#ti-tle:x" << false << "" << "";
        QTest::newRow("no colon") << "#title" << false << "" << "";
        QTest::newRow("comment") << "-- #type:#live" << false << "" << "";
    }
    void entryLines()
    {
        QFETCH(QString, line);
        QFETCH(bool, entry);
        QString key;
        QString value;
        QCOMPARE(MenuFileText::readEntry(line, &key, &value), entry);
        if (!entry)
            return;
        QTEST(key, "key");
        QTEST(value, "value");
    }

    // Blocks: tag at a line start in any case, text behind the opening tag ignored, text
    // before the closing tag kept, a key given twice keeps its last value, file order.
    void itemBlocks()
    {
        const QString text = QStringLiteral("#backGroundURL:\"x\"\r"
                                            "<MENUITEM> #type:#hp\r"
                                            "#type:#live\n"
                                            "#title:\"one\"\r\n"
                                            "#title:\"two\"</menuItem>\r"
                                            " <menuItem>\r#type:#od\r</menuItem>\r"
                                            "<menuItem>\r#type:#msg\r#comment:\"c\"</MenuItem> #title:\"x\"\r"
                                            "<menuItem>\r#type:#od\r");
        const QVariantList items = MenuFileText::readItems(text);
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).toMap(), (QVariantMap{{"#type", "#live"}, {"#title", "two"}}));
        QCOMPARE(items.at(1).toMap(), (QVariantMap{{"#type", "#msg"}, {"#comment", "c"}}));
    }

    // The header is taken from the whole text as received: a later line wins even inside
    // an item block or a failing validity window; the items see the window removed.
    void headerFixture()
    {
        platform::ManualClock clock(QDateTime(QDate(2026, 1, 10), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
        signInWithService();
        const QString text
            = QStringLiteral("#backGroundURL : \"http://h/first.png\"\r"
                             "#LOGOLINKEDURL:\"http://h/logo\"\r"
                             "#refreshSec: 90\r"
                             "#HLSURL:\"http://h/live.m3u8\"\r"
                             "#FLVSURL:\"rtmp://h/live\"\r"
                             "#FLVURL:\"cam\"\r"
                             "#andoridStreamingType:#HLS\r"
                             "#iOSStreamingType:\"#HLS\"\r"
                             "#backGroundURL:\"\"\r"
                             "#backGroundURL:\"http://h/unquoted.png\" \r"
                             "<menuItem>\r#type:#live\r#title:\"kept\"\r</menuItem>\r")
            + jstWindow("2020/01/01 00:00:00", "2020/01/02 00:00:00",
                        QStringLiteral("<menuItem>\r#type:#od\r#backGroundURL:\"http://h/last.png\"\r</menuItem>"));
        MenuViewInfo model(QStringLiteral("Android"));
        int full = 0;
        ClassListLogic logic(model, nullptr, [&] { ++full; }, [] {});
        logic.cbReadMenu(text);
        QCOMPARE(full, 1);
        QCOMPARE(model.BackGroundURL(), QStringLiteral("http://h/last.png"));
        QCOMPARE(model.LogoLinkedURL(), QStringLiteral("http://h/logo"));
        QCOMPARE(model.RefreshSec(), 90);
        QCOMPARE(model.StreamingPass(), QStringLiteral("http://h/live.m3u8"));
        QCOMPARE(model.StreamingRTMPServerPass(), QStringLiteral("rtmp://h/live"));
        QCOMPARE(model.StreamingRTMPPass(), QStringLiteral("cam"));
        QCOMPARE(model.StreamingTypeAndroid(), QStringLiteral("#HLS"));
        QCOMPARE(model.StreamingTypeiOs(), QStringLiteral("\"#HLS\""));
        QCOMPARE(model.StreamingTypePC(), QStringLiteral("#RTMP"));
        QCOMPARE(model.StreamingType(), QStringLiteral("#HLS"));
        QCOMPARE(model.MenuItem().size(), 1);
        QCOMPARE(model.MenuItem().at(0).toMap().value("#title"), QVariant("kept"));
        // The server clock decided the window.
        QCOMPARE(logic.checkDate(), std::optional<qint64>(ReadKVFFile::serverNowMs()));

        // A later full read without those keys: defaults, but the stream types stay.
        logic.cbReadMenu(QStringLiteral("<menuItem>\r#type:#msg\r</menuItem>\r"));
        QCOMPARE(model.BackGroundURL(), QString());
        QCOMPARE(model.LogoLinkedURL(), QString());
        QCOMPARE(model.RefreshSec(), 300);
        QCOMPARE(model.StreamingPass(), QString());
        QCOMPARE(model.StreamingTypeAndroid(), QStringLiteral("#HLS"));
        // A reload read keeps the header and replaces the items.
        int reload = 0;
        ClassListLogic reloading(model, nullptr, [] {}, [&] { ++reload; });
        model.setBackGroundURL(QStringLiteral("keep"));
        reloading.cbReloadMenu(QStringLiteral("#backGroundURL:\"new\"\r"));
        QCOMPARE(reload, 1);
        QCOMPARE(model.BackGroundURL(), QStringLiteral("keep"));
        QVERIFY(model.MenuItem().isEmpty());
    }

    // With the time mode "local" the device clock decides and no check date is kept.
    void localTimeModeHasNoCheckDate()
    {
        signInWithService();
        LoginInfo info = *SystemParams::loginInfo();
        info.setTimeMode(ComuServerHelper::USED_LOCAL_TIME);
        SystemParams::setLoginInfo(info);
        MenuViewInfo model;
        ClassListLogic logic(model, nullptr, [] {}, [] {});
        logic.cbReadMenu(QStringLiteral("<menuItem>\r#type:#msg\r</menuItem>\r"));
        QVERIFY(!logic.checkDate());
        QCOMPARE(model.MenuItem().size(), 1);
    }

    void refreshSec_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("seconds");
        QTest::newRow("integer") << "90" << 90;
        QTest::newRow("fraction cut") << "1.5" << 1;
        QTest::newRow("digits and a letter") << "60s" << 0;
        QTest::newRow("no leading integer") << "abc" << 300;
        QTest::newRow("point first") << ".5" << 300;
        QTest::newRow("negative") << "-5" << -5;
        QTest::newRow("sign without digits") << "-x" << 300;
        QTest::newRow("trailing blank") << "45 " << 45;
        QTest::newRow("huge") << "99999999999" << std::numeric_limits<int>::max();
    }
    void refreshSec()
    {
        QFETCH(QString, value);
        QTEST(MenuFileText::refreshSecOf(value), "seconds");
        // Through the header, where the key is absent the default holds.
        MenuViewInfo model;
        MenuFileText::readHeader(u"#refreshSec:"_qs + value + u"\r"_qs, model);
        QTEST(model.RefreshSec(), "seconds");
    }

    void streamTypeByOs_data()
    {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("type");
        QTest::newRow("iOS") << "iOS" << "ios";
        QTest::newRow("Android") << "Android" << "android";
        QTest::newRow("pc") << "pc" << "pc";
        QTest::newRow("anything else") << "Linux" << "pc";
    }
    void streamTypeByOs()
    {
        QFETCH(QString, os);
        MenuViewInfo model(os);
        QCOMPARE(model.StreamingType(), QStringLiteral("#RTMP"));
        MenuFileText::readHeader(QStringLiteral("#iOSStreamingType:ios\r#andoridStreamingType:android\r"
                                                "#PCStreamingType:pc\r"),
                                 model);
        QTEST(model.StreamingType(), "type");
        QCOMPARE(MenuViewInfo().osType(), QStringLiteral("iOS"));
    }

    void itemCheck_data()
    {
        QTest::addColumn<QVariantMap>("item");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("alignment");

        QTest::newRow("live") << QVariantMap{{"#type", "#live"}} << true << "assets/ja_JP/menuLive.png" << "left";
        QTest::newRow("od centre") << QVariantMap{{"#type", "#od"}, {"#alignment", "#center"}} << true
                                   << "assets/ja_JP/menuOD.png" << "center";
        QTest::newRow("koushi right") << QVariantMap{{"#type", "#koushi"}, {"#alignment", "#right"}} << true
                                      << "assets/ja_JP/menuKoushi.png" << "right";
        QTest::newRow("hp, other alignment") << QVariantMap{{"#type", "#hp"}, {"#alignment", "#middle"}} << true
                                             << "assets/ja_JP/menuLink.png" << "left";
        QTest::newRow("menu") << QVariantMap{{"#type", "#menu"}} << true << "assets/menuMenu.png" << "left";
        QTest::newRow("marker") << QVariantMap{{"#type", "#marker"}} << true << "assets/menuMenu.png" << "left";
        QTest::newRow("buy") << QVariantMap{{"#type", "#buy"}} << true << "assets/icon_not_purchased.png" << "left";
        QTest::newRow("bought") << QVariantMap{{"#type", "#bought"}} << true << "assets/icon_purchased.png"
                                << "left";
        QTest::newRow("msg has no icon") << QVariantMap{{"#type", "#msg"}} << true << "" << "left";
        QTest::newRow("quoted capitals") << QVariantMap{{"#type", "#LIVE"}} << false << "" << "";
        QTest::newRow("movie") << QVariantMap{{"#type", "#movie"}} << false << "" << "";
        QTest::newRow("service") << QVariantMap{{"#type", "#service"}} << false << "" << "";
        QTest::newRow("DL read lower") << QVariantMap{{"#type", "#dl"}} << false << "" << "";
        QTest::newRow("no type") << QVariantMap{{"#title", "t"}} << false << "" << "";
        QTest::newRow("empty title") << QVariantMap{{"#type", "#live"}, {"#title", ""}} << false << "" << "";
        QTest::newRow("service rule held")
            << QVariantMap{{"#type", "#live"}, {"#auth", "#serviceID"}, {"#serviceID", "s2"}} << true
            << "assets/ja_JP/menuLive.png" << "left";
        QTest::newRow("service rule not held")
            << QVariantMap{{"#type", "#live"}, {"#auth", "#serviceID"}, {"#serviceID", "s9"}} << false << "" << "";
        QTest::newRow("class rule held") << QVariantMap{{"#type", "#od"}, {"#auth", "#classID"}, {"#classID", "c2"}}
                                         << true << "assets/ja_JP/menuOD.png" << "left";
        QTest::newRow("class rule, exact comparison")
            << QVariantMap{{"#type", "#od"}, {"#auth", "#classID"}, {"#classID", "C2"}} << false << "" << "";
        QTest::newRow("class rule without class id key")
            << QVariantMap{{"#type", "#od"}, {"#auth", "#classID"}} << true << "assets/ja_JP/menuOD.png" << "left";
        QTest::newRow("group rule held") << QVariantMap{{"#type", "#msg"}, {"#auth", "#groupID"}, {"#groupID", "g1"}}
                                         << true << "" << "left";
        QTest::newRow("group rule not held")
            << QVariantMap{{"#type", "#msg"}, {"#auth", "#groupID"}, {"#groupID", "c1"}} << false << "" << "";
        QTest::newRow("unknown rule is none")
            << QVariantMap{{"#type", "#msg"}, {"#auth", "#userID"}, {"#userID", "x"}} << true << "" << "left";
    }
    void itemCheck()
    {
        QFETCH(QVariantMap, item);
        QFETCH(bool, shown);
        signInWithService();
        MenuViewInfo model;
        ClassListLogic logic(model, nullptr, [] {}, [] {});
        QCOMPARE(logic.checkMenuInfo(3, item), shown);
        QCOMPARE(item.value("index"), QVariant(3));
        if (!shown)
            return;
        QFETCH(QString, icon);
        QCOMPARE(item.value("icon").toString(), icon);
        QCOMPARE(item.contains("icon"), !icon.isEmpty());
        QTEST(item.value("#alignment").toString(), "alignment");
        // The comment keeps a given value and is the ideographic space when absent.
        QCOMPARE(item.value("#comment").toString(), IDEOGRAPHIC_SPACE);
    }

    void itemCheckKeepsComment()
    {
        MenuViewInfo model;
        ClassListLogic logic(model, nullptr, [] {}, [] {});
        QVariantMap item{{"#type", "#msg"}, {"#comment", ""}, {"#title", "x"}};
        QVERIFY(logic.checkMenuInfo(0, item));
        QCOMPARE(item.value("#comment"), QVariant(""));
        QCOMPARE(item.value("#title"), QVariant("x"));
    }

    // A class rule while the current service has no entry in the session hides the item.
    void classRuleWithoutCurrentService()
    {
        signInWithService();
        SystemParams::setServiceId(QStringLiteral("gone"));
        MenuViewInfo model;
        ClassListLogic logic(model, nullptr, [] {}, [] {});
        QVariantMap item{{"#type", "#od"}, {"#auth", "#classID"}, {"#classID", "c1"}};
        QVERIFY(!logic.checkMenuInfo(0, item));
    }

    void keyword_data()
    {
        QTest::addColumn<QVariantMap>("item");
        QTest::addColumn<QString>("keyword");
        QTest::newRow("none") << QVariantMap{} << "";
        QTest::newRow("keyword") << QVariantMap{{"#keyword", "k"}} << "k";
        QTest::newRow("passwd wins") << QVariantMap{{"#keyword", "k"}, {"#passwd", "p"}} << "p";
        QTest::newRow("empty passwd asks nothing") << QVariantMap{{"#keyword", "k"}, {"#passwd", ""}} << "";
    }
    void keyword()
    {
        QFETCH(QVariantMap, item);
        QTEST(ClassListLogic::getKeyword(item), "keyword");
    }

    void accessLogForm_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QVariantMap>("item");
        QTest::addColumn<QVariantMap>("form");

        const QVariantMap base{{"sessionid", "S-1"}};
        auto with = [&](QVariantMap extra) {
            QVariantMap f = base;
            for (auto it = extra.cbegin(); it != extra.cend(); ++it)
                f.insert(it.key(), it.value());
            return f;
        };
        QTest::newRow("auto class rule")
            << "auto" << true
            << QVariantMap{{"#auth", "#classID"}, {"#classID", "c1"}, {"#groupID", "g1"}, {"#serviceID", "s1"},
                           {"#menuID", "m1"}, {"#url", ""}, {"#channelID", "ch"}, {"#sorvantiID", "od1"}}
            << with({{"type", "auto"}, {"result", "true"}, {"classid", "c1"}, {"serviceid", "s1"}, {"menuid", "m1"}});
        QTest::newRow("auto group rule, false")
            << "auto" << false << QVariantMap{{"#auth", "#groupID"}, {"#classID", "c1"}, {"#groupID", "g1"}}
            << with({{"type", "auto"}, {"result", "false"}, {"groupid", "g1"}});
        QTest::newRow("auto service rule sends no class or group")
            << "auto" << true
            << QVariantMap{{"#auth", "#serviceID"}, {"#serviceID", ""}, {"#classID", "c1"}, {"#url", "http://u"}}
            << with({{"type", "auto"}, {"result", "true"}, {"serviceid", ""}, {"url", "http://u"}});
        QTest::newRow("keyword: channel id wins")
            << "keyword" << true << QVariantMap{{"#channelID", "ch"}, {"#sorvantiID", "od1"}, {"#auth", "#classID"},
                                                 {"#classID", "c1"}}
            << with({{"type", "keyword"}, {"result", "true"}, {"serviceid", "s1"}, {"sorvantiid", "ch"}});
        QTest::newRow("keyword: empty channel id gives the lesson id")
            << "keyword" << false << QVariantMap{{"#channelID", ""}, {"#sorvantiID", "od1"}}
            << with({{"type", "keyword"}, {"result", "false"}, {"serviceid", "s1"}, {"sorvantiid", "od1"}});
        QTest::newRow("keyword: download id, no lesson id")
            << "keyword" << true << QVariantMap{{"#channelID", "ch"}, {"#downloadID", "dl1"}, {"#menuID", "m"}}
            << with({{"type", "keyword"}, {"result", "true"}, {"serviceid", "s1"}, {"downloadid", "dl1"},
                     {"menuid", "m"}});
        QTest::newRow("keyword: nothing but the service")
            << "keyword" << true << QVariantMap{{"#title", "t"}}
            << with({{"type", "keyword"}, {"result", "true"}, {"serviceid", "s1"}});
        QTest::newRow("download") << "download" << false << QVariantMap{{"#downloadID", "od7"}}
                                  << with({{"type", "contentDownload"}, {"result", "false"}, {"downloadid", "od7"}});
    }
    void accessLogForm()
    {
        QFETCH(QString, kind);
        QFETCH(bool, result);
        QFETCH(QVariantMap, item);
        signInWithService();
        MenuViewInfo model;
        RecordingLogic logic(model, nullptr, [] {}, [] {});
        if (kind == u"auto")
            logic.sendAutoLogMessage(result, item, {}, {});
        else if (kind == u"keyword")
            logic.sendKeywordLogMessage(result, item, {}, {});
        else
            logic.sendDownloadLogMessage(result, item.value("#downloadID").toString());
        QCOMPARE(logic.forms.size(), 1);
        QTEST(logic.forms.first(), "form");
    }

    void background_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("chosen");
        const QString bg = QStringLiteral("http://h.example/img/bg.png");
        const QString wide = QStringLiteral("http://h.example/img/bg-169.png");
        QTest::newRow("1280x720") << bg << 1280 << 720 << wide;
        QTest::newRow("1280x800") << bg << 1280 << 800 << wide;
        QTest::newRow("1280x700") << bg << 1280 << 700 << wide;
        QTest::newRow("1024x768") << bg << 1024 << 768 << bg;
        QTest::newRow("2048x1536") << bg << 2048 << 1536 << bg;
        QTest::newRow("800x600") << bg << 800 << 600 << bg;
        // 1120 x 735: |280 - 245| = 35 and |70 - 81.67| = 11.67: nearer 16:9.
        QTest::newRow("tie-free between") << bg << 1120 << 735 << wide;
        QTest::newRow("empty") << "" << 1280 << 720 << "";
        QTest::newRow("last dot of the last segment")
            << "http://h/a.b/bg.tar.png" << 1280 << 720 << "http://h/a.b/bg.tar-169.png";
        QTest::newRow("no dot in last segment") << "http://h.example/a.b/bg" << 1280 << 720
                                                << "http://h.example/a.b/bg";
        QTest::newRow("host only") << "http://h.example" << 1280 << 720 << "http://h.example";
        QTest::newRow("query keeps its dots") << "http://h/bg.png?v=1.2" << 1280 << 720
                                              << "http://h/bg-169.png?v=1.2";
        QTest::newRow("relative") << "bg.jpg" << 1280 << 720 << "bg-169.jpg";
    }
    void background()
    {
        QFETCH(QString, url);
        QFETCH(int, width);
        QFETCH(int, height);
        MenuViewInfo model;
        model.setBackGroundURL(url);
        ClassListLogic logic(model, nullptr, [] {}, [] {});
        QTEST(logic.getBackgroundUrl(width, height), "chosen");
    }

    void maskRectangles_data()
    {
        QTest::addColumn<QRectF>("port");
        QTest::addColumn<QRectF>("screen");
        QTest::addColumn<QList<QRect>>("rects");
        QTest::newRow("preview at the top left of the main area")
            << QRectF(0, 0, 640, 360) << QRectF(0, 0, 1280, 650)
            << QList<QRect>{QRect(0, 0, 1280, 0), QRect(0, 0, 0, 360), QRect(0, 360, 1280, 290),
                            QRect(640, 0, 640, 360)};
        QTest::newRow("inner port, fractions cut")
            << QRectF(10, 20, 100.7, 50.6) << QRectF(0, 0, 400, 300)
            << QList<QRect>{QRect(0, 0, 400, 20), QRect(0, 20, 10, 50), QRect(0, 70, 400, 230),
                            QRect(110, 20, 290, 50)};
    }
    void maskRectangles()
    {
        QFETCH(QRectF, port);
        QFETCH(QRectF, screen);
        QFETCH(QList<QRect>, rects);
        const QList<QRect> mask = ClassListLogic::makeHLSMask(port, screen);
        QCOMPARE(mask, rects);
        // Together with the port they cover the screen, and none of them covers the port.
        const QRect cutPort(QPoint(int(port.left()), int(port.top())),
                            QPoint(int(port.left() + port.width()) - 1, int(port.top() + port.height()) - 1));
        QRegion covered(cutPort);
        for (const QRect& r : mask) {
            QVERIFY(!r.intersects(cutPort));
            covered += r;
        }
        QCOMPARE(covered, QRegion(screen.toRect()));
    }

    void identificationReply()
    {
        const QString reply = QStringLiteral("<result>\r<success>\r#id:\"ID-7\"\r#name:\"x\"\r</success>\r"
                                             "<success>\r#Id:\"ID-8\"\r</success>\r</result>\r");
        QCOMPARE(MenuFileText::readSuccess(reply).value("#ID"), QVariant("ID-8"));
        QVERIFY(!MenuFileText::readSuccess(QStringLiteral("<error>\r#ID:\"x\"\r</error>")).contains("#ID"));
    }

    void keywordCheck_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("match");
        QTest::newRow("exact") << "Open Sesame" << "Open Sesame" << true;
        QTest::newRow("other case") << "Open Sesame" << "open sesame" << false;
        QTest::newRow("leading blank") << "Open Sesame" << " Open Sesame" << false;
        QTest::newRow("trailing blank") << "Open Sesame" << "Open Sesame " << false;
        QTest::newRow("lowered keyword as stored") << "#paID" << "#paID" << true;
        QTest::newRow("lowered keyword as written") << "#paID" << "#Paid" << false;
    }
    void keywordCheck()
    {
        QFETCH(QString, keyword);
        QFETCH(QString, typed);
        QFETCH(bool, match);
        QStringList seen;
        KeyWordCheck::Fn pendingOk;
        KeyWordCheck check([&] { seen << "remove"; },
                           [&](KeyWordCheck::Fn onOk) {
                               seen << "mismatch alert";
                               pendingOk = onOk;
                           });
        check.setKeyword(keyword);
        check.setSuccessFunc([&] { seen << "success"; });
        check.setCloseFunc([&] { seen << "close"; });
        check.setFailFunc([&] { seen << "fail"; });
        check.check(typed);
        if (match) {
            QCOMPARE(seen, (QStringList{"remove", "close", "success"}));
            return;
        }
        QCOMPARE(seen, QStringList{"mismatch alert"});
        pendingOk();
        QCOMPARE(seen, (QStringList{"mismatch alert", "fail"}));
        // The pop-up stays: a corrected text then succeeds.
        check.check(keyword);
        QCOMPARE(seen, (QStringList{"mismatch alert", "fail", "remove", "close", "success"}));
    }

    void rowRenderer_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("renderer");
        QTest::newRow("only row") << 0 << 1 << "MenuRendererAC";
        QTest::newRow("first of two") << 0 << 2 << "MenuRendererTC";
        QTest::newRow("last of two") << 1 << 2 << "MenuRendererBC";
        QTest::newRow("first of three") << 0 << 3 << "MenuRendererTC";
        QTest::newRow("middle of three") << 1 << 3 << "MenuRenderer";
        QTest::newRow("last of three") << 2 << 3 << "MenuRendererBC";
        QTest::newRow("no list yet") << 0 << 0 << "MenuRendererTC";
    }
    void rowRenderer()
    {
        QFETCH(int, index);
        QFETCH(int, rows);
        QTEST(CommonClassListController::selectMenuRenderer({{"index", index}}, rows), "renderer");
    }

    void keywordCancelRunsCloseOnly()
    {
        QStringList seen;
        KeyWordCheck check([&] { seen << "remove"; }, [&](KeyWordCheck::Fn) { seen << "alert"; });
        check.setKeyword(QStringLiteral("k"));
        check.setSuccessFunc([&] { seen << "success"; });
        check.setCloseFunc([&] { seen << "close"; });
        check.setFailFunc([&] { seen << "fail"; });
        check.cancel();
        QCOMPARE(seen, (QStringList{"remove", "close"}));
    }
};

QTEST_GUILESS_MAIN(tst_MenuFile)
#include "tst_MenuFile.moc"
