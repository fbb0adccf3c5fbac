// The one conversion between dialog units and pixels, pinned to pixel values measured once for
// one font, so that a change of the rule (its rounding, the letters it averages) cannot pass by
// checking itself.
#include "shell/DialogUnits.h"

#include <QtTest>

using namespace norva;

class DialogUnitsTest : public QObject {
    Q_OBJECT
private slots:
    void pinnedForLiberationSans_data()
    {
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("baseX");
        QTest::addColumn<int>("baseY");
        QTest::addColumn<QRect>("units");
        QTest::addColumn<QRect>("pixels");
        // Liberation Sans from fonts-liberation: its 52 letters advance 333, 394 and 485 pixels
        // at these sizes, and its lines are 12, 15 and 17 pixels high. Halves round away from 0.
        // clang-format off
        QTest::newRow("11 px, the dialog font at 96 dpi") << 11 << 6 << 12 << QRect(7, 5, 50, 14) << QRect(11, 8, 75, 21);
        QTest::newRow("13 px, the system font at 96 dpi") << 13 << 8 << 15 << QRect(7, 5, 50, 14) << QRect(14, 9, 100, 26);
        QTest::newRow("16 px") << 16 << 9 << 17 << QRect(3, 3, 100, 220) << QRect(7, 6, 225, 468);
        // clang-format on
    }

    void pinnedForLiberationSans()
    {
        QFETCH(int, pixelSize);
        QFETCH(QRect, units);
        QFETCH(QRect, pixels);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(pixelSize);
        const DialogUnits dialogUnits(font);
        QTEST(dialogUnits.baseX(), "baseX");
        QTEST(dialogUnits.baseY(), "baseY");
        QCOMPARE(dialogUnits.toPixels(units), pixels);
        // Sizes go back to the units they came from, so a saved placement stays put.
        QCOMPARE(dialogUnits.fromPixels(pixels.size()), units.size());
    }
};

QTEST_MAIN(DialogUnitsTest)
#include "tst_dialogunits.moc"
