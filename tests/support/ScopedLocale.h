// The default QLocale (which text collation follows) for the scope of a test.
#pragma once

#include <QLocale>

class TScopedDefaultLocale
{
public:
    explicit TScopedDefaultLocale(const QLocale& locale = QLocale(QLocale::Italian, QLocale::Italy))
    {
        QLocale::setDefault(locale);
    }
    ~TScopedDefaultLocale() { QLocale::setDefault(FSaved); }
    TScopedDefaultLocale(const TScopedDefaultLocale&) = delete;
    TScopedDefaultLocale& operator=(const TScopedDefaultLocale&) = delete;

private:
    QLocale FSaved;
};
