/*
 * Opens alerts, error notices and the about dialog on a window set up by the fixture and checks
 * their geometry, texts, callbacks and effect on the wait pop-up and the screen stack. Each test
 * builds a stack of screens, shows a pop-up, then looks up its parts by object name and compares
 * their properties or clicks them. Where a property could hide a drawing fault, the window is
 * grabbed and its pixels are measured. One fixture serves all tests, so the set-up and clean-up
 * around each of them keep their state apart.
 */
#include "ShellFixture.h"

#include "shell/views/AlertHelper.h"
#include "shell/core/CommonHelper.h"
#include "shell/text/MessageResource.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QPointer>

#include <algorithm>

using platform::Transition;

namespace {

// A property that does not exist reads as an empty string here, so a comparison with an empty text
// would not notice a wrong property name.
QString textOf(QQuickItem* popUp, const char* name)
{
    return ctl(popUp, name)->property("text").toString();
}

// Pixels of the image inside rect that differ clearly from colour.
int inkPixels(const QImage& image, const QRect& rect, QColor colour)
{
    // The rectangle must lie inside the image, since pixels are read without a bounds check of its
    // own; bottom() and right() are still inside a QRect, hence the inclusive loops.
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // The three channel differences are added up, so faint smoothing at glyph edges is
            // left out. Against white, a grey of 225 gives 3 x 30 = 90 and is not counted, while
            // 224 gives 93 and is.
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue()) > 90)
                ++count;
        }
    return count;
}

// The ink extent of each laid-out line of a text label, as drawn in the window: the band of
// each line (the label's lines are of one height and centred in it) from its leftmost to its
// rightmost dark pixel.
QList<int> drawnLineWidths(const QImage& shot, QQuickItem* label)
{
    // The line count and content height come from the label after its layout, so the alert must
    // already be shown when this is called.
    const int lines = label->property("lineCount").toInt();
    const qreal content = label->property("contentHeight").toReal();
    const QRectF area = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
    // The text block is centred vertically in the label, so half of the spare height lies above
    // the first line. A label 100 high with 60 of content starts its text 20 below its top.
    const qreal top = area.top() + (area.height() - content) / 2;
    QList<int> widths;
    for (int n = 0; n < lines; ++n) {
        int left = -1;
        int right = -1;
        // Both edges come from the same formula, so one band ends where the next begins and no
        // pixel row is counted twice. With top 100, content 60 and 3 lines the bands are 100 to
        // 119, 120 to 139 and 140 to 159.
        const int y0 = int(top + content * n / lines);
        const int y1 = int(top + content * (n + 1) / lines);
        for (int y = y0; y < y1; ++y)
            for (int x = int(area.left()); x < int(area.right()); ++x) {
                // Grey values above 128 pass for background, so this works for dark text on a
                // light ground and not the other way round.
                if (qGray(shot.pixel(x, y)) > 128)
                    continue;
                if (left < 0 || x < left)
                    left = x;
                right = qMax(right, x);
            }
        // A band without dark pixels keeps left at -1 and yields 0, so the list has one entry per
        // line even when a line is empty.
        widths << (left < 0 ? 0 : right - left + 1);
    }
    return widths;
}

} // namespace

// Qt Test calls init() and cleanup() around each data row as well as each plain test, and pairs a
// test with the _data slot of the same name. Renaming one of the two separates a test from its
// rows.
class tst_AlertHelper : public QObject
{
    Q_OBJECT

private slots:
    void init() { f.setUp(); }
    // Also runs after a failed check, which returns from the test early. So the wait pop-up and
    // the exception handler are cleared here and not only at the end of the tests that set them.
    void cleanup()
    {
        ViewHelper::hideWaitView();
        // The handler set by a test captures that test's local variables by reference; left in
        // place it would write to variables that no longer exist.
        platform::setUncaughtHandler({});
        f.tearDown();
    }

    void sizeAndPlace_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("size");
        // A title counts 25 px a character and 360 is the least width: 14 x 25 = 350 stays at 360,
        // 15 x 25 = 375 and 20 x 25 = 500 widen it.
        QTest::newRow("short title") << "エラー" << QSize(1280, 700) << QSize(360, 200);
        QTest::newRow("14 characters still fit 360") << QString(14, QChar(u'あ')) << QSize(1280, 700) << QSize(360, 200);
        QTest::newRow("15 characters widen to 375") << QString(15, QChar(u'あ')) << QSize(1280, 700) << QSize(375, 200);
        QTest::newRow("20 characters widen to 500") << QString(20, QChar(u'あ')) << QSize(1280, 700) << QSize(500, 200);
        // The title asks for 500, more than the screen's 400, so the width becomes 0.9 x 400 =
        // 360.
        QTest::newRow("narrow screen: 90 % of its width") << QString(20, QChar(u'あ')) << QSize(400, 700) << QSize(360, 200);
        QTest::newRow("low screen: 90 % of its height") << "OK" << QSize(1280, 150) << QSize(360, 135);
        // Fractions are cut off, not rounded: 0.9 x 301 = 270.9 gives 270 and 0.9 x 199 = 179.1
        // gives 179.
        QTest::newRow("small screen both ways") << "" << QSize(301, 199) << QSize(270, 179);
        // The 90 % limit takes effect only when the alert is larger than the screen. At equal size
        // it stays 360 x 200 and is not cut to 324 x 180.
        QTest::newRow("screen exactly the alert's size") << "" << QSize(360, 200) << QSize(360, 200);
    }
    void sizeAndPlace()
    {
        QFETCH(QString, title);
        QFETCH(QSize, screen);
        QFETCH(QSize, size);
        // The size is first checked as a pure calculation, then again on the shown alert, so a
        // failure tells whether the formula or its use in show() is wrong.
        QCOMPARE(AlertHelper::alertSize(title, QSizeF(screen)), size);

        f.stack({"Login"});
        // Only the current view is resized, not the window, so the position checked below shows
        // that the alert is centred by the view it is given. This must precede show().
        ViewHelper::NowView()->setSize(QSizeF(screen));
        auto* alert = new AlertHelper;
        alert->show(ViewHelper::NowView(), QStringLiteral("本文"), title, true);
        QQuickItem* popUp = alert->popUp();
        QCOMPARE(popUp->size(), QSizeF(size));
        QCOMPARE(popUp->position(),
                 QPointF((screen.width() - size.width()) / 2.0, (screen.height() - size.height()) / 2.0));

        // The message group and the footer span the alert less the group's margin; the
        // footer lies directly under the group and ends at the bottom.
        QQuickItem* group = item(popUp, "grpMessage");
        QQuickItem* footer = item(popUp, "grpFooter");
        // The group's x is its left margin, and the same margin is expected on the right, hence
        // twice x.
        QCOMPARE(group->width(), size.width() - 2 * group->x());
        QCOMPARE(footer->width(), group->width());
        QCOMPARE(footer->y(), group->y() + group->height());
        QCOMPARE(footer->y() + footer->height(), qreal(size.height()));
        // The inner area is the frame less one pixel on every side.
        QCOMPARE(item(popUp, "rectMain")->size(), item(popUp, "rectLine")->size() - QSizeF(2, 2));
    }

    // Each line of the message stands on a line of its own, whatever ends it, and a line a
    // little too long for the alert widens it (25 px a character, as a title) rather than
    // leaving its last characters alone on a line.
    void messageLines_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("width");
        QTest::newRow("CR, CR LF and LF end lines")
            << QStringLiteral("一行目\r二行目\r\n三行目\n四行目") << QStringLiteral("一行目\n二行目\n三行目\n四行目") << 4 << 360;
        // The line end at the very end of the message is kept, so the label counts an empty second
        // line.
        QTest::newRow("a closing CR")
            << QStringLiteral("設定できませんでした。\r") << QStringLiteral("設定できませんでした。\n") << 2 << 360;
        // Twenty message characters stay at 360 although 20 x 25 is 500: the 25 px rule applies to
        // a message only once a line no longer fits.
        QTest::newRow("20 characters fit 360")
            << QString(20, QChar(u'あ')) << QString(20, QChar(u'あ')) << 1 << 360;
        // 525 is 21 x 25, with the longest line deciding the width.
        QTest::newRow("the upload request widens to 525")
            << MessageResource::MSG_JOIN_IMAGE() << MessageResource::MSG_JOIN_IMAGE() << 2 << 525;
        // The separator stays in the text unchanged, yet the two halves of 14 are measured apart.
        // Taken as one line of 28 they would ask for 28 x 25 = 700.
        QTest::newRow("a line separator ends a line too")
            << QString(14, QChar(u'あ')) + QChar(0x2028) + QString(14, QChar(u'い'))
            << QString(14, QChar(u'あ')) + QChar(0x2028) + QString(14, QChar(u'い')) << 2 << 360;
        // 120 x 25 = 3000 exceeds the screen's 1280, so the width is 0.9 x 1280 = 1152 and the
        // text wraps.
        QTest::newRow("a line past the screen wraps in 90 % of it")
            << QString(120, QChar(u'あ')) << QString(120, QChar(u'あ')) << 2 << 1152;
    }
    void messageLines()
    {
        QFETCH(QString, message);
        QFETCH(int, width);
        f.stack({"Login"});
        auto* alert = new AlertHelper;
        alert->show(ViewHelper::NowView(), message, QStringLiteral("確認"));
        QQuickItem* popUp = alert->popUp();
        // QTEST compares with the named data column directly, which is why only the message and
        // the width are fetched above.
        QTEST(textOf(popUp, "lblMsg"), "shown");
        QTEST(ctl(popUp, "lblMsg")->property("lineCount").toInt(), "lines");
        QCOMPARE(popUp->size(), QSizeF(width, 200));
        // The alert is centred in 1280 x 700: y is (700 - 200) / 2 = 250, and a width of 525 puts
        // x at 377.5.
        QCOMPARE(popUp->position(), QPointF((1280 - width) / 2.0, 250));
        QCOMPARE(item(popUp, "grpFooter")->width(), width - 32.0);
    }

    // A message line that the alert cannot hold even at its widest wraps into as few lines
    // as it needs, of nearly even length: no line is left with a character or two, as the
    // drawn lines of the real label show. The alert keeps its size.
    void wrappedLinesAreBalanced_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("lines");
        const QChar a(u'あ');
        // Filling the first line would leave one character alone, since 70 fit on a line.
        // Balanced, 71 characters split into about 36 and 35.
        QTest::newRow("71 characters") << QString(71, a) << 2;
        QTest::newRow("75 characters") << QString(75, a) << 2;
        QTest::newRow("100 characters") << QString(100, a) << 2;
        QTest::newRow("140 characters") << QString(140, a) << 2;
        // The step from 140 to 141 marks the limit of two lines of 70; one more character needs a
        // third line, about 47 on each.
        QTest::newRow("141 characters") << QString(141, a) << 3;
        QTest::newRow("mixed widths")
            << QString(71, a) + QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ") + QString(44, a) << 2;
        // The long paragraph takes two lines and the short one after the CR takes the third.
        QTest::newRow("a second line of its own") << QString(71, a) + u'\r' + QStringLiteral("二行目") << 3;
    }
    void wrappedLinesAreBalanced()
    {
        QFETCH(QString, message);
        QFETCH(int, lines);
        f.stack({"Login"});
        auto* alert = new AlertHelper;
        alert->show(ViewHelper::NowView(), message, QStringLiteral("確認"));
        QQuickItem* popUp = alert->popUp();
        QCOMPARE(popUp->size(), QSizeF(1152, 200));
        QQuickItem* label = item(popUp, "lblMsg");
        QCOMPARE(label->property("lineCount").toInt(), lines);
        // The widths are measured in the grabbed picture, because the label's own properties tell
        // how many lines there are but not how full each one is.
        const QList<int> widths = drawnLineWidths(f.window->grab(), label);
        // The first paragraph's wrapped lines: the text's own last line may be short.
        const QList<int> wrapped = message.contains(u'\r') ? widths.mid(0, lines - 1) : widths;
        const int widest = *std::max_element(wrapped.begin(), wrapped.end());
        const int narrowest = *std::min_element(wrapped.begin(), wrapped.end());
        // The margin allows for uneven glyphs and a break that cannot fall exactly in the middle:
        // 35 against 36 characters is about 0.97, whereas 1 against 70 would be about 0.01.
        QVERIFY2(narrowest >= widest * 0.85,
                 qPrintable(QStringLiteral("drawn line widths %1").arg(
                     [&] { QStringList t; for (int w : widths) t << QString::number(w); return t.join(u' '); }())));
        QVERIFY(widest <= label->width());
    }

    void textsAndLabels()
    {
        f.stack({"Login"});
        auto* alert = new AlertHelper;
        // The last two arguments enable the OK and the Cancel button. They are given different
        // values so that swapping them would fail the checks below.
        alert->show(ViewHelper::NowView(), QStringLiteral("参加を終了しますか？"), QStringLiteral("参加確認"), true,
                    QStringLiteral("参加する"), QStringLiteral("参加しない"), 360, 200, true, false);
        QQuickItem* popUp = alert->popUp();
        QCOMPARE(textOf(popUp, "lblTitle"), QStringLiteral("参加確認"));
        QCOMPARE(textOf(popUp, "lblMsg"), QStringLiteral("参加を終了しますか？"));
        QCOMPARE(textOf(popUp, "btnOK"), QStringLiteral("参加する"));
        QCOMPARE(textOf(popUp, "btnCancel"), QStringLiteral("参加しない"));
        QVERIFY(item(popUp, "btnOK")->isEnabled());
        QVERIFY(!item(popUp, "btnCancel")->isEnabled());

        // Shown while the first alert is still open, so its texts are read through its own popUp()
        // and not through the window's list.
        auto* defaults = new AlertHelper;
        defaults->show(ViewHelper::NowView(), "m");
        QCOMPARE(textOf(defaults->popUp(), "btnOK"), QString("OK"));
        QCOMPARE(textOf(defaults->popUp(), "btnCancel"), QStringLiteral("キャンセル"));
        QVERIFY(item(defaults->popUp(), "btnCancel")->isVisible());
    }

    void buttonCallbackRunsBeforeTheAlertGoes_data()
    {
        QTest::addColumn<bool>("pressOk");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void buttonCallbackRunsBeforeTheAlertGoes()
    {
        QFETCH(bool, pressOk);
        f.stack({"Login"});
        auto* alert = new AlertHelper;
        // Declared before the probes because they capture it by reference; it is filled in after
        // show(), and becomes null by itself once the pop-up is deleted.
        QPointer<QQuickItem> popUp;
        QStringList runs;
        auto probe = [&](const QString& which) {
            // The label is copied into the inner function, since the parameter is gone by the time
            // a button is clicked; the other captures refer to the test's own variables.
            return [&, which] {
                runs << which + (f.window->isPopUpOpen(popUp) && popUp->isVisible() ? " while shown" : " after");
            };
        };
        alert->show(ViewHelper::NowView(), "m", "t");
        popUp = alert->popUp();
        // Callbacks set after show() are the ones used.
        alert->setOkCloseFunction(probe("ok"));
        alert->setCancelCloseFunction(probe("cancel"));
        click(item(popUp, pressOk ? "btnOK" : "btnCancel"));
        QCOMPARE(runs, QStringList({pressOk ? "ok while shown" : "cancel while shown"}));
        // Closing and deleting are separate steps: the pop-up has left the window when the click
        // returns, and its object is checked to be gone after the pending deletions have run.
        QVERIFY(!f.window->isPopUpOpen(popUp));
        flushDeletes();
        QVERIFY(!popUp);
    }

    void withoutCancelOkStandsAlone()
    {
        f.stack({"Login"});
        auto* alert = new AlertHelper;
        int ok = 0;
        alert->setOkCloseFunction([&] { ++ok; });
        alert->show(ViewHelper::NowView(), "m", "t", false);
        QQuickItem* popUp = alert->popUp();
        QQuickItem* cancel = item(popUp, "btnCancel");
        QVERIFY(!cancel->isVisible());
        QCOMPARE(cancel->width(), 0.0);
        QCOMPARE(item(popUp, "btnOK")->width(), item(popUp, "grpFooter")->width());
        QQuickItem* okButton = item(popUp, "btnOK");
        // The point is worked out before the first click because the button cannot be asked for
        // its place once the alert is gone. The second click goes to the bare point and must not
        // run the callback again.
        const QPoint onOk = okButton->mapToScene(QPointF(okButton->width() / 2, okButton->height() / 2)).toPoint();
        QTest::mouseClick(f.window->window(), Qt::LeftButton, {}, onOk);
        QTest::mouseClick(f.window->window(), Qt::LeftButton, {}, onOk); // the alert is gone
        QCOMPARE(ok, 1);
        QVERIFY(f.popUps().isEmpty());
    }

    void removeRunsNoCallback()
    {
        f.stack({"Login"});
        // Given a parent, unlike the other alerts here, so the helper itself can still be examined
        // after its pop-up is removed; the test deletes it at the end.
        QPointer<AlertHelper> alert = new AlertHelper(this);
        int calls = 0;
        alert->setOkCloseFunction([&] { ++calls; });
        alert->setCancelCloseFunction([&] { ++calls; });
        // Removing before the first show must be harmless and leave the helper usable, which the
        // show() that follows proves.
        alert->remove(); // not shown yet
        alert->show(ViewHelper::NowView(), "m");
        QVERIFY(alert->isShown());
        alert->remove();
        QVERIFY(!alert->isShown());
        alert->remove();
        // With the alert already removed, closing it must not run a callback either.
        alert->closeAlert();
        QCOMPARE(calls, 0);
        flushDeletes();
        QVERIFY(alert); // kept by its own parent
        delete alert.data();
    }

    void failingCallbackStillRemovesTheAlert()
    {
        f.stack({"Login"});
        QStringList errors;
        // The exception arrives as a pointer and has to be thrown again to find its type. Only
        // SystemError is caught; another type would leave the handler.
        platform::setUncaughtHandler([&](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const SystemError& s) {
                errors << s.message();
            }
        });
        auto* alert = new AlertHelper;
        alert->setOkCloseFunction([] { throw SystemError(QStringLiteral("失敗")); });
        alert->show(ViewHelper::NowView(), "m");
        click(item(alert->popUp(), "btnOK"));
        QCOMPARE(errors, QStringList({QStringLiteral("失敗")}));
        QVERIFY(f.popUps().isEmpty());
    }

    void errorAlertRunsErrorFuncFirstAndOkRemovesTheWait()
    {
        f.stack({"Login", "Menu"});
        ViewHelper::showWaitView();
        // Cleared after the wait pop-up is up, so the log holds just what the error alert causes
        // and can be compared as a whole, order included.
        ScreenController::log.clear();
        ViewHelper::showErrorAlert(QStringLiteral("ネットワークの接続に失敗しました。"));
        // The menu screen popped itself before any alert existed (only the wait pop-up).
        QCOMPARE(ScreenController::log, QStringList({"errorFunc Menu popups=1", "created Login(login)"}));
        QCOMPARE(ViewHelper::nowController()->viewId(), QString("Login"));
        // The wait pop-up and the alert above it. The alert was opened last, so it is the last in
        // the list, a rule the following tests rely on as well.
        QCOMPARE(f.popUps().size(), 2);
        QQuickItem* alert = f.popUps().last();
        QCOMPARE(textOf(alert, "lblTitle"), MessageResource::ERROR());
        QCOMPARE(textOf(alert, "lblMsg"), QStringLiteral("ネットワークの接続に失敗しました。"));
        QVERIFY(!item(alert, "btnCancel")->isVisible());

        click(item(alert, "btnOK"));
        QVERIFY(!ViewHelper::waitView());
        QVERIFY(f.popUps().isEmpty());
    }

    void errorAlertViewLeavesTheWait()
    {
        f.stack({"Login", "Lesson"});
        ViewHelper::showWaitView();
        ViewHelper::showErrorAlertView(QStringLiteral("ユーザー名に利用できない文字が使用されています。"));
        QCOMPARE(ViewHelper::nowController()->viewId(), QString("Lesson")); // its errorFunc keeps it
        QQuickItem* alert = f.popUps().last();
        QCOMPARE(textOf(alert, "lblTitle"), MessageResource::ERROR());
        click(item(alert, "btnOK"));
        // In contrast to showErrorAlert(), OK closes only the alert here; the one pop-up left is
        // the wait view.
        QVERIFY(ViewHelper::waitView());
        QCOMPARE(f.popUps().size(), 1);
    }

    void errorAlertOnTheLoginScreenGoesToTheFirstScreen()
    {
        f.stack({"Login"});
        ViewHelper::showErrorAlert("x");
        // With no screen below to return to, the error function must still run just once and leave
        // a stack of one screen, with the alert open.
        QCOMPARE(ScreenController::log.filter("errorFunc").size(), 1);
        QCOMPARE(f.window->navigator().depth(), 1);
        QCOMPARE(f.popUps().size(), 1);
    }

    void notifyAlertButtons_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("cancelShown");
        QTest::addColumn<QString>("okLabel");
        // The closing label changes its button: without a URL it is on OK, with one it moves to
        // Cancel and OK offers the details. The click at the end of the test follows that choice.
        QTest::newRow("without URL: one 閉じる") << "" << false << QStringLiteral("閉じる");
        QTest::newRow("with URL: 詳細表示 and 閉じる") << "https://example.invalid/n" << true << QStringLiteral("詳細表示");
    }
    void notifyAlertButtons()
    {
        QFETCH(QString, url);
        QFETCH(bool, cancelShown);
        QFETCH(QString, okLabel);
        f.stack({"Login"});
        ViewHelper::showWaitView();
        ViewHelper::showNotifyAlert({{"title", QStringLiteral("お知らせ")}, {"message", QStringLiteral("メンテナンスのお知らせ")}, {"url", url}});
        QQuickItem* alert = f.popUps().last();
        QCOMPARE(textOf(alert, "lblTitle"), QStringLiteral("お知らせ"));
        QCOMPARE(textOf(alert, "lblMsg"), QStringLiteral("メンテナンスのお知らせ"));
        QCOMPARE(textOf(alert, "btnOK"), okLabel);
        QCOMPARE(item(alert, "btnCancel")->isVisible(), cancelShown);
        if (cancelShown)
            QCOMPARE(textOf(alert, "btnCancel"), QStringLiteral("閉じる"));
        // 閉じる removes the wait pop-up and closes (the browser is only for 詳細表示).
        click(item(alert, cancelShown ? "btnCancel" : "btnOK"));
        QVERIFY(!ViewHelper::waitView());
        QVERIFY(f.popUps().isEmpty());
    }

    void boughtAlert()
    {
        f.stack({"Login", "Menu"});
        ViewHelper::showBoughtAlert();
        QQuickItem* alert = f.popUps().last();
        QCOMPARE(textOf(alert, "lblTitle"), QStringLiteral("授業購入画面"));
        QCOMPARE(textOf(alert, "lblMsg"), QStringLiteral("この授業は購入済みです。"));
        QVERIFY(!item(alert, "btnCancel")->isVisible());
        QCOMPARE(f.window->navigator().depth(), 2); // no errorFunc for this one
    }

    void aboutDialogEachCallOpensOne()
    {
        f.stack({"Login", "Menu"});
        ViewHelper::showAboutDialog();
        ViewHelper::showAboutDialog();
        QCOMPARE(f.popUps().size(), 2);
        // Both dialogs have the same size and the same centred place, (1280 - 320) / 2 = 480 and
        // (700 - 270) / 2 = 215, so the second covers the first.
        for (QQuickItem* about : f.popUps()) {
            QCOMPARE(about->size(), QSizeF(320, 270));
            QCOMPARE(about->position(), QPointF(480, 215));
            QVERIFY(textOf(about, "lblVersion").endsWith(CommonHelper::getAppVersion()));
            QVERIFY(!CommonHelper::getAppVersion().isEmpty());
            QCOMPARE(item(about, "lblTitle")->width(), 300.0);
            QCOMPARE(item(about, "rectMain")->size(), QSizeF(318, 268));
        }
        // Closes the upper dialog only, which shows that each one has a close button acting on
        // itself.
        click(item(f.popUps().last(), "btnClose"));
        QCOMPARE(f.popUps().size(), 1);
    }

    void japaneseTextIsDrawn()
    {
        f.stack({"Login"});
        // Returns the label's part of a window grab. The alert is removed and deleted before
        // returning, so that no earlier alert lies in the next picture.
        auto render = [&](const QString& message) {
            auto* alert = new AlertHelper;
            alert->show(ViewHelper::NowView(), message, QStringLiteral("エラー"), false);
            QQuickItem* label = item(alert->popUp(), "lblMsg");
            const QRect area = label->mapRectToScene(QRectF(0, 0, label->width(), label->height())).toRect();
            const QImage image = f.window->grab().copy(area);
            alert->remove();
            flushDeletes();
            return image;
        };
        const QImage blank = render("");
        const QImage first = render(QStringLiteral("授業を開始します"));
        const QImage second = render(QStringLiteral("通信が切断されました"));
        // Taken from the blank picture and used for the first text too, which relies on short
        // messages leaving the label's size unchanged.
        const QRect whole(QPoint(0, 0), blank.size());
        // The empty label must show pure background; otherwise the ink counted next could come
        // from something other than the text.
        QCOMPARE(inkPixels(blank, whole, Qt::white), 0);
        QVERIFY2(inkPixels(first, whole, Qt::white) > 150, "no ink where the message lies");
        // Missing glyphs would draw the same boxes for both texts.
        QVERIFY(first != second);
        // QFontInfo reports the font really in use, not the one asked for, so a substitute on the
        // test machine is noticed.
        QCOMPARE(QFontInfo(QGuiApplication::font()).family(), QStringLiteral("Noto Sans CJK JP"));
    }

private:
    // A single instance for the whole run; init() and cleanup() set it up and tear it down around
    // each test.
    ShellFixture f;
};

// Supplies main() and the application object that windows and fonts need. The moc file is included
// afterwards because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_AlertHelper)
#include "tst_AlertHelper.moc"
