// The lesson screen's gear menu: the entries of a live and of an on-demand lesson in order
// with their labels, the state-dependent entries, the callout's size, and the action of
// each entry's data.

#include "screens/gear/LessonGearMenu.h"

#include <QtTest>

using namespace LessonGearMenu;

// Runs the free functions of the LessonGearMenu namespace without a window. Each data row calls
// entries() with a play mode and two flags and compares the returned keys and labels as lists, so
// a changed order fails just as a changed word does. everyEntryActs() passes the keys of both
// modes on to actionOf(), which ties what the menu shows to what it does.
class tst_LessonGearMenu : public QObject
{
    Q_OBJECT
private slots:
    void entries_data();
    void entries();
    void everyEntryActs();
};

void tst_LessonGearMenu::entries_data()
{
    QTest::addColumn<QString>("playMode");
    QTest::addColumn<bool>("videoPlays");
    QTest::addColumn<bool>("chatHidden");
    QTest::addColumn<QStringList>("data");
    QTest::addColumn<QStringList>("labels");
    // The ten on-demand entries need a callout 90 higher than the eight live ones; the two flags
    // do not affect the height.
    QTest::addColumn<int>("height");

    const QStringList liveData{"reload", "drawFaster", "drawSlower", "chatList", "logout", "about", "changeState",
                               "returnMenu"};
    QTest::newRow("live, chat visible")
        << "#live" << true << false << liveData
        << QStringList{"ページを更新する", "板書のタイミングを速める", "板書のタイミングを遅らせる",
                       "チャットを非表示にする", "ログアウト", "このアプリについて", "画面表示を切り替える",
                       "授業選択画面に戻る"}
        << 310;
    // The video flag is false here, yet a live lesson gets no play entry; compared with the row
    // above only the chat label changes.
    QTest::newRow("live, chat behind the shutter")
        << "#live" << false << true << liveData
        << QStringList{"ページを更新する", "板書のタイミングを速める", "板書のタイミングを遅らせる",
                       "チャットを表示する", "ログアウト", "このアプリについて", "画面表示を切り替える",
                       "授業選択画面に戻る"}
        << 310;
    QTest::newRow("on demand, video plays")
        << "#od" << true << false
        << QStringList{"reload", "drawFaster", "drawSlower", "stop", "chatList", "analysis", "logout", "about",
                       "changeState", "returnMenu"}
        << QStringList{"ページを更新する", "板書のタイミングを速める", "板書のタイミングを遅らせる",
                       "動画を停止する", "チャットを非表示にする", "チャプターリストを表示する", "ログアウト",
                       "このアプリについて", "画面表示を切り替える", "授業選択画面に戻る"}
        << 400;
    QTest::newRow("on demand, video paused")
        << "#od" << false << true
        << QStringList{"reload", "drawFaster", "drawSlower", "play", "chatList", "analysis", "logout", "about",
                       "changeState", "returnMenu"}
        << QStringList{"ページを更新する", "板書のタイミングを速める", "板書のタイミングを遅らせる",
                       "動画を再生する", "チャットを表示する", "チャプターリストを表示する", "ログアウト",
                       "このアプリについて", "画面表示を切り替える", "授業選択画面に戻る"}
        << 400;
}

void tst_LessonGearMenu::entries()
{
    QFETCH(QString, playMode);
    QFETCH(bool, videoPlays);
    QFETCH(bool, chatHidden);
    QStringList data, labels;
    // The namespace must be spelled out, because a plain entries would find this test slot first.
    for (const QVariant& e : LessonGearMenu::entries(playMode, videoPlays, chatHidden)) {
        data << e.toMap().value("data").toString();
        labels << e.toMap().value("label").toString();
    }
    // QTEST compares with the current row's column of the given name, so the string has to match
    // one added in entries_data().
    QTEST(data, "data");
    QTEST(labels, "labels");
    QTEST(height(playMode), "height");
    QCOMPARE(WIDTH, 320);
}

void tst_LessonGearMenu::everyEntryActs()
{
    // Every entry a menu can offer has its action, and nothing else acts.
    QSet<Action> seen;
    // The one flag fills both parameters, so two of the four combinations run per mode; that is
    // enough to meet both stop and play.
    for (const char* mode : {"#live", "#od"})
        for (bool plays : {true, false})
            for (const QVariant& e : LessonGearMenu::entries(mode, plays, plays)) {
                const Action a = actionOf(e.toMap().value("data").toString());
                QVERIFY2(a != Action::None, qPrintable(e.toMap().value("data").toString()));
                seen.insert(a);
            }
    // The eight keys common to both modes plus stop, play and analysis make 11, so two keys
    // sharing an action would fail here.
    QCOMPARE(seen.size(), 11);
    QCOMPARE(actionOf(""), Action::None);
    QCOMPARE(actionOf("loginSetting"), Action::None);
    // Keys are matched with their case.
    QCOMPARE(actionOf("Reload"), Action::None);
}

QTEST_GUILESS_MAIN(tst_LessonGearMenu)
#include "tst_LessonGearMenu.moc"
