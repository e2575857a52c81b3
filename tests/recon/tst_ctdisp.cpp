#include "recon/ctdisp.h"

#include "tests/widgettest.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

namespace {
// A picture told apart by its grey value.
QImage picture(int grey)
{
    QImage img(4, 3, QImage::Format_Grayscale8);
    img.fill(grey);
    return img;
}

QList<int> numbers(const CtDisp &d)
{
    QList<int> nos;
    for (int i = 0; i < d.count(); ++i)
        nos.append(d.noAt(i));
    return nos;
}
} // namespace

class TestCtDisp : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void sortedBySlice_data();
    void sortedBySlice();
    void showImg_data();
    void showImg();
    void clear();
    void indexThatStays();
    void sliceNoInView_data();
    void sliceNoInView();
};

void TestCtDisp::form()
{
    CtDisp d;
    QCOMPARE(d.windowTitle(), QString("CT display"));
    QCOMPARE(d.size(), QSize(400, 300));
    child<ImgDisp>(d, "dispA_");
    child<SeekCtrl>(d, "seeker_");
}

void TestCtDisp::sortedBySlice_data()
{
    QTest::addColumn<QList<int>>("added"); // slice numbers; picture k has grey 10 (k + 1)
    QTest::addColumn<QList<int>>("order"); // pictures (by k) in list order
    QTest::addColumn<int>("shown");        // picture shown at the end, by k
    QTest::newRow("5 3 4") << QList<int>{5, 3, 4} << QList<int>{1, 2, 0} << 0;
    QTest::newRow("second 3 after the first") << QList<int>{3, 5, 3} << QList<int>{0, 2, 1} << 1;
    QTest::newRow("rising") << QList<int>{1, 2} << QList<int>{0, 1} << 1;
}

void TestCtDisp::sortedBySlice()
{
    QFETCH(QList<int>, added);
    QFETCH(QList<int>, order);
    QFETCH(int, shown);
    CtDisp d;
    for (int k = 0; k < added.size(); ++k)
        d.addImg(added[k], picture(10 * (k + 1)));

    QList<int> nos;
    QList<QImage> expected;
    for (int k : order) {
        nos.append(added[k]);
        expected.append(picture(10 * (k + 1)));
    }
    QCOMPARE(numbers(d), nos);
    QCOMPARE(d.getQImages(), expected);
    // The seek control stands on the last entry, which the display shows.
    QCOMPARE(d.seeker_->index(), added.size() - 1);
    QCOMPARE(d.seeker_->Seek->maximum(), added.size() - 1);
    QCOMPARE(d.dispA_->image, picture(10 * (shown + 1)));
}

void TestCtDisp::showImg_data()
{
    QTest::addColumn<int>("idx");
    QTest::addColumn<int>("grey"); // of the picture shown afterwards
    QTest::newRow("first") << 0 << 10;
    QTest::newRow("below the list") << -1 << 30;
    QTest::newRow("one past the end") << 3 << 30;
}

void TestCtDisp::showImg()
{
    QFETCH(int, idx);
    QFETCH(int, grey);
    CtDisp d;
    for (int no : {1, 2, 3})
        d.addImg(no, picture(10 * no));
    QCOMPARE(d.dispA_->image, picture(30));
    d.showImg(idx);
    QCOMPARE(d.dispA_->image, picture(grey));
}

void TestCtDisp::clear()
{
    CtDisp d;
    d.addImg(7, picture(70));
    d.addImg(8, picture(80));
    // Paging with the seek control shows the entry at its index.
    d.seeker_->Index->setValue(0);
    QCOMPARE(d.dispA_->image, picture(70));
    d.seeker_->Index->setValue(1);
    QCOMPARE(d.dispA_->image, picture(80));
    d.clear();
    QCOMPARE(d.count(), 0);
    QVERIFY(d.getQImages().isEmpty());
    // The next run's first picture moves the index back to 0 and shows.
    d.addImg(2, picture(20));
    QCOMPARE(d.seeker_->index(), 0);
    QCOMPARE(d.dispA_->image, picture(20));
}

void TestCtDisp::indexThatStays()
{
    // The very first picture: the index is 0 already, yet it shows.
    CtDisp d;
    d.addImg(4, picture(40));
    QCOMPARE(d.seeker_->index(), 0);
    QCOMPARE(d.dispA_->image, picture(40));
    // The same after a clear that left the index at 0.
    d.clear();
    d.addImg(5, picture(50));
    QCOMPARE(d.seeker_->index(), 0);
    QCOMPARE(d.dispA_->image, picture(50));
}

void TestCtDisp::sliceNoInView_data()
{
    QTest::addColumn<QList<int>>("added"); // slice numbers; picture k has grey 10 (k + 1)
    QTest::addColumn<QString>("paging");   // "": as adding left it; "Dec"; or an index
    QTest::addColumn<int>("shownNo");
    QTest::addColumn<int>("shownK"); // the picture in view, by k
    QTest::newRow("the last added is not the last") << QList<int>{5, 3, 4} << "" << 5 << 0;
    QTest::newRow("paged to the first") << QList<int>{5, 3, 4} << "0" << 3 << 1;
    QTest::newRow("paged to the middle") << QList<int>{5, 3, 4} << "1" << 4 << 2;
    // One slice a step back, as the spin box steps.
    QTest::newRow("back with Dec") << QList<int>{120, 7, 64} << "Dec" << 64 << 2;
    QTest::newRow("one slice") << QList<int>{1998} << "" << 1998 << 0;
}

void TestCtDisp::sliceNoInView()
{
    QFETCH(QList<int>, added);
    QFETCH(QString, paging);
    QFETCH(int, shownNo);
    QFETCH(int, shownK);
    CtDisp d;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    auto *sliceNo = child<QLineEdit>(d, "SliceNo");
    QVERIFY(sliceNo->isReadOnly());
    QVERIFY(sliceNo->isVisible());
    for (int k = 0; k < added.size(); ++k)
        d.addImg(added[k], picture(10 * (k + 1)));
    if (paging == "Dec")
        QTest::mouseClick(child<QToolButton>(d, "Dec"), Qt::LeftButton);
    else if (!paging.isEmpty())
        child<QSpinBox>(d, "Index")->setValue(paging.toInt());
    QCOMPARE(d.dispA_->image, picture(10 * (shownK + 1)));
    QCOMPARE(sliceNo->text(), QString::number(shownNo));
    // Wide enough for six digits.
    QVERIFY(sliceNo->width() > sliceNo->fontMetrics().horizontalAdvance("000000"));
}

QTEST_MAIN(TestCtDisp)
#include "tst_ctdisp.moc"
