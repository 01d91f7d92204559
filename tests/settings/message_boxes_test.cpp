// The real message boxes, opened and read on the offscreen platform: their title whole, Qt's own
// buttons in Persian once Qt's Persian translation is loaded (English without it), and the box
// whose text can be copied.
#include "settings/message_boxes.h"
#include "settings/qt_persian.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace tulmo;

namespace {

struct SeenBox {
    QString title;
    int width = 0;
    int titleWidth = 0;
    QStringList buttons;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    bool selectable = false;
};

// Opens a box through the real seam, reads it once it shows, and closes it.
SeenBox Open(const std::function<void()> &show)
{
    SeenBox seen;
    bool found = false;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        found = true;
        seen.title = box->windowTitle();
        seen.width = box->width();
        seen.titleWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
        for (QAbstractButton *button : box->buttons())
            seen.buttons << button->text();
        seen.buttons.sort();
        seen.direction = box->layoutDirection();
        for (const QLabel *label : box->findChildren<QLabel *>())
            if (label->text() == box->text())
                seen.selectable = label->textInteractionFlags().testFlags(Qt::TextSelectableByMouse |
                                                                          Qt::TextSelectableByKeyboard);
        box->done(QMessageBox::No);
    });
    show();
    if (!found)
        qWarning("no message box showed");
    return seen;
}

bool HasPersian(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF)
            return true;
    return false;
}

} // namespace

class MessageBoxesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QApplication::setApplicationName(QStringLiteral("TulmoPrinterService"));
        MessageBoxes::setCurrent(nullptr);
    }

    // A short text made the box narrower than its title, which the title bar then cut.
    void aShortBoxKeepsItsTitleWhole()
    {
        const SeenBox seen = Open([] { MessageBoxes::current().inform(nullptr, QStringLiteral("خطا")); });
        QCOMPARE(seen.title, QStringLiteral("TulmoPrinterService"));
        QVERIFY2(seen.width >= seen.titleWidth + 100,
                 qPrintable(QStringLiteral("%1 < %2 + 100").arg(seen.width).arg(seen.titleWidth)));
    }

    // Runs before Qt's Persian is loaded: a folder without it changes nothing, quietly.
    void withoutTheTranslationTheButtonsStayEnglish()
    {
        QTemporaryDir empty;
        QVERIFY(!LoadQtPersian({empty.path(), QStringLiteral("/nonexistent")}));
        const SeenBox seen = Open(
            [] { (void)MessageBoxes::current().askYesNo(nullptr, QStringLiteral("مایل به حذف می باشید؟")); });
        QCOMPARE(seen.buttons, (QStringList{QStringLiteral("&No"), QStringLiteral("&Yes")}));
    }

    void qtsPersianTurnsTheButtonsPersianAndTheBoxesRightToLeft()
    {
        if (!LoadQtPersian())
            QSKIP("qtbase_fa.qm is not installed (Debian: qt6-translations-l10n)");
        const SeenBox question = Open(
            [] { (void)MessageBoxes::current().askYesNo(nullptr, QStringLiteral("مایل به حذف می باشید؟")); });
        QCOMPARE(question.buttons.size(), 2);
        for (const QString &button : question.buttons)
            QVERIFY2(HasPersian(button), qPrintable(button));
        QCOMPARE(question.direction, Qt::RightToLeft);
        const SeenBox error =
            Open([] { MessageBoxes::current().showError(nullptr, QStringLiteral("Disk full.")); });
        QCOMPARE(error.buttons.size(), 1);
        QVERIFY2(HasPersian(error.buttons[0]), qPrintable(error.buttons[0]));
    }

    void aPathBoxLetsItsTextBeCopied()
    {
        const SeenBox path = Open([] {
            MessageBoxes::current().informSelectable(nullptr,
                                                     QStringLiteral("/home/shop/.local/share/tulmo"));
        });
        QVERIFY(path.selectable);
    }
};

QTEST_MAIN(MessageBoxesTest)
#include "message_boxes_test.moc"
