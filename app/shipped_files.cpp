#include "shipped_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString ExecutableFolder() { return QCoreApplication::applicationDirPath(); }

QString ShippedFile(const QString& fileName, const QString& executableFolder)
{
    const QString beside = QDir(executableFolder).filePath(fileName);
    if (QFileInfo::exists(beside))
        return beside;
    // The install rules place the data folder this way from the executable's.
    const QString installed =
        QDir::cleanPath(QDir(executableFolder).filePath(QStringLiteral(KESTRIX_DATA_FROM_BIN "/") + fileName));
    return QFileInfo::exists(installed) ? installed : beside;
}

std::string BesideExecutable(const QString& fileName)
{
    if (QFileInfo::exists(fileName))
        return fileName.toStdString();
    return ShippedFile(fileName).toStdString();
}
