#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "station/Ports.h"

class QLabel;
class QPushButton;

namespace telk {

/// How System Info finds and starts the system-information tool.
struct SystemInfoTools {
    /// Folders searched for the tool; nothing means the PATH of the process.
    std::optional<QStringList> searchPath;
    /// Starts a program detached; false when it could not be started.
    std::function<bool(const QString& program)> start;
};

/// The program System Info would start, or empty text when there is none.
QString FindSystemInfoTool(const SystemInfoTools& tools);

/// The About box frmAboutNonVol: title, revision, description, OK and System Info. It is
/// shown without blocking the main window and deletes itself when closed.
class AboutNonVol final : public QDialog {
    Q_OBJECT

public:
    /// `dialogs` tells the user when no system-information tool can be started.
    AboutNonVol(Dialogs& dialogs, QWidget* parent, SystemInfoTools tools = {});

    /// System Info: starts the system-information tool or says that it is unavailable.
    void StartSysInfo();

private:
    Dialogs& m_dialogs;
    SystemInfoTools m_tools;
};

}  // namespace telk
