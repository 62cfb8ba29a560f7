#include "shell/text/ScrambleHelper.h"

#include <QTest>

// The saved-login record's scrambled form.
class tst_ScrambleHelper : public QObject
{
    Q_OBJECT

private slots:
    void encode_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("stored");
        QTest::newRow("abc") << "abc" << "YjWJ";
        QTest::newRow("empty") << "" << "";
        // "a" -> "YQ==": front and back taken in turn.
        QTest::newRow("padding") << "a" << "Y=Q=";
        // A blank is escaped before encoding: "a b" -> "a%20b" -> "YSUyMGI=".
        QTest::newRow("blank escaped") << "a b" << "Y=SIUGyM";
    }
    void encode()
    {
        QFETCH(QString, plain);
        QFETCH(QString, stored);
        QCOMPARE(ScrambleHelper::encode(plain), stored);
        QCOMPARE(ScrambleHelper::decode(stored), plain);
    }

    void lineFeedAfterEvery76th()
    {
        // 57 bytes give exactly 76 Base64 characters and a line feed: 77, made even by a blank.
        const QString plain(57, u'x');
        const QString stored = ScrambleHelper::encode(plain);
        QCOMPARE(stored.size(), 78);
        QCOMPARE(stored.at(1), u' ');
        QCOMPARE(stored.at(3), u'\n');
        QCOMPARE(ScrambleHelper::decode(stored), plain);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::newRow("record") << "student1  OFF";
        QTest::newRow("japanese and marks") << "学生①%41+/=&?\"~";
        QTest::newRow("several lines of Base64") << QString(300, u'髙');
    }
    void roundTrip()
    {
        QFETCH(QString, plain);
        QCOMPARE(ScrambleHelper::decode(ScrambleHelper::encode(plain)), plain);
    }
};

QTEST_GUILESS_MAIN(tst_ScrambleHelper)
#include "tst_ScrambleHelper.moc"
