// Folders a test cannot write or read, made in a way that holds even when tests run as root
// (root ignores permission bits): a read-only tmpfs mount, or a child process of another user.
#pragma once

#include <QString>

#include <functional>
#include <optional>

// Mounts a tmpfs on path (created if missing), lets fill write into it, then makes it
// read-only. As an ordinary user the folder is filled and its write bits cleared instead.
class TReadOnlyFolder
{
public:
    TReadOnlyFolder(const QString& path, const std::function<void(const QString&)>& fill);
    ~TReadOnlyFolder();
    TReadOnlyFolder(const TReadOnlyFolder&) = delete;
    TReadOnlyFolder& operator=(const TReadOnlyFolder&) = delete;

    // Empty when the folder is ready; otherwise why it could not be made.
    QString Problem() const { return FProblem; }

private:
    QString FPath;
    bool FMounted = false;
    QString FProblem;
};

// Empty when RunAsUnprivilegedUser can work here; otherwise why not, for the test to name when
// it skips. Only root can become another user: run the suite as root (scripts/test does so
// through sudo), because a child of the same user owns the files it is meant to be kept from.
QString WhyNoUnprivilegedUser();

// Runs body in a child process under the unprivileged user "nobody" (uid 65534) and answers
// its result (0 to 255), or std::nullopt when the child could not be run or become that user.
std::optional<int> RunAsUnprivilegedUser(const std::function<int()>& body);

// Gives every user access to path and its parents up to the temporary folder, so the child of
// RunAsUnprivilegedUser can reach what the test made.
void OpenPathToEveryone(const QString& path);
