// Under a fontconfig that holds one Persian font the window does not name, and a Latin-only font
// that stands in for the named one, every Persian text of the window and of its questions is
// drawn in a font that has its glyphs. Run with FONTCONFIG_FILE set by the build.
#include "app/handback_queue_qt.h"
#include "app/main_window.h"
#include "settings/message_boxes.h"
#include "settings/persian_font.h"
#include "settings/print_sett.h"
#include "settings/printer_source.h"
#include "tests/support/temp_folder.h"
#include "tests/support/temp_store.h"
#include "tools/fake_service/fake_service.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QRawFont>
#include <QtTest>

#include <filesystem>
#include <fstream>

using namespace tulmo;

namespace {

class QuietBoxes final : public MessageBoxes {
public:
    void inform(QWidget *, const QString &) override {}
    bool askYesNo(QWidget *, const QString &) override { return false; }
    void showError(QWidget *, const QString &) override {}
};

class NoPrinters final : public PrinterSource {
public:
    PrinterList read() override { return {{}, -1}; }
};

// The Arabic-script characters of text that font itself can't draw, without leaning on the
// glyph fallback of the platform (which is what fails on the machines in question).
QString Missing(const QFont &font, const QString &text)
{
    const QRawFont raw = QRawFont::fromFont(font);
    QString missing;
    for (const QChar c : text)
        if (c.script() == QChar::Script_Arabic && !raw.supportsCharacter(c))
            missing += c;
    return missing;
}

} // namespace

class PersianFontTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theNamedFontIsMissingAndItsStandInHasNoPersian()
    {
        // The situation the window must cope with, as the test's fontconfig sets it up.
        QFont named(QStringLiteral("Segoe UI"));
        QVERIFY2(!Missing(named, QStringLiteral("تنظیمات")).isEmpty(), qPrintable(QFontInfo(named).family()));
        QVERIFY(QFontDatabase::families(QFontDatabase::Arabic).contains(QStringLiteral("Nazli")));
    }

    void noLabelOfTheWindowIsBlank()
    {
        QuietBoxes boxes;
        MessageBoxes::setCurrent(&boxes);
        fake::FakeService service;
        service.start();
        test::TempStore db;
        const std::string dir = test::MakeUniqueTempFolder();
        std::ofstream(dir + "/config.ini")
            << "[Client]\nTulmoId=12\nPcNumber=1\nReportId=9\n"
               "ClientToken=test-client-token\nshowLog=0\n[Service]\nApiUrl="
            << service.apiUrl() << "\nPrintPageUrl=" << service.printPageUrl() << "\n";
        NoPrinters printers;
        auto queue = std::make_shared<QtHandBackQueue>();
        HandBackReceiver receiver(queue);
        {
            TMainForm window(TMainForm::Deps{db.store, queue, printers, dir, dir, false, [] {}});
            window.storeOpened();
            window.show();
            int checked = 0;
            const auto check = [&](QWidget *widget, const QString &text) {
                QVERIFY2(!text.isEmpty(), qPrintable(widget->objectName()));
                const QString missing = Missing(widget->font(), text);
                QVERIFY2(missing.isEmpty(),
                         qPrintable(widget->objectName() + QStringLiteral(": ") + missing +
                                    QStringLiteral(" in ") + QFontInfo(widget->font()).family()));
                ++checked;
            };
            const auto checkAll = [&](QWidget &root) {
                for (QLabel *label : root.findChildren<QLabel *>())
                    if (!label->objectName().isEmpty() && !label->text().isEmpty())
                        check(label, label->text());
                for (QAbstractButton *button : root.findChildren<QAbstractButton *>())
                    if (!button->text().isEmpty())
                        check(button, button->text());
                for (QGroupBox *box : root.findChildren<QGroupBox *>())
                    check(box, box->title());
            };
            checkAll(window);
            QVERIFY(checked >= 10);
            // The printer settings window names fonts of its own.
            checked = 0;
            TPrintSettFrm settings(db.store, printers, &window);
            checkAll(settings);
            QVERIFY(checked >= 3);
        }
        std::filesystem::remove_all(dir);
        MessageBoxes::setCurrent(nullptr);
    }

    void theCloseQuestionHasItsGlyphs()
    {
        UsePersianCapableAppFont();
        QMessageBox box(QMessageBox::Information, QStringLiteral("Tulmo"),
                        QStringLiteral("مایل به خروج از برنامه می باشید؟"),
                        QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(Missing(box.font(), box.text()), QString());
    }
};

QTEST_MAIN(PersianFontTest)
#include "persian_font_qtest.moc"
