/*
 * Builds the About box and finds and starts a system-information tool for its System Info button.
 * The constructor lays out the icon, the title, revision and description labels, a two-tone rule
 * and two buttons. System Info calls StartSysInfo, which asks FindSystemInfoTool for a program
 * using the stored SystemInfoTools and hands it to m_tools.start. An empty result or a failed
 * start shows kUnavailable through the Dialogs port. On Windows with no search path, the registry
 * names the tool. Otherwise a fixed list of tool names is looked up on the PATH or in the given
 * folders.
 */
#include "app/AboutNonVol.h"

#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <string>

#ifdef _WIN32
#include <windows.h>
// The system's macro would rename the Dialogs port's MessageBox below.
#undef MessageBox
#endif

#include "app/Controls.h"
#include "app/ProgramIcon.h"
#include "app/QtText.h"

namespace telk {
namespace {

constexpr std::string_view kDescription =
    "This program provides for easy access to TELK NonVol read and write. ";
constexpr std::string_view kUnavailable = "System Information Is Unavailable At This Time";

// Each label is named through Named and anchored top-left, so short text sits at the top of its
// rectangle rather than centred in it.
QLabel* AddLabel(QWidget* parent, const char* name, QRect geometry) {
    auto* label = Named(new QLabel(parent), QLatin1String(name));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Draws a rule as a frame one pixel tall whose background is the palette's Window colour. Without
// setAutoFillBackground that colour would not be painted and the frame would stay invisible.
QFrame* AddLine(QWidget* parent, const char* name, int y, const QColor& color) {
    auto* line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    // The width is the difference of the two twip positions, so the rule runs from Twips(90) to
    // Twips(5655), inside the dialog's Twips(5730) width.
    line->setGeometry(Twips(90), y, Twips(5655) - Twips(90), 1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, color);
    line->setPalette(palette);
    return line;
}

#ifdef _WIN32
// One text value of the local-machine root; nothing on any failure. The key is closed in
// every case.
std::optional<std::wstring> RegistryText(const wchar_t* key, const wchar_t* value) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
        return std::nullopt;
    wchar_t buffer[1024] = {};
    DWORD type = 0;
    // The size is given in bytes, not characters; on success the call replaces it with the number
    // of bytes written.
    DWORD size = sizeof buffer;
    const LONG status =
        RegQueryValueExW(handle, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    // The key is closed before the status is checked, so a failed query still releases it.
    RegCloseKey(handle);
    // Only string types are accepted; a number or binary value under that name yields nothing.
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
    // The byte count becomes characters. For example, the four characters C:\a plus their
    // terminator are 10 bytes, giving 5 characters; the next line drops the trailing null.
    std::wstring text(buffer, size / sizeof(wchar_t));
    if (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

// The PATH value is returned as stored, without a check that the file exists. The fallback folder
// gets the executable name appended and is used only if that file exists.
QString RegisteredSystemInfoTool() {
    if (auto path = RegistryText(L"SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", L"PATH"))
        return QString::fromStdWString(*path);
    if (auto folder = RegistryText(L"SOFTWARE\\Microsoft\\Shared Tools Location", L"MSINFO")) {
        const QString program = QString::fromStdWString(*folder) + QStringLiteral("\\MSINFO32.EXE");
        if (QFileInfo::exists(program)) return program;
    }
    return {};
}
#endif

// The tools tried, in order, where there is no system registry to name one.
const QStringList& SystemInfoToolNames() {
    static const QStringList names{QStringLiteral("gnome-system-monitor"),
                                   QStringLiteral("ksysguard"),
                                   QStringLiteral("plasma-systemmonitor"),
                                   QStringLiteral("hardinfo"), QStringLiteral("xfce4-taskmanager")};
    return names;
}

}  // namespace

// On Windows an absent search path means the registry alone is asked. A given search path skips
// the registry even there and uses the name list below.
QString FindSystemInfoTool(const SystemInfoTools& tools) {
#ifdef _WIN32
    if (!tools.searchPath) return RegisteredSystemInfoTool();
#endif
    // An empty list would mean the PATH to Qt; here it means nowhere.
    if (tools.searchPath && tools.searchPath->isEmpty()) return {};
    // Names are tried in list order, and the first one found is returned.
    for (const QString& name : SystemInfoToolNames()) {
        const QString program = tools.searchPath
                                    ? QStandardPaths::findExecutable(name, *tools.searchPath)
                                    : QStandardPaths::findExecutable(name);
        if (!program.isEmpty()) return program;
    }
    return {};
}

AboutNonVol::AboutNonVol(Dialogs& dialogs, QWidget* parent, SystemInfoTools tools)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_dialogs(dialogs),
      m_tools(std::move(tools)) {
    // With no starter supplied, the program is started detached with no arguments. The starter can
    // be replaced so that nothing is really launched.
    if (!m_tools.start)
        m_tools.start = [](const QString& program) { return QProcess::startDetached(program, {}); };

    setObjectName(QStringLiteral("frmAboutNonVol"));
    // Closing the box deletes it, so each About box is built anew and holds no state between
    // showings.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Twips(5730), Twips(3555));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    // The maker's dark red ground, with white text rather than its black: black on it reads at
    // 1.9 to 1, white at about 11 to 1.
    palette.setColor(QPalette::Window, QColor(128, 0, 0));
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    setFont(FormFont());

    auto* picIcon = AddLabel(this, "picIcon", TwipsRect(240, 240, 540, 540));
    picIcon->setPixmap(ProgramIcon().pixmap(QSize(32, 32)));
    auto* lblTitle = AddLabel(this, "lblTitle", TwipsRect(1050, 240, 4425, 480));
    lblTitle->setWordWrap(true);
    auto* lblVersion = AddLabel(this, "lblVersion", TwipsRect(1050, 780, 4425, 225));
    auto* lblDescription = AddLabel(this, "lblDescription", TwipsRect(1050, 1125, 4425, 1170));
    lblDescription->setWordWrap(true);
    // Two rules one pixel apart, white above grey, form the separator above the buttons.
    AddLine(this, "Line1_0", Twips(2430), Qt::white);
    AddLine(this, "Line1_1", Twips(2430) + 1, QColor(128, 128, 128));

    auto* cmdOK = Named(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("cmdOK"));
    cmdOK->setGeometry(TwipsRect(4245, 2625, 1260, 345));
    // OK is the default button. System Info is not auto-default, so Enter still presses OK while
    // System Info has focus.
    cmdOK->setDefault(true);
    auto* cmdSysInfo = Named(new QPushButton(QStringLiteral("&System Info..."), this),
                             QStringLiteral("cmdSysInfo"));
    cmdSysInfo->setGeometry(TwipsRect(4260, 3075, 1245, 345));
    cmdSysInfo->setAutoDefault(false);
    // Escape rejects the dialog, which closes it as OK does.
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::close);
    connect(cmdSysInfo, &QPushButton::clicked, this, &AboutNonVol::StartSysInfo);

    // What the dialog says is set here, from the program's own constants.
    const QString appTitle = FromCp1252(kAppTitle);
    setWindowTitle(QStringLiteral("About ") + appTitle);
    lblVersion->setText(QStringLiteral("Revision ") + FromCp1252(kRevision));
    lblTitle->setText(appTitle);
    lblDescription->setText(FromCp1252(kDescription));
    setWindowIcon(ProgramIcon());
}

void AboutNonVol::StartSysInfo() {
    const QString program = FindSystemInfoTool(m_tools);
    // The starter is called only when a program was found. Either an empty path or a start that
    // returns false gives the same message.
    if (program.isEmpty() || !m_tools.start(program)) m_dialogs.MessageBox(kUnavailable);
}

}  // namespace telk
