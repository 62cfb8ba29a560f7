#include "shell/LoginInfo.h"
#include "shell/RegHelper.h"
#include "shell/StringHelper.h"

#include <QRandomGenerator>
#include <QtTest>

// Served texts reach these functions unchecked: random texts from an alphabet of the
// characters that matter must never crash them, and each result keeps its defining property.
class tst_ShellTextFuzz : public QObject
{
    Q_OBJECT

private slots:
    void lineFunctions();
    void placeholders();
    void patterns();
    void idLists();
    void httpDates();

private:
    QString randomText(int maxLength);
    QRandomGenerator m_random{20240305};
};

QString tst_ShellTextFuzz::randomText(int maxLength)
{
    static const QString alphabet = QStringLiteral("ab0 \r\n\t\"',:{}#$\\^.*()[]?+-\u3000\u2028授～");
    const int length = int(m_random.bounded(maxLength + 1));
    QString text;
    for (int i = 0; i < length; ++i)
        text += alphabet[int(m_random.bounded(int(alphabet.size())))];
    return text;
}

void tst_ShellTextFuzz::lineFunctions()
{
    for (int round = 0; round < 3000; ++round) {
        const QString text = randomText(40);

        const QStringList lines = StringHelper::splitLines(text);
        QString unified = text;
        unified.replace(QStringLiteral("\r\n"), QStringLiteral("\r")).replace(QLatin1Char('\n'), QLatin1Char('\r'));
        QCOMPARE(lines.join(QLatin1Char('\r')), unified);
        for (const QString& line : lines)
            QVERIFY(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));

        const QString flat = StringHelper::removeNewLineStr(text);
        QVERIFY(!flat.contains(QLatin1Char('\r')) && !flat.contains(QLatin1Char('\n')));
        QCOMPARE(flat.size() + text.count(QLatin1Char('\r')) + text.count(QLatin1Char('\n')), text.size());

        for (const QString& ch : {QStringLiteral(" "), QStringLiteral("\""), QStringLiteral("授x")}) {
            const QString t = StringHelper::trim(text, ch);
            QVERIFY(!t.startsWith(ch.front()) && !t.endsWith(ch.front()));
            QVERIFY(text.contains(t));
        }
    }
}

void tst_ShellTextFuzz::placeholders()
{
    for (int round = 0; round < 3000; ++round) {
        const QString message = randomText(30);
        QCOMPARE(StringHelper::replaceParamMsg(message), message);
        // Values without braces: every "{0}" and "{1}" goes, nothing else changes.
        const QString filled = StringHelper::replaceParamMsg(message, {QStringLiteral("A"), QStringLiteral("B")});
        QString expected = message;
        expected.replace(QStringLiteral("{0}"), QStringLiteral("A")).replace(QStringLiteral("{1}"), QStringLiteral("B"));
        QCOMPARE(filled, expected);
        // A value that brings placeholders is put in as it is.
        const QString value = randomText(10);
        const QString once = StringHelper::replaceParamMsg(QStringLiteral("<{0}>"), {value, QStringLiteral("x")});
        QCOMPARE(once, QStringLiteral("<") + value + QStringLiteral(">"));
    }
}

void tst_ShellTextFuzz::patterns()
{
    const RegPattern key(QStringLiteral("^#k:(.*)$"), QStringLiteral("gmi"));
    const RegPattern empty(QStringLiteral("(a*)"), QStringLiteral("g"));
    for (int round = 0; round < 2000; ++round) {
        const QString text = randomText(60);
        const QString value = RegHelper::getMatchString(text, key, QStringLiteral("\x01"));
        QCOMPARE(key.lastIndex(), 0);
        if (value != QStringLiteral("\x01")) {
            QVERIFY(text.contains(value));
            QVERIFY(!value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n'))
                    && !value.contains(QChar(0x2028)));
        }
        RegHelper::getMatchString(text, empty); // must end
        // A pattern made of random text is either refused (no match) or used safely.
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        const RegPattern random(randomText(12), QStringLiteral("gm"));
        const QString found = RegHelper::getMatchString(text, random, QStringLiteral("\x01"));
        const bool matched = RegHelper::getMatchResult(text, random);
        qInstallMessageHandler(previous);
        if (!random.isValid())
            QVERIFY(found == QStringLiteral("\x01") && !matched);
    }
}

void tst_ShellTextFuzz::idLists()
{
    for (int round = 0; round < 3000; ++round) {
        const QString value = randomText(30);
        const QStringList ids = LoginInfo::parseIdList(value);
        QCOMPARE(ids.size(), value.count(QLatin1Char(',')) + 1);
        for (const QString& id : ids)
            QVERIFY(!id.contains(QLatin1Char(',')) && value.contains(id));

        LoginInfo info;
        info.addServiceList({{QStringLiteral("#serviceID"), value}, {QStringLiteral("#classID"), value}});
        QCOMPARE(info.ServiceListOrder().size(), value.isEmpty() ? 0 : 1);
    }
}

void tst_ShellTextFuzz::httpDates()
{
    const QStringList days{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    const QStringList months{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int round = 0; round < 2000; ++round) {
        // A well-formed date comes back as the same instant.
        const qint64 seconds = m_random.bounded(4102444800LL); // up to 2100
        const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        const QString header = QStringLiteral("%1, %2 %3 %4 %5 GMT")
                                   .arg(days[t.date().dayOfWeek() - 1])
                                   .arg(t.date().day(), 2, 10, QLatin1Char('0'))
                                   .arg(months[t.date().month() - 1])
                                   .arg(t.date().year(), 4, 10, QLatin1Char('0'))
                                   .arg(t.time().toString(QStringLiteral("HH:mm:ss")));
        QCOMPARE(StringHelper::convertToDate2(header).toSecsSinceEpoch(), seconds);

        // Damaged ones are read or refused, never crash.
        QString damaged = header;
        const int at = int(m_random.bounded(int(damaged.size())));
        damaged[at] = randomText(1).isEmpty() ? QChar(u'x') : randomText(1).front();
        StringHelper::convertToDate2(damaged);
        StringHelper::convertToDate2(randomText(40));
    }
}

QTEST_GUILESS_MAIN(tst_ShellTextFuzz)
#include "tst_ShellTextFuzz.moc"
