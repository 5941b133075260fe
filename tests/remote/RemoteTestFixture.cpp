/*
 * Gives each remote test its own temporary folder and an empty rclone configuration, and lets a
 * test put either a shell script of its own or nothing on PATH as rclone. Temp keeps its trailing
 * slash, so the script folder path is built by plain concatenation.
 */
#include "remote/RemoteTestFixture.h"

#include <QDir>
#include <QFile>

TRemoteTest::TRemoteTest() : Temp(MakeFolder(QStringLiteral("tmp")))
{
    // Without the trailing "/", as the system's own temporary folder is given.
    Environment.Set("TEMP", Temp.chopped(1));
    Environment.Set("TMP", Temp.chopped(1));
    Folder.WriteFile(QStringLiteral("rclone.conf"), QByteArray());
}

void TRemoteTest::UseFakeRClone(const QByteArray& body)
{
    const QString path = Folder.WriteFile(QStringLiteral("fakebin/rclone"), "#!/bin/sh\n" + body);
    // Owner-only read, write and execute: without the execute bit the shell could not run the file
    // as rclone.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // fakebin comes first, so the script is the rclone found, while the system tools the script
    // itself calls stay reachable.
    Environment.Set("PATH",
                    Folder.FilePath(QStringLiteral("fakebin")) + QStringLiteral(":/usr/bin:/bin"));
}

void TRemoteTest::UseNoRClone()
{
    Environment.Set("PATH", MakeFolder(QStringLiteral("emptybin")));
}

QString TRemoteTest::ScriptFolder() const
{
    return Temp + QStringLiteral("Palvorex/RemoteServerDir/");
}

QStringList TRemoteTest::ScriptFolderFiles() const
{
    return QDir(ScriptFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QString TRemoteTest::RCloneConfigParameter() const
{
    return QStringLiteral("--config ") + Folder.FilePath(QStringLiteral("rclone.conf"));
}

QByteArray TRemoteTest::ReadBytes(const QString& path) const
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
