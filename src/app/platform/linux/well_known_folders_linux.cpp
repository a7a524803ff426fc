/*
 * Finds the shared and the documents folder through Qt's standard paths, with an environment
 * variable taking precedence for the shared one.
 */
#include "platform/well_known_folders.h"

#include <QStandardPaths>

std::string WellKnownFolders::publicFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("PUBLIC");
    // A variable set to nothing counts as unset.
    if (!fromEnvironment.isEmpty())
        return fromEnvironment.toStdString();
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
}

std::string WellKnownFolders::documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}
