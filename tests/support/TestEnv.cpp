#include "TestEnv.h"

#include "services/Errors.h"

#include <QDir>
#include <QStandardPaths>

TestEnv::TestEnv()
{
    QStandardPaths::setTestModeEnabled(true);
    clearPreferences();
    setDefaultSecretStore(&secrets);
}

TestEnv::~TestEnv()
{
    setDefaultSecretStore(nullptr);
    clearPreferences();
}

void TestEnv::clearPreferences()
{
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
}

QString errorTextOf(const std::exception &e)
{
    return errorText(e);
}
