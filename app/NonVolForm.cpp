#include "app/NonVolForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTime>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <utility>

#include "app/BusyBox.h"
#include "app/Controls.h"
#include "app/ModelCombo.h"
#include "app/QtText.h"
#include "driver/Status.h"
#include "operations/LoadAndCheck.h"
#include "operations/ReadBoardRecord.h"
#include "operations/SaveReport.h"
#include "operations/SessionStart.h"
#include "selection/SelectModel.h"

namespace telk {
namespace {

constexpr int kLeftColumn = 120;
constexpr int kBoxColumn = 2880;
constexpr int kFirstRow = 120;
constexpr int kRowStep = 240;
constexpr int kBoxHeight = 285;

// The relay map takes two rows, so every field after it sits one row lower.
int FieldRow(Field field) {
    const int index = static_cast<int>(field);
    return field > Field::RelayMap ? index + 1 : index;
}

int RowTop(int row) { return kFirstRow + kRowStep * row; }

// Where a field box sits, in pixels. A box of a row of boxes is at least as wide as the
// largest value it shows ("255", or its widest character), whatever the font's scale.
QRect PlaceOf(Box box, const QFontMetrics& metrics) {
    const int top = Twips(RowTop(FieldRow(box.field)));
    const int height = Twips(kBoxHeight);
    const int left = Twips(kBoxColumn);
    // The frame and the box's own margin on both sides.
    constexpr int kInside = 10;
    const auto width = [&metrics](int designWidth, const QString& widest) {
        return std::max(Twips(designWidth), metrics.horizontalAdvance(widest) + kInside);
    };
    switch (box.field) {
        case Field::RelayMap: {
            const int w = width(375, QStringLiteral("255"));
            return {left + (w - 1) * (box.index % 10), top + Twips(kRowStep) * (box.index / 10), w,
                    height};
        }
        case Field::UserDataArea: {
            const int w = width(255, QStringLiteral("W"));
            return {left + (w - 1) * box.index, top, w, height};
        }
        case Field::Expand:
        case Field::Exp: {
            const int w = width(255, QStringLiteral("255"));
            return {left + (w - 1) * box.index, top, w, height};
        }
        case Field::MicroStatus:
            return {left + Twips(720) * box.index, top, Twips(735), height};
        default:
            return {left, top, Twips(2415), height};
    }
}

QString BoxName(Box box) {
    QString name = QString::fromLatin1(BoxControlName(box.field));
    if (BoxCount(box.field) > 1) name += QStringLiteral("_%1").arg(box.index);
    return name;
}

// What a screen reader calls a box: its row's caption, and which element of an array it is.
QString BoxAccessibleName(Box box) {
    QString name = FromCp1252(FieldCaption(box.field));
    if (BoxCount(box.field) > 1) name += QStringLiteral(", element %1").arg(box.index);
    return name;
}

// The closed model list shows its name on the boxes' ground, from the window's own palette.
QPalette ModelListPalette(QPalette palette) {
    palette.setColor(QPalette::Button, palette.color(QPalette::Base));
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::Text));
    return palette;
}

QLabel* AddLabel(QWidget* parent, const QString& name, const QString& caption, const QRect& place) {
    auto* label = Named(new QLabel(caption, parent), name);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(place);
    return label;
}

// Where the next command goes: the carrier, the slot and, cut in its middle to fit `width`
// pixels when `metrics` is given, the driver. The whole line when `metrics` is null.
QString StatusLineText(const Station& station, const QString& driverDescription,
                       const QFontMetrics* metrics = nullptr, int width = 0) {
    QString carrier;
    if (station.ResourceName.empty())
        carrier = QStringLiteral("Carrier: none before Init");
    else if (station.InitStatus != 0)
        carrier = QStringLiteral("Carrier: %1 did not open").arg(FromCp1252(station.ResourceName));
    else
        carrier = QStringLiteral("Carrier: %1").arg(FromCp1252(station.ResourceName));
    QString slot = QStringLiteral("Board slot: %1").arg(station.BoardSlot);
    // A slot outside the carrier is kept and passed on, so it is worth a second look.
    if (station.BoardSlot < 0 || station.BoardSlot > 5) slot += QStringLiteral(" (not 0 to 5)");
    QString line = QStringList{carrier, slot}.join(QStringLiteral(" | "));
    if (driverDescription.isEmpty()) return line;
    line += QStringLiteral(" | Driver: ");
    if (metrics == nullptr) return line + driverDescription;
    // Both ends of a path tell one driver from another: its middle goes first.
    const int left =
        std::max(width - metrics->horizontalAdvance(line), 8 * metrics->averageCharWidth());
    return line + metrics->elidedText(driverDescription, Qt::ElideMiddle, left);
}

bool IsDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

// The ground and text of a box whose read-back differed: a deep red under a light palette, a
// light red under a dark one, so that it stands out from a normal box at a glance (over 3:1),
// each with text that reads on it.
void MarkColours(QPalette& palette, bool dark) {
    palette.setColor(QPalette::Base, dark ? QColor(255, 140, 140) : QColor(176, 0, 0));
    palette.setColor(QPalette::Text, dark ? QColor(0, 0, 0) : QColor(255, 255, 255));
}

// The verdict panel's grounds, the same under every palette, with white text at over 6:1.
const QColor kPassGround(0, 110, 0);
const QColor kFailGround(170, 0, 0);

QString DriverCallName(DriverFunction function) {
    static constexpr const char* kNames[] = {"qdswTelk_init", "qdswTelk_ReadNonvol",
                                             "qdswTelk_DownloadNonvol", "qdswTelk_getOdometers",
                                             "qdswTelk_resetOdometers"};
    return QString::fromLatin1(kNames[static_cast<int>(function)]);
}

// What a call that failed after the record was checked left undone, for "PASS; then ...".
QString LaterFailure(DriverFunction function) {
    switch (function) {
        case DriverFunction::ResetOdometers:
            return QStringLiteral("the odometer erase failed");
        case DriverFunction::GetOdometers:
            return QStringLiteral("the relay odometers could not be read");
        default:
            return DriverCallName(function) + QStringLiteral(" failed");
    }
}

QString Now() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")); }

QString Hex(Status status) { return FromCp1252(StatusHex(status)); }

// The window's colours on a platform palette: the light grey window of the design on a light
// palette; a dark palette as it is, so that its light text stays on its dark ground.
QPalette FormPalette(QPalette palette) {
    if (!IsDark(palette)) {
        palette.setColor(QPalette::Window, QColor(224, 224, 224));
        palette.setColor(QPalette::Base, Qt::white);
    }
    return palette;
}

}  // namespace

QString MainWindowTitle(bool simulated) {
    QString title = QStringLiteral("TELK Non-Vol Program Rev.") + FromCp1252(kRevision);
    // A PASS on a simulated carrier programs no board: the title says so wherever it shows.
    if (simulated) title += QStringLiteral(" - SIMULATED CARRIER");
    return title;
}

NonVolForm::NonVolForm(Station& station, const ModelCatalogue* catalogue, WorkerPorts ports,
                       QWidget* parent)
    : QMainWindow(parent), m_station(station), m_catalogue(catalogue), m_ports(ports) {
    setObjectName(QStringLiteral("NonVolForm"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setFont(FormFont());
    // Colours first: the widgets made below take them as they are made.
    setPalette(FormPalette(QApplication::palette(this)));

    // The record's boxes keep the design's places inside a scroll area; the verdict panel and the
    // status line stay below it, on the screen whatever its size or the scale.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* client = new QWidget;
    client->setObjectName(QStringLiteral("NonVolFormClient"));
    client->setFixedSize(Twips(8475), Twips(7605));
    m_scroll = Named(new QScrollArea(central), QStringLiteral("NonVolFormScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The keyboard goes from box to box; the area scrolls to the box that has it.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidget(client);
    m_scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(m_scroll, 1);
    setCentralWidget(central);
    BuildControls(client);
    BuildVerdictPanel(central);
    column->addWidget(m_verdictPanel);
    BuildMenus();
    BuildStatusLine();
    setWindowTitle(MainWindowTitle());
    FitToScreen();

    m_worker = new QThread;
    m_worker->setObjectName(QStringLiteral("NonVolCommands"));
    m_runner = new QObject;
    m_runner->moveToThread(m_worker);
    m_worker->start();

    m_busyBox = new BusyBox(this);
    connect(m_busyBox, &BusyBox::CancelRequested, this, &NonVolForm::CancelCall);
    m_busyDelay.setSingleShot(true);
    connect(&m_busyDelay, &QTimer::timeout, this, &NonVolForm::ShowBusyBox);
    m_elapsedTick.setInterval(250);
    connect(&m_elapsedTick, &QTimer::timeout, m_busyBox, &BusyBox::Refresh);
    connect(&m_ports.watch, &CallWatch::Began, this, &NonVolForm::CallBegan);
    connect(&m_ports.watch, &CallWatch::Ended, this, &NonVolForm::CallEnded);
    m_ports.dialogs.SetBeforeShow([this] { PutBusyAway(); });

    // A box the keyboard reaches is scrolled into view.
    connect(qApp, &QApplication::focusChanged, this, [this, client](QWidget*, QWidget* now) {
        if (now != nullptr && client->isAncestorOf(now)) m_scroll->ensureWidgetVisible(now);
    });

    RenderAll();
    ShowStatus();
    // The operations change the Form on the worker thread: each change is taken there, as it
    // is, and shown on the window's thread in the order made, before any box that follows it.
    m_station.form.SetListener([this](const FormChange& change) {
        Shown shown = Take(change);
        if (QThread::currentThread() == thread()) {
            Render(shown);
            return;
        }
        QMetaObject::invokeMethod(
            this, [this, shown = std::move(shown)] { Render(shown); }, Qt::QueuedConnection);
    });
}

NonVolForm::~NonVolForm() {
    if (m_running) {
        m_ports.dialogs.SetClosing();
        m_ports.watch.RequestStop();
        m_ports.driver.Interrupt();
        while (m_running)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                            QEventLoop::WaitForMoreEvents);
    }
    m_worker->quit();
    m_worker->wait();
    delete m_runner;
    delete m_worker;
    m_station.form.SetListener({});
    m_ports.dialogs.SetBeforeShow({});
    if (m_busyCursor) QApplication::restoreOverrideCursor();
}

void NonVolForm::BuildControls(QWidget* client) {
    constexpr int kLabelWidth = kBoxColumn - kLeftColumn - 60;
    // The model list comes first, so that the keyboard goes from it through the boxes in record
    // order to the odometer box, rather than reaching it behind sixty-seven boxes.
    const QString selectCaption = QStringLiteral("Select NonVol to Load");
    m_selectLabel = AddLabel(client, QStringLiteral("NonVolSelectLabel"), selectCaption,
                             TwipsRect(5520, 120, 2895, 255));
    m_modelList = Named(new ModelCombo(client), QStringLiteral("NonVolModel1"));
    m_modelList->setAccessibleName(selectCaption);
    m_modelList->setGeometry(TwipsRect(5400, 360, 3015, 315));
    m_modelList->setMaxVisibleItems(20);
    m_modelList->setPalette(ModelListPalette(palette()));
    m_selectLabel->setBuddy(m_modelList);
    connect(m_modelList, &ModelCombo::Chosen, this, &NonVolForm::ChooseModel);

    m_boxes.resize(kFieldCount);
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        const auto field = static_cast<Field>(f);
        QLabel* label =
            AddLabel(client, QStringLiteral("Label1_%1").arg(f), FromCp1252(FieldCaption(field)),
                     TwipsRect(kLeftColumn, RowTop(FieldRow(field)), kLabelWidth, kBoxHeight));
        for (int i = 0; i < BoxCount(field); ++i) {
            const Box box{field, i};
            const QRect place = PlaceOf(box, QFontMetrics(client->font()));
            // Read-only rather than disabled: the value is drawn in the palette's text colour
            // and can be selected and copied, but never typed over.
            auto* edit = Named(new QLineEdit(client), BoxName(box));
            edit->setAccessibleName(BoxAccessibleName(box));
            edit->setReadOnly(true);
            edit->setGeometry(place);
            m_boxes[f].push_back(edit);
        }
        label->setBuddy(m_boxes[f].front());
    }

    const QString odometerCaption = QStringLiteral("Relay Odometer");
    QLabel* odometerLabel = AddLabel(client, QStringLiteral("Label1_25"), odometerCaption,
                                     TwipsRect(kLeftColumn, 6360, kLabelWidth, kBoxHeight));
    m_odometerBox = Named(new QPlainTextEdit(client), QStringLiteral("txtNonVolOdmRelay"));
    m_odometerBox->setAccessibleName(odometerCaption);
    m_odometerBox->setGeometry(TwipsRect(kBoxColumn, 6360, 3015, 1125));
    m_odometerBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The listing can be scrolled, selected and copied, but what it shows is the Form's.
    m_odometerBox->setReadOnly(true);
    odometerLabel->setBuddy(m_odometerBox);
}

void NonVolForm::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setFont(QApplication::font(bar));
    m_mnuInit = Named(bar->addAction(QStringLiteral("&Init")), QStringLiteral("mnuInit"));
    connect(m_mnuInit, &QAction::triggered, this,
            [this] { RunCommand(Command::Init, [this] { return InitSession(m_station); }); });

    m_mnuFunctions =
        Named(bar->addMenu(QStringLiteral("&Functions")), QStringLiteral("mnuFunctions"));
    m_mnuFunctions->menuAction()->setObjectName(QStringLiteral("mnuFunctions"));
    const auto item = [this](const char* caption, const char* name) {
        return Named(m_mnuFunctions->addAction(QString::fromLatin1(caption)),
                     QString::fromLatin1(name));
    };
    connect(item("&Load Non-Vol Data", "mnuLoadNV"), &QAction::triggered, this,
            [this] { RunCommand(Command::Load, [this] { return MenuLoadNV(m_station); }); });
    connect(item("&Read Non-Vol Data", "mnuReadNV"), &QAction::triggered, this,
            [this] { RunCommand(Command::Read, [this] { return MenuReadNV(m_station); }); });
    connect(
        item("&Change Board Number", "mnuChangeBoardNumber"), &QAction::triggered, this,
        [this] { RunCommand(Command::ChangeSlot, [this] { return AskBoardSlot(m_station); }); });
    connect(item("&Save To File", "mnuSaveToFile"), &QAction::triggered, this, [this] {
        RunCommand(Command::Save, [this] {
            m_saveOutcome = MenuSaveToFile(m_station);
            return OperationResult{};
        });
    });

    QAction* about = Named(bar->addAction(QStringLiteral("&About")), QStringLiteral("mnuAbout"));
    connect(about, &QAction::triggered, this, &NonVolForm::ShowAbout);

    // Exit stays live during a command: closing ends the command, and the program ends with its
    // last window, every destructor run. Queued, so that an Exit chosen while a box of the
    // command is open closes once that box has returned.
    QAction* exit = Named(bar->addAction(QStringLiteral("E&xit")), QStringLiteral("mnu"));
    connect(exit, &QAction::triggered, this, &NonVolForm::close, Qt::QueuedConnection);
}

void NonVolForm::BuildStatusLine() {
    QStatusBar* line = statusBar();
    line->setObjectName(QStringLiteral("StatusLine"));
    line->setAccessibleName(QStringLiteral("Status"));
    line->setSizeGripEnabled(false);
    auto* lines = new QWidget(line);
    auto* layout = new QVBoxLayout(lines);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The last result wraps: a FAIL names each field that differed.
    m_result = Named(new QLabel(lines), QStringLiteral("lblResult"));
    m_result->setTextFormat(Qt::PlainText);
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_result->hide();
    // Where the next command goes: a long driver path is cut in its middle, never at its end,
    // and the tip shows all.
    m_status = Named(new QLabel(lines), QStringLiteral("lblStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_result);
    layout->addWidget(m_status);
    lines->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(lines, 1);
}

void NonVolForm::ApplyPalette() {
    setPalette(FormPalette(QApplication::palette(this)));
    m_modelList->setPalette(ModelListPalette(palette()));
    ShowMarks();
}

bool NonVolForm::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    // The status line is cut to the window's width.
    if (event->type() == QEvent::Resize) ShowStatus();
    // The colours set here would otherwise stay when the platform turns light or dark.
    if (event->type() == QEvent::ApplicationPaletteChange) ApplyPalette();
    return handled;
}

void NonVolForm::SetDriverDescription(const QString& description, bool simulated) {
    m_driverDescription = description;
    m_simulated = simulated;
    setWindowTitle(MainWindowTitle(simulated));
    ShowStatus();
}

QLineEdit* NonVolForm::BoxWidget(Box box) const {
    return m_boxes.at(static_cast<std::size_t>(box.field)).at(static_cast<std::size_t>(box.index));
}

QString NonVolForm::BoxText(Box box) const { return BoxWidget(box)->text(); }

QString NonVolForm::StatusText() const { return m_status->toolTip(); }

void NonVolForm::ShowStatus() {
    // What the station holds is the worker's while a command runs.
    if (m_running) return;
    const QString whole = StatusLineText(m_station, m_driverDescription);
    const QFontMetrics metrics(m_status->font());
    // The window's own width: it is sized before it shows, and may be resized.
    const int width = this->width() - 2 * metrics.averageCharWidth();
    m_status->setText(StatusLineText(m_station, m_driverDescription, &metrics, width));
    m_status->setToolTip(whole);
    // A screen reader can read the whole line, not only the cut one.
    m_status->setAccessibleDescription(whole);
    QString result = m_lastResult;
    if (m_ports.driver.Stopped()) {
        if (!result.isEmpty()) result += QLatin1Char(' ');
        result += QStringLiteral("The driver library is stopped: Init starts it again.");
    }
    m_result->setText(result);
    m_result->setVisible(!result.isEmpty());
    // A wrapped label sizes itself for a line narrower than the status line, which opens a gap
    // under the boxes and makes the window grow: it takes what its text needs at the line's width
    // (its minimum height, the last text's, set aside first: Qt's measure never goes below it).
    if (!result.isEmpty()) {
        const int lineWidth = isVisible() ? m_result->parentWidget()->width() : width;
        m_result->setMinimumHeight(0);
        m_result->setFixedHeight(m_result->heightForWidth(lineWidth));
    }
}

NonVolForm::Shown NonVolForm::Take(const FormChange& change) const {
    const Form& form = m_station.form;
    Shown shown{change, {}, {}, false};
    switch (change.part) {
        case FormPart::Box:
            shown.text = form.Text(change.box);
            break;
        case FormPart::OdometerBox:
            shown.text = form.OdometerText();
            break;
        case FormPart::ModelItems:
            shown.items = form.ModelItems();
            break;
        case FormPart::ModelListVisible:
            shown.visible = form.ModelListVisible();
            break;
    }
    return shown;
}

void NonVolForm::Render(const Shown& shown) {
    switch (shown.change.part) {
        case FormPart::Box: {
            QLineEdit* edit = BoxWidget(shown.change.box);
            const QString text = FromCp1252(shown.text);
            // A mark stays while the box shows the value read back; another value is not the
            // one that differed.
            const auto marked =
                std::find_if(m_marked.begin(), m_marked.end(),
                             [&shown](const MarkedBox& m) { return m.box == shown.change.box; });
            if (marked != m_marked.end() && marked->readBack != text) {
                const MarkedBox gone = *marked;
                m_marked.erase(marked);
                Unmark(gone);
            }
            edit->setText(text);
            // A text longer than its box shows its beginning, as the record reads; the tip
            // shows it whole.
            edit->setCursorPosition(0);
            if (shown.change.box.field == Field::ID) edit->setToolTip(text);
            break;
        }
        case FormPart::OdometerBox:
            m_odometerBox->setPlainText(DisplayText(shown.text));
            break;
        case FormPart::ModelItems:
            RenderModelItems(shown.items);
            break;
        case FormPart::ModelListVisible:
            m_modelList->setVisible(shown.visible);
            m_selectLabel->setVisible(shown.visible);
            break;
    }
}

void NonVolForm::RenderAll() {
    for (const Box& box : AllBoxes()) Render(Take(FormChange{FormPart::Box, box}));
    Render(Take(FormChange{FormPart::OdometerBox}));
    Render(Take(FormChange{FormPart::ModelItems}));
    Render(Take(FormChange{FormPart::ModelListVisible}));
}

void NonVolForm::RenderModelItems(const std::vector<std::string>& items) {
    // The Form only ever appends, so the list is extended, not rebuilt, and keeps its choice.
    if (static_cast<std::size_t>(m_modelList->count()) > items.size()) m_modelList->clear();
    const int chosen = m_modelList->currentIndex();
    for (auto i = static_cast<std::size_t>(m_modelList->count()); i < items.size(); ++i)
        m_modelList->addItem(FromCp1252(items[i]));
    // Filling an empty list would choose its first name; nothing is chosen until the user does.
    m_modelList->setCurrentIndex(chosen);
}

void NonVolForm::RunCommand(Command command, std::function<OperationResult()> work) {
    if (m_running || m_station.busy) return;
    const bool needsDriver =
        command == Command::Load || command == Command::Read || command == Command::Select;
    if (needsDriver && m_ports.driver.Stopped()) {
        // Every command that needs the driver says how to get it back, rather than a bare status.
        m_ports.dialogs.MessageBox(
            m_ports.driver.ErrorMessage(m_station.DriverSession, kStatusDriverNotRunning), {},
            MessageKind::Critical);
        m_lastResult = QStringLiteral("Nothing done, %1.").arg(Now());
        ShowStatus();
        Q_EMIT CommandFinished();
        return;
    }
    m_stopRequested = false;
    m_failureText.clear();
    m_boxesBefore.clear();
    if (command == Command::Select)
        for (const Box& box : AllBoxes()) m_boxesBefore.push_back(m_station.form.Text(box));
    m_ports.watch.ClearStop();
    m_outcome = OperationResult{};
    m_station.busy = true;
    m_running = true;
    ShowCommandsEnabled(false);
    QMetaObject::invokeMethod(
        m_runner,
        [this, command, work = std::move(work)] {
            try {
                m_outcome = work();
                // The driver's own words for the first failure, fetched here: the window's
                // thread makes no driver call.
                if (const auto failure = m_outcome.FirstFailure())
                    m_failureText = FromCp1252(
                        m_ports.driver.ErrorMessage(m_station.DriverSession, failure->status));
            } catch (const std::exception& error) {
                // The operations report their own failures; anything that still escapes is
                // shown rather than lost with the thread.
                m_station.dialogs.MessageBox(error.what());
                m_outcome = OperationResult{};
                m_outcome.verdict = Verdict::Refused;
                m_outcome.refusal = error.what();
            }
            QMetaObject::invokeMethod(
                this, [this, command] { FinishCommand(command); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void NonVolForm::FinishCommand(Command command) {
    if (!m_running) return;
    m_running = false;
    m_station.busy = false;
    PutBusyAway();
    ShowCommandsEnabled(true);
    // A prepared record that was declined, refused or cancelled does not stay in the boxes,
    // where Load Non-Vol Data would write it with one more key: they show the last record read.
    if (command == Command::Select &&
        (m_outcome.verdict == Verdict::Cancelled || m_outcome.verdict == Verdict::Refused) &&
        !m_outcome.StatusOf(DriverFunction::DownloadNonvol)) {
        std::size_t i = 0;
        for (const Box& box : AllBoxes()) m_station.form.SetText(box, m_boxesBefore.at(i++));
    }
    const bool wrote = (command == Command::Load || command == Command::Select) &&
                       m_outcome.StatusOf(DriverFunction::DownloadNonvol).has_value();
    if (wrote) Mark(m_outcome);
    m_lastResult = ResultText(command);
    if (wrote) ShowVerdict(m_outcome);
    // Init and Change Board Number change where the next command goes.
    ShowStatus();
    // The next board starts from the list, whatever the command left focused.
    if (m_modelList->isVisible()) m_modelList->setFocus(Qt::OtherFocusReason);
    Q_EMIT CommandFinished();
}

void NonVolForm::EndRunningCommand() {
    if (!m_running) return;
    // Nothing more is asked, and a driver that can be stopped is: the operation then ends at
    // once, journaling what it did.
    m_ports.dialogs.SetClosing();
    m_stopRequested = true;
    m_ports.watch.RequestStop();
    m_ports.driver.Interrupt();
    while (m_running)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
}

QString NonVolForm::LastResult() const { return m_result->text(); }

QWidget* NonVolForm::VerdictPanel() const { return m_verdictPanel; }

QString NonVolForm::VerdictWord() const {
    return m_verdictPanel->isHidden() ? QString() : m_verdictWord->text();
}

QString NonVolForm::VerdictDetail() const {
    return m_verdictPanel->isHidden() ? QString() : m_verdictDetail->text();
}

void NonVolForm::closeEvent(QCloseEvent* event) {
    EndRunningCommand();
    QMainWindow::closeEvent(event);
}

QString NonVolForm::ResultText(Command command) const {
    const OperationResult& result = m_outcome;
    const QString slot = QStringLiteral("Slot %1: ").arg(m_station.BoardSlot);
    const QString at = QStringLiteral(", ") + Now();
    QString text;
    const auto failedCall = [&result]() -> QString {
        const auto failure = result.FirstFailure();
        if (!failure) return QStringLiteral("a driver call failed");
        return QStringLiteral("%1 failed, Error = %2")
            .arg(DriverCallName(failure->function), Hex(failure->status));
    };
    const auto serial = [](const NonVolRecord& record) {
        return QStringLiteral(", serial %1").arg(record.SerialNumber);
    };
    switch (command) {
        case Command::Init:
            if (result.verdict == Verdict::Cancelled)
                text = QStringLiteral("Init cancelled: nothing opened");
            else if (result.verdict == Verdict::DriverFailure)
                text = QStringLiteral("Init: %1 did not open, Error = %2")
                           .arg(FromCp1252(m_station.ResourceName), Hex(m_station.InitStatus));
            else
                text = QStringLiteral("Init: %1 opened").arg(FromCp1252(m_station.ResourceName));
            break;
        case Command::Read:
            if (result.verdict == Verdict::DriverFailure && !result.readBack)
                text = slot + QStringLiteral("read FAILED: ") + failedCall();
            else if (result.verdict == Verdict::DriverFailure)
                text = slot + QStringLiteral("read") + serial(*result.readBack) +
                       QStringLiteral("; relay odometers FAILED: ") + failedCall();
            else
                text = slot + QStringLiteral("read") +
                       (result.readBack ? serial(*result.readBack) : QString());
            break;
        case Command::Load:
        case Command::Select:
            switch (result.verdict) {
                case Verdict::Pass:
                    text = slot + QStringLiteral("PASS") +
                           (result.written ? serial(*result.written) : QString());
                    // The record passed; a count the read-back could not list is still said.
                    if (const auto failure = result.FirstFailure())
                        text += QStringLiteral("; then ") + LaterFailure(failure->function) +
                                QStringLiteral(": ") + m_failureText;
                    break;
                case Verdict::Fail: {
                    QStringList differences;
                    for (const MarkedBox& marked : m_marked)
                        differences << QStringLiteral("%1 %2 %3 %4")
                                           .arg(marked.name, marked.written, QString(QChar(0x2192)),
                                                marked.readBack);
                    if (differences.isEmpty())
                        for (const std::string& line : result.differences)
                            differences << FromCp1252(line);
                    text = slot + QStringLiteral("FAIL: ") + differences.join(QStringLiteral("; "));
                    break;
                }
                case Verdict::DriverFailure:
                    if (PassedThenFailed(result))
                        text = slot + QStringLiteral("PASS") + serial(*result.written) +
                               QStringLiteral("; then ") +
                               LaterFailure(result.FirstFailure()->function) +
                               QStringLiteral(": ") + m_failureText;
                    else if (result.written && !result.readBack &&
                             result.StatusOf(DriverFunction::DownloadNonvol) == Status{0})
                        text = slot +
                               QStringLiteral(
                                   "DRIVER FAILURE: the board could not be read back "
                                   "after the load: ") +
                               failedCall() + QStringLiteral(": ") + m_failureText;
                    else
                        text = slot + QStringLiteral("DRIVER FAILURE: ") + failedCall() +
                               (m_failureText.isEmpty() ? QString()
                                                        : QStringLiteral(": ") + m_failureText);
                    break;
                case Verdict::Done:
                    text = slot + QStringLiteral("written") +
                           (result.written ? serial(*result.written) : QString()) +
                           QStringLiteral(", not read back");
                    break;
                case Verdict::Cancelled:
                    text = slot + QStringLiteral("nothing written");
                    break;
                case Verdict::Refused:
                    text = slot + QStringLiteral("nothing written: ") + FromCp1252(result.refusal);
                    break;
            }
            break;
        case Command::ChangeSlot:
            if (result.verdict == Verdict::Cancelled)
                text = QStringLiteral("Board slot unchanged");
            else
                text = QStringLiteral("Board slot %1 chosen").arg(m_station.BoardSlot);
            break;
        case Command::Save:
            switch (m_saveOutcome) {
                case SaveOutcome::Written:
                    text = QStringLiteral("Report saved to ") +
                           QString::fromUtf8(m_station.ReportFileName);
                    break;
                case SaveOutcome::Cancelled:
                    text = QStringLiteral("Nothing saved");
                    break;
                case SaveOutcome::Failed:
                    text = QStringLiteral("Report NOT saved");
                    break;
                case SaveOutcome::NothingRead:
                    text = QStringLiteral("Nothing saved: no board read");
                    break;
            }
            break;
    }
    if (m_stopRequested) text = QStringLiteral("Stopped by the technician. ") + text;
    return text + at;
}

void NonVolForm::Mark(const OperationResult& result) {
    ClearMarks();
    if (!result.written || !result.readBack) return;
    for (const FieldInfo& field : kRecordFields) {
        for (int i = 0; i < field.Shown(); ++i) {
            const std::string written = ElementText(*result.written, field, i);
            const std::string readBack = ElementText(*result.readBack, field, i);
            if (written == readBack) continue;
            QString name =
                QString::fromLatin1(field.name.data(), static_cast<qsizetype>(field.name.size()));
            if (field.value.count > 1) name += QStringLiteral("[%1]").arg(i);
            m_marked.push_back(
                {Box{field.field, i}, name, FromCp1252(written), FromCp1252(readBack)});
        }
    }
    ShowMarks();
}

void NonVolForm::ShowMarks() {
    const bool dark = IsDark(palette());
    for (const MarkedBox& marked : m_marked) {
        QLineEdit* edit = BoxWidget(marked.box);
        QPalette colours = palette();
        MarkColours(colours, dark);
        edit->setPalette(colours);
        // Not by colour alone: the value is bold, and a box wide enough carries the style's
        // own mark of a fault.
        QFont bold = edit->font();
        bold.setBold(true);
        bold.setUnderline(true);
        edit->setFont(bold);
        if (edit->width() >= 4 * edit->height() && edit->actions().isEmpty())
            edit->addAction(style()->standardIcon(QStyle::SP_MessageBoxCritical),
                            QLineEdit::TrailingPosition)
                ->setObjectName(QStringLiteral("DiffersMark"));
        edit->setToolTip(
            QStringLiteral("Written: %1\nRead back: %2").arg(marked.written, marked.readBack));
        edit->setAccessibleDescription(QStringLiteral("Differs: written %1, read back %2")
                                           .arg(marked.written, marked.readBack));
    }
}

void NonVolForm::Unmark(const MarkedBox& marked) {
    QLineEdit* edit = BoxWidget(marked.box);
    edit->setPalette(QPalette());
    edit->setFont(QFont());
    for (QAction* action : edit->actions()) {
        edit->removeAction(action);
        delete action;
    }
    edit->setToolTip(marked.box.field == Field::ID ? edit->text() : QString());
    edit->setAccessibleDescription({});
}

void NonVolForm::ClearMarks() {
    for (const MarkedBox& marked : m_marked) Unmark(marked);
    m_marked.clear();
}

void NonVolForm::BuildVerdictPanel(QWidget* parent) {
    m_verdictPanel = Named(new QFrame(parent), QStringLiteral("VerdictPanel"));
    m_verdictPanel->setFrameShape(QFrame::Box);
    m_verdictPanel->setAutoFillBackground(true);
    m_verdictPanel->setAccessibleName(QStringLiteral("Verdict"));
    auto* row = new QHBoxLayout(m_verdictPanel);
    m_verdictWord = Named(new QLabel(m_verdictPanel), QStringLiteral("lblVerdict"));
    m_verdictWord->setTextFormat(Qt::PlainText);
    // Read from two metres: the word is over 40 pixels high at any scale.
    QFont word = m_verdictWord->font();
    word.setPixelSize(kVerdictPixels);
    word.setBold(true);
    m_verdictWord->setFont(word);
    m_verdictDetail = Named(new QLabel(m_verdictPanel), QStringLiteral("lblVerdictDetail"));
    m_verdictDetail->setTextFormat(Qt::PlainText);
    m_verdictDetail->setWordWrap(true);
    m_verdictDetail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont detail = m_verdictDetail->font();
    detail.setPointSizeF(detail.pointSizeF() * 1.5);
    m_verdictDetail->setFont(detail);
    m_verdictDetail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_verdictWord, 0, Qt::AlignVCenter);
    row->addWidget(m_verdictDetail, 1);
    m_verdictPanel->hide();
}

bool NonVolForm::PassedThenFailed(const OperationResult& result) {
    return result.verdict == Verdict::DriverFailure && result.written && result.readBack &&
           result.StatusOf(DriverFunction::DownloadNonvol) == Status{0} &&
           result.differences.empty() && result.FirstFailure().has_value();
}

void NonVolForm::ShowVerdict(const OperationResult& result) {
    const bool pass = result.verdict == Verdict::Pass || PassedThenFailed(result);
    // A board that holds something else is a FAIL, whatever call failed on the way.
    const bool fail = result.verdict == Verdict::Fail || !result.differences.empty();
    QString word = pass   ? QStringLiteral("PASS")
                   : fail ? QStringLiteral("FAIL")
                          : QStringLiteral("NOT CHECKED");
    const NonVolRecord& written = *result.written;
    const QString model =
        m_station.ModelRecord.Model == written.Model && !m_station.ModelName.empty()
            ? FromCp1252(m_station.ModelName)
            : QStringLiteral("model %1").arg(written.Model);
    QStringList lines;
    lines << QStringLiteral("Slot %1 %2 %3 %4 serial %5")
                 .arg(m_station.BoardSlot)
                 .arg(QChar(0x00B7), model, QChar(0x00B7))
                 .arg(written.SerialNumber);
    if (fail) {
        QStringList differences;
        for (const MarkedBox& marked : m_marked)
            differences << QStringLiteral("%1 %2 %3 %4")
                               .arg(marked.name, marked.written, QString(QChar(0x2192)),
                                    marked.readBack);
        if (differences.isEmpty())
            for (const std::string& line : result.differences) differences << FromCp1252(line);
        lines << differences.join(QStringLiteral("; "));
    } else if (pass && result.FirstFailure()) {
        lines << QStringLiteral("then ") + LaterFailure(result.FirstFailure()->function) +
                     QStringLiteral(": ") + m_failureText;
    } else if (!pass) {
        if (const auto failure = result.FirstFailure())
            lines << QStringLiteral("%1 failed, Error = %2: %3")
                         .arg(DriverCallName(failure->function), Hex(failure->status),
                              m_failureText);
        if (!result.readBack) lines << QStringLiteral("The board could not be read back.");
    }
    m_verdictWord->setText(word);
    m_verdictDetail->setText(lines.join(QLatin1Char('\n')));
    QPalette colours = m_verdictPanel->palette();
    colours.setColor(QPalette::Window, pass ? kPassGround : kFailGround);
    colours.setColor(QPalette::WindowText, Qt::white);
    m_verdictPanel->setPalette(colours);
    m_verdictWord->setPalette(colours);
    m_verdictDetail->setPalette(colours);
    m_verdictPanel->setAccessibleDescription(word + QLatin1Char(' ') +
                                             lines.join(QLatin1Char(' ')));
    m_verdictPanel->show();
}

void NonVolForm::FitToScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    // What the frame and title take is not known before the window shows: a margin for them.
    constexpr int kFrame = 48;
    const QRect available = screen->availableGeometry();
    const QSize wanted = sizeHint().expandedTo(
        QSize(m_scroll->widget()->width() + m_scroll->verticalScrollBar()->sizeHint().width(),
              m_scroll->widget()->height() + menuBar()->sizeHint().height() +
                  statusBar()->sizeHint().height() + kVerdictPixels * 2));
    resize(std::min(wanted.width(), available.width() - kFrame / 2),
           std::min(wanted.height(), available.height() - kFrame));
}

void NonVolForm::CallBegan() {
    if (!m_busyCursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_busyCursor = true;
    }
    m_busyDelay.start(300);
}

void NonVolForm::CallEnded() { PutBusyAway(); }

void NonVolForm::ShowBusyBox() {
    const std::optional<CallUnderWay> call = m_ports.watch.Current();
    if (!call || !m_running) return;
    const bool wait = !call->waitNote.isEmpty();
    m_busyBox->ShowCall(call->step, call->call, call->started,
                        wait || m_ports.driver.CanInterrupt(), call->waitNote);
    m_elapsedTick.start();
}

void NonVolForm::PutBusyAway() {
    m_busyDelay.stop();
    m_elapsedTick.stop();
    if (m_busyBox->isVisible()) m_busyBox->hide();
    if (m_busyCursor) {
        QApplication::restoreOverrideCursor();
        m_busyCursor = false;
    }
}

void NonVolForm::CancelCall() {
    m_stopRequested = true;
    m_ports.watch.RequestStop();
    // A wait that is no driver call ends by itself on the stop; the driver goes on running.
    const std::optional<CallUnderWay> call = m_ports.watch.Current();
    if (!call || call->waitNote.isEmpty()) m_ports.driver.Interrupt();
}

void NonVolForm::ShowCommandsEnabled(bool enabled) {
    m_mnuInit->setEnabled(enabled);
    for (QAction* action : m_mnuFunctions->actions()) action->setEnabled(enabled);
    m_modelList->setEnabled(enabled);
}

void NonVolForm::ChooseModel(int index) {
    if (index < 0 || m_running || m_station.busy) return;
    // The list shows the Form's model items, in their order.
    const std::string name = m_station.form.ModelItems().at(static_cast<std::size_t>(index));
    RunCommand(Command::Select, [this, name] {
        if (!m_catalogue) {
            m_station.dialogs.MessageBox(
                "The model list is not available: today's date cannot be stored in a board "
                "record");
            OperationResult refused;
            refused.verdict = Verdict::Refused;
            return refused;
        }
        return SelectModel(m_station, *m_catalogue, name);
    });
}

void NonVolForm::ShowAbout() {
    if (!m_aboutBox) m_aboutBox = new AboutNonVol(m_station.dialogs, this, m_systemInfoTools);
    m_aboutBox->show();
    m_aboutBox->raise();
    m_aboutBox->activateWindow();
}

}  // namespace telk
