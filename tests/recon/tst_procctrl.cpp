/*
 * Tests the ProcCtrl settings widget through its setters and getters and through simulated user
 * input: text typed into fields, mouse clicks on buttons, radio buttons and the check box, and
 * combo-box choices. Each slot builds its own ProcCtrl, so nothing carries over between tests.
 * Signal spies count the update signals, to check that a real change is announced once and an
 * unchanged value not at all. Each slot ending in _data feeds rows to the slot of the same name,
 * which runs once per row. Some slots show the widget and wait for it to be exposed before they
 * send it keyboard or mouse input.
 */
#include "recon/calcconds.h"
#include "recon/procctrl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include "tests/widgettest.h"

// Registers RampFilter with Qt's meta-type system, so QTest::addColumn<RampFilter> and QFETCH can
// carry it in the data rows of fillCalcConds.
Q_DECLARE_METATYPE(RampFilter)

namespace {
// Chooses item `index` of a combo box as the user does.
void choose(QComboBox *box, int index)
{
    // setCurrentIndex alone does not emit activated, which Qt emits only on a user's choice;
    // emitting it by hand makes the widget's handlers for activated run as they would for a real
    // pick.
    box->setCurrentIndex(index);
    emit box->activated(index);
}
} // namespace

class TestProcCtrl : public QObject
{
    Q_OBJECT

private:
    // Types the text into a field and leaves it, as a user does.
    void type(ProcCtrl &p, const char *field, const QString &text)
    {
        // Focus goes to the field first, so the key events reach it.
        QLineEdit *e = child<QLineEdit>(p, field);
        e->setFocus();
        // Selecting all makes the typed text replace the old contents; otherwise typing "21" into
        // "11" would leave "1121".
        e->selectAll();
        QTest::keyClicks(e, text);
        // Return ends the edit, which is when the widget takes the new text.
        QTest::keyClick(e, Qt::Key_Return);
    }

private slots:
    void initialState();
    void typedValues_data();
    void typedValues();
    void settersNotifyOnlyOnChange();
    void silentSetters();
    void recordAndClear();
    void recordedText_data();
    void recordedText();
    void rotationAxis();
    void partialFrameFollowsBox();
    void fillCalcConds_data();
    void fillCalcConds();
    void maxThreads();
    void ringRemoval();
};

void TestProcCtrl::initialState()
{
    ProcCtrl p;
    // These defaults are the baseline that the other slots change from.
    QCOMPARE(p.windowTitle(), QString("Proc Control"));
    QCOMPARE(p.sliceNo(), 1000);
    QCOMPARE(p.cor(), 1000.0);
    QCOMPARE(p.rotAxIsV(), false);
    QVERIFY(child<QRadioButton>(p, "RotAxH")->isChecked());
    QCOMPARE(p.recSlice1(), -1);
    QCOMPARE(p.recSlice2(), -1);
    QCOMPARE(p.sliceFrom(), 0);
    QCOMPARE(p.sliceTo(), 2047);
    QCOMPARE(p.sliceStep(), 1);
    QCOMPARE(p.dataSetRangeDeg(), 180.0);
    QCOMPARE(p.dataSetUsingImages(), 180);
    QVERIFY(!p.usePartialDataSet());
    QVERIFY(child<QFrame>(p, "UsePartialDataSetParams")->isHidden());
    // The label shows a slash followed by the highest thread count; maxThreads checks that it
    // follows setMaxThreads.
    QCOMPARE(child<QLabel>(p, "MaxThreads")->text(), QString("/32"));
    QCOMPARE(p.rampFilter(), RampFilter::Ramp);
    QCOMPARE(child<QComboBox>(p, "RampWindow")->count(), 6);
    QCOMPARE(p.ringRemoval().method, RingMethod::None);
    QCOMPARE(child<QComboBox>(p, "Rings")->count(), 4);
    // With no ring removal chosen, the strength field is disabled; ringRemoval checks that
    // choosing a method enables it.
    QVERIFY(!child<QLineEdit>(p, "RingStrength")->isEnabled());
    // The style sheet is compared as an exact string, so even a change in spacing fails this
    // check.
    QCOMPARE(child<QLineEdit>(p, "Cor")->styleSheet(),
             QString("background-color: rgb(255, 255, 255);"));
}

void TestProcCtrl::typedValues_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    // The expected number of corUpdated and sliceNoUpdated signals after one typed entry.
    QTest::addColumn<int>("corSignals");
    QTest::addColumn<int>("sliceSignals");
    QTest::addColumn<double>("cor");
    QTest::addColumn<int>("slice");

    // "1000.0" parses to the current value 1000, so nothing changes and no signal is sent: values
    // are compared, not text.
    QTest::newRow("same CoR written differently") << "Cor"
                                                  << "1000.0" << 0 << 0 << 1000.0 << 1000;
    QTest::newRow("new CoR") << "Cor"
                             << "1023.5" << 1 << 0 << 1023.5 << 1000;
    // Text that is not a number is refused: the CoR stays 1000 and no signal is sent.
    QTest::newRow("CoR not a number is refused") << "Cor"
                                                 << "abc" << 0 << 0 << 1000.0 << 1000;
    QTest::newRow("same slice") << "SliceNo"
                                << "1000" << 0 << 0 << 1000.0 << 1000;
    // A new slice number changes only the slice: one sliceNoUpdated signal, no corUpdated.
    QTest::newRow("new slice") << "SliceNo"
                               << "600" << 0 << 1 << 1000.0 << 600;
}

void TestProcCtrl::typedValues()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(int, corSignals);
    QFETCH(int, sliceSignals);
    QFETCH(double, cor);
    QFETCH(int, slice);

    ProcCtrl p;
    // The window must be shown and exposed, or the typed key events would not reach the field.
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    QSignalSpy corSpy(&p, &ProcCtrl::corUpdated);
    QSignalSpy sliceSpy(&p, &ProcCtrl::sliceNoUpdated);
    // The field name arrives as a QString from the data row and is turned into the char pointer
    // that type() takes.
    type(p, field.toLatin1().constData(), text);
    QCOMPARE(corSpy.count(), corSignals);
    QCOMPARE(sliceSpy.count(), sliceSignals);
    QCOMPARE(p.cor(), cor);
    QCOMPARE(p.sliceNo(), slice);
}

void TestProcCtrl::settersNotifyOnlyOnChange()
{
    ProcCtrl p;
    QSignalSpy sliceSpy(&p, &ProcCtrl::sliceNoUpdated);
    QSignalSpy corSpy(&p, &ProcCtrl::corUpdated);
    p.setSliceNo(600);
    // Setting the same value again must not emit a second time, so the spy counts 1.
    p.setSliceNo(600);
    QCOMPARE(sliceSpy.count(), 1);
    QCOMPARE(child<QLineEdit>(p, "SliceNo")->text(), QString("600"));
    p.setCor(1023.456789);
    p.setCor(1023.456789);
    QCOMPARE(corSpy.count(), 1);
    // The field shows the CoR rounded to two decimals, 1023.456789 as "1023.46", while cor() still
    // returns the full value, so the getter does not read back from the text.
    QCOMPARE(child<QLineEdit>(p, "Cor")->text(), QString("1023.46"));
    QCOMPARE(p.cor(), 1023.456789);

    QSignalSpy partialSpy(&p, &ProcCtrl::usePartialDataSetUpdated);
    // The same once-per-change rule holds for the partial data set flag.
    p.setUsePartialDataSet(true);
    p.setUsePartialDataSet(true);
    QCOMPARE(partialSpy.count(), 1);
}

void TestProcCtrl::silentSetters()
{
    ProcCtrl p;
    QSignalSpy origin(&p, &ProcCtrl::angleOriginUpdated);
    QSignalSpy range(&p, &ProcCtrl::dataSetRangeUpdated);
    p.setAngleOriginDeg(90);
    p.setDataSetRangeDeg(360);
    p.setSliceFrom(5);
    p.setSliceTo(7);
    p.setSliceStep(2);
    p.setDataSetImages(900);
    p.setDataSetUsingImages(450);
    p.setDataSetStartImageNo(3);
    // Only the angle-origin and range signals are spied on; none of these setters emits either of
    // them.
    QCOMPARE(origin.count() + range.count(), 0);
    QCOMPARE(p.angleOriginDeg(), 90.0);
    QCOMPARE(p.dataSetRangeDeg(), 360.0);
    // Packs three values into one comparison, 5·100 + 7·10 + 2 = 572; this only tells them apart
    // while each is a single digit.
    QCOMPARE(p.sliceFrom() * 100 + p.sliceTo() * 10 + p.sliceStep(), 572);
    QCOMPARE(p.dataSetImages(), 900);
    QCOMPARE(p.dataSetUsingImages(), 450);
    QCOMPARE(p.dataSetStartImageNo(), 3);
}

void TestProcCtrl::recordAndClear()
{
    ProcCtrl p;
    p.setSliceNo(600);
    p.setCor(1023.5);
    // Each click records the current CoR and slice; the next click moves the earlier record into
    // the second slot.
    QTest::mouseClick(child<QPushButton>(p, "RecCoR"), Qt::LeftButton);
    p.setSliceNo(1400);
    p.setCor(1024);
    QTest::mouseClick(child<QPushButton>(p, "RecCoR"), Qt::LeftButton);
    // The newest record goes to slot 1, and 1024 is shown with no decimals.
    QCOMPARE(child<QLineEdit>(p, "RecordedCoR1")->text(), QString("1024 at 1400"));
    QCOMPARE(child<QLineEdit>(p, "RecordedCoR2")->text(), QString("1023.5 at 600"));
    QCOMPARE(p.recSlice2(), 600);
    QCOMPARE(p.recCor2(), 1023.5);

    // Clearing empties both texts and sets both recorded slices back to -1, the value for no
    // record.
    QTest::mouseClick(child<QPushButton>(p, "ClearRecCoR"), Qt::LeftButton);
    QVERIFY(child<QLineEdit>(p, "RecordedCoR1")->text().isEmpty());
    QVERIFY(child<QLineEdit>(p, "RecordedCoR2")->text().isEmpty());
    QCOMPARE(p.recSlice1(), -1);
    QCOMPARE(p.recSlice2(), -1);

    // setRecordedCoR2 writes slot 2 directly, without going through slot 1.
    p.setRecordedCoR2(12, 3.25);
    QCOMPARE(child<QLineEdit>(p, "RecordedCoR2")->text(), QString("3.25 at 12"));
}

void TestProcCtrl::recordedText_data()
{
    QTest::addColumn<int>("slice");
    QTest::addColumn<double>("cor");
    QTest::addColumn<QString>("text");
    QTest::newRow("half pixel") << 600 << 1023.5 << "1023.5 at 600";
    // Recorded values keep every digit, unlike the CoR field, which rounds to two decimals.
    QTest::newRow("many digits kept") << 7 << 1023.123456789 << "1023.123456789 at 7";
    // Slice -1 means no record, so the text is empty whatever the CoR.
    QTest::newRow("none") << -1 << 1000.0 << "";
    // Slice 0 is a real record and is shown.
    QTest::newRow("slice 0") << 0 << 0.0 << "0 at 0";
}

void TestProcCtrl::recordedText()
{
    QFETCH(int, slice);
    QFETCH(double, cor);
    QFETCH(QString, text);
    QCOMPARE(recordedCoRText(slice, cor), text);
}

void TestProcCtrl::rotationAxis()
{
    ProcCtrl p;
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    QSignalSpy spy(&p, &ProcCtrl::rotAxUpdated);
    // RotAxH is already checked, so clicking it changes nothing and emits nothing.
    QTest::mouseClick(child<QRadioButton>(p, "RotAxH"), Qt::LeftButton);
    QCOMPARE(spy.count(), 0);
    QTest::mouseClick(child<QRadioButton>(p, "RotAxV"), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QVERIFY(p.rotAxIsV());
    // The two radio buttons exclude each other: checking V unchecks H.
    QVERIFY(!child<QRadioButton>(p, "RotAxH")->isChecked());
}

void TestProcCtrl::partialFrameFollowsBox()
{
    ProcCtrl p;
    // isVisible is true only while every ancestor is visible, so the window must be shown for the
    // frame's visibility to be tested.
    p.show();
    auto *frame = child<QFrame>(p, "UsePartialDataSetParams");
    QTest::mouseClick(child<QCheckBox>(p, "UsePartialDataSet"), Qt::LeftButton);
    QVERIFY(frame->isVisible());
    p.setUsePartialDataSet(false);
    // The programmatic setter hides the frame as well, not only a click on the box.
    QVERIFY(!frame->isVisible());
}

void TestProcCtrl::fillCalcConds_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("partial");
    QTest::addColumn<int>("expectedStep");
    QTest::addColumn<int>("expectedStart");
    QTest::addColumn<int>("expectedUsing");
    QTest::addColumn<QString>("filterItem");
    QTest::addColumn<RampFilter>("expectedWindow");

    // The step's sign follows the direction from sliceFrom to sliceTo and its size comes from the
    // step typed: 100 to 10 with 5 or -5 gives -5, and 10 to 100 with -5 gives 5.
    QTest::newRow("descending range")
        << 100 << 10 << 5 << false << -5 << 0 << 900 << "Ramp" << RampFilter::Ramp;
    QTest::newRow("descending, negative step")
        << 100 << 10 << -5 << false << -5 << 0 << 900 << "Hann" << RampFilter::Hann;
    QTest::newRow("ascending, negative step")
        << 10 << 100 << -5 << false << 5 << 0 << 900 << "Shepp-Logan" << RampFilter::SheppLogan;
    // With the partial data set on, the start image 7 and 450 images are used; with it off, the
    // start is 0 and all 900 images are used.
    QTest::newRow("partial on") << 0 << 0 << 1 << true << 1 << 7 << 450
                                << "Unpadded ramp (earlier results)" << RampFilter::Unpadded;
}

void TestProcCtrl::fillCalcConds()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, step);
    QFETCH(bool, partial);
    QFETCH(int, expectedStep);
    QFETCH(int, expectedStart);
    QFETCH(int, expectedUsing);
    QFETCH(QString, filterItem);
    QFETCH(RampFilter, expectedWindow);

    ProcCtrl p;
    auto *filter = child<QComboBox>(p, "RampWindow");
    // Guards the row's item text: if it were missing, findText would give -1 and
    // setCurrentIndex(-1) would quietly clear the box.
    QVERIFY(filter->findText(filterItem) >= 0);
    filter->setCurrentIndex(filter->findText(filterItem));
    // 8 threads is within the maximum of 10, so it reaches the conditions unclamped.
    p.setMaxThreads(10);
    p.setThreads(8);
    p.setSliceFrom(from);
    p.setSliceTo(to);
    p.setSliceStep(step);
    p.setDataSetImages(900);
    p.setDataSetStartImageNo(7);
    p.setDataSetUsingImages(450);
    p.setUsePartialDataSet(partial);
    p.setAngleOriginDeg(12.5);
    p.setCor(1001.5);
    // Only slot 1 is recorded, so slot 2 must come through as -1.
    p.setRecordedCoR1(5, 999);

    CalcConds c;
    p.fillCalcConds(c);
    QCOMPARE(c.sliceStep, expectedStep);
    QCOMPARE(c.startImageNo, expectedStart);
    QCOMPARE(c.usingImages, expectedUsing);
    QCOMPARE(c.sliceFrom, from);
    QCOMPARE(c.sliceTo, to);
    QCOMPARE(c.threads, 8);
    QCOMPARE(c.dataSetImages, 900);
    QCOMPARE(c.angleOrigin, 12.5);
    QCOMPARE(c.cor, 1001.5);
    QCOMPARE(c.recordedSlice1, 5);
    QCOMPARE(c.recordedCor1, 999.0);
    QCOMPARE(c.recordedSlice2, -1);
    QCOMPARE(c.rampFilter, expectedWindow);
    // The setter also moves the combo box to the matching item.
    p.setFilterWindow(RampFilter::Cosine);
    QCOMPARE(filter->currentText(), QString("Cosine"));
}

void TestProcCtrl::maxThreads()
{
    ProcCtrl p;
    p.setMaxThreads(4);
    QCOMPARE(child<QLabel>(p, "MaxThreads")->text(), QString("/4"));
    p.setThreads(9);
    // A thread count above the maximum is clamped to it: 9 becomes 4.
    QCOMPARE(p.threads(), 4);
}

// Choosing a method shows its default strength; a typed strength counts; a
// strength that is no positive number falls back to the default; each
// change is announced once and reaches the run's conditions.
void TestProcCtrl::ringRemoval()
{
    ProcCtrl p;
    QSignalSpy changed(&p, &ProcCtrl::ringRemovalUpdated);
    auto *box = child<QComboBox>(p, "Rings");
    auto *strength = child<QLineEdit>(p, "RingStrength");
    // Items are found by their data strings, not by their shown text.
    choose(box, box->findData("sorting"));
    QCOMPARE(changed.count(), 1);
    // Choosing "sorting" fills in 11 as its default strength and enables the field.
    QCOMPARE(strength->text(), QString("11"));
    QVERIFY(strength->isEnabled());
    type(p, "RingStrength", "21");
    QCOMPARE(changed.count(), 2);
    QCOMPARE(p.ringRemoval().strength, 21.0);
    // Typing the current strength again sends no signal.
    type(p, "RingStrength", "21");
    QCOMPARE(changed.count(), 2);
    // Outside what the method can use: refused, the last good value stays.
    type(p, "RingStrength", "-3");
    QCOMPARE(p.ringRemoval().strength, 21.0);
    QCOMPARE(changed.count(), 2);
    // A new method replaces the typed 21 with its own default, 2 for wavelet-fft.
    choose(box, box->findData("wavelet-fft"));
    QCOMPARE(p.ringRemoval().method, RingMethod::WaveletFft);
    QCOMPARE(strength->text(), QString("2"));
    CalcConds c;
    p.fillCalcConds(c);
    QCOMPARE(c.ringRemoval.method, RingMethod::WaveletFft);
    QCOMPARE(c.ringRemoval.strength, 2.0);
    const int before = changed.count();
    // A setter call with the current method and strength emits nothing.
    p.setRingRemoval({RingMethod::WaveletFft, 2});
    QCOMPARE(changed.count(), before);
    p.setRingRemoval({RingMethod::None, 5});
    QCOMPARE(changed.count(), before + 1);
    // With no method, the given strength 5 is dropped: it reads as 0 and the field is emptied.
    QCOMPARE(p.ringRemoval().strength, 0.0);
    QVERIFY(strength->text().isEmpty());
    QCOMPARE(box->currentData().toString(), QString("none"));
}

QTEST_MAIN(TestProcCtrl)
#include "tst_procctrl.moc"
