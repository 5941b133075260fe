// A test folder with its own TEMP and PATH, so rclone is the real one or a script the test wrote.
#pragma once

#include "config/ConfigFixture.h"
#include "config/ConfigParameters.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class TRemoteTest : public TConfigTest
{
protected:
    TRemoteTest();

    // rclone becomes a /bin/sh script with this body, the only rclone on PATH.
    void UseFakeRClone(const QByteArray& body);
    // No rclone anywhere on PATH.
    void UseNoRClone();

    // Where the synchronisation writes its scripts and result files.
    QString ScriptFolder() const;
    QStringList ScriptFolderFiles() const;
    QString RCloneConfigParameter() const;
    QByteArray ReadBytes(const QString& path) const;

    QString Temp;
};
