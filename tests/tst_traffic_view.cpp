#include "app/ColouredTrafficModel.h"
#include "app/TrafficView.h"
#include "record/TrafficModel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QMap>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr std::uint32_t Green = 0xFF008000;
constexpr std::uint32_t Black = 0xFF000000;

QByteArray Line(int number) { return QByteArray::number(number) + ':' + QByteArray(20, 'x'); }

std::span<const std::uint8_t> Span(const QByteArray& bytes)
{
    return { reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()) };
}

// Each line has a time of its own, which the view does not show.
TimeStamp TimeOf(int number) { return { 10, 0, number / 1000 % 60, number % 1000 }; }

TrafficLineStyle Received(int number)
{
    return { DisplayMode::Text, TimeOf(number), false, Green, TrafficLineKind::Received };
}

// A line as Copy gives it: its time, its direction, its text.
QString Copied(int number, const char* direction = "received")
{
    const TimeStamp time = TimeOf(number);
    return QString("%1:%2:%3.%4 %5 ")
               .arg(time.hours, 2, 10, QChar('0'))
               .arg(time.minutes, 2, 10, QChar('0'))
               .arg(time.seconds, 2, 10, QChar('0'))
               .arg(time.milliseconds, 3, 10, QChar('0'))
               .arg(QString(direction).leftJustified(8))
        + QString(13, QLatin1Char(' ')) + Line(number);
}

QString RowText(const QAbstractItemModel& model, int row)
{
    return model.index(row, 0).data(Qt::DisplayRole).toString();
}

// The number at the start of each row, and whether each follows the one before.
bool RowsRunWithoutGaps(const QAbstractItemModel& model, int first)
{
    for (int row = 0; row < model.rowCount(); ++row)
        if (RowText(model, row).section(':', 0, 0).toInt() != first + row)
            return false;
    return true;
}

} // namespace

class TrafficViewTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void keepsNewestLinesInOrderAndColour_data();
    void keepsNewestLinesInOrderAndColour();
    void batchBecomesRowsAtNextFrame();
    void followsNewestUnlessReaderScrolledUp();
    void readerKeepsPlaceWhileOldestGo();
    void followsNewestWhileCurrentRowIsDropped();
    void dragSelectionKeepsToItsLinesWhileOldestGo();
    void copyLeavesOutLinesDroppedBeforeTheirRowsGo();
    void copiesSelectedLinesInOrder();
    void contextMenuOffersBothCopiesSelectAllClear();
    void typingNeverEditsALine();

private:
    void Make(int lineCap, std::size_t byteBudget = TrafficLineRing::NoByteBudget);
    // Hands lines over as one batch, as a link does with what it has received.
    void Flood(int first, int end);
    QScrollBar* Vertical() const { return view->verticalScrollBar(); }
    QString TopRowText() const { return view->indexAt(QPoint(2, 2)).data().toString(); }

    std::unique_ptr<TrafficModel> model;
    // The model as the window's view shows it.
    ColouredTrafficModel* shown = nullptr;
    std::unique_ptr<TrafficView> view;
};

void TrafficViewTest::init() { Make(1000); }

void TrafficViewTest::cleanup()
{
    view.reset();
    model.reset();
}

void TrafficViewTest::Make(int lineCap, std::size_t byteBudget)
{
    view.reset();
    model = std::make_unique<TrafficModel>(std::size_t(lineCap), byteBudget);
    // Checks every change the model announces against Qt's rules for models.
    new QAbstractItemModelTester(
        model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest, model.get());
    shown = new ColouredTrafficModel(model.get());
    new QAbstractItemModelTester(
        shown, QAbstractItemModelTester::FailureReportingMode::QtTest, shown);
    view = std::make_unique<TrafficView>();
    view->setModel(shown);
    view->resize(400, 300);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
}

void TrafficViewTest::Flood(int first, int end)
{
    const TrafficModel::Batch batch(*model);
    for (int number = first; number < end; ++number)
        model->Append(Span(Line(number)), Received(number));
}

void TrafficViewTest::keepsNewestLinesInOrderAndColour_data()
{
    QTest::addColumn<int>("lineCap");
    QTest::addColumn<int>("byteBudget");
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("rowsKept");
    // Line(n) for n < 1000 is 22 to 24 bytes long.
    QTest::newRow("cap drops the oldest") << 100 << 0 << 350 << 100;
    QTest::newRow("budget drops the oldest") << 1000 << 24 * 50 << 700 << 50;
    QTest::newRow("fewer than both") << 100 << 0 << 40 << 40;
}

// Lines go in one by one and in batches; the rows are the newest lines in order, each in its
// colour and kind and with its own time, however many the cap or the byte budget dropped.
void TrafficViewTest::keepsNewestLinesInOrderAndColour()
{
    QFETCH(int, lineCap);
    QFETCH(int, byteBudget);
    QFETCH(int, lineCount);
    QFETCH(int, rowsKept);
    Make(lineCap, byteBudget > 0 ? std::size_t(byteBudget) : TrafficLineRing::NoByteBudget);
    // Every twentieth line is sent, the others come in batches.
    for (int number = 0; number < lineCount; number += 20) {
        const TrafficLineStyle sent { DisplayMode::Text, TimeOf(number), false, Black,
            TrafficLineKind::Sent };
        model->Append(Span(Line(number)), sent);
        Flood(number + 1, std::min(lineCount, number + 20));
    }
    QTRY_VERIFY_WITH_TIMEOUT(model->UpToDate(), 1000);
    QCOMPARE(model->rowCount(), rowsKept);
    QVERIFY(RowsRunWithoutGaps(*model, lineCount - rowsKept));
    for (int row = 0; row < rowsKept; ++row) {
        const QModelIndex index = model->index(row, 0);
        const bool sent = (lineCount - rowsKept + row) % 20 == 0;
        QCOMPARE(index.data(TrafficModel::ColourRole).toUInt(), sent ? Black : Green);
        // The view's rows are the model's, each with its colour as the brush views paint with.
        const QModelIndex shownIndex = shown->index(row, 0);
        QCOMPARE(shownIndex.data(Qt::ForegroundRole).value<QBrush>().color(),
            QColor::fromRgba(sent ? Black : Green));
        QCOMPARE(shownIndex.data().toString(), index.data().toString());
        QCOMPARE(index.data(TrafficModel::KindRole).toInt(),
            int(sent ? TrafficLineKind::Sent : TrafficLineKind::Received));
        QCOMPARE(index.data(TrafficModel::LineNumberRole).toULongLong(),
            qulonglong(lineCount - rowsKept + row));
        QCOMPARE(index.data(TrafficModel::TimedEntryRole).toString(),
            Copied(lineCount - rowsKept + row, sent ? "sent" : "received"));
    }
}

// Lines of a batch wait for the next frame and then become rows in one change; a line outside a
// batch is a row at once, together with the lines that waited before it.
void TrafficViewTest::batchBecomesRowsAtNextFrame()
{
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    Flood(0, 300);
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(!model->UpToDate());
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 300, 5000);
    QCOMPARE(inserted.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(view->PaintedEnd(), qulonglong(300), 1000);

    Flood(300, 310);
    model->Append(Span("typed"), TrafficLineStyle { DisplayMode::Hex, {}, false, Black });
    QCOMPARE(model->rowCount(), 311);
    QCOMPARE(RowText(*model, 310), QString("{74}{79}{70}{65}{64}"));
    QCOMPARE(RowText(*model, 309), QString(Line(309)));
}

void TrafficViewTest::followsNewestUnlessReaderScrolledUp()
{
    Flood(0, 200);
    QTRY_COMPARE(model->rowCount(), 200);
    QVERIFY(Vertical()->maximum() > 0);
    QCOMPARE(Vertical()->value(), Vertical()->maximum());
    QTRY_COMPARE(view->PaintedEnd(), qulonglong(200));

    Vertical()->setValue(10);
    const QString read = TopRowText();
    Flood(200, 300);
    QTRY_COMPARE(model->rowCount(), 300);
    QCOMPARE(Vertical()->value(), 10);
    QCOMPARE(TopRowText(), read);

    // Back at the bottom, the view follows again.
    Vertical()->setValue(Vertical()->maximum());
    Flood(300, 400);
    QTRY_COMPARE(model->rowCount(), 400);
    QCOMPARE(Vertical()->value(), Vertical()->maximum());
    const int lastFullRowY = (view->VisibleRows() - 1) * view->fontMetrics().lineSpacing() + 2;
    QCOMPARE(view->indexAt(QPoint(2, lastFullRowY)).row(), 399);
}

// With the view full, each new line drops the oldest; the line being read stays where it is on
// the screen until it is dropped itself.
void TrafficViewTest::readerKeepsPlaceWhileOldestGo()
{
    Make(200);
    Flood(0, 200);
    QTRY_COMPARE(model->rowCount(), 200);
    Vertical()->setValue(120);
    const QString read = TopRowText();
    QCOMPARE(read, QString(Line(120)));

    Flood(200, 250);
    QTRY_VERIFY(model->UpToDate());
    QCOMPARE(RowText(*model, 0), QString(Line(50)));
    QCOMPARE(TopRowText(), read);
    QCOMPARE(Vertical()->value(), 70);

    // Lines shown one at a time move it just the same.
    for (int number = 250; number < 260; ++number)
        model->Append(Span(Line(number)), Received(number));
    QCOMPARE(TopRowText(), read);

    // Once the line read is gone, the view shows the oldest kept.
    for (int number = 260; number < 400; ++number)
        model->Append(Span(Line(number)), Received(number));
    QCOMPARE(Vertical()->value(), 0);
    QCOMPARE(TopRowText(), QString(Line(200)));
}

// A current row (the user clicked one) that the cap drops moves the current index; that must not
// stop the view from following the newest row.
void TrafficViewTest::followsNewestWhileCurrentRowIsDropped()
{
    Make(200);
    Flood(0, 200);
    QTRY_COMPARE(model->rowCount(), 200);
    view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(view->currentIndex().row(), Vertical()->value());
    // Past the base class's delayed scroll to a clicked row.
    QTest::qWait(QApplication::doubleClickInterval() + 200);
    Vertical()->setValue(Vertical()->maximum());
    int next = 200;
    for (int round = 0; round < 25; ++round) {
        Flood(next, next + 10);
        next += 10;
        QTRY_VERIFY(model->UpToDate());
        QCOMPARE(Vertical()->value(), Vertical()->maximum());
    }
    QCOMPARE(
        view->indexAt(QPoint(2, 2)).data().toString(), QString(Line(next - view->VisibleRows())));
}

// Where a drag began stays on its line while the lines above it go.
void TrafficViewTest::dragSelectionKeepsToItsLinesWhileOldestGo()
{
    Make(200);
    Flood(0, 200);
    QTRY_COMPARE(model->rowCount(), 200);
    Vertical()->setValue(100);
    const int height = view->fontMetrics().lineSpacing();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(5, 2 * height + 2));
    QTest::mouseMove(view->viewport(), QPoint(5, 4 * height + 2));
    QCOMPARE(view->SelectedText(TrafficView::CopyForm::AsShown),
        QString(Line(102) + '\n' + Line(103) + '\n' + Line(104) + '\n'));
    Flood(200, 250);
    QTRY_VERIFY(model->UpToDate());
    QCOMPARE(view->indexAt(QPoint(2, 2 * height + 2)).data().toString(), QString(Line(102)));
    QTest::mouseMove(view->viewport(), QPoint(5, 5 * height + 2));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(5, 5 * height + 2));
    QStringList expected;
    for (int number = 102; number <= 105; ++number)
        expected << Line(number);
    QCOMPARE(view->SelectedText(TrafficView::CopyForm::AsShown), expected.join('\n') + '\n');
}

// Lines the store drops while a batch is open keep their rows until the next frame; a copy then
// leaves them out rather than giving empty lines.
void TrafficViewTest::copyLeavesOutLinesDroppedBeforeTheirRowsGo()
{
    Make(100);
    Flood(0, 100);
    QTRY_COMPARE(model->rowCount(), 100);
    view->selectAll();
    Flood(100, 130);
    QCOMPARE(model->rowCount(), 100);
    QStringList kept;
    for (int number = 30; number < 100; ++number)
        kept << Line(number);
    QCOMPARE(view->SelectedText(TrafficView::CopyForm::AsShown), kept.join('\n') + '\n');
    QTRY_VERIFY(model->UpToDate());
    QCOMPARE(view->SelectedText(TrafficView::CopyForm::AsShown), kept.join('\n') + '\n');
}

// Copy gives each line with its own time and direction, whether or not the view shows the time.
void TrafficViewTest::copiesSelectedLinesInOrder()
{
    Flood(0, 50);
    QTRY_COMPARE(model->rowCount(), 50);
    view->setFocus();
    Vertical()->setValue(0);
    // Click a row, shift-click another above it, ctrl-click one more: three lines in all, copied
    // oldest first whatever the order of selecting.
    const int height = view->fontMetrics().lineSpacing();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, 5 * height + 2));
    QTest::mouseClick(
        view->viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 4 * height + 2));
    QTest::mouseClick(
        view->viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(5, 1 * height + 2));
    QApplication::clipboard()->clear();
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(),
        QString(Copied(1) + '\n' + Copied(4) + '\n' + Copied(5) + '\n'));

    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    QStringList all;
    for (int number = 0; number < 50; ++number)
        all << Copied(number);
    QCOMPARE(QApplication::clipboard()->text(), all.join('\n') + '\n');

    // Keyboard selection: Shift+Up from the last row takes the two last lines.
    view->clearSelection();
    view->setCurrentIndex(shown->index(49, 0));
    QTest::keyClick(view.get(), Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(view->SelectedText(TrafficView::CopyForm::TimedEntries),
        QString(Copied(48) + '\n' + Copied(49) + '\n'));
}

// The menu's Copy gives the lines with time and direction, Copy as shown as the view shows them;
// neither is offered with nothing selected.
void TrafficViewTest::contextMenuOffersBothCopiesSelectAllClear()
{
    Flood(0, 5);
    QTRY_COMPARE(model->rowCount(), 5);
    const auto actionsOf = [](const QMenu& menu) {
        QMap<QString, QAction*> named;
        for (QAction* action : menu.actions())
            if (!action->isSeparator())
                named.insert(action->text(), action);
        return named;
    };
    const std::unique_ptr<QMenu> menu(view->CreateContextMenu(nullptr));
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    QCOMPARE(texts, (QStringList { "Copy", "Copy as shown", "Select All", "Clear" }));
    QVERIFY(!actionsOf(*menu)["Copy"]->isEnabled());
    QVERIFY(!actionsOf(*menu)["Copy as shown"]->isEnabled());

    actionsOf(*menu)["Select All"]->trigger();
    QCOMPARE(view->selectionModel()->selectedRows().size(), 5);
    const std::unique_ptr<QMenu> withSelection(view->CreateContextMenu(nullptr));
    QStringList shown, copied;
    for (int number = 0; number < 5; ++number) {
        shown << Line(number);
        copied << Copied(number);
    }
    actionsOf(*withSelection)["Copy as shown"]->trigger();
    QCOMPARE(QApplication::clipboard()->text(), shown.join('\n') + '\n');
    actionsOf(*withSelection)["Copy"]->trigger();
    QCOMPARE(QApplication::clipboard()->text(), copied.join('\n') + '\n');

    QSignalSpy cleared(view.get(), &TrafficView::ClearRequested);
    actionsOf(*withSelection)["Clear"]->trigger();
    QCOMPARE(cleared.size(), 1);
}

// Keys typed into the view are handed on as a note; no row changes, and no row can be edited.
void TrafficViewTest::typingNeverEditsALine()
{
    Flood(0, 3);
    QTRY_COMPARE(model->rowCount(), 3);
    view->setFocus();
    view->setCurrentIndex(shown->index(1, 0));
    QSignalSpy typed(view.get(), &TrafficView::NoteTyped);
    QTest::keyClicks(view.get(), "zap");
    QTest::keyClick(view.get(), Qt::Key_Delete);
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    QTest::keyClick(view.get(), Qt::Key_F2);
    QCOMPARE(typed.size(), 3);
    QCOMPARE(typed.at(0).at(0).toString(), QString("z"));
    QVERIFY(!model->setData(model->index(1, 0), "changed"));
    QVERIFY(!(model->flags(model->index(1, 0)) & Qt::ItemIsEditable));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(view.get()));
    for (int row = 0; row < 3; ++row)
        QCOMPARE(RowText(*model, row), QString(Line(row)));
}

QTEST_MAIN(TrafficViewTest)
#include "tst_traffic_view.moc"
