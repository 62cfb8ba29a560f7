#include "shell/text/LocalizeHelper.h"
#include "shell/text/MessageResource.h"

#include <QtTest>

using Bundle = QHash<QString, QString>;

// The order of the functions matters: the catalogue is worked out at its first read.
class tst_LocalizeHelper : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in the order declared here. A function that sets a bundle must not
    // move ahead of this one, or the catalogue could be fixed with translated texts.
    void catalogueIsKeysWithEmptyBundle();
    void catalogueTexts_data();
    void catalogueTexts();
    void catalogueFixedAtFirstRead();
    void localString_data();
    void localString();
    void localImage_data();
    void localImage();
    void viewsCallByName();
};

void tst_LocalizeHelper::catalogueIsKeysWithEmptyBundle()
{
    // Read with an empty bundle first, so every member is its Japanese key.
    QVERIFY(LocalizeHelper::bundle().isEmpty());
    const auto all = MessageResource::all();
    QCOMPARE(all.size(), 90);
    QSet<QString> names;
    for (const auto& [name, text] : all) {
        QVERIFY2(!text.isEmpty(), qPrintable(name));
        names.insert(name);
    }
    QCOMPARE(names.size(), all.size());
}

// The expected texts are written out in full, so a change to a colon, bracket, blank or
// placeholder shows up as a failure. The {0} and {1} marks are still unfilled here.
void tst_LocalizeHelper::catalogueTexts_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");

    // Full-width colon in these two, ASCII colon in the network and content texts.
    QTest::newRow("other error: full-width colon")
        << MessageResource::ERROR_OTHER_MESSAGE() << QStringLiteral("システムエラーが発生しました\nエラーID：{0}");
    QTest::newRow("capacity: full-width colon")
        << MessageResource::MSG_FREESPACE_CAPACITY_CRACKING() << QStringLiteral("定員数を超えているため参加出来ません。\n定員：{0}");
    QTest::newRow("network connect: ASCII colon")
        << MessageResource::ERROR_NETWORK_CONNECT() << QStringLiteral("ネットワークの接続に失敗しました。\nエラーID:{0}");
    QTest::newRow("network status: ASCII colon")
        << MessageResource::ERROR_NETWORK_STATUS() << QStringLiteral("ネットワークの接続に失敗しました。\nステータス:{0}");
    QTest::newRow("content file: ASCII colon")
        << MessageResource::ERROR_READ_CONTENT_FILE() << QStringLiteral("コンテンツ読み込み時にエラーが発生しました。\nエラーID:{0}");
    // The blank after the line break is part of the text and must survive any tidying.
    QTest::newRow("start URL: blank after the line break")
        << MessageResource::ERROR_ANALYSIS_JSONDATA() << QStringLiteral("アプリ起動に失敗しました。\n webサイトから再度アプリ起動をして下さい。");
    QTest::newRow("required field") << MessageResource::MSG_ERROR_REQUIRED() << QStringLiteral("{0}は必ず入力してください");
    QTest::newRow("no student") << MessageResource::ERROR_NO_STUDENT() << QStringLiteral("この授業に対する受講情報が存在しません");
    QTest::newRow("entry notice") << MessageResource::MSG_OTHER_LOGIN() << QStringLiteral("{0}さんが入場しました。");
    QTest::newRow("login settings: full-width brackets")
        << MessageResource::WHEN_CANCELING_ALL_SETTING_2() << QStringLiteral("すべての設定を取消す場合は、［削除］を使ってください。");
    QTest::newRow("pen request: full-width question mark")
        << MessageResource::MSG_JOIN_PEN() << QStringLiteral("講師から板書参加の要請がありました\n板書で授業に参加しますか？");
    QTest::newRow("movie download progress")
        << MessageResource::MSG_PROG_DOWNLOAD_MOV() << QStringLiteral("動画をダウンロード中です({0}/{1})");
    // The first word lacks a character that the second spelling has; the row holds the text
    // exactly as it is, so correcting only one side breaks the test.
    QTest::newRow("download break: spelling as served")
        << MessageResource::MSG_BREAK_DOWNLOAD() << QStringLiteral("ダウロードに必要な情報が不足しているため、ダウンロードを中断しました");
    QTest::newRow("chat: upload complete") << MessageResource::MSG_CHAT_JOIN_IMAGE_COMPLETE() << QStringLiteral("アップロード完了");
    QTest::newRow("cancel label") << MessageResource::CANCEL() << QStringLiteral("キャンセル");
}

void tst_LocalizeHelper::catalogueTexts()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void tst_LocalizeHelper::catalogueFixedAtFirstRead()
{
    // The new entry would change the catalogue's text if the catalogue were worked out again.
    LocalizeHelper::setBundle({{QStringLiteral("エラー"), QStringLiteral("Error")}});
    // The catalogue was worked out before the bundle changed; LS looks up at each call.
    QCOMPARE(MessageResource::ERROR(), QStringLiteral("エラー"));
    QCOMPARE(LocalizeHelper::LS(QStringLiteral("エラー")), QStringLiteral("Error"));
    // With the entry gone, LS falls back to the key itself.
    LocalizeHelper::setBundle({});
    QCOMPARE(LocalizeHelper::LS(QStringLiteral("エラー")), QStringLiteral("エラー"));
}

void tst_LocalizeHelper::localString_data()
{
    QTest::addColumn<Bundle>("bundle");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("expectNull");

    const Bundle none;
    const Bundle withEmpty{{QString(""), QStringLiteral("empty-entry")},
                                            {QStringLiteral("OK"), QStringLiteral("了解")}};
    // Null and empty strings compare equal in Qt, so a plain lookup would find the entry for the
    // empty key. The null key must be caught before the lookup to give null.
    QTest::newRow("null key gives null") << withEmpty << QString() << QString() << true;
    QTest::newRow("empty key, no entry") << none << QStringLiteral("") << QStringLiteral("") << false;
    QTest::newRow("empty key, bundle entry") << withEmpty << QStringLiteral("") << QStringLiteral("empty-entry") << false;
    QTest::newRow("key with entry") << withEmpty << QStringLiteral("OK") << QStringLiteral("了解") << false;
    // A missing translation shows the Japanese text instead of nothing, which is why the keys are
    // the texts themselves.
    QTest::newRow("key without entry is itself") << withEmpty << QStringLiteral("キャンセル") << QStringLiteral("キャンセル") << false;
    QTest::newRow("lookup is exact, not case-folded") << withEmpty << QStringLiteral("ok") << QStringLiteral("ok") << false;
}

void tst_LocalizeHelper::localString()
{
    // The Bundle alias is needed because QFETCH is a macro and would split QHash<QString, QString>
    // at its comma.
    QFETCH(Bundle, bundle);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QFETCH(bool, expectNull);
    LocalizeHelper::setBundle(bundle);
    const QString result = LocalizeHelper::localString(key);
    // Emptied before the checks, because a failing QCOMPARE returns and would leave this row's
    // bundle to later tests.
    LocalizeHelper::setBundle({});
    // QCOMPARE treats null and empty strings as equal, so null is checked separately.
    QCOMPARE(result.isNull(), expectNull);
    QCOMPARE(result, expected);
}

void tst_LocalizeHelper::localImage_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    // Only a path that begins with exactly "assets/" changes: "ja_JP/" goes in right after that
    // prefix and the rest follows unaltered.
    QTest::newRow("below assets") << "assets/menuLive.png" << "assets/ja_JP/menuLive.png";
    QTest::newRow("deeper below assets") << "assets/icons/a.png" << "assets/ja_JP/icons/a.png";
    // The function does not notice an earlier pass, so callers must apply it just once to a path.
    QTest::newRow("already localised gets it twice") << "assets/ja_JP/menuOD.png" << "assets/ja_JP/ja_JP/menuOD.png";
    QTest::newRow("assets further in untouched") << "img/assets/menuLive.png" << "img/assets/menuLive.png";
    QTest::newRow("absolute path untouched") << "/assets/menuLive.png" << "/assets/menuLive.png";
    QTest::newRow("no slash after assets") << "assetsmenu.png" << "assetsmenu.png";
    QTest::newRow("case matters") << "Assets/menu.png" << "Assets/menu.png";
    QTest::newRow("empty") << "" << "";
}

void tst_LocalizeHelper::localImage()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(LocalizeHelper::localImage(path), expected);
    // LI is the short name for views and must agree with localImage on each row.
    QCOMPARE(LocalizeHelper::LI(path), expected);
}

void tst_LocalizeHelper::viewsCallByName()
{
    // Views reach LS and LI through the meta-object, as QML does.
    LocalizeHelper helper;
    LocalizeHelper::setBundle({{QStringLiteral("OK"), QStringLiteral("了解")}});
    QString text;
    QString image;
    // invokeMethod finds LS by its name and argument types at run time and returns false if there
    // is no match, so renaming it or changing its signature would compile here and fail only when
    // run.
    QVERIFY(QMetaObject::invokeMethod(&helper, "LS", Q_RETURN_ARG(QString, text), Q_ARG(QString, QStringLiteral("OK"))));
    QVERIFY(QMetaObject::invokeMethod(&helper, "LI", Q_RETURN_ARG(QString, image),
                                      Q_ARG(QString, QStringLiteral("assets/menuOD.png"))));
    LocalizeHelper::setBundle({});
    QCOMPARE(text, QStringLiteral("了解"));
    QCOMPARE(image, QStringLiteral("assets/ja_JP/menuOD.png"));
}

QTEST_GUILESS_MAIN(tst_LocalizeHelper)
#include "tst_LocalizeHelper.moc"
