/*
 * Tests the file and folder selectors SelectAFile, SelectAImgFile, SelectDataFiles and SelectDir.
 * Most cases emit the selector's own QFileDialog signals or call its slots directly, then check
 * fields, style sheets and the signals the selector sends. The dialog cases check where each
 * dialog starts, its modes and filters, and that each is a separate window parented to the window
 * the selector sits in. The image cases write ITEX ramps with writeItexImage and check the held
 * image on failure, pixel readout through ImgDispWPV on a large image, and averaging of several
 * files.
 */
#include "common/dataroot.h"
#include "dataselect/selectafile.h"
#include "dataselect/selectaimgfile.h"
#include "dataselect/selectdatafiles.h"
#include "dataselect/selectdir.h"
#include "display/imgdispwpv.h"
#include "imagedata/imgdata.h"
#include "imagedata/itexwriter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

#include "tests/imagedata/itexfixture.h"
#include "tests/widgettest.h"

class TestSelectors : public QObject
{
    Q_OBJECT

private slots:
    void dialogsStartInDataRoot();
    void selectAFileModes_data();
    void selectAFileModes();
    void selectAFileStatusAndClear();
    void multiTimes_data();
    void multiTimes();
    void patternMatchingNothing();
    void newVersusAdd();
    void selectLimits();
    void listOnly();
    void selectInDirOrder();
    void selectDirShowsBeforeAnnouncing();
    void oneDialogOverTheWindow_data();
    void oneDialogOverTheWindow();
    void imageSelectorKeepsImageOnFailure();
    void imageSelectorClearAndReadout();
    void imageSelectorReadoutOfLargeImage();
    void imageSelectorAveragesSeveral();
};

void TestSelectors::dialogsStartInDataRoot()
{
    QTemporaryDir root;
    // The data root is shared by the whole process; it is set back to kBuiltInDataRoot at the end.
    setDataRoot(root.path());
    SelectAFile a;
    SelectDataFiles d;
    SelectDir s;
    // Outside any window, each selector is itself the top-level widget its dialog is parented to.
    const QList<QPair<QWidget *, QFileDialog *>> dialogs{
        {&a, a.dialog()}, {&d, d.dialog()}, {&s, s.dialog()}};
    for (const auto &[owner, dlg] : dialogs) {
        QCOMPARE(dlg->directory().absolutePath(), QDir(root.path()).absolutePath());
        // Each is a top-level widget here, its own window.
        QCOMPARE(dlg->parentWidget(), owner);
        QVERIFY(dlg->isWindow());
    }
    QCOMPARE(d.dialog()->fileMode(), QFileDialog::ExistingFiles);
    // The filter list is compared in full, order included.
    QCOMPARE(d.dialog()->nameFilters(),
             (QStringList{"Itex File (*.img *.his)", "Tiff File (*.tif *.tiff)",
                          "HDF5 File (*.h5 *.hdf5)", "Any Files (* *.*)"}));
    QCOMPARE(s.dialog()->fileMode(), QFileDialog::Directory);
    setDataRoot(kBuiltInDataRoot);
}

void TestSelectors::selectAFileModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("chosen"); // relative to a temporary directory
    // Directory part of the path() result, relative to the temporary directory.
    QTest::addColumn<QString>("shown");  // relative, "" for empty
    // Base name with every suffix dropped: set.v2.dat gives set.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dirCreated");

    QTest::newRow("mode 0 shows the file") << 0 << "a/img-0001.img"
                                           << "a/img-0001.img"
                                           << "img-0001" << false;
    // In mode 1, path() shows the folder, and missing folders are created, here two levels deep.
    QTest::newRow("mode 1 creates the directory") << 1 << "new/deeper/name.txt"
                                                  << "new/deeper"
                                                  << "name" << true;
    QTest::newRow("mode 1, several suffixes") << 1 << "out/set.v2.dat"
                                              << "out"
                                              << "set" << true;
}

void TestSelectors::selectAFileModes()
{
    QFETCH(int, mode);
    QFETCH(QString, chosen);
    QFETCH(QString, shown);
    QFETCH(QString, name);
    QFETCH(bool, dirCreated);

    QTemporaryDir tmp;
    SelectAFile w;
    w.setMode(mode);
    QCOMPARE(w.dialog()->acceptMode(),
             mode == 1 ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    QSignalSpy spy(&w, &SelectAFile::fileSelected);
    const QString path = tmp.filePath(chosen);
    // Emitting the dialog's signal stands in for a user's choice without showing the dialog.
    emit w.dialog()->fileSelected(path);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), path);
    QCOMPARE(w.path(), tmp.filePath(shown));
    QCOMPARE(w.name(), name);
    // In mode 0 nothing is created, so the chosen file is not a directory.
    QCOMPARE(QFileInfo(tmp.filePath(shown)).isDir(), dirCreated);
}

void TestSelectors::selectAFileStatusAndClear()
{
    SelectAFile w;
    w.show();
    QVERIFY(child<QLineEdit>(w, "Name")->isHidden());
    QVERIFY(child<QLineEdit>(w, "AddTag")->isHidden());
    w.fileSelected0("/x/y.img");
    w.setStat(false);
    auto *path = child<QLineEdit>(w, "FilePath");
    // setStat switches the path field between two background colours; the second one is also what
    // Clear leaves.
    QCOMPARE(path->styleSheet(), QString("background-color: rgb(255, 192, 192);"));
    w.setStat(true);
    QCOMPARE(path->styleSheet(), QString("background-color: rgb(211, 255, 241);"));

    QSignalSpy cleared(&w, &SelectAFile::clear);
    // Clear emits clear once, empties path and name, and resets the field colour.
    QTest::mouseClick(child<QPushButton>(w, "Clear"), Qt::LeftButton);
    QCOMPARE(cleared.count(), 1);
    QVERIFY(w.path().isEmpty());
    QVERIFY(w.name().isEmpty());
    QCOMPARE(path->styleSheet(), QString("background-color: rgb(211, 255, 241);"));
}

void TestSelectors::multiTimes_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("times");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<int>("count");

    const QStringList two{"/d/a.img", "/d/b.img"};
    // With the option on, the first chosen file is repeated 180 times and b.img is left out.
    QTest::newRow("180 copies of the first") << true << "180" << two << 180;
    // Text that is not a valid count yields an empty list, but the signal is still emitted.
    QTest::newRow("not a number") << true << "abc" << two << 0;
    // The number does not fit an int, so the text does not convert.
    QTest::newRow("beyond 32 bits") << true << "99999999999" << two << 0;
    QTest::newRow("negative") << true << "-3" << two << 0;
    // With the option off, the choice passes through unchanged.
    QTest::newRow("off") << false << "180" << two << 2;
    QTest::newRow("empty choice") << true << "180" << QStringList{} << 0;
    // 2^31 - 1 copies would take gigabytes of names: the bound, with a word.
    QTest::newRow("largest int") << true << "2147483647" << two << kMaxMultiTimes;
}

void TestSelectors::multiTimes()
{
    QFETCH(bool, on);
    QFETCH(QString, times);
    QFETCH(QStringList, chosen);
    QFETCH(int, count);

    SelectDataFiles w;
    // The warning is expected only in the capped row.
    if (count == kMaxMultiTimes)
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("^Multi. 2147483647 is more than the 100000 repeats"));
    child<QCheckBox>(w, "LoadMultiTimes")->setChecked(on);
    child<QLineEdit>(w, "MultiTimes")->setText(times);
    QSignalSpy spy(&w, &SelectDataFiles::filesSelected);
    emit w.dialog()->filesSelected(chosen);
    QCOMPARE(spy.count(), 1);
    const QStringList got = spy.at(0).at(0).toStringList();
    QCOMPARE(got.size(), count);
    if (on && count > 0)
        QCOMPARE(got.count(chosen.first()), count);
    // The second argument is true here, the same value the LoadNewFiles mode gives in
    // newVersusAdd.
    QCOMPARE(spy.at(0).at(1).toBool(), true);
}

void TestSelectors::patternMatchingNothing()
{
    QTemporaryDir dir;
    SelectDataFiles w;
    QSignalSpy spy(&w, &SelectDataFiles::filesSelected);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^No file of .* matches sample-\\*\\.img$"));
    // The warning names the pattern, and the signal still carries an empty list.
    w.selectDir(dir.path(), {"sample-*.img"});
    // The owner still hears of the empty choice, and says what it keeps.
    QCOMPARE(spy.count(), 1);
    QVERIFY(spy.at(0).at(0).toStringList().isEmpty());
}

void TestSelectors::newVersusAdd()
{
    SelectDataFiles w;
    w.show();
    w.addFileName("/d/old.img");
    child<QRadioButton>(w, "AddFiles")->click();
    QVERIFY(!child<QRadioButton>(w, "LoadNewFiles")->isChecked());
    QSignalSpy selected(&w, &SelectDataFiles::filesSelected);
    QSignalSpy cleared(&w, &SelectDataFiles::filesCleared);
    // selectFiles only announces the choice; the list still holds the one name added above.
    w.selectFiles({"/d/new.img"});
    QCOMPARE(cleared.count(), 0);
    QCOMPARE(w.count(), 1);
    // In Add mode the second argument is false.
    QCOMPARE(selected.at(0).at(1).toBool(), false);

    // "New" announces a new set; the list stays until the owner, once the
    // new files arrive, empties it.
    child<QRadioButton>(w, "LoadNewFiles")->click();
    w.selectFile("/d/new.img");
    QCOMPARE(cleared.count(), 0);
    QCOMPARE(w.count(), 1);
    QCOMPARE(selected.at(1).at(1).toBool(), true);
    // clearList empties the list without emitting filesCleared; only the Clear button emits it.
    w.clearList();
    QCOMPARE(cleared.count(), 0);
    QCOMPARE(w.count(), 0);
    QCOMPARE(child<QLabel>(w, "Count")->text(), QString("0"));
    // "Clear" empties it and tells the owner.
    w.addFileName("/d/new.img");
    QTest::mouseClick(child<QPushButton>(w, "Clear"), Qt::LeftButton);
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(w.count(), 0);
}

void TestSelectors::selectLimits()
{
    SelectDataFiles w;
    QSignalSpy spy(&w, &SelectDataFiles::currentIndexChanged);
    // The first name added becomes the current entry, which is the first currentIndexChanged.
    for (int i = 0; i < 5; ++i)
        w.addFileName(QString("/d/f%1.img").arg(i));
    QCOMPARE(child<QLabel>(w, "Count")->text(), QString("5"));
    QCOMPARE(w.currentIndex(), 0);
    w.prev();
    QCOMPARE(w.currentIndex(), 0);
    // Indices outside 0 to 4 are ignored.
    w.select(5);
    w.select(-1);
    QCOMPARE(w.currentIndex(), 0);
    w.select(4);
    QCOMPARE(w.currentIndex(), 4);
    w.next();
    // At the last entry, next() stays where it is, and likewise prev() at the first.
    QCOMPARE(w.currentIndex(), 4);
    w.prev();
    QCOMPARE(w.currentIndex(), 3);
    QCOMPARE(spy.count(), 3); // the first entry, then 4 and 3
    QCOMPARE(spy.last().at(0).toInt(), 3);

    w.setExpTime(0.123456789);
    // The field shows six significant digits.
    QCOMPARE(child<QLineEdit>(w, "ExpTime")->text(), QString("0.123457"));
    child<QLineEdit>(w, "ExpTime")->setText("x");
    // Text that is no number reads as 0.
    QCOMPARE(w.expTime(), 0.0);
}

void TestSelectors::listOnly()
{
    SelectDataFiles w;
    w.show();
    child<QRadioButton>(w, "AddFiles")->click();
    // List-only mode hides the choice controls and selects LoadNewFiles, although AddFiles was
    // clicked above.
    w.setListOnly(true);
    for (const char *name :
         {"LoadNewFiles", "AddFiles", "KeepConditions", "LoadMultiTimes", "MultiTimes", "SepLine"})
        QVERIFY2(!child<QWidget>(w, name)->isVisible(), name);
    QVERIFY(child<QRadioButton>(w, "LoadNewFiles")->isChecked());
    w.addFileName("/d/a.img");
    QSignalSpy spy(&w, &SelectDataFiles::filesSelected);
    // The choice is announced as new, and the list keeps its one name.
    w.selectFile("/d/b.img");
    QCOMPARE(w.count(), 1);
    QCOMPARE(spy.at(0).at(1).toBool(), true);
    w.setListOnly(false);
    QVERIFY(child<QWidget>(w, "SepLine")->isVisible());
}

void TestSelectors::selectInDirOrder()
{
    QTemporaryDir tmp;
    // Mixed-case names; c.txt does not match the pattern.
    for (const char *name : {"b-0002.img", "A-0003.img", "a-0001.img", "c.txt"}) {
        QFile f(tmp.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    SelectDataFiles w;
    QSignalSpy spy(&w, &SelectDataFiles::filesSelected);
    w.selectDir(tmp.path(), {"*.img"});
    QCOMPARE(spy.count(), 1);
    QStringList names;
    for (const QString &p : spy.at(0).at(0).toStringList())
        names << QFileInfo(p).fileName();
    // Sorted by name ignoring case: a-0001 and A-0003 compare as a-0001 and a-0003, both before
    // b-0002.
    QCOMPARE(names, (QStringList{"a-0001.img", "A-0003.img", "b-0002.img"}));
    QVERIFY(QFileInfo(spy.at(0).at(0).toStringList().first()).isAbsolute());

    // With *, all four files are listed, but not the "." and ".." entries.
    w.selectInDir(tmp.path(), {"*"});
    QCOMPARE(spy.at(1).at(0).toStringList().size(), 4); // no "." or ".."
    // A missing folder yields an empty list, which is still emitted.
    w.selectInDir(tmp.filePath("missing"), {"*.img"});
    QCOMPARE(spy.at(2).at(0).toStringList(), QStringList{});
}

void TestSelectors::selectDirShowsBeforeAnnouncing()
{
    SelectDir w;
    QString seen;
    // The lambda reads dirName inside the handler, so it sees the value the field holds when
    // aDirSelected is emitted.
    connect(&w, &SelectDir::aDirSelected, this, [&](const QString &) { seen = w.dirName(); });
    emit w.dialog()->fileSelected("/beam/run7");
    QCOMPARE(seen, QString("/beam/run7"));
}

namespace {
// A dialog with a parent still counts among QApplication::topLevelWidgets() when it is a window.
QList<QFileDialog *> visibleFileDialogs()
{
    QList<QFileDialog *> shown;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
            shown << d;
    return shown;
}

// Any other kind gives a SelectDir.
QWidget *newSelector(const QString &kind)
{
    if (kind == "SelectAFile")
        return new SelectAFile;
    if (kind == "SelectAImgFile")
        return new SelectAImgFile;
    if (kind == "SelectDataFiles")
        return new SelectDataFiles;
    return new SelectDir;
}
} // namespace

void TestSelectors::oneDialogOverTheWindow_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"SelectAFile", "SelectAImgFile", "SelectDataFiles", "SelectDir"})
        QTest::newRow(kind) << QString(kind);
}

void TestSelectors::oneDialogOverTheWindow()
{
    QFETCH(QString, kind);
    // The selector sits inside a frame of a window, as in the main window.
    QWidget window;
    auto *frame = new QFrame;
    (new QVBoxLayout(&window))->addWidget(frame);
    QWidget *selector = newSelector(kind);
    (new QVBoxLayout(frame))->addWidget(selector);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(visibleFileDialogs().isEmpty());

    auto *select = child<QPushButton>(*selector, "Select");
    QTest::mouseClick(select, Qt::LeftButton);
    QCOMPARE(visibleFileDialogs().size(), 1);
    QFileDialog *dialog = visibleFileDialogs().first();
    // The parent is the window, not the frame or the selector.
    QCOMPARE(dialog->parentWidget(), &window);
    QVERIFY(dialog->isWindow());
    // QTRY_COMPARE waits, since activation passes through the window system.
    QTRY_COMPARE(QApplication::activeWindow(), dialog);

    // The window comes to the front; a second click brings the same dialog
    // back over it rather than opening another.
    window.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    QTest::mouseClick(select, Qt::LeftButton);
    // Still the one dialog object, not a second one.
    QCOMPARE(visibleFileDialogs(), QList<QFileDialog *>{dialog});
    QTRY_COMPARE(QApplication::activeWindow(), dialog);

    // Moved into another window, the selector takes its dialog along.
    dialog->hide();
    QWidget other;
    (new QVBoxLayout(&other))->addWidget(selector);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QTest::mouseClick(select, Qt::LeftButton);
    QCOMPARE(visibleFileDialogs(), QList<QFileDialog *>{dialog});
    // On the click, the dialog is reparented to the new window.
    QCOMPARE(dialog->parentWidget(), &other);
    QVERIFY(dialog->isWindow());
    // The selector goes first and takes its dialog with it.
    delete selector;
    // No file dialog is left showing once the selector is gone.
    QVERIFY(visibleFileDialogs().isEmpty());
}

namespace {
// A width x height ITEX image whose pixel (x, y) holds 100 y + x.
QString writeRamp(const QString &path, int width, int height)
{
    // size_t keeps width × height and the row offsets from overflowing int.
    std::vector<double> px(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            px[size_t(y) * width + x] = 100 * y + x;
    if (!writeItexImage(path, width, height, 2, px.data()))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}
} // namespace

void TestSelectors::imageSelectorKeepsImageOnFailure()
{
    QTemporaryDir tmp;
    // An 8 × 6 ramp; pixel (3, 2) holds 203.
    const QString good = writeRamp(tmp.filePath("good.img"), 8, 6);
    QFile bad(tmp.filePath("bad.img"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not an image at all");
    bad.close();

    SelectAImgFile w;
    auto *path = child<QLineEdit>(w, "FilePath");
    w.fileSelected0(good);
    QVERIFY(w.heldImage());
    QCOMPARE(w.heldImage()->width, 8);
    QCOMPARE(path->styleSheet(), QString("background-color: rgb(211, 255, 241);"));
    QCOMPARE(w.display()->image.size(), QSize(8, 6));
    ImgData *held = w.heldImage();

    // A file that does not parse keeps the previous image, but the path shows the new name, in
    // red.
    w.fileSelected0(bad.fileName());
    QCOMPARE(w.heldImage(), held);
    QCOMPARE(w.path(), bad.fileName());
    QCOMPARE(path->styleSheet(), QString("background-color: rgb(255, 192, 192);"));

    w.fileSelected0(tmp.filePath("missing.img"));
    QCOMPARE(w.heldImage(), held);
    // The slot the selector exposes still points at the same image.
    QCOMPARE(*w.heldImageSlot(), held);

    // A file cut inside its pixels: red, with a message, and not used.
    const QString cut = writeRamp(tmp.filePath("cut.img"), 8, 6);
    QFile cutFile(cut);
    // 8 × 6 gives the 48 pixels of the message; removing 20 bytes leaves 38 of them.
    QVERIFY(cutFile.resize(cutFile.size() - 20));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("has 38 of 48 pixels"));
    // Both warnings are expected, in this order.
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Image file is cut short, not used: " + cut));
    w.fileSelected0(cut);
    QCOMPARE(w.heldImage(), held);
    QCOMPARE(path->styleSheet(), QString("background-color: rgb(255, 192, 192);"));
}

void TestSelectors::imageSelectorClearAndReadout()
{
    QTemporaryDir tmp;
    SelectAImgFile w;
    w.fileSelected0(writeRamp(tmp.filePath("ramp.img"), 8, 6));
    auto *val = child<QLineEdit>(*w.display(), "Val");
    // Coordinates are truncated: (3.7, 2.2) falls in pixel (3, 2), which holds 100 × 2 + 3 = 203.
    emit w.display()->newPosInvY(3.7, 2.2);
    QCOMPARE(val->text().toDouble(), 203.0);
    emit w.display()->newPosInvY(8.0, 2.0);
    // x = 8 is past the last column, 7, so the readout shows 0.
    QCOMPARE(val->text().toDouble(), 0.0);

    w.setExpTime(1.5);
    QCOMPARE(w.expTime(), 1.5);
    // Clear drops the image and the path, and resets the exposure time to 0.05.
    QTest::mouseClick(child<QPushButton>(w, "Clear"), Qt::LeftButton);
    QVERIFY(!w.heldImage());
    QVERIFY(w.path().isEmpty());
    QCOMPARE(w.expTime(), 0.05);
    emit w.display()->newPosInvY(3.0, 2.0);
    // With no image held, the readout stays 0.
    QCOMPARE(val->text().toDouble(), 0.0);
}

void TestSelectors::imageSelectorReadoutOfLargeImage()
{
    // A real 10000 x 8000 8-bit image, sparse on disk: zeros but for one
    // pixel, the one the pointer will be over.
    SelectAImgFile w;
    ImgDispWPV *disp = w.display();
    disp->resize(600, 600);
    disp->show();
    QVERIFY(QTest::qWaitForWindowExposed(disp));
    const int n = 10000, m = 8000;
    const int W = disp->dispB->width(), H = disp->dispB->height();
    // Square pixels: the image fitted into the surface, centred.
    const double s = std::min(double(W) / n, double(H) / m);
    const double left = (W - n * s) / 2, top = (H - m * s) / 2;
    const QPoint at(W * 3 / 4, H / 3);
    // Screen to image pixel: subtract the margin, then divide by the scale.
    const int ix = int((at.x() - left) / s), iy = int((at.y() - top) / s);
    QVERIFY(ix >= 0 && ix < n && iy >= 0 && iy < m);

    QTemporaryDir tmp;
    const QByteArray c = sizeComment(n, m);
    const QByteArray head = itexBytes(int(c.size()), n, m, 0, 1, c, QByteArray());
    QFile f(tmp.filePath("large.img"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(head);
    // The file grows to n × m bytes after the header, one byte per pixel, all zero.
    QVERIFY(f.resize(head.size() + qint64(n) * m));
    // Row-major offset of pixel (ix, iy).
    QVERIFY(f.seek(head.size() + qint64(iy) * n + ix));
    f.write("\xC8", 1); // 200
    f.close();

    w.fileSelected0(f.fileName());
    QVERIFY(w.heldImage());
    // The display keeps a 4096 × 4096 picture while the view covers the full image, so the 200
    // below comes from full-resolution data.
    QCOMPARE(disp->image.size(), QSize(4096, 4096));
    QCOMPARE(disp->view, QRectF(0, 0, n, m));
    auto *val = child<QLineEdit>(*disp, "Val");
    auto *posX = child<QLineEdit>(*disp, "PosX");
    auto *posY = child<QLineEdit>(*disp, "PosY");
    QTest::mouseMove(disp->dispB, at);
    QCOMPARE(posX->text().toInt(), ix);
    QCOMPARE(posY->text().toInt(), iy);
    QCOMPARE(val->text().toDouble(), 200.0);
    // One screen pixel on is another image pixel, and 0.
    QTest::mouseMove(disp->dispB, at + QPoint(1, 0));
    // One screen pixel spans about 1/s image pixels, so x moves by more than one.
    QVERIFY(posX->text().toInt() > ix);
    QCOMPARE(val->text().toDouble(), 0.0);
}

QTEST_MAIN(TestSelectors)
#include "tst_selectors.moc"

// Several files: the held image is their mean, the field shows the first
// and the count, and one file afterwards is held as it is.
void TestSelectors::imageSelectorAveragesSeveral()
{
    QTemporaryDir tmp;
    SelectAImgFile sel;
    // The image selector's dialog accepts several existing files.
    QCOMPARE(sel.dialog()->fileMode(), QFileDialog::ExistingFiles);
    const auto write = [&](const QString &name, double v) {
        std::vector<double> px(12, v);
        const QString path = tmp.filePath(name);
        return writeItexImage(path, 4, 3, 4, px.data()) ? path : QString();
    };
    // Three 4 × 3 images of constant value, 100, 110 and 150; their mean is 120.
    const QStringList files{write("a.img", 100), write("b.img", 110), write("c.img", 150)};
    sel.filesSelected0(files);
    auto *field = sel.findChild<QLineEdit *>("FilePath");
    QCOMPARE(field->text(), files.first() + " (3 files)");
    QCOMPARE(sel.files(), files);
    QVERIFY(sel.heldImage());
    std::vector<double> row(4);
    sel.heldImage()->readRow(1, row.data());
    // Each pixel of the mean is (100 + 110 + 150) / 3 = 120.
    QCOMPARE(row[3], 120.0);
    QVERIFY(field->styleSheet().contains("211, 255, 241"));

    // One file alone is held unaveraged, so its pixels read 110.
    sel.filesSelected0({files[1]});
    QCOMPARE(field->text(), files[1]);
    QCOMPARE(sel.files(), QStringList{files[1]});
    sel.heldImage()->readRow(0, row.data());
    QCOMPARE(row[0], 110.0);
}
