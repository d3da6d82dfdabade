#include "app/NonVolForm.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QStatusBar>
#include <cstdlib>
#include <exception>

#include "app/Controls.h"
#include "app/ModelCombo.h"
#include "app/QtText.h"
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

// Where a field box sits, in twips: left, top, width.
struct BoxPlace {
    int left;
    int top;
    int width;
};

BoxPlace PlaceOf(Box box) {
    const int top = RowTop(FieldRow(box.field));
    switch (box.field) {
        case Field::RelayMap:
            return {kBoxColumn + 360 * (box.index % 10), top + kRowStep * (box.index / 10), 375};
        case Field::UserDataArea:
        case Field::Expand:
        case Field::Exp:
            return {kBoxColumn + 240 * box.index, top, 255};
        case Field::MicroStatus:
            return {kBoxColumn + 720 * box.index, top, 735};
        default:
            return {kBoxColumn, top, 2415};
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

// What the status line says (NonVolForm::StatusText).
QString StatusLineText(const Station& station, const QString& driverDescription) {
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
    QStringList parts{carrier, slot};
    if (!driverDescription.isEmpty()) parts << QStringLiteral("Driver: ") + driverDescription;
    return parts.join(QStringLiteral(" | "));
}

// The window's colours on a platform palette: the light grey window of the design on a light
// palette; a dark palette as it is, so that its light text stays on its dark ground.
QPalette FormPalette(QPalette palette) {
    const bool dark = palette.color(QPalette::Window).lightness() <
                      palette.color(QPalette::WindowText).lightness();
    if (!dark) {
        palette.setColor(QPalette::Window, QColor(224, 224, 224));
        palette.setColor(QPalette::Base, Qt::white);
    }
    return palette;
}

}  // namespace

QString MainWindowTitle() {
    return QStringLiteral("TELK Non-Vol Program Rev.") + FromCp1252(kRevision);
}

NonVolForm::NonVolForm(Station& station, const ModelCatalogue* catalogue, QWidget* parent)
    : QMainWindow(parent), m_station(station), m_catalogue(catalogue) {
    m_exitHook = [] { std::_Exit(0); };
    setObjectName(QStringLiteral("NonVolForm"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(FormFont());
    // Colours first: the widgets made below take them as they are made.
    setPalette(FormPalette(QApplication::palette(this)));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("NonVolFormClient"));
    client->setFixedSize(Twips(8475), Twips(7605));
    setCentralWidget(client);
    BuildControls(client);
    BuildMenus();
    BuildStatusLine();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setWindowTitle(MainWindowTitle());

    RenderAll();
    ShowStatus();
    m_station.form.SetListener([this](const FormChange& change) { Render(change); });
}

NonVolForm::~NonVolForm() { m_station.form.SetListener({}); }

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
            const BoxPlace place = PlaceOf(box);
            // Read-only rather than disabled: the value is drawn in the palette's text colour
            // and can be selected and copied, but never typed over.
            auto* edit = Named(new QLineEdit(client), BoxName(box));
            edit->setAccessibleName(BoxAccessibleName(box));
            edit->setReadOnly(true);
            edit->setGeometry(TwipsRect(place.left, place.top, place.width, kBoxHeight));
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
    // The window shows what the operations tell it through the Form and the boxes; their
    // results are for the command line.
    const auto command = [this](QAction* action, std::function<void(Station&)> operation) {
        connect(action, &QAction::triggered, this,
                [this, operation] { RunCommand([this, operation] { operation(m_station); }); });
    };

    m_mnuInit = Named(bar->addAction(QStringLiteral("&Init")), QStringLiteral("mnuInit"));
    command(m_mnuInit, &InitSession);

    m_mnuFunctions =
        Named(bar->addMenu(QStringLiteral("&Functions")), QStringLiteral("mnuFunctions"));
    m_mnuFunctions->menuAction()->setObjectName(QStringLiteral("mnuFunctions"));
    command(Named(m_mnuFunctions->addAction(QStringLiteral("&Load Non-Vol Data")),
                  QStringLiteral("mnuLoadNV")),
            &MenuLoadNV);
    command(Named(m_mnuFunctions->addAction(QStringLiteral("&Read Non-Vol Data")),
                  QStringLiteral("mnuReadNV")),
            &MenuReadNV);
    command(Named(m_mnuFunctions->addAction(QStringLiteral("&Change Board Number")),
                  QStringLiteral("mnuChangeBoardNumber")),
            &AskBoardSlot);
    command(Named(m_mnuFunctions->addAction(QStringLiteral("&Save To File")),
                  QStringLiteral("mnuSaveToFile")),
            &MenuSaveToFile);

    QAction* about = Named(bar->addAction(QStringLiteral("&About")), QStringLiteral("mnuAbout"));
    connect(about, &QAction::triggered, this, &NonVolForm::ShowAbout);

    // Exit stays live during a command: it ends everything, the command included.
    QAction* exit = Named(bar->addAction(QStringLiteral("E&xit")), QStringLiteral("mnu"));
    connect(exit, &QAction::triggered, this, [this] { m_exitHook(); });
}

void NonVolForm::BuildStatusLine() {
    QStatusBar* line = statusBar();
    line->setObjectName(QStringLiteral("StatusLine"));
    line->setAccessibleName(QStringLiteral("Status"));
    line->setSizeGripEnabled(false);
    m_status = Named(new QLabel(line), QStringLiteral("lblStatus"));
    m_status->setTextFormat(Qt::PlainText);
    // A long path must not widen the window: what does not fit is cut, and the tip shows all.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(m_status, 1);
}

void NonVolForm::ApplyPalette() {
    setPalette(FormPalette(QApplication::palette(this)));
    m_modelList->setPalette(ModelListPalette(palette()));
}

bool NonVolForm::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    // The colours set here would otherwise stay when the platform turns light or dark.
    if (event->type() == QEvent::ApplicationPaletteChange) ApplyPalette();
    return handled;
}

void NonVolForm::SetDriverDescription(const QString& description) {
    m_driverDescription = description;
    ShowStatus();
}

QLineEdit* NonVolForm::BoxWidget(Box box) const {
    return m_boxes.at(static_cast<std::size_t>(box.field)).at(static_cast<std::size_t>(box.index));
}

QString NonVolForm::BoxText(Box box) const { return BoxWidget(box)->text(); }

QString NonVolForm::StatusText() const { return m_status->text(); }

void NonVolForm::ShowStatus() {
    const QString text = StatusLineText(m_station, m_driverDescription);
    m_status->setText(text);
    m_status->setToolTip(text);
}

void NonVolForm::Render(const FormChange& change) {
    const Form& form = m_station.form;
    switch (change.part) {
        case FormPart::Box: {
            QLineEdit* edit = BoxWidget(change.box);
            edit->setText(FromCp1252(form.Text(change.box)));
            // A text longer than its box shows its beginning, as the record reads.
            edit->setCursorPosition(0);
            break;
        }
        case FormPart::OdometerBox:
            m_odometerBox->setPlainText(DisplayText(form.OdometerText()));
            break;
        case FormPart::ModelItems:
            RenderModelItems();
            break;
        case FormPart::ModelListVisible:
            m_modelList->setVisible(form.ModelListVisible());
            m_selectLabel->setVisible(form.ModelListVisible());
            break;
    }
}

void NonVolForm::RenderAll() {
    for (const Box& box : AllBoxes()) Render(FormChange{FormPart::Box, box});
    Render(FormChange{FormPart::OdometerBox});
    Render(FormChange{FormPart::ModelItems});
    Render(FormChange{FormPart::ModelListVisible});
}

void NonVolForm::RenderModelItems() {
    const std::vector<std::string>& items = m_station.form.ModelItems();
    // The Form only ever appends, so the list is extended, not rebuilt, and keeps its choice.
    if (static_cast<std::size_t>(m_modelList->count()) > items.size()) m_modelList->clear();
    const int chosen = m_modelList->currentIndex();
    for (auto i = static_cast<std::size_t>(m_modelList->count()); i < items.size(); ++i)
        m_modelList->addItem(FromCp1252(items[i]));
    // Filling an empty list would choose its first name; nothing is chosen until the user does.
    m_modelList->setCurrentIndex(chosen);
}

void NonVolForm::RunCommand(const std::function<void()>& command) {
    if (m_station.busy) return;
    const BusyGuard busy(m_station);
    ShowCommandsEnabled(false);
    const auto enableAgain = qScopeGuard([this] {
        ShowCommandsEnabled(true);
        // Init and Change Board Number change where the next command goes.
        ShowStatus();
    });
    try {
        command();
    } catch (const std::exception& error) {
        // The operations report their own failures; anything that still escapes is shown
        // rather than let through the event loop.
        m_station.dialogs.MessageBox(error.what());
    }
}

void NonVolForm::ShowCommandsEnabled(bool enabled) {
    m_mnuInit->setEnabled(enabled);
    for (QAction* action : m_mnuFunctions->actions()) action->setEnabled(enabled);
    m_modelList->setEnabled(enabled);
}

void NonVolForm::ChooseModel(int index) {
    if (index < 0) return;
    // The list shows the Form's model items, in their order.
    const std::string& name = m_station.form.ModelItems().at(static_cast<std::size_t>(index));
    RunCommand([this, &name] {
        if (!m_catalogue) {
            m_station.dialogs.MessageBox(
                "The model list is not available: today's date cannot be stored in a board "
                "record");
            return;
        }
        SelectModel(m_station, *m_catalogue, name);
    });
}

void NonVolForm::ShowAbout() {
    if (!m_aboutBox) m_aboutBox = new AboutNonVol(m_station.dialogs, this, m_systemInfoTools);
    m_aboutBox->show();
    m_aboutBox->raise();
    m_aboutBox->activateWindow();
}

}  // namespace telk
