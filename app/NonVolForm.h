#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "app/AboutNonVol.h"
#include "catalogue/ModelCatalogue.h"
#include "station/Station.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;

namespace telk {

class ModelCombo;

/// The main window: the field boxes, the odometer box and the model list as the station's
/// Form holds them, the menus that run the operations, and a status line that says where the
/// next board command goes. It is a view: every change the operations make to the Form is
/// shown at once, so a modal box always sees the record as it stands.
class NonVolForm final : public QMainWindow {
    Q_OBJECT

public:
    /// `catalogue` may be null when it could not be built; choosing a model then says so.
    NonVolForm(Station& station, const ModelCatalogue* catalogue, QWidget* parent = nullptr);
    ~NonVolForm() override;

    /// What Exit runs; by default it ends the process at once.
    void SetExitHook(std::function<void()> exitHook) { m_exitHook = std::move(exitHook); }
    /// How the About box looks for the system-information tool.
    void SetSystemInfoTools(SystemInfoTools tools) { m_systemInfoTools = std::move(tools); }
    /// The driver the station talks through, as the status line names it.
    void SetDriverDescription(const QString& description);

    /// The About box while it is open.
    AboutNonVol* AboutBox() const { return m_aboutBox; }

    /// The text box that shows a field box.
    QLineEdit* BoxWidget(Box box) const;
    /// The text a field box shows.
    QString BoxText(Box box) const;
    /// What the status line says: the carrier's resource (or that there is none before Init,
    /// or that the latest Init failed), the board slot, and the driver when it is described.
    QString StatusText() const;

protected:
    bool event(QEvent* event) override;

private:
    void BuildControls(QWidget* client);
    void BuildMenus();
    void BuildStatusLine();
    void ApplyPalette();
    void Render(const FormChange& change);
    void RenderAll();
    void RenderModelItems();
    void ShowStatus();
    /// Runs one command unless another is running; the commands refuse while one runs.
    void RunCommand(const std::function<void()>& command);
    void ShowCommandsEnabled(bool enabled);
    void ChooseModel(int index);
    void ShowAbout();

    Station& m_station;
    const ModelCatalogue* m_catalogue;
    std::function<void()> m_exitHook;
    SystemInfoTools m_systemInfoTools;
    QString m_driverDescription;

    std::vector<std::vector<QLineEdit*>> m_boxes;  // by field, then element
    QPlainTextEdit* m_odometerBox = nullptr;
    ModelCombo* m_modelList = nullptr;
    QLabel* m_selectLabel = nullptr;
    QLabel* m_status = nullptr;
    QAction* m_mnuInit = nullptr;
    QMenu* m_mnuFunctions = nullptr;
    QPointer<AboutNonVol> m_aboutBox;
};

/// The window title: "TELK Non-Vol Program Rev." and the revision.
QString MainWindowTitle();

}  // namespace telk
