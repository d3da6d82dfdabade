#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "app/AboutNonVol.h"
#include "app/FieldPanel.h"
#include "catalogue/ModelCatalogue.h"
#include "station/Station.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;

namespace telk {

/// The main window: the field boxes, the odometer box and the model list as the station's
/// Form holds them, and the menus that run the operations. It is a view: every change the
/// operations make to the Form is shown at once, so a modal box always sees the record as
/// it stands.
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

    /// The About box while it is open.
    AboutNonVol* AboutBox() const { return m_aboutBox; }

    /// The client area, which draws the labels and boxes of the field rows.
    FieldPanel& Fields() const { return *m_fields; }
    /// The text a field box shows.
    QString BoxText(Box box) const;

private:
    void BuildControls(FieldPanel* client);
    void BuildMenus();
    void Render(const FormChange& change);
    void RenderAll();
    void RenderModelItems();
    /// Runs one command unless another is running; the commands refuse while one runs.
    void RunCommand(const std::function<void()>& command);
    void ShowCommandsEnabled(bool enabled);
    void ChooseModel(int index);
    void ShowAbout();
    int BoxItem(Box box) const;

    Station& m_station;
    const ModelCatalogue* m_catalogue;
    std::function<void()> m_exitHook;
    SystemInfoTools m_systemInfoTools;

    FieldPanel* m_fields = nullptr;
    std::vector<std::vector<int>> m_boxItems;  // the panel's item of each box: by field, element
    QPlainTextEdit* m_odometerBox = nullptr;
    QComboBox* m_modelList = nullptr;
    QLabel* m_selectLabel = nullptr;
    QAction* m_mnuInit = nullptr;
    QMenu* m_mnuFunctions = nullptr;
    QPointer<AboutNonVol> m_aboutBox;
};

/// The window title: "TELK Non-Vol Program Rev." and the revision.
QString MainWindowTitle();

}  // namespace telk
