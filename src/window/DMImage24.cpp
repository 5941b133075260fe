/*
 * Picks an icon for each window image: the desktop theme's named icon when the theme has it,
 * otherwise the style's standard pixmap.
 */
#include "window/DMImage24.h"

#include <QStyle>

namespace {

struct TThemeImage
{
    const char* ThemeName;
    QStyle::StandardPixmap Fallback;
};

TThemeImage ThemeImage(TImmagine24 image)
{
    switch (image) {
    case img24Leggi:
        return {"view-refresh", QStyle::SP_BrowserReload};
    case img24Esegui:
        return {"system-software-update", QStyle::SP_MediaPlay};
    case img24Chiudi:
        return {"application-exit", QStyle::SP_DialogCloseButton};
    case img24CopiaRiserva:
        return {"document-save", QStyle::SP_DialogSaveButton};
    case img24ElencoFile:
        return {"view-list-details", QStyle::SP_FileDialogDetailedView};
    case img24ApriCartella:
        return {"folder-open", QStyle::SP_DirOpenIcon};
    case img24Sync:
        return {"emblem-synchronizing", QStyle::SP_BrowserReload};
    case img24Intestazione:
        return {"system-software-install", QStyle::SP_ComputerIcon};
    }
    // Reached only for a value outside the enum; the empty name skips the theme and passes
    // SP_CustomBase to the style.
    return {"", QStyle::SP_CustomBase};
}

} // namespace

QIcon Immagine24(TImmagine24 image, const QStyle* style)
{
    const TThemeImage theme = ThemeImage(image);
    const QString name = QLatin1String(theme.ThemeName);
    // The empty-name test keeps hasThemeIcon from being asked about an empty name.
    if (!name.isEmpty() && QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    return style->standardIcon(theme.Fallback);
}
