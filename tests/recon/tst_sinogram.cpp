/*
 * Drives the Sinogram panel through its widgets and signals. A Rig writes a temporary image set
 * with a known ramp, attaches it and a ProcCtrl to the panel and shows it. Each test then calls
 * genSgmImage before it reads the picture, the CoR field or the value readout. The tests check the
 * default texts, the picture size for several angular ranges, that the CoR field and ProcCtrl
 * follow each other both ways, how drags change the CoR or the Y offset, and which raw value the
 * readout shows at given picture coordinates.
 */
#include "recon/sinogram.h"

#include "ctfixture.h"
#include "display/chcoord.h"
#include "recon/procctrl.h"
#include "tests/numeric.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// The panel with a processing panel and an image set whose image k holds
// 1000 + 10 k + x at column x.
struct Rig
{
    // Members are built in declaration order, so the directory exists before fillSet writes into
    // it. The panel is destroyed first, before the set and processing panel it points to.
    explicit Rig(int images, double range, int width = 16, int height = 4)
    {
        const bool ok = fillSet(set, dir.path(), images, width, height,
                                [](int k, int x, int) { return 1000 + 10 * k + x; });
        Q_ASSERT(ok);
        proc.findChild<QRadioButton *>("RotAxV")->click();
        proc.setDataSetRangeDeg(range);
        sino.setImgDatas(&set);
        sino.setProcCtrl(&proc);
        // Slice 1 and CoR 7.5 are the values that readout_data's positions are worked out from.
        proc.setSliceNo(1);
        proc.setCor(7.5);
        sino.resize(640, 600);
        sino.show();
    }
    QTemporaryDir dir;
    ImgDatas set;
    ProcCtrl proc;
    Sinogram sino;
};

class TestSinogram : public QObject
{
    Q_OBJECT

private slots:
    void objectsAndTexts();
    void pictureSize_data();
    void pictureSize();
    void halfTurnUndefined();
    void corFieldFollows();
    void drag_data();
    void drag();
    void moveYWithMouse();
    void readout_data();
    void readout();
    void readoutFollowsPointer();
};

void TestSinogram::objectsAndTexts()
{
    Sinogram s;
    QCOMPARE(s.windowTitle(), QString("Sinogram"));
    QCOMPARE(s.findChild<QLineEdit *>("Cor")->text(), QString("1000"));
    QCOMPARE(s.findChild<QCheckBox *>("AlterStack")->text(), QString("Alter. Stack"));
    QCOMPARE(s.findChild<QLineEdit *>("ImageOffsetY")->text(), QString("0"));
    QCOMPARE(s.findChild<QCheckBox *>("MoveYWMouse")->text(), QString("Move Y w. Mouse"));
    QCOMPARE(s.findChild<QPushButton *>("GuessCor")->text(), QString("Guess CoR"));
    QCOMPARE(s.findChild<QLineEdit *>("GuessParam")->text(), QString("0.35"));
    // The display's own mouse handling starts off; readoutFollowsPointer checks that the readout
    // works without it.
    QVERIFY(!s.DispSinogram->mouseOn);
}

void TestSinogram::pictureSize_data()
{
    QTest::addColumn<int>("images");
    QTest::addColumn<double>("range");
    QTest::addColumn<int>("rows");
    // The expected rows are twice the images per half turn: 8 × 180 / 360 = 4 gives 8 rows, 8 ×
    // 180 / 180 = 8 gives 16, and 10 × 180 / 190 = 9.47 truncates to 9 and gives 18.
    QTest::newRow("360 over 8") << 8 << 360.0 << 8;
    QTest::newRow("180 over 8") << 8 << 180.0 << 16;
    QTest::newRow("190 over 10") << 10 << 190.0 << 18;
}

void TestSinogram::pictureSize()
{
    QFETCH(int, images);
    QFETCH(double, range);
    QFETCH(int, rows);
    Rig r(images, range);
    r.sino.genSgmImage();
    QCOMPARE(r.sino.DispSinogram->image.width(), 32);
    QCOMPARE(r.sino.DispSinogram->image.height(), rows);
}

void TestSinogram::halfTurnUndefined()
{
    // A range of 0 would leave no half turn: the field refuses it, and the
    // sinogram is drawn with the range in force.
    Rig r(8, 0.0);
    // The 0 passed to setDataSetRangeDeg leaves the range at 180, so the 8 images still make one
    // half turn.
    QCOMPARE(r.proc.dataSetRangeDeg(), 180.0);
    r.sino.genSgmImage();
    QVERIFY(!r.sino.DispSinogram->image.isNull());
    QCOMPARE(r.sino.imagesPerHalfTurn(), 8);
}

void TestSinogram::corFieldFollows()
{
    Rig r(8, 180.0);
    // The expected width 11 is 2 × 6 − 1, with 6 the whole pixels left of the CoR at 6.25 on the
    // 16-pixel line.
    r.proc.setCor(6.25);
    QCOMPARE(r.sino.Cor->text(), QString("6.25"));
    QCOMPARE(r.sino.ownSinogram().width, 2 * 6 - 1);
    // The test emits editingFinished itself, because no focus change happens here, and expects the
    // typed value to reach the processing panel.
    r.sino.Cor->setText("5.5");
    emit r.sino.Cor->editingFinished();
    QCOMPARE(r.proc.cor(), 5.5);
}

void TestSinogram::drag_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("upper");
    QTest::addColumn<int>("sign");
    // A drag 40 pixels to the right lowers the CoR in the upper half and raises it in the lower
    // half; with Shift or Control held, the CoR must stay at 7.5.
    QTest::newRow("upper half") << int(Qt::NoModifier) << true << -1;
    QTest::newRow("lower half") << int(Qt::NoModifier) << false << 1;
    QTest::newRow("shift does nothing") << int(Qt::ShiftModifier) << true << 0;
    QTest::newRow("control does nothing") << int(Qt::ControlModifier) << false << 0;
}

void TestSinogram::drag()
{
    QFETCH(int, modifiers);
    QFETCH(bool, upper);
    QFETCH(int, sign);
    Rig r(8, 180.0);
    r.sino.genSgmImage();
    QWidget *surface = r.sino.DispSinogram->dispB;
    QVERIFY(QTest::qWaitForWindowExposed(&r.sino));
    const int y = upper ? surface->height() / 4 : surface->height() * 3 / 4;
    const auto mods = Qt::KeyboardModifiers(modifiers);
    QTest::mousePress(surface, Qt::LeftButton, mods, QPoint(10, y));
    QTest::mouseMove(surface, QPoint(50, y));
    QTest::mouseRelease(surface, Qt::LeftButton, mods, QPoint(50, y));
    // 40 surface pixels over a picture 2N = 32 wide shown on width + 1 pixels.
    const ChCoord *c = r.sino.DispSinogram->coord;
    const double scale = 32.0 / std::trunc(std::abs(c->sx1 - c->sx0) + 1);
    QVERIFY(near(r.proc.cor(), 7.5 + sign * 40 * scale, 0, 1e-9));
}

void TestSinogram::moveYWithMouse()
{
    Rig r(8, 180.0);
    r.sino.genSgmImage();
    r.sino.MoveYWMouse->setChecked(true);
    QWidget *surface = r.sino.DispSinogram->dispB;
    QVERIFY(QTest::qWaitForWindowExposed(&r.sino));
    // Dragging down scrolls back: the offset would go negative and wraps
    // into 0 .. F - 1 (F = 16).
    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(surface, QPoint(20, surface->height() / 2 + 20));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(20, surface->height() / 2 + 20));
    // The offset must have moved off 0 into 1 .. 15, and the CoR stays at 7.5 because this drag
    // scrolls instead.
    const int y = r.sino.ImageOffsetY->text().toInt();
    QVERIFY2(y > 0 && y < 16, qPrintable(r.sino.ImageOffsetY->text()));
    QCOMPARE(r.proc.cor(), 7.5);
}

void TestSinogram::readout_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<int>("offsetY");
    QTest::addColumn<bool>("alter");
    QTest::addColumn<int>("partialStart");
    QTest::addColumn<QString>("shown");
    // 8 images over a half turn on 16 pixels, CoR 7.5: a 32 x 16 picture.
    // Straight column j shows position 7.5 - 16 + j, mirrored column j
    // position 7.5 + 16 - j; image k holds 1000 + 10 k + x.
    QTest::newRow("straight, image 0") << 10.0 << 0.0 << 0 << false << -1 << "1001.5";
    QTest::newRow("straight, image 3") << 12.7 << 3.2 << 0 << false << -1 << "1033.5";
    // Row 11 lies in the mirrored lower half, rows 8 .. 15, and shows image 11 − 8 = 3; column 10
    // there is position 13.5, so the value is 1043.5.
    QTest::newRow("mirrored, image 3") << 10.0 << 11.0 << 0 << false << -1 << "1043.5";
    QTest::newRow("Y offset 2") << 10.0 << 0.0 << 2 << false << -1 << "1021.5";
    QTest::newRow("alternate, odd row mirrored") << 10.0 << 1.0 << 0 << true << -1 << "1083.5";
    // With the alternate stack, even row 2 shows image 1 straight: 1000 + 10 + 1.5.
    QTest::newRow("alternate, even row straight") << 10.0 << 2.0 << 0 << true << -1 << "1011.5";
    QTest::newRow("partial set from image 2") << 10.0 << 0.0 << 0 << false << 2 << "1021.5";
    // Column 0 is position −8.5, off the detector, so nothing is shown; the remaining rows probe
    // column 32, row 16 and a negative x.
    QTest::newRow("left of the detector") << 0.0 << 0.0 << 0 << false << -1 << "";
    QTest::newRow("outside width") << 32.0 << 0.0 << 0 << false << -1 << "";
    QTest::newRow("outside rows") << 10.0 << 16.0 << 0 << false << -1 << "";
    QTest::newRow("negative") << -1.0 << 0.0 << 0 << false << -1 << "";
}

void TestSinogram::readout()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(int, offsetY);
    QFETCH(bool, alter);
    QFETCH(int, partialStart);
    QFETCH(QString, shown);
    Rig r(8, 180.0);
    r.sino.ImageOffsetY->setText(QString::number(offsetY));
    r.sino.AlterStack->setChecked(alter);
    if (partialStart >= 0) {
        r.proc.setUsePartialDataSet(true);
        r.proc.setDataSetStartImageNo(partialStart);
        r.proc.setDataSetUsingImages(8);
    }
    r.sino.genSgmImage();
    // The placeholder shows whether points without a value clear the field instead of leaving the
    // old text.
    r.sino.DispSinogram->Val->setText("stale");
    emit r.sino.DispSinogram->newPosInvY(x, y);
    QCOMPARE(r.sino.DispSinogram->Val->text(), shown);
}

void TestSinogram::readoutFollowsPointer()
{
    // The display's own mouse handling is off, yet moving the pointer over
    // the picture still shows the raw value under it.
    Rig r(8, 180.0);
    r.sino.genSgmImage();
    r.sino.show();
    QVERIFY(QTest::qWaitForWindowExposed(&r.sino));
    QWidget *surface = r.sino.DispSinogram->dispB;
    // The field is cleared first, so QTRY_VERIFY waits for a new value and cannot pass on an old
    // one.
    r.sino.DispSinogram->Val->clear();
    // Middle column of the upper half: the sample at the CoR.
    QTest::mouseMove(surface, QPoint(surface->width() / 2, surface->height() / 4));
    QTRY_VERIFY(!r.sino.DispSinogram->Val->text().isEmpty());
    // Every raw value in this set is at least 1000, while an absorbance without reference images
    // would be a negative logarithm.
    QVERIFY(r.sino.DispSinogram->Val->text().toDouble() > 1000);
}

QTEST_MAIN(TestSinogram)
#include "tst_sinogram.moc"
