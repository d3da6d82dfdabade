#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "app/AboutNonVol.h"
#include "app/WorkerPorts.h"
#include "catalogue/ModelCatalogue.h"
#include "operations/OperationResult.h"
#include "operations/SaveReport.h"
#include "station/Station.h"

class QAction;
class QFrame;
class QScrollArea;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QThread;

namespace telk {

class BusyBox;
class ModelCombo;

/// The ports of the station as the window wraps them, so that the operations can run on a
/// worker thread while the window goes on.
struct WorkerPorts {
    CallWatch& watch;
    WatchedDriver& driver;
    GuiThreadDialogs& dialogs;
};

/// A field box whose value read back differs from the value written.
struct MarkedBox {
    Box box;
    /// The record's name for the element, as the read-back check names it: "HwRev", "RelayMap[3]".
    QString name;
    QString written;
    QString readBack;
};

/// The main window: the field boxes, the odometer box and the model list as the station's
/// Form holds them, the menus that run the operations, and a status line that says where the
/// next board command goes. It is a view: every change the operations make to the Form is
/// shown at once, so a modal box always sees the record as it stands. Each command runs on a
/// worker thread of its own: the window stays drawn, a call that lasts shows the busy box, and
/// the status line keeps the command's result until the next one.
class NonVolForm final : public QMainWindow {
    Q_OBJECT

public:
    /// `catalogue` may be null when it could not be built; choosing a model then says so.
    NonVolForm(Station& station, const ModelCatalogue* catalogue, WorkerPorts ports,
               QWidget* parent = nullptr);
    ~NonVolForm() override;

    /// How the About box looks for the system-information tool.
    void SetSystemInfoTools(SystemInfoTools tools) { m_systemInfoTools = std::move(tools); }
    /// The driver the station talks through, as the status line names it; a simulated carrier
    /// is named in the title too.
    void SetDriverDescription(const QString& description, bool simulated = false);

    /// The About box while it is open.
    AboutNonVol* AboutBox() const { return m_aboutBox; }

    /// The text box that shows a field box.
    QLineEdit* BoxWidget(Box box) const;
    /// The text a field box shows.
    QString BoxText(Box box) const;
    /// What the status line says: the carrier's resource (or that there is none before Init,
    /// or that the latest Init failed), the board slot, and the driver when it is described.
    QString StatusText() const;
    /// The last command's result as the status line keeps it ("Slot 1: PASS, serial 43,
    /// 14:02:11"); empty before the first command.
    QString LastResult() const;
    /// The boxes marked after the last load, whose read-back differed from what was written.
    const std::vector<MarkedBox>& MarkedBoxes() const { return m_marked; }
    /// The verdict panel: the last write's PASS or FAIL in large letters on green or red, with the
    /// slot, model, serial and the fields that differed. It stays until the next write reaches
    /// a board, whatever question, cancel or Change Board Number comes between.
    QWidget* VerdictPanel() const;
    /// The panel's word ("PASS", "FAIL", "NOT CHECKED") and its lines, as shown.
    QString VerdictWord() const;
    QString VerdictDetail() const;
    /// How high the panel's word is, in pixels: readable from two metres.
    static constexpr int kVerdictPixels = 48;
    /// Whether a command is running on the worker thread.
    bool CommandRunning() const { return m_running; }
    /// The busy box, while one has been made.
    BusyBox* Busy() const { return m_busyBox; }

Q_SIGNALS:
    /// A command ended and the window shows its result.
    void CommandFinished();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    /// The commands, for the result each leaves on the status line.
    enum class Command { Init, Load, Read, ChangeSlot, Save, Select };
    /// A box change as the operation made it, taken on the thread that made it.
    struct Shown {
        FormChange change;
        std::string text;
        std::vector<std::string> items;
        bool visible = false;
    };

    void BuildControls(QWidget* client);
    void BuildMenus();
    void BuildStatusLine();
    void BuildVerdictPanel(QWidget* parent);
    /// Sizes the window to its content, within the screen's free area.
    void FitToScreen();
    /// Whether the record passed its check and a call after it failed.
    static bool PassedThenFailed(const OperationResult& result);
    void ShowVerdict(const OperationResult& result);
    void ApplyPalette();
    Shown Take(const FormChange& change) const;
    void Render(const Shown& shown);
    void RenderAll();
    void RenderModelItems(const std::vector<std::string>& items);
    void ShowStatus();
    /// Runs one command on a worker thread unless another is running; the commands refuse
    /// while one runs. A command that needs the driver is refused with the reason while the
    /// driver library is stopped.
    void RunCommand(Command command, std::function<OperationResult()> work);
    void FinishCommand(Command command);
    /// Waits for the worker of a running command, answering its questions as Cancel and
    /// stopping the driver, so that the window can close.
    void EndRunningCommand();
    QString ResultText(Command command) const;
    void Mark(const OperationResult& result);
    void ShowMarks();
    void ClearMarks();
    void Unmark(const MarkedBox& marked);
    void CallBegan();
    void CallEnded();
    void ShowBusyBox();
    void PutBusyAway();
    void CancelCall();
    void ShowCommandsEnabled(bool enabled);
    void ChooseModel(int index);
    void ShowAbout();

    Station& m_station;
    const ModelCatalogue* m_catalogue;
    WorkerPorts m_ports;
    SystemInfoTools m_systemInfoTools;
    QString m_driverDescription;
    bool m_simulated = false;

    std::vector<std::vector<QLineEdit*>> m_boxes;  // by field, then element
    QPlainTextEdit* m_odometerBox = nullptr;
    ModelCombo* m_modelList = nullptr;
    QLabel* m_selectLabel = nullptr;
    QLabel* m_result = nullptr;
    QScrollArea* m_scroll = nullptr;
    QFrame* m_verdictPanel = nullptr;
    QLabel* m_verdictWord = nullptr;
    QLabel* m_verdictDetail = nullptr;
    /// What the boxes showed when the running model selection began.
    std::vector<std::string> m_boxesBefore;
    /// The driver's text for the first call of the last command that failed.
    QString m_failureText;
    QLabel* m_status = nullptr;
    QAction* m_mnuInit = nullptr;
    QMenu* m_mnuFunctions = nullptr;
    QPointer<AboutNonVol> m_aboutBox;

    /// The one worker thread of all commands: a driver host started by Init from it is bound
    /// to it (Linux ends a host with the thread that started it), so it lives as long as the
    /// window.
    QThread* m_worker = nullptr;
    QObject* m_runner = nullptr;
    bool m_running = false;
    /// What the running command returned; read once its worker has ended.
    OperationResult m_outcome;
    SaveOutcome m_saveOutcome = SaveOutcome::Cancelled;
    bool m_stopRequested = false;
    QString m_lastResult;
    std::vector<MarkedBox> m_marked;

    BusyBox* m_busyBox = nullptr;
    QTimer m_busyDelay;
    QTimer m_elapsedTick;
    bool m_busyCursor = false;
};

/// The window title: "TELK Non-Vol Program Rev." and the revision, followed by
/// " - SIMULATED CARRIER" when the carrier is simulated.
QString MainWindowTitle(bool simulated = false);

}  // namespace telk
