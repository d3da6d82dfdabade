#include "app/NonVolForm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <cstdlib>
#include <exception>

#include "app/Controls.h"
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
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(224, 224, 224));
    setPalette(palette);
    setFont(FormFont());

    // The client area draws the field rows; the other controls sit on it.
    m_fields = new FieldPanel(this);
    m_fields->setFixedSize(Twips(8475), Twips(7605));
    setCentralWidget(m_fields);
    BuildControls(m_fields);
    BuildMenus();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setWindowTitle(MainWindowTitle());

    RenderAll();
    m_station.form.SetListener([this](const FormChange& change) { Render(change); });
}

NonVolForm::~NonVolForm() { m_station.form.SetListener({}); }

void NonVolForm::BuildControls(FieldPanel* client) {
    constexpr int kLabelWidth = kBoxColumn - kLeftColumn - 60;
    m_boxItems.resize(kFieldCount);
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        const auto field = static_cast<Field>(f);
        client->AddLabel(QStringLiteral("Label1_%1").arg(f),
                         TwipsRect(kLeftColumn, RowTop(FieldRow(field)), kLabelWidth, kBoxHeight),
                         FromCp1252(FieldCaption(field)));
        for (int i = 0; i < BoxCount(field); ++i) {
            const Box box{field, i};
            const BoxPlace place = PlaceOf(box);
            m_boxItems[f].push_back(client->AddBox(
                BoxName(box), TwipsRect(place.left, place.top, place.width, kBoxHeight)));
        }
    }
    client->AddLabel(QStringLiteral("Label1_25"),
                     TwipsRect(kLeftColumn, 6360, kLabelWidth, kBoxHeight),
                     QStringLiteral("Relay Odometer"));
    m_odometerBox = Named(new QPlainTextEdit(client), QStringLiteral("txtNonVolOdmRelay"));
    m_odometerBox->setGeometry(TwipsRect(kBoxColumn, 6360, 3015, 1125));
    m_odometerBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The listing can be scrolled, selected and copied, but what it shows is the Form's.
    m_odometerBox->setReadOnly(true);

    m_selectLabel = Named(new QLabel(QStringLiteral("Select NonVol to Load"), client),
                          QStringLiteral("NonVolSelectLabel"));
    m_selectLabel->setGeometry(TwipsRect(5520, 120, 2895, 255));
    m_modelList = Named(new QComboBox(client), QStringLiteral("NonVolModel1"));
    m_modelList->setGeometry(TwipsRect(5400, 360, 3015, 315));
    m_modelList->setEditable(false);
    m_modelList->setMaxVisibleItems(20);
    QPalette white = m_modelList->palette();
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Button, Qt::white);
    m_modelList->setPalette(white);
    connect(m_modelList, &QComboBox::activated, this, &NonVolForm::ChooseModel);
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

    m_mnuInit = Named(bar->addAction(QStringLiteral("Init")), QStringLiteral("mnuInit"));
    command(m_mnuInit, &InitSession);

    m_mnuFunctions =
        Named(bar->addMenu(QStringLiteral("Functions")), QStringLiteral("mnuFunctions"));
    m_mnuFunctions->menuAction()->setObjectName(QStringLiteral("mnuFunctions"));
    command(Named(m_mnuFunctions->addAction(QStringLiteral("Load Non-Vol Data")),
                  QStringLiteral("mnuLoadNV")),
            &MenuLoadNV);
    command(Named(m_mnuFunctions->addAction(QStringLiteral("Read Non-Vol Data")),
                  QStringLiteral("mnuReadNV")),
            &MenuReadNV);
    command(Named(m_mnuFunctions->addAction(QStringLiteral("Change Board Number")),
                  QStringLiteral("mnuChangeBoardNumber")),
            &AskBoardSlot);
    command(Named(m_mnuFunctions->addAction(QStringLiteral("Save To File")),
                  QStringLiteral("mnuSaveToFile")),
            &MenuSaveToFile);

    QAction* about = Named(bar->addAction(QStringLiteral("About")), QStringLiteral("mnuAbout"));
    connect(about, &QAction::triggered, this, &NonVolForm::ShowAbout);

    // Exit stays live during a command: it ends everything, the command included.
    QAction* exit = Named(bar->addAction(QStringLiteral("Exit")), QStringLiteral("mnu"));
    connect(exit, &QAction::triggered, this, [this] { m_exitHook(); });
}

int NonVolForm::BoxItem(Box box) const {
    return m_boxItems.at(static_cast<std::size_t>(box.field))
        .at(static_cast<std::size_t>(box.index));
}

QString NonVolForm::BoxText(Box box) const { return m_fields->ItemAt(BoxItem(box)).text; }

void NonVolForm::Render(const FormChange& change) {
    const Form& form = m_station.form;
    switch (change.part) {
        case FormPart::Box:
            m_fields->SetText(BoxItem(change.box), FromCp1252(form.Text(change.box)));
            break;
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
    const auto enableAgain = qScopeGuard([this] { ShowCommandsEnabled(true); });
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
