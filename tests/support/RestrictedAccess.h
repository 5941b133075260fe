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

// Runs body in a child process under the unprivileged user "nobody" (uid 65534) and answers
// its result (0 to 255), or std::nullopt when the child could not be run. Without root the
// body runs in a child under the current user, which permission bits already restrict.
std::optional<int> RunAsUnprivilegedUser(const std::function<int()>& body);

// Gives every user access to path and its parents up to the temporary folder, so the child of
// RunAsUnprivilegedUser can reach what the test made.
void OpenPathToEveryone(const QString& path);
