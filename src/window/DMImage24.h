// The window's images: the desktop icon theme where it has them, the style's own icons otherwise.
#pragma once

#include <QIcon>

class QStyle;

// Tool bar image list: 0 read, 1 run, 2 close, 3 backup, 4 list.
enum TImmagine24
{
    img24Leggi,
    img24Esegui,
    img24Chiudi,
    img24CopiaRiserva,
    img24ElencoFile,
    img24ApriCartella,
    img24Sync,
    img24Intestazione,
};

QIcon Immagine24(TImmagine24 image, const QStyle* style);
