#include "recon/ctcalc2ui.h"

#include "display/chcoord.h"
#include "display/colorbar.h"
#include "enginefixture.h"
#include "recon/procctrl.h"
#include "recon/sinogram.h"
#include "tests/fieldroom.h"
#include "tests/numeric.h"
#include "tests/widgettest.h"

#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>

class TestCtCalc2Ui : public QObject
{
    Q_OBJECT

private slots:
    void panelDefaults();
    void regions_data();
    void regions();
    void panelLinkedToEngine();
    void corConventions();
    void timeFieldsShowWhole_data();
    void timeFieldsShowWhole();
    void resultWithSquarePixels();
};

void TestCtCalc2Ui::panelDefaults()
{
    CtCalc2Ui ui;
    QCOMPARE(ui.windowTitle(), QString("CT Calc"));
    QCOMPARE(ui.Crx0->text() + " " + ui.Crz0->text() + " " + ui.Crx1->text() + " "
                 + ui.Crz1->text(),
             QString("0 0 2047 2047"));
    QVERIFY(!ui.crSet);
    QCOMPARE(ui.SetCRegion->text(), QString("Set To C. Region"));
    QCOMPARE(ui.StartCalc->text(), QString("Calc"));
    QVERIFY(ui.CalcAtOnce->isChecked());
    QCOMPARE(ui.SpentT->text(), QString("0"));
    QVERIFY(ui.Drx0->isReadOnly() && !ui.Crx0->isReadOnly());
}

void TestCtCalc2Ui::regions_data()
{
    QTest::addColumn<QList<double>>("cr");
    QTest::addColumn<int>("emitted");
    QTest::newRow("same values") << QList<double>{0, 0, 2047, 2047} << 0;
    QTest::newRow("last value changed") << QList<double>{0, 0, 2047, 2000} << 1;
}

void TestCtCalc2Ui::regions()
{
    QFETCH(QList<double>, cr);
    QFETCH(int, emitted);
    CtCalc2Ui ui;
    QSignalSpy spy(&ui, &CtCalc2Ui::cRUpdated);
    ui.setCR(cr[0], cr[1], cr[2], cr[3]);
    QCOMPARE(spy.count(), emitted);
    QCOMPARE(ui.crSet, emitted > 0);
    // "Set To C. Region" rounds the display region outward.
    ui.setDR(10.4, 20.6, 500.2, 600.9);
    QSignalSpy cr2(&ui, &CtCalc2Ui::cRUpdated);
    ui.SetCRegion->click();
    QCOMPARE(cr2.count(), 1);
    QCOMPARE(cr2.at(0), (QList<QVariant>{10.0, 20.0, 501.0, 601.0}));
}

void TestCtCalc2Ui::panelLinkedToEngine()
{
    QTemporaryDir dir;
    ImgDatas set;
    QVERIFY(fillSet(set, dir.path(), 4, 16, 2, [](int k, int x, int) { return 100 + k + x; }));
    Bench b(&set, 4, 180);
    CtCalc2Ui ui;
    ui.setEngine(b.engine);

    // What the engine did shows on the panel.
    QVERIFY(b.run(7.5, 1));
    QTRY_COMPARE(ui.DispCt->image.width(), 12);
    QCOMPARE(ui.ShowSliceNo->text(), QString("1"));
    QCOMPARE(ui.Crx1->text() + " " + ui.Crz1->text(), QString("12 12"));
    QVERIFY(ui.EndT->text() != "0");
    QVERIFY(ui.crSet);
    const std::vector<double> whole = b.engine->kernel().method().result();
    // The readout shows the value the engine computed at the pointer.
    emit ui.DispCt->newPosInvY(6, 5);
    QCOMPARE(ui.DispCt->Val->text(), QString::number(whole[5 * 12 + 6], 'g', 6));

    // A region the user types reaches the engine and limits the next slice.
    ui.Crx0->setText("6");
    emit ui.Crx0->editingFinished();
    CalcRegion r;
    b.inEngine([&] { r = b.engine->calcRegion(); });
    QCOMPARE(QList<double>({r.x0, r.z0, r.x1, r.z1}), QList<double>({6, 0, 12, 12}));
    QVERIFY(r.set);
    QVERIFY(b.run(7.5, 1));
    const std::vector<double> &part = b.engine->kernel().method().result();
    QCOMPARE(part[5 * 12 + 5], 0.0);
    QCOMPARE(part[5 * 12 + 6], whole[5 * 12 + 6]);

    // "Fix" and the limits of the colour bar reach the engine; a change of
    // the bar rebuilds the picture with them.
    ColorBar *bar = ui.DispCt->CBar;
    bar->setMin(-1000);
    bar->setMax(1000);
    bar->ui.CFix->setChecked(true);
    GreyLevel g;
    b.inEngine([&] { g = b.engine->bar(); });
    QCOMPARE(g.minV, -1000.0);
    QCOMPARE(g.maxV, 1000.0);
    QSignalSpy rebuilt(b.engine, &CtCalc2::resultReady);
    emit ui.DispCt->newBar();
    QTRY_COMPARE(rebuilt.count(), 1);
    // Every value is small against +-1000: the picture is mid-grey.
    QTRY_COMPARE(qGray(ui.DispCt->image.pixel(6, 5)), g.level(part[5 * 12 + 6]));
    QCOMPARE(g.level(part[5 * 12 + 6]), 127);
}

void TestCtCalc2Ui::corConventions()
{
    // The axis lies at a known non-integer detector position; a full turn
    // of 720 images, so that image 360 is image 0 seen from behind.
    const int nu = 256, P = 720;
    Phantom p(nu, P, 360, 3.3);
    QVERIFY(p.ok);
    const double axis = p.axis();
    QCOMPARE(axis, 127.5 + 3.3);

    // The CoR that reconstructs the phantom best: the vertex of a parabola
    // fitted to the error over +-1 pixel. The error itself dips at whole
    // pixels, where the rows need no interpolation and edges stay sharpest,
    // so its smallest sample would favour integers.
    double sxx[5] = {0, 0, 0, 0, 0}, sy[3] = {0, 0, 0};
    for (int i = -10; i <= 10; ++i) {
        const double c = 130.8 + 0.1 * i;
        const std::vector<double> r = reconstruct(p.set, c, p.slice, 360, P);
        // Edges included: a wrong CoR shows first as blurred, doubled edges.
        const double e = p.error(r, reconstructionGridSize(nu, c), c, TruthPixels::InCircle)
                             .relativeWithoutOffset;
        const double d = c - 130.8;
        double pw = 1;
        for (int k = 0; k < 5; ++k, pw *= d)
            sxx[k] += pw;
        sy[0] += e;
        sy[1] += e * d;
        sy[2] += e * d * d;
    }
    // Normal equations of e = a0 + a1 d + a2 d^2, solved by Cramer's rule.
    const auto det3 = [](double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
               - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
               + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    double m[3][3] = {{sxx[0], sxx[1], sxx[2]}, {sxx[1], sxx[2], sxx[3]}, {sxx[2], sxx[3], sxx[4]}};
    const double dm = det3(m);
    double a[3];
    for (int col = 0; col < 3; ++col) {
        double mc[3][3];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                mc[r][k] = k == col ? sy[r] : m[r][k];
        a[col] = det3(mc) / dm;
    }
    QVERIFY(a[2] > 0);
    const double bestCor = 130.8 - a[1] / (2 * a[2]);
    std::printf("true axis %.2f, best CoR %.2f\n", axis, bestCor);
    QVERIFY2(std::abs(bestCor - axis) < 0.15, qPrintable(QString::number(bestCor)));

    // The guess from a start some pixels away.
    struct
    {
        ProcCtrl proc;
        Sinogram sino;
    } b;
    b.proc.findChild<QRadioButton *>("RotAxV")->click();
    b.proc.setDataSetRangeDeg(360);
    b.proc.setDataSetImages(P);
    b.sino.setImgDatas(&p.set);
    b.sino.setProcCtrl(&b.proc);
    b.proc.setSliceNo(p.slice);
    b.proc.setCor(126);
    b.sino.GuessCor->click();
    const double guess = b.proc.cor();
    std::printf("guess %.2f\n", guess);
    QVERIFY2(std::abs(guess - bestCor) <= 0.3, qPrintable(QString::number(guess)));

    // The mirrored picture: with the range set to a half turn every image
    // is drawn straight in rows 0 .. P - 1 and mirrored in rows P .. 2P - 1,
    // so row 360 (image 360, straight) and row 720 (image 0, mirrored) show
    // the same projection when the mirror is right.
    b.proc.setDataSetRangeDeg(180);
    const auto jumpAt = [&](double cor) {
        b.proc.setCor(cor);
        b.sino.genImage();
        const QImage &img = b.sino.DispSinogram->image;
        if (img.height() != 2 * P)
            return -1.0;
        const uchar *straight = img.constScanLine(P / 2);
        const uchar *mirrored = img.constScanLine(P);
        // Only columns that both views see on the detector.
        const int N = nu;
        double sum = 0;
        int count = 0;
        for (int j = 0; j < img.width(); ++j) {
            const double seen = cor - N + j, seenMirrored = cor + N - j;
            if (seen < 1 || seen > N - 2 || seenMirrored < 1 || seenMirrored > N - 2)
                continue;
            sum += std::abs(straight[j] - mirrored[j]);
            ++count;
        }
        return count > 0 ? sum / count : -1.0;
    };
    const double atAxis = jumpAt(bestCor);
    const double halfBelow = jumpAt(bestCor - 0.5);
    const double halfAbove = jumpAt(bestCor + 0.5);
    std::printf("mean grey difference of the two views: %.3f at the axis, %.3f / %.3f half a "
                "pixel off\n",
                atAxis, halfBelow, halfAbove);
    QVERIFY(atAxis >= 0);
    // Half a pixel off is where a mirror about c - 0.5 would put the seam.
    QVERIFY(atAxis < 0.7 * halfBelow);
    QVERIFY(atAxis < 0.7 * halfAbove);
}

void TestCtCalc2Ui::timeFieldsShowWhole_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    for (const char *field : {"StartT", "EndT"})
        for (const QString &t : timeTexts())
            QTest::newRow(qPrintable(QString("%1 %2").arg(field, t))) << QString(field) << t;
    for (const QString &t : longNumberTexts())
        QTest::newRow(qPrintable("SpentT " + t)) << QString("SpentT") << t;
}

void TestCtCalc2Ui::timeFieldsShowWhole()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    // The form of both calculation panels, in a window made as small as it
    // lets itself be.
    CtCalc2Ui ui;
    ui.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ui));
    ui.resize(50, 50);
    auto *f = child<QLineEdit>(ui, qPrintable(field));
    f->setText(text);
    QTRY_VERIFY(f->isVisible());
    QVERIFY2(showsWhole(f, text), qPrintable(QString("%1 wide, room %2 for %3")
                                                 .arg(f->width())
                                                 .arg(textRoom(f))
                                                 .arg(f->fontMetrics().horizontalAdvance(text))));
}

void TestCtCalc2Ui::resultWithSquarePixels()
{
    // A square result in the panel's display, whose surface is not square:
    // a result pixel spans as much across as down.
    CtCalc2Ui ui;
    ui.resize(640, 400);
    ui.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ui));
    ImgDispWPV *d = ui.DispCt;
    QVERIFY(d->dispB->width() != d->dispB->height());
    d->image = QImage(100, 100, QImage::Format_Grayscale8);
    d->image.fill(0);
    d->newImage();
    QCOMPARE(d->view, QRectF(0, 0, 100, 100));
    const double side = std::min(d->dispB->width(), d->dispB->height());
    QVERIFY(near(d->coord->wToSdx(1), side / 100, 0, 1e-9));
    QVERIFY(near(d->coord->wToSdy(1), side / 100, 0, 1e-9));
}

QTEST_MAIN(TestCtCalc2Ui)
#include "tst_ctcalc2ui.moc"
