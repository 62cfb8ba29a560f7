// Every text element that the app's views declare reads its text as plain text: each
// Text, Label, TextEdit and TextArea of every QML file of the app's modules sets
// `textFormat: Text.PlainText`, so that no served, typed or received text is taken as
// markup (no rendered tags, no fetched image, no link). The controls' own labels are
// checked on the shown screens (TextFormats.h).

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

const QStringList kTextTypes{QStringLiteral("Text"), QStringLiteral("Label"), QStringLiteral("TextEdit"),
                             QStringLiteral("TextArea")};
// Controls whose style draws the caption with a label of its own that reads markup.
const QStringList kCaptionTypes{QStringLiteral("Button"),      QStringLiteral("ToolButton"),   QStringLiteral("RoundButton"),
                                QStringLiteral("DelayButton"), QStringLiteral("CheckBox"),     QStringLiteral("RadioButton"),
                                QStringLiteral("Switch"),      QStringLiteral("TabButton"),    QStringLiteral("ItemDelegate"),
                                QStringLiteral("MenuItem"),    QStringLiteral("CheckDelegate"), QStringLiteral("SwitchDelegate"),
                                QStringLiteral("RadioDelegate")};

// The source with its comments and string contents blanked (lengths kept, so offsets still
// give the line), so that braces and names inside them do not count.
QString codeOnly(const QString& source)
{
    QString out = source;
    qsizetype i = 0;
    while (i < out.size()) {
        const QChar c = out[i];
        if (c == u'/' && i + 1 < out.size() && out[i + 1] == u'/') {
            while (i < out.size() && out[i] != u'\n')
                out[i++] = u' ';
        } else if (c == u'/' && i + 1 < out.size() && out[i + 1] == u'*') {
            while (i < out.size() && !(out[i] == u'*' && i + 1 < out.size() && out[i + 1] == u'/')) {
                if (out[i] != u'\n')
                    out[i] = u' ';
                ++i;
            }
            if (i + 1 < out.size())
                out[i] = out[i + 1] = u' ';
            i += 2;
        } else if (c == u'"' || c == u'\'' || c == u'`') {
            ++i;
            while (i < out.size() && out[i] != c) {
                if (out[i] == u'\\' && i + 1 < out.size())
                    out[i++] = u' ';
                if (out[i] != u'\n')
                    out[i] = u' ';
                ++i;
            }
            ++i;
        } else {
            ++i;
        }
    }
    return out;
}

// "file:line Type" for every text element of the source whose own block lacks a plain
// text format, and for every control whose caption may come from outside (bound to
// anything but a fixed text, or set by its controller; an icon-only button has none) and is
// drawn by the style's label rather than by a content item of the view's own.
QStringList faultsOf(const QString& file, const QString& source)
{
    const QString code = codeOnly(source);
    static const QRegularExpression object(QStringLiteral("(?<![\\w.])(?:\\w+\\s*:\\s*)?(\\w+)\\s*\\{"));
    static const QRegularExpression plain(QStringLiteral("(?:^|[;\\s{])textFormat\\s*:\\s*(?:Text|TextEdit)\\.PlainText\\b"));
    QStringList faults;
    // Strings are blank here: "   ", optionally through the catalogue lookup.
    static const QRegularExpression fixedCaption(
        QStringLiteral("(?:^|[;\\s{])text\\s*:\\s*(?:(?:Localize\\.LS|root\\.ls)\\s*\\(\\s*)?\"[^\"\\n]*\"\\s*\\)?\\s*(?:;|\\n|$)"));
    static const QRegularExpression ownContent(QStringLiteral("(?:^|[;\\s{])contentItem\\s*:"));
    static const QRegularExpression anyCaption(QStringLiteral("(?:^|[;\\s{])text\\s*:"));
    static const QRegularExpression icon(QStringLiteral("(?:^|[;\\s{])icon\\.(?:source|name)\\s*:"));
    for (auto it = object.globalMatch(code); it.hasNext();) {
        const auto m = it.next();
        const bool text = kTextTypes.contains(m.captured(1));
        if (!text && !kCaptionTypes.contains(m.captured(1)))
            continue;
        // The element's own block: what lies at its first level of braces.
        const qsizetype open = m.capturedEnd(0) - 1;
        int depth = 0;
        QString own;
        for (qsizetype i = open; i < code.size(); ++i) {
            if (code[i] == u'{')
                ++depth;
            else if (code[i] == u'}' && --depth == 0)
                break;
            if (depth == 1)
                own += code[i];
            else if (depth > 1 && code[i] == u'{')
                own += u';';
        }
        const bool fine = text ? plain.match(own).hasMatch()
                               : ownContent.match(own).hasMatch() || fixedCaption.match(own).hasMatch()
                                     || (icon.match(own).hasMatch() && !anyCaption.match(own).hasMatch());
        if (!fine)
            faults << QStringLiteral("%1:%2 %3").arg(file).arg(code.left(m.capturedStart(1)).count(u'\n') + 1).arg(m.captured(1));
    }
    return faults;
}

} // namespace

class tst_PlainText : public QObject
{
    Q_OBJECT

private slots:
    // The check itself, on small sources: it must find what it is for.
    void theCheckFindsAnElementWithoutThePlainFormat_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("faults");
        QTest::newRow("a label without a format") << "Item { Label { text: x } }" << 1;
        QTest::newRow("plain on one line") << "Item { Text { text: x; textFormat: Text.PlainText } }" << 0;
        QTest::newRow("rich text") << "Item { Text { textFormat: Text.RichText } }" << 1;
        QTest::newRow("the format only on an inner item") << "Label { Rectangle { Text { textFormat: Text.PlainText } } }" << 1;
        QTest::newRow("a delegate") << "ListView { delegate: Label {\n textFormat: Text.PlainText\n } }" << 0;
        QTest::newRow("a name in a string or comment") << "Item { property string s: \"Label {\" // Text {\n }" << 0;
        QTest::newRow("a text area") << "TextArea {}" << 1;
        QTest::newRow("a button with a fixed caption") << "Button {\n text: Localize.LS(\"OK\")\n }" << 0;
        QTest::newRow("a button with a literal caption") << "Button { text: \"x\"; width: 3 }" << 0;
        QTest::newRow("a button whose caption is bound") << "Button {\n text: model.word\n }" << 1;
        QTest::newRow("a button captioned by its controller") << "Button { id: b }" << 1;
        QTest::newRow("an icon-only button") << "Button { icon.source: \"a.png\" }" << 0;
        QTest::newRow("a bound caption drawn by the view") << "Button { text: w; contentItem: Label {\n textFormat: Text.PlainText } }" << 0;
    }
    void theCheckFindsAnElementWithoutThePlainFormat()
    {
        QFETCH(QString, source);
        QTEST(int(faultsOf(QStringLiteral("x.qml"), source).size()), "faults");
    }

    void everyTextElementOfEveryViewIsPlainText()
    {
        QStringList faults;
        int files = 0;
        QDirIterator it(QStringLiteral(":/qt/qml/Sorvanti"), {QStringLiteral("*.qml")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            faults += faultsOf(path.mid(int(qstrlen(":/qt/qml/"))), QString::fromUtf8(f.readAll()));
            ++files;
        }
        QVERIFY(files > 20);
        for (const QString& fault : faults)
            qWarning().noquote() << "reads markup:" << fault;
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 text elements read markup").arg(faults.size())));
    }
};

QTEST_MAIN(tst_PlainText)
#include "tst_PlainText.moc"
