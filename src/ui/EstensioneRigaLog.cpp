#include "ui/EstensioneRigaLog.h"

#include "base/DebugTrace.h"
#include "base/DpiScale.h"
#include "ui/FormShowMessage.h"
#include "ui/RigaLogDelegate.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QScrollBar>

namespace {

const QLatin1String NomeListaLog("lbLog");

// Makes the row at top the first one visible, unless every row fits.
void ScrollToBottom(QListWidget* lbLog, int rowHeight)
{
    const int count = lbLog->count();
    const int rows = lbLog->contentsRect().height() / qMax(rowHeight, 1);
    int top = count - rows;
    if (top >= count)
        top = count - 1;
    if (top > 0) {
        lbLog->scrollToItem(lbLog->item(top), QAbstractItemView::PositionAtTop);
    }
}

} // namespace

TEstensioneRigaLog::TEstensioneRigaLog(QListWidget* lbLog) : QObject(lbLog), FlbLog(lbLog)
{
    // Named in any case, so that later lines find this one and never add a second.
    setObjectName(NomePer(lbLog));
    if (HaDoppioClicProprio(lbLog))
        return;
    DebugTrace(QStringLiteral("Creato \"") + objectName() + QStringLiteral("\"  per ") +
               QString::fromLatin1(lbLog->window()->metaObject()->className()) + QLatin1Char('.') +
               lbLog->objectName());
    Attiva(lbLog);
}

QString TEstensioneRigaLog::NomePer(const QListWidget* lbLog)
{
    return lbLog->objectName() + QStringLiteral("_TEstensioneRigaLog");
}

TEstensioneRigaLog* TEstensioneRigaLog::TrovaPer(const QListWidget* lbLog)
{
    return lbLog->findChild<TEstensioneRigaLog*>(NomePer(lbLog), Qt::FindDirectChildrenOnly);
}

bool TEstensioneRigaLog::HaDoppioClicProprio(const QListWidget* lbLog)
{
    // receivers() is protected; a pointer to it formed here may be used on any object.
    struct TAccesso : QListWidget
    {
        static int Ricevitori(const QListWidget* list, const char* signal)
        {
            return (list->*(&TAccesso::receivers))(signal);
        }
    };
    // The list itself listens to doubleClicked, so only the item signal tells.
    return TAccesso::Ricevitori(lbLog, SIGNAL(itemDoubleClicked(QListWidgetItem*))) > 0;
}

int TEstensioneRigaLog::AltezzaRiga(const QFont& font)
{
    int height = ScaleForDpi(QFontMetrics(font).height() + 1);
    if (font.family() == QLatin1String("Segoe UI"))
        height += ScaleForDpi(2);
    return height;
}

void TEstensioneRigaLog::Attiva(QListWidget* lbLog)
{
    lbLog->installEventFilter(this);
    lbLog->viewport()->installEventFilter(this);
    FDelegate = new TRigaLogDelegate(this);
    FDelegate->SetRowHeight(AltezzaRiga(lbLog->font()));
    lbLog->setItemDelegate(FDelegate);
    lbLog->setUniformItemSizes(true);
    lbLog->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Long lines are clipped at the list's edge, as the double-click shows them whole.
    lbLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TEstensioneRigaLog::ScorriInFondo()
{
    // Scrolling lays every row out again, so a burst of lines shares one scroll, made when the
    // window next processes its messages (which is also when it repaints).
    if (FScorrimentoInAttesa)
        return;
    FScorrimentoInAttesa = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FScorrimentoInAttesa = false;
            ScrollToBottom(FlbLog, FDelegate ? FDelegate->RowHeight()
                                             : FlbLog->sizeHintForRow(FlbLog->count() - 1));
        },
        Qt::QueuedConnection);
}

bool TEstensioneRigaLog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FlbLog && event->type() == QEvent::KeyPress)
        return lbLogKeyDown(*static_cast<QKeyEvent*>(event));
    if (watched == FlbLog->viewport() && event->type() == QEvent::MouseButtonDblClick)
        lbLogDblClick();
    return QObject::eventFilter(watched, event);
}

QString TEstensioneRigaLog::RigaSelezionata() const
{
    const QList<QListWidgetItem*> selected = FlbLog->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

bool TEstensioneRigaLog::lbLogKeyDown(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (key.key() != Qt::Key_C || modifiers != Qt::ControlModifier)
        return false;
    if (FlbLog->count() > 0 && !FlbLog->selectedItems().isEmpty())
        QGuiApplication::clipboard()->setText(RigaSelezionata());
    // Taken here: the view's own copy would copy the current row even when none is selected.
    return true;
}

void TEstensioneRigaLog::lbLogDblClick()
{
    if (FlbLog->selectedItems().isEmpty())
        return;
    ShowMessageForm(TagliaRigaPerMessaggio(RigaSelezionata()), 0, false);
}

void AggiungiRigaListBox(QListWidget* lbLog, const QString& text, SetOfOpzioniRigaLog options)
{
    if (lbLog == nullptr || text.isEmpty())
        return;
    if (TEstensioneRigaLog::TrovaPer(lbLog) == nullptr)
        new TEstensioneRigaLog(lbLog);
    const QString line = ComponiRigaLog(text, options, Now());
    lbLog->addItem(line);
    lbLog->setToolTip(line);
    // The row that was last loses its bold.
    lbLog->viewport()->update();
    TEstensioneRigaLog::TrovaPer(lbLog)->ScorriInFondo();
}

void AggiungiRigaLog(QWidget* window, const QString& text, SetOfOpzioniRigaLog options)
{
    if (window == nullptr)
        return;
    auto* lbLog = qobject_cast<QListWidget*>(window->findChild<QObject*>(NomeListaLog));
    if (lbLog == nullptr) {
        DebugTrace(QStringLiteral("In questa form \"") +
                   QString::fromLatin1(window->metaObject()->className()) +
                   QStringLiteral("\" non c'è alcuna ListBox di nome \"lbLog\""));
        return;
    }
    AggiungiRigaListBox(lbLog, text, options);
}
