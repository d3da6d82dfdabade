#include "app/ProgramIcon.h"

#include <QDirIterator>

namespace telk {

QIcon ProgramIcon() {
    // Every size in the resource; each file's own size is read from the file.
    QIcon icon;
    QDirIterator files(QStringLiteral(":/icons"), {QStringLiteral("*.png")}, QDir::Files);
    while (files.hasNext()) icon.addFile(files.next());
    return icon;
}

}  // namespace telk
