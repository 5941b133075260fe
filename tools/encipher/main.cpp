// Reads a secret on standard input and prints its "CRIPT2:" form for KvrConfigurazione.ini.
#include "base/Translate.h"
#include "config/ConfigCipher.h"

#include <QByteArray>
#include <QString>

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Keeps the typed secret off the screen while it is read from a terminal.
class TEchoOff
{
public:
    TEchoOff()
    {
        FActive = tcgetattr(STDIN_FILENO, &FSaved) == 0;
        if (!FActive)
            return;
        termios quiet = FSaved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~TEchoOff()
    {
        if (FActive)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &FSaved);
    }
    TEchoOff(const TEchoOff&) = delete;
    TEchoOff& operator=(const TEchoOff&) = delete;

private:
    termios FSaved = {};
    bool FActive = false;
};

QByteArray ReadFromTerminal()
{
    std::cerr << _("Testo da cifrare: ").toStdString() << std::flush;
    std::string line;
    {
        const TEchoOff echoOff;
        std::getline(std::cin, line);
    }
    std::cerr << std::endl;
    return QByteArray::fromStdString(line);
}

// The whole input less one closing line end, so "echo secret |" works.
QByteArray ReadFromPipe()
{
    QByteArray input;
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof(buffer), stdin)) > 0)
        input.append(buffer, static_cast<qsizetype>(count));
    if (input.endsWith('\n'))
        input.chop(1);
    if (input.endsWith('\r'))
        input.chop(1);
    return input;
}

} // namespace

int main()
{
    const QByteArray input = isatty(STDIN_FILENO) ? ReadFromTerminal() : ReadFromPipe();
    const QString enciphered = EncryptConfigValue(QString::fromUtf8(input));
    if (enciphered.isEmpty()) {
        std::cerr << _("Il testo non si puo' cifrare: contiene una tabulazione, un a capo o "
                       "caratteri fuori dalla code page Windows-1252.")
                         .toStdString()
                  << std::endl;
        return 1;
    }
    std::cout << enciphered.toStdString() << std::endl;
    return 0;
}
